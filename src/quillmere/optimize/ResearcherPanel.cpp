/*
 * Draws the chat with the researcher: messages with their proposed actions, a starter block, a
 * busy line and a composer with dictation. Questions leave through send() or a starter button into
 * OptimizeModel::ask(); chatChanged brings the messages back, and showChat() matches them to
 * bubbles by id. A bubble passes changed actions to its rows, which apply them through the model.
 * Spoken words run from pressMic() through VoiceInput into dictated(), which rewrites one span of
 * the draft while capDraft() limits its length. refreshStarter() and refreshComposer() derive the
 * controls' state from the model and the voice input.
 */
#include "quillmere/optimize/ResearcherPanel.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/parts/ResearcherRules.h"
#include "quillmere/parts/VoiceInput.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/TessarineIcon.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace OptimizeParts;
namespace rules = ResearcherRules;

namespace {

// Seconds from 1 January 2001 UTC, the reference the arc's turn counts from.
double referenceSeconds() {
    // Worked out once and kept. As the arcs read the same clock and hold no phase of their own,
    // they turn in step, and a repaint at any moment lands on the right angle.
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

// The half pixel inset puts the middle of the 1 px line inside the widget, so that its outer half
// is not clipped. The dash pattern counts in pen widths: 3 on, 3 off.
void paintOutlined(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& line,
                   bool dashed = false) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, fill);
    QPen pen(line, 1);
    if (dashed) pen.setDashPattern({3, 3});
    p.strokePath(shape, pen);
}

// A round button with a symbol: the dictation and send buttons.
class RoundButton : public PressButton {
public:
    RoundButton(QString symbol, double size, QFont::Weight weight, QWidget* parent)
        : PressButton(parent), symbol_(std::move(symbol)), size_(size) {
        Q_UNUSED(weight);
        setFixedSize(28, 28);
    }
    // Without a fill only the symbol is painted, with no disc behind it.
    void setLook(QString symbol, std::optional<QColor> fill, QColor colour) {
        symbol_ = std::move(symbol);
        fill_ = fill;
        colour_ = colour;
        update();
    }
    QString symbol() const { return symbol_; }
    // An arc runs round the edge while something gets ready (the
    // recogniser loads); it stands still when the desktop wants less motion.
    void setTurning(std::optional<QColor> arc) {
        // refreshComposer() calls this on each refresh, so an unchanged arc must not restart the
        // timer. A button that never had an arc returns here too and never makes a timer.
        if (arc == arc_) return;
        arc_ = arc;
        if (!turn_) {
            turn_ = new QTimer(this);
            turn_->setInterval(1000 / 30);
            connect(turn_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        }
        // With reduced motion the timer stays off, but arc_ is still set, so the arc is painted at
        // rest.
        if (arc_ && !Motion::reduced()) {
            turn_->start();
        } else {
            turn_->stop();
        }
        update();
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (fill_) {
            p.setBrush(*fill_);
            p.drawEllipse(QRectF(rect()));
        }
        if (arc_) {
            const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
            QPen pen(*arc_, 2);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const double turn = ThinkingArc::rotation(referenceSeconds(), !Motion::reduced());
            // Qt counts arc angles in sixteenths of a degree, anticlockwise; the minus signs make
            // it run clockwise. The span is 0.3 * 360 = 108 degrees, and a turn of 90 starts the
            // arc at -1440.
            p.drawArc(ring, int(-turn * 16), int(-0.3 * 360 * 16));
            p.setPen(Qt::NoPen);
        }
        // Drawn last, so that the symbol lies over disc and arc.
        QRectF box(0, 0, size_, size_);
        box.moveCenter(QRectF(rect()).center());
        Icons::paint(p, symbol_, box, isEnabled() ? colour_ : Vedor::inkGhost.now());
    }

private:
    QString symbol_;
    double size_;
    std::optional<QColor> fill_;
    QColor colour_;
    std::optional<QColor> arc_;
    QTimer* turn_ = nullptr;
};

// A prompt of the starter block.
class StarterButton : public PressButton {
public:
    StarterButton(const QString& prompt, QWidget* parent) : PressButton(parent) {
        setText(prompt);
        setFont(Fonts::system(12, QFont::Medium));
        // The width may shrink below the hint in a narrow panel, where paintLabel() elides the
        // text; the height stays fixed.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The 22 and 14 are the paddings of paintLabel(), 11 at either side and 7 above and below.
    // Change them together, or the text is elided although there is room.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 22, fontMetrics().height() + 14};
    }

protected:
    void paintLabel(QPainter& p) override {
        paintOutlined(p, QRectF(rect()), 9, Vedor::glassHigh.alpha(0.8), Vedor::hairline.now());
        p.setFont(font());
        p.setPen(isEnabled() ? Vedor::ink.now() : Vedor::inkFaint.now());
        p.drawText(QRectF(rect()).adjusted(11, 7, -11, -7), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 22));
    }
};

// The Apply capsule.
class ApplyButton : public PressButton {
public:
    explicit ApplyButton(QWidget* parent) : PressButton(parent) {
        setText(QStringLiteral("Apply"));
        setFont(Fonts::system(11, QFont::Bold));
        fitLabel();
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(capsule, isEnabled() ? Vedor::ping.now() : Vedor::ping.alpha(0.4));
        p.setFont(font());
        p.setPen(Vedor::onPing.now());
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }

private:
    void fitLabel() override {
        // The height follows the font but never falls below 22; the capsule's radius is half of
        // whatever results.
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 20, std::max(22, fontMetrics().height() + 6));
    }
};

// The text of a message: plain for the user's text, our own escaped rich
// text for an answer; links open only when they are http(s).
MessageText* messageText(const stillbrook::ChatMessage& message, bool mine, QWidget* parent) {
    // The user's text is never read as markup, so typed angle brackets appear as typed. An answer
    // is parsed first and turned into rich text by the rules.
    auto* text = mine ? new MessageText(qs(message.text), Qt::PlainText, parent)
                      : new MessageText(rules::toRichText(rules::parse(message.text)), Qt::RichText, parent);
    if (!mine) {
        // The only place where a link is opened. MessageText just reports the click, so the check
        // of the address has to stay in this handler.
        QObject::connect(text, &MessageText::linkActivated, text, [](const QString& href) {
            if (rules::safeLink(href)) QDesktopServices::openUrl(QUrl(href));
        });
    }
    text->setAccessibleName((mine ? QStringLiteral("You: ") : QStringLiteral("Researcher: ")) +
                            qs(message.text));
    return text;
}

}  // namespace

// ---- MessageText -------------------------------------------------------------

MessageText::MessageText(const QString& text, Qt::TextFormat format, QWidget* parent)
    : QTextBrowser(parent), text_(text), format_(format) {
    // The browser is set up to behave like a label: no frame, no scroll bars, no background, and a
    // height that follows its text.
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setFont(Fonts::system(12.5));
    followLook(this, {{QPalette::Text, Vedor::ink}, {QPalette::Link, Vedor::ping}});
    // Otherwise QTextBrowser would try to load the link as its own next document; now a click
    // arrives as anchorClicked and goes out as linkActivated.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFocusPolicy(Qt::ClickFocus);
    // With no margin the measured height is that of the text alone, and the bubble's layout gives
    // the padding.
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    if (format == Qt::RichText) {
        // The order matters: colourLinks() works on the fragments that setHtml() has created.
        setHtml(text);
        colourLinks();
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    } else {
        setPlainText(text);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { Q_EMIT linkActivated(url.toString()); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and wrapped messages would be cut
    // off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measures on a clone, because setting a width on the live document would disturb the layout on
// screen. A negative width means no wrapping and returns the width of the text on one line; any
// other width returns the height it takes there. Both are rounded up so that no part of a pixel is
// lost.
int MessageText::measure(int width) const {
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    QTextOption option = copy->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy->setDefaultTextOption(option);
    copy->setTextWidth(width);
    return width < 0 ? int(std::ceil(copy->idealWidth())) : int(std::ceil(copy->size().height()));
}

int MessageText::heightForWidth(int width) const {
    // A layout may ask with 0 or less before it has settled; a negative width would make measure()
    // return a width instead of a height.
    width = std::max(1, width);
    auto found = heights_.find(width);
    if (found != heights_.end()) return found->second;
    // A few widths are asked for while the list settles; more are not kept.
    if (heights_.size() >= 8) heights_.clear();
    return heights_[width] = measure(width);
}

// A negative lineWidth_ means not measured yet. The one pixel added to the measured width keeps
// rounding from wrapping the last word.
QSize MessageText::sizeHint() const {
    // As wide as the text on one line; the layout narrows it to the room.
    if (lineWidth_ < 0) lineWidth_ = measure(-1) + 1;
    return {lineWidth_, heightForWidth(lineWidth_)};
}

// A minimum width of 0 allows the layout to squeeze the text to any room; otherwise a long line
// would hold the whole panel wide.
QSize MessageText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

// The layout is asked again only when the height does not fit the new width, so the resize that
// follows with the right height ends the exchange.
void MessageText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // At a new width the text takes a new number of lines.
    if (heightForWidth(width()) != height()) updateGeometry();
}

// Ignoring the event hands it to the parent, so the wheel scrolls the message list also when the
// pointer is over a message.
void MessageText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// Link colours are written into the document and do not follow the palette, so they are set anew.
// A new font makes every cached size wrong: both caches are dropped before the layout asks again.
void MessageText::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && format_ == Qt::RichText) colourLinks();
    if (event->type() == QEvent::FontChange) {
        heights_.clear();
        lineWidth_ = -1;
        updateGeometry();
    }
}

