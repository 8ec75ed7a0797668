#include "quillmere/theme/FocusFence.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "quillmere/theme/KeyFocus.h"

namespace quillmere {

namespace {

bool inside(const QWidget* root, const QWidget* widget) {
    return widget && (widget == root || root->isAncestorOf(widget));
}

// Every fence alive, on the GUI thread.
std::vector<FocusFence*>& fences() {
    static std::vector<FocusFence*> all;
    return all;
}

// The chain from the window down to the widget.
std::vector<const QWidget*> lineage(const QWidget* widget) {
    std::vector<const QWidget*> out;
    for (const QWidget* at = widget; at; at = at->parentWidget()) out.insert(out.begin(), at);
    return out;
}

// Whether `a` is drawn above `b` (of one window): below their deepest common
// ancestor, the later child lies above.
bool above(const QWidget* a, const QWidget* b) {
    const auto la = lineage(a), lb = lineage(b);
    std::size_t i = 0;
    while (i < la.size() && i < lb.size() && la[i] == lb[i]) ++i;
    if (i == 0) return false;
    if (i == la.size()) return false;  // a holds b
    if (i == lb.size()) return true;   // b holds a
    const auto children = la[i - 1]->children();
    return children.indexOf(const_cast<QWidget*>(la[i])) > children.indexOf(const_cast<QWidget*>(lb[i]));
}

// Set while a fence moves the focus, so that fences never take it in turns.
bool moving = false;

}  // namespace

FocusFence::FocusFence(QWidget* root) : QObject(root), root_(root) {
    fences().push_back(this);
    root_->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

FocusFence::~FocusFence() {
    std::erase(fences(), this);
}

std::vector<QWidget*> FocusFence::stops() const {
    return readingStops(root_);
}

bool FocusFence::step(bool next) {
    if (!stepFocus(stops(), next)) root_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool FocusFence::holds() const {
    if (!root_->isVisible()) return false;
    for (const FocusFence* other : fences()) {
        if (other == this || !other->root_->isVisible() || other->root_->window() != root_->window())
            continue;
        if (above(other->root_, root_)) return false;
    }
    return true;
}

void FocusFence::takeFocus() {
    QWidget* focused = QApplication::focusWidget();
    // The overlay itself holds them only until its controls are laid out.
    if (moving || (inside(root_, focused) && focused != root_)) return;
    moving = true;
    const auto chain = stops();
    // Back where the user last was inside, if that is still there.
    if (last_ && std::find(chain.begin(), chain.end(), last_.data()) != chain.end()) {
        last_->setFocus(Qt::OtherFocusReason);
    } else if (chain.empty()) {
        // Its controls are still on their way (laid out by a posted event):
        // the overlay keeps the keys from what lies behind meanwhile, and
        // hands them to its first control once there is one.
        root_->setFocus(Qt::OtherFocusReason);
        if (tries_ > 0) {
            --tries_;
            QTimer::singleShot(0, this, [this] {
                if (holds() && QApplication::focusWidget() == root_) takeFocus();
            });
        }
    } else {
        // Where the user types first, else the first control.
        auto typed = std::find_if(chain.begin(), chain.end(), [](QWidget* w) {
            return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                   qobject_cast<QTextEdit*>(w);
        });
        (typed != chain.end() ? *typed : chain.front())->setFocus(Qt::OtherFocusReason);
    }
    moving = false;
}

void FocusFence::focusChanged(QWidget* now) {
    if (inside(root_, now) && now != root_) last_ = now;
    if (!now || inside(root_, now) || now->window() != root_->window() || !holds()) return;
    // The menu bar borrows the keys while its menus are walked by them, and
    // hands them back to where they were when they close.
    if (qobject_cast<QMenuBar*>(now)) return;
    takeFocus();
}

bool FocusFence::covers(const QWidget* widget) {
    if (!widget) return false;
    FocusFence* fence = holder(widget->window());
    return fence && !inside(fence->root_, widget);
}

void FocusFence::windowActivated() {
    if (!holds()) return;
    QWidget* keys = root_->window()->focusWidget();
    if (inside(root_, keys) && keys != root_ && keys->isVisible()) return;
    takeFocus();
}

FocusFence* FocusFence::holder(const QWidget* window) {
    for (FocusFence* fence : fences())
        if (fence->root_->window() == window && fence->holds()) return fence;
    return nullptr;
}

bool FocusFence::eventFilter(QObject* watched, QEvent* event) {
    // Sent before the window gives the keys back to its focused control.
    if (watched != root_ && watched == root_->window() && event->type() == QEvent::WindowActivate) {
        windowActivated();
        return false;
    }
    if (watched == root_ && event->type() == QEvent::Show) {
        // The window it is shown in is watched for its return from a dialog.
        if (QWidget* window = root_->window(); window != root_) window->installEventFilter(this);
        tries_ = 8;
        QWidget* focused = QApplication::focusWidget();
        if (!inside(root_, focused)) before_ = focused;
        if (holds()) takeFocus();
    } else if (watched == root_ && event->type() == QEvent::ZOrderChange) {
        // Raised over another overlay: the keys come up with it.
        if (holds()) takeFocus();
    } else if (watched == root_ && event->type() == QEvent::Hide) {
        // Back to where the user was, unless another overlay still shown
        // holds the keys: then back to where the user was in that one.
        FocusFence* below = holder(root_->window());
        QWidget* back = before_;
        if (below && !inside(below->root_, back)) back = below->last_;
        if (back && back->isVisible() && back->isEnabled() && back->window() == root_->window())
            back->setFocus(Qt::OtherFocusReason);
        else if (below)
            below->takeFocus();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmere
