#include "quillmere/optimize/ResearcherPanel.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <algorithm>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "quillmere/model/AppModel.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/ResearcherRules.h"
#include "quillmere/optimize/VoiceInput.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/TessarineIcon.h"

namespace quillmere {

using namespace OptimizeParts;
namespace rules = ResearcherRules;

namespace {

// Seconds from 1 January 2001 UTC, the reference the arc's turn counts from.
double referenceSeconds() {
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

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
    void setLook(QString symbol, std::optional<QColor> fill, QColor colour) {
        symbol_ = std::move(symbol);
        fill_ = fill;
        colour_ = colour;
        update();
    }
    QString symbol() const { return symbol_; }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (fill_) {
            p.setBrush(*fill_);
            p.drawEllipse(QRectF(rect()));
        }
        QRectF box(0, 0, size_, size_);
        box.moveCenter(QRectF(rect()).center());
        Icons::paint(p, symbol_, box, isEnabled() ? colour_ : Vedor::inkGhost.now());
    }

private:
    QString symbol_;
    double size_;
    std::optional<QColor> fill_;
    QColor colour_;
};

// A prompt of the starter block.
class StarterButton : public PressButton {
public:
    StarterButton(const QString& prompt, QWidget* parent) : PressButton(parent) {
        setText(prompt);
        setFont(Fonts::system(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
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
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 20, 22);
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(capsule, isEnabled() ? Vedor::ping.now() : Vedor::ping.alpha(0.4));
        p.setFont(font());
        p.setPen(Vedor::onPing.now());
        p.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

// A label of the chat: plain for the user's text, our own escaped rich text
// for an answer; selectable, and links open only when they are http(s).
QLabel* messageLabel(const stillbrook::ChatMessage& message, bool mine, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setWordWrap(true);
    text->setFont(Fonts::system(12.5));
    followLook(text, {{QPalette::WindowText, Vedor::ink}, {QPalette::Link, Vedor::ping}});
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    text->setOpenExternalLinks(false);
    if (mine) {
        text->setTextFormat(Qt::PlainText);
        text->setText(qs(message.text));
    } else {
        text->setTextFormat(Qt::RichText);
        text->setText(rules::toRichText(rules::parse(message.text)));
        QObject::connect(text, &QLabel::linkActivated, text, [](const QString& href) {
            if (rules::safeLink(href)) QDesktopServices::openUrl(QUrl(href));
        });
    }
    text->setAccessibleName((mine ? QStringLiteral("You: ") : QStringLiteral("Researcher: ")) + qs(message.text));
    return text;
}

}  // namespace

// ---- ThinkingArc -------------------------------------------------------------

ThinkingArc::ThinkingArc(bool animated, QWidget* parent) : QWidget(parent), animated_(animated) {
    timer_ = new QTimer(this);
    timer_->setInterval(1000 / 30);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool ThinkingArc::ticking() const {
    return timer_->isActive();
}

double ThinkingArc::rotation(double seconds, bool animated) {
    if (!animated) return 0;
    return std::fmod(seconds, 1.1) / 1.1 * 360.0;
}

void ThinkingArc::setAnimated(bool animated) {
    if (animated == animated_) return;
    animated_ = animated;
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

ActionRow::ActionRow(AppModel& model, std::int64_t messageId, const stillbrook::ProposedAction& action, QWidget* parent)
    : QWidget(parent), model_(model), messageId_(messageId), action_(action) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    icon_ = new ColourShape(Vedor::ping, 0, 0, this);
    icon_->setFixedSize(13, 13);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    text_ = label({}, 11.5, QFont::Normal, Vedor::ink, this, 4);
    row->addWidget(text_, 1);
    row->addSpacing(6);
    apply_ = new ApplyButton(this);
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.apply(action_, messageId_); });
    row->addWidget(apply_, 0, Qt::AlignVCenter);
    appliedMark_ = label(QStringLiteral("Applied"), 10.5, QFont::DemiBold, Vedor::inkSoft, this, 1);
    static_cast<ThemedLabel*>(appliedMark_)->setElided(false);
    row->addWidget(appliedMark_, 0, Qt::AlignVCenter);
    connect(&model_, &AppModel::applyingChanged, this, &ActionRow::refresh);
    connect(&model_, &AppModel::boardChanged, this, &ActionRow::refresh);
    refresh();
}

void ActionRow::set(const stillbrook::ProposedAction& action) {
    if (action == action_) return;
    action_ = action;
    refresh();
}

QString ActionRow::description() const {
    return text_->text();
}

void ActionRow::refresh() {
    const bool done = applied();
    const QString text = qs(rules::describe(action_, model_.board()));
    icon_->setSymbol(done ? QStringLiteral("checkmark.circle.fill") : qs(rules::icon(action_.kind)), 11,
                     done ? Vedor::inkSoft : Vedor::ping);
    text_->setText(text);
    static_cast<ThemedLabel*>(text_)->setColour(done ? Vedor::inkSoft : Vedor::ink);
    text_->setToolTip(text);
    apply_->setVisible(!done);
    appliedMark_->setVisible(done);
    // Until its result comes back an action cannot be applied a second time.
    apply_->setEnabled(!model_.applying(messageId_, action_.id()));
    apply_->setToolTip(qs(rules::help(action_)));
    apply_->setAccessibleName(QStringLiteral("Apply: ") + text);
    update();
}

void ActionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintOutlined(p, QRectF(rect()), 9, Qt::transparent, applied() ? Vedor::hairline.now() : Vedor::ping.alpha(0.3),
                  !applied());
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

MessageBubble::MessageBubble(AppModel& model, const stillbrook::ChatMessage& message, QWidget* parent)
    : QWidget(parent), model_(model), message_(message), mine_(message.role == "user") {
    auto* column = bare<QVBoxLayout>(this, 7);
    frame_ = new BubbleFrame(mine_, this);
    auto* inner = new QVBoxLayout(frame_);
    inner->setContentsMargins(12, 9, 12, 9);
    text_ = messageLabel(message, mine_, frame_);
    inner->addWidget(text_);
    // An answer takes the list's width; a question sits at the trailing edge.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    if (mine_) {
        line->addStretch(1);
        frame_->setMaximumWidth(260);
    }
    line->addWidget(frame_, mine_ ? 0 : 1);
    column->addLayout(line);
    actions_ = new QVBoxLayout;
    actions_->setSpacing(6);
    column->addLayout(actions_);
    for (const auto& action : message.actions) {
        auto* row = new ActionRow(model_, message.id, action, this);
        rows_.push_back(row);
        actions_->addWidget(row);
    }
}

void MessageBubble::set(const stillbrook::ChatMessage& message) {
    if (message == message_) return;
    const bool sameRows = message.actions.size() == message_.actions.size();
    message_ = message;
    if (sameRows) {
        for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->set(message.actions[i]);
        return;
    }
    for (auto* row : rows_) delete row;
    rows_.clear();
    for (const auto& action : message.actions) {
        auto* row = new ActionRow(model_, message.id, action, this);
        rows_.push_back(row);
        actions_->addWidget(row);
    }
}

// ---- ResearcherPanel -------------------------------------------------------------

std::function<std::unique_ptr<DictationBackend>()>& ResearcherPanel::dictation() {
    static std::function<std::unique_ptr<DictationBackend>()> make = [] { return DictationBackend::platform(); };
    return make;
}

ResearcherPanel::ResearcherPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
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
                           qs(model_.chatScope()), header);
    connect(scopes_, &Segments::picked, this, [this](const QString& value) { model_.setChatScope(ss(value)); });
    head->addWidget(scopes_);
    column->addWidget(header);
    auto* line = new ColourShape(Vedor::hairline, 1, 0, this);
    line->setFixedHeight(1);
    column->addWidget(line);

    scroll_ = bareScroll(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollSpring_ = new SpringValue(0, Vedor::springSnap, this);
    connect(scrollSpring_, &SpringValue::changed, this,
            [this](double value) { scroll_->verticalScrollBar()->setValue(int(std::lround(value))); });
    listPage_ = new QWidget;
    listPage_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(listPage_);
    listLayout_->setContentsMargins(16, 16, 16, 16);
    listLayout_->setSpacing(12);

    starter_ = new QWidget(listPage_);
    auto* starterColumn = bare<QVBoxLayout>(starter_, 8);
    intro_ = label({}, 12, QFont::Normal, Vedor::inkSoft, starter_);
    starterColumn->addWidget(intro_);
    for (int i = 0; i < 3; ++i) {
        auto* button = new StarterButton({}, starter_);
        connect(button, &QAbstractButton::clicked, this, [this, button] { model_.ask(ss(button->text())); });
        starterButtons_.push_back(button);
        starterColumn->addWidget(button);
    }
    listLayout_->addWidget(starter_);

    busy_ = new QWidget(listPage_);
    auto* busyRow = bare<QHBoxLayout>(busy_, 8);
    arc_ = new ThinkingArc(!Motion::reduced(), busy_);
    arc_->setFixedSize(12, 12);
    busyRow->addWidget(arc_);
    busyRow->addWidget(label(QStringLiteral("Reading the board\u2026"), 11.5, QFont::Normal, Vedor::inkSoft, busy_, 1), 1);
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
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        capDraft();
        refreshComposer();
    });
    row->addWidget(field_, 1);
    auto* mic = new RoundButton(QStringLiteral("mic"), 14, QFont::DemiBold, composer_);
    mic_ = mic;
    connect(mic_, &QAbstractButton::clicked, this, [this] {
        voice_->toggle([this](const QString& text) { setDraft(text); });
    });
    connect(voice_, &VoiceInput::listeningChanged, this, &ResearcherPanel::refreshComposer);
    connect(voice_, &VoiceInput::availabilityChanged, this, &ResearcherPanel::refreshComposer);
    row->addWidget(mic_, 0, Qt::AlignBottom);
    send_ = new RoundButton(QStringLiteral("arrow.up"), 13, QFont::Bold, composer_);
    send_->setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    send_->setAccessibleName(QStringLiteral("Send"));
    connect(send_, &QAbstractButton::clicked, this, &ResearcherPanel::send);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &ResearcherPanel::send);
    row->addWidget(send_, 0, Qt::AlignBottom);
    margin->addWidget(composer_);
    column->addLayout(margin);

    connect(&model_, &AppModel::chatChanged, this, &ResearcherPanel::showChat);
    connect(&model_, &AppModel::chatScopeChanged, this, [this] {
        scopes_->setSelection(qs(model_.chatScope()), true);
        showChat();
        refreshStarter();
        refreshComposer();
        scrollToNewest(false);
    });
    connect(&model_, &AppModel::busyAskChanged, this, [this] {
        arc_->setAnimated(!Motion::reduced());
        busy_->setVisible(model_.busyAsk());
        listLayout_->invalidate();
        refreshStarter();
        refreshComposer();
        if (model_.busyAsk()) scrollTo(busy_, true);
    });
    busy_->setVisible(model_.busyAsk());
    showChat();
    refreshStarter();
    refreshComposer();
    QTimer::singleShot(0, this, [this] { scrollToNewest(false); });
}

ResearcherPanel::~ResearcherPanel() = default;

QString ResearcherPanel::draft() const {
    return field_->toPlainText();
}

void ResearcherPanel::setDraft(const QString& text) {
    field_->setPlainText(text);
    field_->moveCursor(QTextCursor::End);
}

void ResearcherPanel::capDraft() {
    QTextDocument* document = field_->document();
    // The document counts one more character: its closing paragraph mark.
    const int length = document->characterCount() - 1;
    if (length <= rules::messageLimit) return;
    int at = int(rules::messageLimit);
    if (document->characterAt(at - 1).isHighSurrogate()) --at;
    QTextCursor cut(document);
    cut.setPosition(at);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

bool ResearcherPanel::canSend() const {
    return !rules::trimmed(ss(draft())).empty() && !model_.busyAsk();
}

void ResearcherPanel::send() {
    const std::string text = rules::trimmed(ss(draft()));
    if (text.empty() || model_.busyAsk()) return;
    field_->clear();
    if (voice_->listening()) voice_->stop();
    model_.ask(text);
}

QString ResearcherPanel::placeholder() const {
    return field_->placeholderText();
}

std::vector<MessageBubble*> ResearcherPanel::bubbles() const {
    std::vector<MessageBubble*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* bubble = dynamic_cast<MessageBubble*>(listLayout_->itemAt(i)->widget()))
            if (bubble->isVisibleTo(listPage_)) out.push_back(bubble);
    return out;
}