// Works in two passes: collect the ranges of links not yet in the palette's colour, then recolour
// them. A second call with the same palette finds nothing to do.
void MessageText::colourLinks() {
    const QColor link = palette().color(QPalette::Link);
    // The links' places first: recolouring joins and splits fragments.
    std::vector<std::pair<int, int>> links;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            const QTextFragment fragment = piece.fragment();
            if (fragment.isValid() && fragment.charFormat().isAnchor() &&
                fragment.charFormat().foreground().color() != link)
                links.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    // Only the foreground is set, so merging keeps the link's address and its other formatting.
    QTextCharFormat format;
    format.setForeground(link);
    // The stored positions stay valid through the loop, since a change of format moves no
    // characters.
    for (const auto& [from, to] : links) {
        QTextCursor cursor(document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}

// ---- ThinkingArc -------------------------------------------------------------

ThinkingArc::ThinkingArc(bool animated, QWidget* parent) : QWidget(parent), animated_(animated) {
    // Made but not started: the timer runs only while the arc is both animated and shown, which
    // showEvent(), hideEvent() and setAnimated() see to together.
    timer_ = new QTimer(this);
    timer_->setInterval(1000 / 30);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool ThinkingArc::ticking() const {
    return timer_->isActive();
}

// One turn takes 1.1 seconds. At 2.75 s the remainder is 0.55 s, half a turn, so the result is 180
// degrees. It is static so that the round button's arc uses the same motion.
double ThinkingArc::rotation(double seconds, bool animated) {
    if (!animated) return 0;
    return std::fmod(seconds, 1.1) / 1.1 * 360.0;
}

void ThinkingArc::setAnimated(bool animated) {
    if (animated == animated_) return;
    animated_ = animated;
    // A hidden arc only notes the wish; showEvent() starts the timer later.
    if (animated_ && isVisible()) {
        timer_->start();
    } else {
        timer_->stop();
    }
    update();
}

void ThinkingArc::showEvent(QShowEvent*) {
    if (animated_) timer_->start();
}

void ThinkingArc::hideEvent(QHideEvent*) {
    timer_->stop();
}

void ThinkingArc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px pen reaches 1 px beyond the circle on each side, and the subtraction leaves room
    // for that.
    const double side = std::min(width(), height()) - 2;
    QRectF ring(0, 0, side, side);
    ring.moveCenter(QRectF(rect()).center());
    p.setPen(QPen(Vedor::ping.alpha(0.22), 2));
    p.drawEllipse(ring);
    QPen arc(Vedor::ping.now(), 2);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Clockwise from 3 o'clock, 30 % of the circle, turned by the rotation.
    const double turn = rotation(referenceSeconds(), animated_);
    p.drawArc(ring, int(-turn * 16), int(-0.3 * 360 * 16));
}

// ---- ActionRow ---------------------------------------------------------------

ActionRow::ActionRow(ShownAppModel& shown, OptimizeModel& optimize, std::int64_t messageId,
                     const stillbrook::ProposedAction& action, QWidget* parent)
    : QWidget(parent), shown_(shown), optimize_(optimize), messageId_(messageId), action_(action) {
    // Button and mark share the trailing end of the row; refresh() shows one of the two, depending
    // on whether the action is applied.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    icon_ = new ColourShape(Vedor::ping, 0, 0, this);
    icon_->setFixedSize(13, 13);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    text_ = label({}, 11.5, QFont::Normal, Vedor::ink, this, 4);
    // A long word in the description is broken, not let widen the row.
    text_->setMinimumWidth(1);
    row->addWidget(text_, 1);
    row->addSpacing(6);
    apply_ = new ApplyButton(this);
    // Reads action_ at the time of the click, so after set() the button applies the newer action
    // and not the one the row was built with.
    connect(apply_, &QAbstractButton::clicked, this, [this] { optimize_.apply(action_, messageId_); });
    row->addWidget(apply_, 0, Qt::AlignVCenter);
    appliedMark_ = label(QStringLiteral("Applied"), 10.5, QFont::DemiBold, Vedor::inkSoft, this, 1);
    static_cast<ThemedLabel*>(appliedMark_)->setElided(false);
    row->addWidget(appliedMark_, 0, Qt::AlignVCenter);
    // The first signal locks and releases the button around an apply. The second is needed because
    // the description is worded against the current board.
    connect(&optimize_, &OptimizeModel::applyingChanged, this, &ActionRow::refresh);
    connect(&shown_, &ShownAppModel::boardChanged, this, &ActionRow::refresh);
    refresh();
}

// Equal actions stop here, so that a reload of the chat does not redraw rows that did not change.
void ActionRow::set(const stillbrook::ProposedAction& action) {
    if (action == action_) return;
    action_ = action;
    refresh();
}

QString ActionRow::description() const {
    return text_->text();
}

// Sets all that depends on the action, the board or a running apply in one go; the signals and
// set() all end up here.
void ActionRow::refresh() {
    const bool done = applied();
    const QString text = qs(rules::describe(action_, shown_.board()));
    icon_->setSymbol(done ? QStringLiteral("checkmark.circle.fill") : qs(rules::icon(action_.kind)), 11,
                     done ? Vedor::inkSoft : Vedor::ping);
    text_->setText(text);
    static_cast<ThemedLabel*>(text_)->setColour(done ? Vedor::inkSoft : Vedor::ink);
    text_->setToolTip(text);
    apply_->setVisible(!done);
    appliedMark_->setVisible(done);
    // Until its result comes back an action cannot be applied a second time.
    apply_->setEnabled(!optimize_.applying(messageId_, action_.id()));
    apply_->setToolTip(qs(rules::help(action_)));
    apply_->setAccessibleName(QStringLiteral("Apply: ") + text);
    // The outline is painted by the row itself and changes with the applied state, so the row
    // needs a repaint of its own.
    update();
}

// An open proposal has a dashed accent outline, an applied one a solid faint line.
void ActionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintOutlined(p, QRectF(rect()), 9, Qt::transparent,
                  applied() ? Vedor::hairline.now() : Vedor::ping.alpha(0.3), !applied());
}

// ---- MessageBubble -------------------------------------------------------------

namespace {

class BubbleFrame : public QWidget {
public:
    BubbleFrame(bool mine, QWidget* parent) : QWidget(parent), mine_(mine) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintOutlined(p, QRectF(rect()), 12, mine_ ? Vedor::ping.alpha(0.14) : Vedor::glassRaised.now(),
                      mine_ ? Vedor::ping.alpha(0.3) : Vedor::hairline.now());
    }

private:
    bool mine_;
};

}  // namespace

