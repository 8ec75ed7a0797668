/*
 * Draws the template cards and lays them out in a grid. A card turns mouse clicks, keys and
 * presses from assistive technology into signals that carry its template's id. It does not select
 * itself: its owner answers through setSelected, setInSet and setBox, and the card then changes
 * its ring, its mark or its picture. The grid measures and places its items with one shared walk,
 * so the height it reports for a width is the height it fills at that width.
 */
#include "quillmere/templatelibrary/TemplateCards.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"

namespace quillmere {

namespace {

// The ring stands 3 points outside the picture.
constexpr double ringGap = 3;
constexpr double ringRadius = 10;
constexpr double pictureRadius = 8;

// 116 * 2622 / 1206 is 252.2, so the picture is 252 points high. Both card types take their height
// from here, which keeps the dashed card as tall as a thumbnail with its ring.
int thumbHeight() {
    return int(std::lround(LibraryCards::thumbWidth * LibraryCards::thumbRatio));
}

// A card to assistive technology: an item of the library's list, selected
// while the detail shows it; pressing it selects it.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(TemplateCard* card) : QAccessibleWidget(card, QAccessible::ListItem) {}
    // The cast holds because the constructor accepts nothing but a TemplateCard.
    TemplateCard* card() const { return static_cast<TemplateCard*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = card()->selected();
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Pressing sends the same signal as a mouse click, so the owner needs no second path for it.
    // On a disabled card the press goes to the base class instead.
    void doAction(const QString& action) override {
        if (action == pressAction() && card()->isEnabled()) {
            Q_EMIT card()->clicked(card()->id());
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// Qt offers each object's class name to the installed factories in turn, so null here means "not
// mine" and lets the others answer. The name is compared as text: renaming the class or its
// namespace must change it here too, or cards lose their list item role without any compile error.
QAccessibleInterface* cardFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quillmere::TemplateCard") && object && object->isWidgetType())
        return new CardAccessible(static_cast<TemplateCard*>(object));
    return nullptr;
}

}  // namespace

// ---- TemplateCard ----

TemplateCard::TemplateCard(const stillbrook::ComposerTemplate& tpl, std::optional<QString> badge,
                           QWidget* parent)
    : QWidget(parent), id_(tpl.manifest.id), name_(qs(tpl.manifest.name)), badge_(std::move(badge)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    // The empty frame goes in first, so picture_ is set from here on and setSelected can use it
    // without a test.
    placePicture(nullptr);

    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(int(ringGap), 0, int(ringGap), 0);
    nameRow->setSpacing(5);
    auto* name = themedLabel(name_, 12, QFont::DemiBold, Vedor::ink, this);
    name->setElided(true);
    nameRow->addWidget(name, 1);
    nameRow->addSpacing(2);
    if (badge_) {
        auto* tag = themedLabel(*badge_, 9.5, QFont::DemiBold, Vedor::inkSoft, this);
        tag->setCapsuleBorder(Vedor::hairlineStrong);
        tag->setAlignment(Qt::AlignCenter);
        // Its size from its margins about the text, so that it follows the
        // face the text is drawn in.
        tag->setContentsMargins(6, 2, 6, 2);
        // A fixed tag leaves all the spare width to the name, which has the stretch and is cut
        // short when it doesn't fit.
        tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        nameRow->addWidget(tag);
    }
    column->addLayout(nameRow);

    // Hidden, the line takes no room in the column, so a card grows taller when it is marked as in
    // the set.
    inSet_ = themedLabel(QStringLiteral("In this set"), 10.5, QFont::Medium, Vedor::ping, this);
    inSet_->setContentsMargins(int(ringGap), 0, 0, 0);
    inSet_->hide();
    column->addWidget(inSet_);
    column->addStretch(1);

    setFixedWidth(int(LibraryCards::thumbWidth + 2 * ringGap));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // A static initialiser runs once per process, so the factory is installed with the first card
    // and not again for later ones.
    static const bool factory = [] {
        QAccessible::installFactory(cardFactory);
        return true;
    }();
    (void)factory;
    FocusRing::attach(this);
    setAccessibleName(name_ + (badge_ ? QStringLiteral(", mine") : QStringLiteral(", ours")));
}

// A picture gets its box when it is made, so a new box means a new picture. The ring is set again
// from selected_, or a selected card would lose it when its thumbnail arrives.
void TemplateCard::placePicture(std::shared_ptr<ThumbBox> box) {
    auto* made = new ShotPicture(std::move(box), LibraryCards::thumbWidth,
                                 double(thumbHeight()) / LibraryCards::thumbWidth, pictureRadius, this);
    made->setRing(selected_ ? std::optional<DynColor>(Vedor::ping) : std::nullopt, ringGap, ringRadius);
    // The mouse passes through the picture to the card, which handles the clicks.
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (picture_) {
        // replaceWidget hands back the old picture's layout item, which now belongs to the caller,
        // hence the delete. The old widget itself goes later, from the event loop.
        delete column->replaceWidget(picture_, made);
        picture_->deleteLater();
    } else {
        column->insertWidget(0, made);
    }
    picture_ = made;
}

// A null box also counts as planned: the card keeps the picture it has, and planned() answers true
// from then on.
void TemplateCard::setBox(std::shared_ptr<ThumbBox> box) {
    planned_ = true;
    if (box) placePicture(std::move(box));
}

void TemplateCard::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    picture_->setRing(selected ? std::optional<DynColor>(Vedor::ping) : std::nullopt, ringGap, ringRadius);
    // Told as a change of selection: assistive technology then reads the
    // card's selected state anew.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

void TemplateCard::keyPressEvent(QKeyEvent* event) {
    // Keys from the number pad carry KeypadModifier, so that one is let through and the pad's
    // Enter works. With Shift, Ctrl or another modifier the key is left to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Space:
            if (!event->isAutoRepeat()) Q_EMIT clicked(id_);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Selects first, then applies. A held key repeats, but the repeats are swallowed here
            // so that the template is applied once. The arrows below do repeat, so holding one
            // keeps moving.
            if (!event->isAutoRepeat()) {
                Q_EMIT clicked(id_);
                Q_EMIT doubleClicked(id_);
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            Q_EMIT arrowed(id_, event->key());
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

bool TemplateCard::inSet() const {
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // page is not on screen, and would then deny a mark that is set.
    return !inSet_->isHidden();
}

void TemplateCard::setInSet(bool inSet) {
    inSet_->setVisible(inSet);
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(id_);
}

void TemplateCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked(id_);
}

// ---- NewTemplateCard ----

NewTemplateCard::NewTemplateCard(std::optional<QString> unavailable, QWidget* parent)
    : PressButton(parent), unavailable_(std::move(unavailable)) {
    // Takes effect after unavailable_ is set in the initialiser list; subline and the accessible
    // name below read it.
    setFixedSize(sizeHint());
    // As it reads, and apart from the toolbar's "New template".
    setAccessibleName(QStringLiteral("New template ") + subline());
    if (unavailable_) {
        setEnabled(false);
        setToolTip(*unavailable_);
    }
}

QString NewTemplateCard::subline() const {
    return unavailable_ ? *unavailable_ : QStringLiteral("from a prompt");
}

QSize NewTemplateCard::sizeHint() const {
    // As wide and tall as a thumbnail with its ring margin.
    return {int(LibraryCards::thumbWidth + 2 * ringGap), thumbHeight() + int(2 * ringGap)};
}

void NewTemplateCard::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(ringGap, ringGap, -ringGap, -ringGap);
    QPen dash(Vedor::hairlineStrong.now(), 1.3);
    // Qt counts dashes in pen widths, so 5 / 1.3 at a width of 1.3 gives dashes and gaps of 5
    // points.
    dash.setDashPattern({5 / 1.3, 5 / 1.3});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // Half the pen width inward, so the stroke stays inside the frame.
    p.drawRoundedRect(frame.adjusted(0.65, 0.65, -0.65, -0.65), pictureRadius, pictureRadius);

    const QFont titleFont = Fonts::system(12, QFont::DemiBold);
    const QFont subFont = Fonts::system(11);
    const QString title = QStringLiteral("New template");
    const QRectF textBox = frame.adjusted(10, 0, -10, 0);
    const int subFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Measured with the same font, width and flags as it is drawn with below; otherwise a long
    // reason could wrap into more lines than were counted and the block would sit off centre.
    const QRectF subBounds = QFontMetricsF(subFont).boundingRect(textBox, subFlags, subline());
    const double plus = 15, gap = 6;
    const double total = plus + gap + QFontMetricsF(titleFont).height() + gap + subBounds.height();
    double y = frame.center().y() - total / 2;
    const QColor plusColour = isEnabled() ? Vedor::ping.now() : Vedor::inkGhost.now();
    Icons::paint(p, QStringLiteral("plus"), QRectF(frame.center().x() - plus / 2, y, plus, plus), plusColour);
    y += plus + gap;
    p.setFont(titleFont);
    p.setPen(isEnabled() ? Vedor::ink.now() : Vedor::inkGhost.now());
    p.drawText(QRectF(textBox.left(), y, textBox.width(), QFontMetricsF(titleFont).height()), Qt::AlignCenter,
               title);
    y += QFontMetricsF(titleFont).height() + gap;
    p.setFont(subFont);
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QRectF(textBox.left(), y, textBox.width(), subBounds.height()), subFlags, subline());
}

// ---- CardGrid ----

CardGrid::CardGrid(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items, while the widgets in them belong to their parent widget.
CardGrid::~CardGrid() {
    for (QLayoutItem* item : items_) delete item;
}

// A row of n columns has n - 1 gaps, so one gap is added to the width before dividing. At 250
// points that is 264 / 130, which gives 2 columns. A width too small for one still gives 1, so
// cellWidth never divides by zero.
int CardGrid::columns(int width) {
    const double min = LibraryCards::thumbWidth, gap = LibraryCards::columnGap;
    return std::max(1, int(std::floor((width + gap) / (min + gap))));
}

// Shares the width among the columns within the two limits. At 250 points two columns get (250 -
// 14) / 2 = 118 each; at 300 they would get 143 and are held at 132, which leaves the rest free at
// the right.
double CardGrid::cellWidth(int width) {
    const int n = columns(width);
    const double fit = (width - LibraryCards::columnGap * (n - 1)) / double(n);
    return std::clamp(fit, LibraryCards::thumbWidth, LibraryCards::maxCellWidth);
}

void CardGrid::addItem(QLayoutItem* item) {
    items_.push_back(item);
}
int CardGrid::count() const {
    return int(items_.size());
}
QLayoutItem* CardGrid::itemAt(int index) const {
    // Qt walks a layout by asking for items until it gets null, so an index past the end must
    // answer null.
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}
// The caller owns the item it takes.
QLayoutItem* CardGrid::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

// Goes through the items row by row and returns the height used; it moves them only if place is
// true. Two columns of three items, each 290 high, give 290 + 16 + 290 = 596.
int CardGrid::walk(const QRect& rect, bool place) const {
    const int n = columns(rect.width());
    const double cell = cellWidth(rect.width());
    int y = rect.y(), line = 0, column = 0;
    for (QLayoutItem* item : items_) {
        // The row breaks before the item that needs a new one, so a full last row adds no gap
        // beneath it. Each row is as tall as its tallest item.
        if (column == n) {
            y += line + LibraryCards::rowGap;
            line = 0;
            column = 0;
        }
        const QSize size = item->sizeHint();
        const int x = rect.x() + int(std::lround(column * (cell + LibraryCards::columnGap)));
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        line = std::max(line, size.height());
        ++column;
    }
    return items_.empty() ? 0 : y + line - rect.y();
}

int CardGrid::heightForWidth(int width) const {
    return walk(QRect(0, 0, width, 0), false);
}

// Four columns at their widest: 4 * 132 + 3 * 14 = 570 points.
QSize CardGrid::sizeHint() const {
    const int width = int(LibraryCards::maxCellWidth * 4 + LibraryCards::columnGap * 3);
    return {width, heightForWidth(width)};
}

QSize CardGrid::minimumSize() const {
    return {int(LibraryCards::thumbWidth), 0};
}

void CardGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    walk(rect, true);
}

}  // namespace quillmere