void ResearcherPanel::showChat() {
    const auto& chat = model_.chat();
    const std::string& scope = model_.chatScope();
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
            bubble = new MessageBubble(model_, message, listPage_);
        }
        if (listLayout_->itemAt(at) == nullptr || listLayout_->itemAt(at)->widget() != bubble) {
            listLayout_->removeWidget(bubble);
            listLayout_->insertWidget(at, bubble);
        }
        bubble->show();
        kept[message.id] = bubble;
        ++at;
    }
    for (auto& [id, bubble] : shown_) {
        listLayout_->removeWidget(bubble);
        bubble->deleteLater();
    }
    shown_ = std::move(kept);
    refreshStarter();
    if (chat.size() != chatCount_) {
        chatCount_ = chat.size();
        if (model_.busyAsk()) {
            scrollTo(busy_, true);
        } else if (!chat.empty()) {
            auto found = shown_.find(chat.back().id);
            if (found != shown_.end()) scrollTo(found->second, true);
        }
    }
}

void ResearcherPanel::refreshStarter() {
    const std::string& scope = model_.chatScope();
    if (starter_->isHidden() != !shown_.empty()) {
        starter_->setVisible(shown_.empty());
        // The list lays its rows out again without the block's room.
        listLayout_->invalidate();
    }
    intro_->setText(qs(rules::intro(scope)));
    auto prompts = rules::starters(scope);
    for (std::size_t i = 0; i < starterButtons_.size(); ++i) {
        starterButtons_[i]->setText(qs(prompts[i]));
        starterButtons_[i]->setEnabled(!model_.busyAsk());
        starterButtons_[i]->updateGeometry();
    }
}