MessageBubble::MessageBubble(ShownAppModel& shown, OptimizeModel& optimize,
                             const stillbrook::ChatMessage& message, QWidget* parent)
    : QWidget(parent), shown_(shown), optimize_(optimize), message_(message), mine_(message.role == "user") {
    auto* column = bare<QVBoxLayout>(this, 7);
    frame_ = new BubbleFrame(mine_, this);
    auto* inner = new QVBoxLayout(frame_);
    inner->setContentsMargins(12, 9, 12, 9);
    text_ = messageText(message, mine_, frame_);
    inner->addWidget(text_);
    // An answer takes the list's width; a question sits at the trailing edge.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    // The stretch in front pushes a question to the trailing edge, and its frame gets no stretch
    // of its own, so it stays as wide as its text up to 260. An answer's frame has stretch 1 and
    // fills the line.
    if (mine_) {
        line->addStretch(1);
        frame_->setMaximumWidth(260);
    }
    line->addWidget(frame_, mine_ ? 0 : 1);
    column->addLayout(line);
    actions_ = new QVBoxLayout;
    actions_->setSpacing(6);
    column->addLayout(actions_);
    // rows_ runs parallel to the message's actions: row i shows action i, and set() depends on
    // that.
    for (const auto& action : message.actions) {
        auto* row = new ActionRow(shown_, optimize_, message.id, action, this);
        rows_.push_back(row);
        actions_->addWidget(row);
    }
}

// Brings the action rows up to date; the text widget stays as it was built. Updating in place
// keeps the bubble's position and any text selected in it.
void MessageBubble::set(const stillbrook::ChatMessage& message) {
    if (message == message_) return;
    const bool sameRows = message.actions.size() == message_.actions.size();
    message_ = message;
    // With an unchanged count each row takes the action at its index. When the count changes, say
    // from 2 to 3, all rows are made anew, as the old indices no longer tell which action belongs
    // where.
    if (sameRows) {
        for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->set(message.actions[i]);
        return;
    }
    // Deleting a row also removes it from the actions_ layout, so no empty item stays behind.
    for (auto* row : rows_) delete row;
    rows_.clear();
    for (const auto& action : message.actions) {
        auto* row = new ActionRow(shown_, optimize_, message.id, action, this);
        rows_.push_back(row);
        actions_->addWidget(row);
    }
}

// ---- ResearcherPanel -------------------------------------------------------------

std::function<std::unique_ptr<DictationBackend>()>& ResearcherPanel::dictation() {
    // Returns a reference to the stored factory, so it can be replaced; a replacement has to be in
    // place before a panel is built, because the constructor calls the factory once.
    static std::function<std::unique_ptr<DictationBackend>()> make = [] {
        return DictationBackend::platform();
    };
    return make;
}

