/*
 * Builds a column from a drawn symbol, a title, a wrapped text and, when there are pills, one row
 * of them, with equal stretches keeping it in the middle. One constructor hands its work to the
 * other, which creates the children and lays them out. The height the text needs depends on its
 * font, so fitText runs once during construction and again when changeEvent sees the font metrics
 * change.
 */
#include "quillmere/parts/EmptyHint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

namespace {

class Symbol : public QWidget {
public:
    Symbol(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Icons::paint(p, name_, QRectF(rect()), Vedor::ping.alpha(0.8));
    }

private:
    QString name_;
};

}  // namespace

// A null action becomes an empty vector, so no row is built and action() gives null again.
EmptyHint::EmptyHint(const QString& icon, const QString& title, const QString& text, Pill* action,
                     QWidget* parent)
    : EmptyHint(icon, title, text, action ? std::vector<Pill*>{action} : std::vector<Pill*>{}, parent) {}

EmptyHint::EmptyHint(const QString& icon, const QString& title, const QString& text,
                     std::vector<Pill*> actions, QWidget* parent)
    : QWidget(parent), icon_(icon), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    column->addStretch(1);
    symbol_ = new Symbol(icon, this);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = themedLabel(title, 17, QFont::Bold, Vedor::ink, this);
    title_->setFont(Fonts::system(17, QFont::Bold, Fonts::Design::rounded));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    // The text may carry a job's message, which holds outside phrases.
    text_ = themedLabel(text, textSize, QFont::Normal, Vedor::inkSoft, this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMaximumWidth(textWidth);
    fitText();
    column->addWidget(text_, 0, Qt::AlignHCenter);
    if (!actions_.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        for (auto* action : actions_) {
            // The pointer is used unchecked, so the vector must hold no null. Once parented here,
            // the pill is deleted with the hint.
            action->setParent(this);
            row->addWidget(action, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
}

QString EmptyHint::title() const {
    return title_->text();
}

QString EmptyHint::text() const {
    return text_->text();
}

// The hint draws nothing of its own; what lies behind it shows between the children.
void EmptyHint::paintEvent(QPaintEvent*) {}

// A text whose size hint is 500 wide is measured at 360, one of 200 at 200.
void EmptyHint::fitText() {
    // Centred in the column the label gets its size hint, not its height for
    // a width: give it the height its lines need at the widest, in the face
    // it is drawn in now.
    text_->setMinimumHeight(text_->heightForWidth(std::min(textWidth, text_->sizeHint().width())));
}

void EmptyHint::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Fonts::changesMetrics(*event)) fitText();
}

}  // namespace quillmere