void ResearcherPanel::refreshComposer() {
    const bool listening = voice_->listening();
    setPlaceholder(*field_, qs(rules::placeholder(model_.chatScope(), listening)));
    // One to four lines, then the field scrolls.
    // The plain text layout measures the document in lines.
    const int lines = std::clamp(int(std::ceil(field_->document()->size().height())), 1, 4);
    field_->setFixedHeight(field_->fontMetrics().lineSpacing() * lines + 8);
    auto* mic = static_cast<RoundButton*>(mic_);
    if (auto why = voice_->unavailable()) {
        mic_->setEnabled(false);
        mic_->setToolTip(*why);
    } else {
        mic_->setEnabled(true);
        mic_->setToolTip(QStringLiteral("Dictate (on-device when available)"));
    }
    mic->setLook(listening ? QStringLiteral("waveform") : QStringLiteral("mic"),
                 listening ? std::optional<QColor>(Vedor::coral.alpha(0.15)) : std::nullopt,
                 listening ? Vedor::coral.now() : Vedor::inkSoft.now());
    mic_->setAccessibleName(listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate"));
    const bool sendable = canSend();
    send_->setEnabled(sendable);
    static_cast<RoundButton*>(send_)->setLook(QStringLiteral("arrow.up"),
                                              sendable ? Vedor::ping.now() : Vedor::inkFaint.now(), Vedor::onPing.now());
}

QWidget* ResearcherPanel::newestOfScope() const {
    const auto& chat = model_.chat();
    for (auto it = chat.rbegin(); it != chat.rend(); ++it) {
        if (it->scope != model_.chatScope()) continue;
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
    QTimer::singleShot(0, this, [this, target, animate] {
        if (!target) return;
        listLayout_->activate();
        QScrollBar* bar = scroll_->verticalScrollBar();
        // geometry().bottom() is the row's last pixel row; its edge lies one below.
        const int bottom = target->geometry().bottom() + 1 + listLayout_->contentsMargins().bottom();
        const int to = std::clamp(bottom - scroll_->viewport()->height(), bar->minimum(), bar->maximum());
        scrollSpring_->setTarget(bar->value(), false);
        scrollSpring_->setTarget(to, animate && !Motion::reduced());
    });
}

bool ResearcherPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResearcherPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Vedor::abyss.alpha(0.45));
    if (composer_) {
        QRectF box = QRectF(composer_->geometry());
        paintOutlined(p, box, 14, Vedor::glassRaised.now(), Vedor::hairlineStrong.now());
    }
}

}  // namespace quillmere