ResearcherPanel::ResearcherPanel(ShownAppModel& shown, OptimizeModel& optimize, Feedback& feedback,
                                 QWidget* parent)
    : QWidget(parent), shownModel_(shown), optimize_(optimize), feedback_(feedback) {
    // The first pair of brackets fetches the factory, the second calls it and gives VoiceInput a
    // backend of its own.
    voice_ = new VoiceInput(dictation()(), this);
    voice_->setTextLimit(rules::messageLimit);
    auto* column = bare<QVBoxLayout>(this, 0);

    auto* header = new QWidget(this);
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(16, 18, 16, 12);
    head->setSpacing(10);
    head->addWidget(new AppMark(18, header));
    head->addWidget(label(QStringLiteral("Researcher"), 14, QFont::DemiBold, Vedor::ink, header, 1));
    head->addStretch(1);
    scopes_ = new Segments({{QStringLiteral("keywords"), QStringLiteral("Keywords")},
                            {QStringLiteral("audit"), QStringLiteral("Listing")}},
                           qs(optimize_.chatScope()), header);
    // A pick goes to the model only. List, starter and composer follow from chatScopeChanged, the
    // same way as when the scope is changed from elsewhere.
    connect(scopes_, &Segments::picked, this,
            [this](const QString& value) { optimize_.setChatScope(ss(value)); });
    head->addWidget(scopes_);
    column->addWidget(header);
    auto* line = new ColourShape(Vedor::hairline, 1, 0, this);
    line->setFixedHeight(1);
    column->addWidget(line);

    scroll_ = bareScroll(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The spring holds the scroll position as a number and writes it to the bar at each step;
    // scrollTo() sets where it goes.
    scrollSpring_ = new SpringValue(0, Vedor::springSnap, this);
    connect(scrollSpring_, &SpringValue::changed, this,
            [this](double value) { scroll_->verticalScrollBar()->setValue(int(std::lround(value))); });
    // Made without a parent, as setWidget() below gives it to the scroll area.
    listPage_ = new QWidget;
    listPage_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(listPage_);
    listLayout_->setContentsMargins(16, 16, 16, 16);
    listLayout_->setSpacing(12);

    starter_ = new QWidget(listPage_);
    auto* starterColumn = bare<QVBoxLayout>(starter_, 8);
    intro_ = label({}, 12, QFont::Normal, Vedor::inkSoft, starter_);
    starterColumn->addWidget(intro_);
    // The buttons start without text: refreshStarter() fills in the prompts of the scope. A click
    // asks whatever the button shows at that moment.
    for (int i = 0; i < 3; ++i) {
        auto* button = new StarterButton({}, starter_);
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { optimize_.ask(ss(button->text())); });
        starterButtons_.push_back(button);
        starterColumn->addWidget(button);
    }
    // The order in the list is fixed: starter block at index 0, then the bubbles, then the busy
    // line and the stretch. showChat() counts on index 0 being taken.
    listLayout_->addWidget(starter_);

    busy_ = new QWidget(listPage_);
    auto* busyRow = bare<QHBoxLayout>(busy_, 8);
    arc_ = new ThinkingArc(!Motion::reduced(), busy_);
    arc_->setFixedSize(12, 12);
    busyRow->addWidget(arc_);
    busyRow->addWidget(
        label(QStringLiteral("Reading the board\u2026"), 11.5, QFont::Normal, Vedor::inkSoft, busy_, 1), 1);
    busy_->setAccessibleName(QStringLiteral("Reading the board\u2026"));
    listLayout_->addWidget(busy_);
    listLayout_->addStretch(1);
    scroll_->setWidget(listPage_);
    scroll_->setWidgetResizable(true);
    listPage_->setAutoFillBackground(false);  // setWidget turned it on
    column->addWidget(scroll_, 1);

    composer_ = new QWidget(this);
    auto* margin = new QHBoxLayout;
    margin->setContentsMargins(12, 12, 12, 12);
    auto* row = new QHBoxLayout(composer_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    field_ = new QPlainTextEdit(composer_);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setFont(Fonts::system(13));
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->viewport()->setAutoFillBackground(false);
    field_->setStyleSheet(QStringLiteral("background: transparent;"));
    followLook(field_, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    field_->setAccessibleName(QStringLiteral("Message to the researcher"));
    field_->installEventFilter(this);
    // The cut comes first, so that height and send button are worked out for the text that
    // remains. Removing text fires this signal again, but the nested call finds the draft within
    // the limit and cuts nothing.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        capDraft();
        refreshComposer();
    });
    row->addWidget(field_, 1);
    // The text wraps anew when the field's width settles or its font
    // changes: its height follows the lines it then takes.
    connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ResearcherPanel::fitField);
    // This also fires for the edits made by dictated(), which raises dictating_ around them so
    // that they do not count as the user's.
    connect(field_->document(), &QTextDocument::contentsChange, this, [this] {
        // Someone else's edit (typing, undo): the next words are a step of their own.
        if (!dictating_) dictated_.joinable = false;
    });
    auto* mic = new RoundButton(QStringLiteral("mic"), 14, QFont::DemiBold, composer_);
    mic_ = mic;
    // Pointing at the button looks at the devices again, also while it is
    // disabled for want of a microphone.
    mic_->installEventFilter(this);
    connect(mic_, &QAbstractButton::clicked, this, &ResearcherPanel::pressMic);
    connect(voice_, &VoiceInput::listeningChanged, this, &ResearcherPanel::refreshComposer);
    connect(voice_, &VoiceInput::startingChanged, this, &ResearcherPanel::refreshComposer);
    connect(voice_, &VoiceInput::availabilityChanged, this, &ResearcherPanel::refreshComposer);
    connect(voice_, &VoiceInput::brokeOff, this,
            [this](const QString& sentence) { feedback_.flash(sentence.toStdString()); });
    // Looks for microphones at intervals while the panel is shown. A recheck is skipped while
    // dictation runs or starts.
    recheck_ = new QTimer(this);
    recheck_->setInterval(recheckEvery);
    connect(recheck_, &QTimer::timeout, this, [this] {
        if (!voice_->listening() && !voice_->starting()) voice_->recheck();
    });
    row->addWidget(mic_, 0, Qt::AlignBottom);
    send_ = new RoundButton(QStringLiteral("arrow.up"), 13, QFont::Bold, composer_);
    send_->setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    send_->setAccessibleName(QStringLiteral("Send"));
    connect(send_, &QAbstractButton::clicked, this, &ResearcherPanel::send);
    // Works with the focus anywhere inside the panel, not just in the field, whose own Return keys
    // are handled by eventFilter().
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &ResearcherPanel::send);
    row->addWidget(send_, 0, Qt::AlignBottom);
    margin->addWidget(composer_);
    column->addLayout(margin);

    connect(&shownModel_, &ShownAppModel::chatChanged, this, &ResearcherPanel::showChat);
    // showChat() goes before refreshStarter(), because the block's visibility depends on the
    // bubbles of the new scope. The jump has no animation: it is another conversation, not a new
    // message.
    connect(&optimize_, &OptimizeModel::chatScopeChanged, this, [this] {
        scopes_->setSelection(qs(optimize_.chatScope()), true);
        showChat();
        refreshStarter();
        refreshComposer();
        scrollToNewest(false);
    });
    // The busy line has to be visible before it is scrolled to, since a hidden widget is given no
    // place by the layout. Motion is looked up again here, so a changed desktop setting takes
    // effect with the next question.
    connect(&optimize_, &OptimizeModel::busyAskChanged, this, [this] {
        arc_->setAnimated(!Motion::reduced());
        busy_->setVisible(optimize_.busyAsk());
        listLayout_->invalidate();
        refreshStarter();
        refreshComposer();
        if (optimize_.busyAsk()) scrollTo(busy_, true);
    });
    busy_->setVisible(optimize_.busyAsk());
    showChat();
    refreshStarter();
    refreshComposer();
    // Waits for the event loop, as the list has no real size while the panel is still being
    // constructed.
    QTimer::singleShot(0, this, [this] { scrollToNewest(false); });
}

ResearcherPanel::~ResearcherPanel() = default;

QString ResearcherPanel::draft() const {
    return field_->toPlainText();
}

// The dictated span is forgotten first: its cursors would otherwise mark places in a text that is
// about to be replaced.
void ResearcherPanel::setDraft(const QString& text) {
    forgetDictated();
    field_->setPlainText(text);
    field_->moveCursor(QTextCursor::End);
}

// Only a press that begins dictation needs the preparations; while it is listening or starting,
// the press goes straight to toggle().
void ResearcherPanel::pressMic() {
    if (!voice_->listening() && !voice_->starting()) {
        // The sound server may not have said that a microphone came or went.
        voice_->recheck();
        // The recheck may have found the microphone gone. The refresh then disables the button and
        // puts the reason in its tooltip.
        if (voice_->unavailable()) return refreshComposer();
        forgetDictated();
        // The dictated words go after the draft: they get the room left.
        const QString text = draft();
        // Counts the blank that dictated() will put between draft and words. For the draft "find"
        // the words get the limit less 4 less 1; an empty draft or one that ends in a space needs
        // no blank.
        const qsizetype space = !text.isEmpty() && !text.back().isSpace() ? 1 : 0;
        voice_->setTextLimit(std::max<qsizetype>(0, rules::messageLimit - text.size() - space));
    }
    voice_->toggle([this](const QString& text) { dictated(text); });
}

// A fresh value drops the cursors, the frozen words and the undo state together, so the next words
// start a new span.
void ResearcherPanel::forgetDictated() {
    dictated_ = Dictated{};
}

// Each call brings the whole of what was said so far, not just the new part, so the words already
// placed are replaced. from and to mark them in the draft and shown holds what was written there.
// Once the user edits them they move to frozen, and only what was said beyond them is placed in a
// new span. Successive calls join into a single undo step.
void ResearcherPanel::dictated(const QString& text) {
    QTextDocument* document = field_->document();
    Dictated& d = dictated_;
    QString words = text;
    if (d.placed) {
        QTextCursor span(document);
        span.setPosition(d.from.position());
        span.setPosition(d.to.position(), QTextCursor::KeepAnchor);
        // The span is compared with what was last written there; any difference means somebody
        // else edited it.
        if (d.from.position() > d.to.position() || span.selectedText() != d.shown) {
            // The user changed the dictated words: they are the user's now;
            // the words said after them go after them.
            d.frozen = d.frozen.isEmpty() ? d.shown : d.frozen + QLatin1Char(' ') + d.shown;
            // The cursor d.to is kept, and the new span is placed right behind it.
            d.placed = false;
        }
    }
    if (!d.frozen.isEmpty()) {
        // Finds how far the frozen words and the new text agree. Frozen "red car" against "red car
        // is fast" matches all 7 characters and leaves "is fast". Against "red cat now" it stops
        // at 6, goes back to the start of that word at 4, and leaves "cat now", so that no word is
        // placed in part.
        qsizetype same = 0;
        while (same < words.size() && same < d.frozen.size() && words.at(same) == d.frozen.at(same)) ++same;
        // From the start of the first word that differs.
        if (same < d.frozen.size()) same = same > 0 ? words.lastIndexOf(QLatin1Char(' '), same - 1) + 1 : 0;
        words = words.mid(same).trimmed();
    }
    // Before anything is placed, empty words need no edit. A placed span goes on even then,
    // because the recogniser may have taken its words back and the span must be emptied.
    if (!d.placed && words.isEmpty()) return;

    dictating_ = true;
    QTextCursor edit(document);
    // Joining the previous block means one undo removes the whole dictation and not just its
    // latest revision.
    if (d.joinable) {
        edit.joinPreviousEditBlock();
    } else {
        edit.beginEditBlock();
    }
    int start;
    if (d.placed) {
        edit.setPosition(d.from.position());
        edit.setPosition(d.to.position(), QTextCursor::KeepAnchor);
        start = d.from.position();
        edit.insertText(words);
    } else {
        // After what is there: the draft's end, or the words the user edited.
        edit.setPosition(d.to.isNull() ? document->characterCount() - 1 : d.to.position());
        // At the very start of the draft there is no character before, and the null QChar keeps a
        // leading blank out.
        const QChar before = edit.position() > 0 ? document->characterAt(edit.position() - 1) : QChar();
        if (!before.isNull() && !before.isSpace()) edit.insertText(QStringLiteral(" "));
        // Taken after the blank, so the blank is not part of the span and stays when the words are
        // replaced.
        start = edit.position();
        edit.insertText(words);
        // At the draft's end this is the closing paragraph mark, which counts as a space, so a
        // trailing blank is added only in front of further text.
        const QChar after = document->characterAt(edit.position());
        if (!after.isNull() && !after.isSpace()) edit.insertText(QStringLiteral(" "));
        // Typing at either edge stays outside the words.
        d.from = QTextCursor(document);
        d.to = QTextCursor(document);
        d.from.setKeepPositionOnInsert(true);
        d.to.setKeepPositionOnInsert(true);
        d.placed = true;
    }
    // The cursors do not move with insertions at their place, so both are set by hand: a start of
    // 5 and the 7 characters of "red car" give 5 to 12.
    d.from.setPosition(start);
    d.to.setPosition(start + int(words.size()));
    // The change signals go out here, so capDraft() may run inside this call and raise d.capped.
    // dictating_ must still be set at that point.
    edit.endEditBlock();
    dictating_ = false;
    d.shown = words;
    // After a cut the latest edit is the removal, so the next words open an undo block of their
    // own instead of joining it.
    d.joinable = !d.capped;
    d.capped = false;
}

// Cuts the end of the draft, wherever the new text went in. It covers typing, pasting and
// dictation alike, since all of them arrive through textChanged.
void ResearcherPanel::capDraft() {
    QTextDocument* document = field_->document();
    // The document counts one more character: its closing paragraph mark.
    const int length = document->characterCount() - 1;
    if (length <= rules::messageLimit) return;
    int at = int(rules::messageLimit);
    // A character outside the basic plane takes two units. If the limit falls between them the cut
    // moves one back, so that no half character is left.
    if (document->characterAt(at - 1).isHighSurrogate()) --at;
    QTextCursor cut(document);
    cut.setPosition(at);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    dictated_.capped = true;
}

// A draft of blanks alone does not count as a message, and a new question has to wait until the
// running one is answered.
bool ResearcherPanel::canSend() const {
    return !stillbrook::TextTools::trimAsciiWhitespace(ss(draft())).empty() && !optimize_.busyAsk();
}

// Checks for itself because Return and the shortcut come here without passing the button's enabled
// state. The text is taken before the field is cleared, and the dictated span is dropped before
// its text goes.
void ResearcherPanel::send() {
    const std::string text = stillbrook::TextTools::trimAsciiWhitespace(ss(draft()));
    if (text.empty() || optimize_.busyAsk()) return;
    forgetDictated();
    field_->clear();
    if (voice_->listening()) voice_->stop();
    optimize_.ask(text);
}

QString ResearcherPanel::placeholder() const {
    return field_->placeholderText();
}

// Walks the layout and not the map, so the bubbles come in the order shown.
std::vector<MessageBubble*> ResearcherPanel::bubbles() const {
    std::vector<MessageBubble*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* bubble = dynamic_cast<MessageBubble*>(listLayout_->itemAt(i)->widget()))
            if (bubble->isVisibleTo(listPage_)) out.push_back(bubble);
    return out;
}

// Matches the bubbles to the chat of the current scope. Bubbles whose message is still there move
// from shown_ to kept, new messages get a new bubble, and what remains in shown_ afterwards is
// outdated.
void ResearcherPanel::showChat() {
    const auto& chat = shownModel_.chat();
    const std::string& scope = optimize_.chatScope();
    std::map<std::int64_t, MessageBubble*> kept;
    // Rows by message id: only a new message makes a new row.
    int at = 1;  // after the starter block
    for (const auto& message : chat) {
        if (message.scope != scope) continue;
        MessageBubble* bubble;
        auto found = shown_.find(message.id);
        if (found != shown_.end()) {
            bubble = found->second;
            shown_.erase(found);
            bubble->set(message);
        } else {
            bubble = new MessageBubble(shownModel_, optimize_, message, listPage_);
        }
        // A bubble already at its place is not touched, so the usual case, one message added at
        // the end, moves nothing else.
        if (listLayout_->itemAt(at) == nullptr || listLayout_->itemAt(at)->widget() != bubble) {
            listLayout_->removeWidget(bubble);
            listLayout_->insertWidget(at, bubble);
        }
        // A child added to a parent that is already on screen stays hidden until it is shown.
        bubble->show();
        kept[message.id] = bubble;
        ++at;
    }
    // What is left belongs to removed messages or to the other scope. Deletion waits for the event
    // loop, in case a handler of such a bubble is still running.
    for (auto& [id, bubble] : shown_) {
        listLayout_->removeWidget(bubble);
        bubble->deleteLater();
    }
    shown_ = std::move(kept);
    refreshStarter();
    // The list scrolls only when the number of messages changed, so a reload that merely marks an
    // action as applied leaves the reader's position alone. The count covers both scopes.
    if (chat.size() != chatCount_) {
        chatCount_ = chat.size();
        if (optimize_.busyAsk()) {
            scrollTo(busy_, true);
        } else if (!chat.empty()) {
            // If the newest message belongs to the other scope it has no bubble here, and the list
            // stays where it is.
            auto found = shown_.find(chat.back().id);
            if (found != shown_.end()) scrollTo(found->second, true);
        }
    }
}

void ResearcherPanel::refreshStarter() {
    const std::string& scope = optimize_.chatScope();
    // The block should be hidden exactly when there are bubbles; the layout is invalidated only
    // when that differs from its present state.
    if (starter_->isHidden() != !shown_.empty()) {
        starter_->setVisible(shown_.empty());
        // The list lays its rows out again without the block's room.
        listLayout_->invalidate();
    }
    intro_->setText(qs(rules::intro(scope)));
    // Each button takes the prompt at its index, so the rules must give at least as many prompts
    // as there are buttons, which is three.
    auto prompts = rules::starters(scope);
    for (std::size_t i = 0; i < starterButtons_.size(); ++i) {
        starterButtons_[i]->setText(qs(prompts[i]));
        starterButtons_[i]->setEnabled(!optimize_.busyAsk());
        // The new prompt has another width, and the button computes its size hint from the text.
        starterButtons_[i]->updateGeometry();
    }
}

// Sets placeholder, height, microphone and send button from the current state. The microphone's
// cases go in order: starting, listening, unavailable, idle. The first two win over a missing
// device, so that a running dictation can always be stopped with the button.
void ResearcherPanel::refreshComposer() {
    const bool listening = voice_->listening();
    setPlaceholder(*field_, qs(rules::placeholder(optimize_.chatScope(), listening)));
    fitField();
    auto* mic = static_cast<RoundButton*>(mic_);
    const bool starting = voice_->starting();
    if (starting) {
        mic_->setEnabled(true);
        mic_->setToolTip(QStringLiteral("Starting dictation; press to cancel."));
    } else if (listening) {
        mic_->setEnabled(true);
        mic_->setToolTip(QStringLiteral("Dictate (on-device when available)"));
    } else if (auto why = voice_->unavailable()) {
        // The reason replaces the usual tooltip, and the event filter keeps watching the disabled
        // button for a device that comes back.
        mic_->setEnabled(false);
        mic_->setToolTip(*why);
    } else {
        mic_->setEnabled(true);
        mic_->setToolTip(QStringLiteral("Dictate (on-device when available)"));
    }
    mic->setLook(listening ? QStringLiteral("waveform") : QStringLiteral("mic"),
                 listening || starting ? std::optional<QColor>(Vedor::coral.alpha(0.15)) : std::nullopt,
                 listening || starting ? Vedor::coral.now() : Vedor::inkSoft.now());
    mic->setTurning(starting ? std::optional<QColor>(Vedor::coral.now()) : std::nullopt);
    mic_->setAccessibleName(starting    ? QStringLiteral("Cancel dictation")
                            : listening ? QStringLiteral("Stop dictation")
                                        : QStringLiteral("Dictate"));
    const bool sendable = canSend();
    send_->setEnabled(sendable);
    static_cast<RoundButton*>(send_)->setLook(QStringLiteral("arrow.up"),
                                              sendable ? Vedor::ping.now() : Vedor::inkFaint.now(),
                                              Vedor::onPing.now());
}

// Goes backwards through the chat; the last message of the scope decides. The result is null when
// the scope has no message or that message has no bubble yet.
QWidget* ResearcherPanel::newestOfScope() const {
    const auto& chat = shownModel_.chat();
    for (auto it = chat.rbegin(); it != chat.rend(); ++it) {
        if (it->scope != optimize_.chatScope()) continue;
        auto found = shown_.find(it->id);
        return found == shown_.end() ? nullptr : found->second;
    }
    return nullptr;
}

void ResearcherPanel::scrollToNewest(bool animate) {
    if (auto* row = newestOfScope()) scrollTo(row, animate);
}

void ResearcherPanel::scrollTo(QWidget* row, bool animate) {
    // After the layout placed the new row: its bottom at the bottom of the view.
    QPointer<QWidget> target(row);
    // The row may be deleted before the timer fires, which the QPointer shows.
    QTimer::singleShot(0, this, [this, target, animate] {
        if (!target) return;
        // Forces a pending layout to run now, otherwise the geometry read below could still be the
        // old one.
        listLayout_->activate();
        QScrollBar* bar = scroll_->verticalScrollBar();
        // geometry().bottom() is the row's last pixel row; its edge lies one below.
        const int bottom = target->geometry().bottom() + 1 + listLayout_->contentsMargins().bottom();
        // With the row's bottom at 900 and a view 600 high the target is 300. If the content is
        // shorter than the view the difference is negative and the clamp gives the bar's minimum.
        const int to = std::clamp(bottom - scroll_->viewport()->height(), bar->minimum(), bar->maximum());
        // First puts the spring, without motion, where the bar is now: the user may have scrolled
        // by hand since its last use, and it would start from an outdated place.
        scrollSpring_->setTarget(bar->value(), false);
        scrollSpring_->setTarget(to, animate && !Motion::reduced());
    });
}

// Devices may have changed while the panel was hidden, as the timer does not run then; so it looks
// at once and not only after the first interval.
void ResearcherPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    voice_->recheck();
    recheck_->start();
}

void ResearcherPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    recheck_->stop();
}

void ResearcherPanel::fitField() {
    // One to four lines, then the field scrolls.
    // The plain text layout measures the document in lines.
    const int lines = std::clamp(int(std::ceil(field_->document()->size().height())), 1, 4);
    // An empty draft gets one line and a draft of six lines gets four; the 8 is room beyond the
    // lines themselves.
    field_->setFixedHeight(field_->fontMetrics().lineSpacing() * lines + 8);
}

bool ResearcherPanel::eventFilter(QObject* watched, QEvent* event) {
    // The same lines in another face take another height.
    if (watched == field_ && Fonts::changesMetrics(*event)) fitField();
    // Enter and tooltip events reach the disabled button too, so a newly plugged microphone is
    // noticed on hovering. During dictation the devices are left alone.
    if (watched == mic_ && (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip) &&
        !voice_->listening() && !voice_->starting())
        voice_->recheck();
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return sends and Shift+Return falls through to the field, which starts a new line.
        // Returning true keeps the key from the field even when send() turns the draft down, so a
        // blank draft gains no empty line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Paints the composer's frame from the panel, behind the composer. That works because composer_ is
// a direct child, so its geometry is in the panel's own coordinates.
void ResearcherPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Vedor::abyss.alpha(0.45));
    if (composer_) {
        QRectF box = QRectF(composer_->geometry());
        paintOutlined(p, box, 14, Vedor::glassRaised.now(), Vedor::hairlineStrong.now());
    }
}

}  // namespace quillmere
