/*
 * Lays out a chat column of conversation, version history and prompt box, and keeps it in step
 * with a TemplateWrenlowState. Control runs in a circle: clicks, keys, typing and drops only call
 * the state, and its changed signal brings the result back through refresh. The build methods
 * compare the state with the shown copies kept here and replace the widgets of a part only when it
 * differs. Replaced widgets are deleted later, so the pointers kept to them are reset in the same
 * step. The prompt is the one part edited in place, which is why syncPrompt guards against echoing
 * text back.
 */
#include "quillmere/templateeditor/WrenlowChat.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/ThemedLabel.h"

namespace quillmere {

namespace fs = std::filesystem;

namespace {

// The drop outline over the whole column: dashed in the accent colour while
// a file drag hovers, nothing otherwise.
class DropOutline : public QWidget {
public:
    // The outline lies over the whole column, so it must let the mouse through or nothing beneath
    // it could be clicked.
    DropOutline(const WrenlowChat& chat, QWidget* parent) : QWidget(parent), chat_(chat) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!chat_.dropping()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Vedor::ping.now(), 1.5);
        // Dash lengths are counted in pen widths, so dividing by 1.5 gives dashes of 6 and gaps of
        // 5 pixels.
        pen.setDashPattern({6 / 1.5, 5 / 1.5});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the stroke isn't cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 13.25, 13.25);
    }

private:
    const WrenlowChat& chat_;
};

// The small round badge that takes a picture off the prompt.
class RemoveBadge : public QAbstractButton {
public:
    explicit RemoveBadge(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(14, 14);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Remove"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::glassHigh.now());
        p.drawEllipse(QRectF(rect()));
        Icons::paint(p, QStringLiteral("xmark"), QRectF(3.5, 3.5, 7, 7), Vedor::ink.now());
    }
};

// The send button: an arrow in a filled accent circle.
class SendButton : public PressButton {
public:
    explicit SendButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(24, 24);
        setDisabledOpacity(0.4);
        setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::ping.now());
        p.drawEllipse(QRectF(rect()));
        Icons::paint(p, QStringLiteral("arrow.up"), QRectF(6.5, 6.5, 11, 11), Vedor::onPing.now());
    }
};

// Empties a layout, nested layouts included, and leaves the layout itself in place for refilling.
// Widgets are deleted later and not at once, because the one being removed may be the button whose
// click led here; they are hidden first so that they don't linger on screen until then. Stretches
// and inner layouts have no widget and go with their item.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) clear(inner);
        delete item;
    }
}

}  // namespace

// ---- PromptField ----

PromptField::PromptField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::system(12.5));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no document margin the text's height is just its lines, which is what sizeHint counts.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    followLook(this, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    connect(this, &QPlainTextEdit::textChanged, this, &PromptField::fit);
    // Text can wrap anew without changing, as when the field's width changes, so the height
    // follows the layout too. This signal comes from the layout and not the field, so it still
    // arrives while syncPrompt blocks the field's own signals.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PromptField::fit);
    fit();
}

// Counts lines as wrapped, not paragraphs: a paragraph wrapped over three lines followed by a
// short one gives 4. A block not yet laid out reports no lines and counts as one. Past maxLines
// the field stops growing and scrolls.
int PromptField::shownLines() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, 1, maxLines);
}

QSize PromptField::sizeHint() const {
    const double line = QFontMetricsF(font()).lineSpacing();
    // The height is rounded up, with 2 pixels to spare, so that a fractional line spacing doesn't
    // cut the last line: three lines of 15.4 make 46.2, then 47, then 49.
    return {120, static_cast<int>(std::ceil(line * shownLines())) + 2};
}

QSize PromptField::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void PromptField::fit() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void PromptField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Returning without the base class keeps the line break out of the text. With Shift held the
    // key goes on to the editor and starts a new line.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- WrenlowChat ----

const std::vector<QString>& WrenlowChat::examples() {
    static const std::vector<QString> list{
        QStringLiteral("dark, bold captions at the bottom, tilted phone, soft orange gradient"),
        QStringLiteral("light mint background, phone straight, soft cards behind it"),
        QStringLiteral("big serif caption on cream paper, the phone small and low")};
    return list;
}

bool WrenlowChat::blankForSend(const std::string& input) {
    // An empty text also finds no such character, so it counts as blank like one of only spaces
    // and tabs.
    return input.find_first_not_of(" \t") == std::string::npos;
}

// Builds the parts that stay for the column's lifetime; what depends on the state is left to
// refresh. The state is held by reference and not owned.
WrenlowChat::WrenlowChat(TemplateWrenlowState& state, QWidget* parent)
    : GlassPanel(14, true, std::nullopt, parent), state_(state), scrollSpring_(0, Vedor::springSnap, this) {
    setAcceptDrops(true);
    setFixedWidth(columnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The conversation.
    scroll_ = clearScrollArea(this);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget(scroll_);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(14, 14, 14, 14);
    contentLayout_->setSpacing(10);
    scroll_->setWidget(content_);
    scroll_->setWidgetResizable(true);
    content_->setAutoFillBackground(false);
    // A slim bar that keeps clear of the panel's rounded corners.
    QScrollBar* bar = scroll_->verticalScrollBar();
    followLook(bar, {{QPalette::Mid, Vedor::hairlineStrong}});
    // The handle takes its colour from the palette's Mid role, set just above, so the style sheet
    // needs no colour of its own.
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 14px 2px 14px 0; }"
        "QScrollBar::handle:vertical { background: palette(mid); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    column->addWidget(scroll_, 1);
    // The spring moves the scroll bar and not the other way round, so after scrolling by hand the
    // spring holds an old position; scrollToLast allows for that.
    connect(&scrollSpring_, &SpringValue::changed, this, [this](double value) {
        scroll_->verticalScrollBar()->setValue(static_cast<int>(std::lround(value)));
    });

    // The history row.
    history_ = new QWidget(this);
    auto* historyRow = new QHBoxLayout(history_);
    historyRow->setContentsMargins(14, 8, 14, 8);
    historyRow->setSpacing(6);
    historyRow->addWidget(
        themedLabel(QStringLiteral("History"), 11.5, QFont::Normal, Vedor::inkFaint, history_));
    auto* chipScroll = new QScrollArea(history_);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(22);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* chips = new QWidget(chipScroll);
    chipRow_ = new QHBoxLayout(chips);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(5);
    chipScroll->setWidget(chips);
    // setWidget turns filling on; the panel behind shows through instead.
    chips->setAutoFillBackground(false);
    historyRow->addWidget(chipScroll, 1);
    WrenlowButton::Look undoLook;
    undoLook.symbol = QStringLiteral("arrow.uturn.backward");
    undoLook.symbolSize = 9.5;
    undoLook.symbolWeight = QFont::Bold;
    undoLook.textWeight = QFont::DemiBold;
    undoLook.colour = Vedor::ink;
    undoLook.capsule = true;
    undoLook.insetX = 9;
    undoLook.height = 22;
    undo_ = new WrenlowButton(QStringLiteral("Undo"), undoLook, history_);
    undo_->setDisabledOpacity(1);
    undo_->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    connect(undo_, &QAbstractButton::clicked, this, [this] { state_.undo(); });
    historyRow->addWidget(undo_);
    column->addWidget(history_);

    // The prompt box.
    box_ = new QWidget(this);
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(12, 0, 12, 12);
    boxColumn->setSpacing(8);
    strip_ = new QWidget(box_);
    stripRow_ = new QHBoxLayout(strip_);
    stripRow_->setContentsMargins(0, 0, 0, 0);
    stripRow_->setSpacing(6);
    boxColumn->addWidget(strip_);
    auto* input = new Bubble(Vedor::abyss, 0.55, Vedor::hairlineStrong, 11, box_);
    auto* inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(12, 9, 12, 9);
    inputRow->setSpacing(8);
    field_ = new PromptField(input);
    field_->setAccessibleName(QStringLiteral("Describe the template or the change you want"));
    // Each edit goes straight to the state. When the state's change comes back, syncPrompt finds
    // the same text and leaves the field and its cursor alone.
    connect(field_, &QPlainTextEdit::textChanged, this,
            [this] { state_.setInput(field_->toPlainText().toStdString()); });
    connect(field_, &PromptField::submitted, this, [this] { state_.send(); });
    inputRow->addWidget(field_, 1, Qt::AlignBottom);
    WrenlowButton::Look addLook;
    addLook.symbol = QStringLiteral("plus.circle");
    addLook.symbolSize = 11;
    addLook.colour = Vedor::inkSoft;
    addLook.height = 20;
    addPictures_ = new WrenlowButton(QStringLiteral("image"), addLook, input);
    addPictures_->setToolTip(QStringLiteral("Add up to three reference pictures"));
    addPictures_->setAccessibleName(addPictures_->toolTip());
    connect(addPictures_, &QAbstractButton::clicked, this, [this] { state_.pickReferences(); });
    // The field and both buttons sit at the bottom, so the buttons stay beside the last line as
    // the field grows upwards.
    inputRow->addWidget(addPictures_, 0, Qt::AlignBottom);
    send_ = new SendButton(input);
    connect(send_, &QAbstractButton::clicked, this, [this] { state_.send(); });
    inputRow->addWidget(send_, 0, Qt::AlignBottom);
    boxColumn->addWidget(input);
    column->addWidget(box_);

    // Ctrl+Return sends from anywhere in the column; Ctrl+Z undoes a version
    // unless the prompt field has the focus and undoes its own typing.
    auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    sendKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sendKey, &QShortcut::activated, this, [this] {
        // A shortcut doesn't go through the button, so its enabled state is checked here;
        // syncPrompt clears it for a blank prompt or while busy.
        if (send_->isEnabled()) state_.send();
    });
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undoKey, &QShortcut::activated, this, [this] {
        // Visibility is checked as well because buildHistory returns early without a template and
        // leaves the button's enabled state as it last was.
        if (undo_->isEnabled() && history_->isVisible()) state_.undo();
    });

    // Made after the other children and raised, so it paints over them. It is in no layout;
    // resizeEvent gives it its size.
    outline_ = new DropOutline(*this, this);
    outline_->raise();

    // Connected once every widget exists, since refresh touches them all. The direct call fills
    // the column for the first time, without waiting for a change.
    connect(&state_, &TemplateWrenlowState::changed, this, &WrenlowChat::refresh);
    refresh();
}

// Read from the layout, so the chips come in version order and those already taken out but not yet
// deleted are left out. The closing stretch has no widget, and the cast skips it.
std::vector<VersionChip*> WrenlowChat::chips() const {
    std::vector<VersionChip*> found;
    for (int i = 0; i < chipRow_->count(); ++i)
        if (auto* chip = dynamic_cast<VersionChip*>(chipRow_->itemAt(i)->widget())) found.push_back(chip);
    return found;
}

// A user's line gives an empty string, which refresh leaves unspoken, as the user has just written
// it. For an answer "Done." with version 3 and its checks passed this gives "Done. Version 3,
// checks passed."; with no version it gives "Done. Checks passed."
QString WrenlowChat::spokenLine(const WrenlowLine& line) {
    switch (line.kind) {
        case WrenlowLine::Kind::user:
            return {};
        case WrenlowLine::Kind::failure:
            return qs(line.text);
        case WrenlowLine::Kind::ai:
            break;
    }
    QString said = qs(line.text);
    if (line.version) {
        said += QStringLiteral(" Version ") + QString::number(*line.version);
        said += line.passed ? QStringLiteral(", checks passed.") : QStringLiteral(".");
    } else if (line.passed) {
        said += QStringLiteral(" Checks passed.");
    }
    return said;
}

// Brings every part in line with the state, and can be called at any time. The conversation is
// rebuilt only when its lines or the busy text differ, so an edit to the prompt alone leaves the
// line views standing. The other parts make their own comparisons.
void WrenlowChat::refresh() {
    const bool first = !built_;
    const auto& lines = state_.shown().lines;
    // Worked out before shownLines_ is overwritten below; afterwards the two sizes would always
    // agree.
    const bool countChanged = lines.size() != shownLines_.size();
    if (first || lines != shownLines_ || state_.shown().busy != shownBusy_) {
        // What the AI answered arrives below the conversation while the keys
        // stay in the prompt: a screen reader is told it as it comes. Only
        // lines added after those shown are news; another template's lines
        // replace them without a word.
        QStringList arrived;
        // The old lines must be an unchanged beginning of the new ones. After A, B the list A, B,
        // C speaks C, while X, Y, Z is taken as another conversation and stays silent, though it
        // is longer too.
        const bool appended = !first && lines.size() > shownLines_.size() &&
                              std::equal(shownLines_.begin(), shownLines_.end(), lines.begin());
        if (appended)
            for (std::size_t i = shownLines_.size(); i < lines.size(); ++i)
                if (QString said = spokenLine(lines[i]); !said.isEmpty()) arrived << said;
        // Copied before building, because buildConversation and buildBusyRow read these members
        // and not the state.
        shownLines_ = lines;
        shownBusy_ = state_.shown().busy;
        buildConversation();
        // The count found when the column is first shown starts nothing.
        if (!first && countChanged) scrollToLast();
        if (!arrived.isEmpty()) sayAloud(this, arrived.join(QLatin1Char(' ')));
    }
    built_ = true;
    buildHistory();
    buildPending();
    syncPrompt();
}

// The lists of views are emptied along with the layout, since their pointers would soon dangle.
// lineViews_ is refilled in the order of shownLines_ and never holds the busy row, so its last
// entry is the last line, as scrollToLast expects.
void WrenlowChat::buildConversation() {
    clear(contentLayout_);
    lineViews_.clear();
    exampleButtons_.clear();
    intro_ = nullptr;
    busyRow_ = nullptr;
    if (shownLines_.empty()) {
        intro_ = buildIntro(content_);
        contentLayout_->addWidget(intro_);
    }
    for (const auto& line : shownLines_) {
        QWidget* view = buildLine(line, content_);
        view->setObjectName(line.id.toString(QUuid::WithoutBraces));
        lineViews_.push_back(view);
        contentLayout_->addWidget(view);
    }
    if (shownBusy_) {
        busyRow_ = buildBusyRow(content_);
        busyRow_->setObjectName(QStringLiteral("busy"));
        contentLayout_->addWidget(busyRow_);
    }
    // The stretch takes up the spare height, so a short conversation stays at the top instead of
    // spreading out.
    contentLayout_->addStretch(1);
}

QWidget* WrenlowChat::buildIntro(QWidget* parent) {
    auto* intro = new QWidget(parent);
    auto* stack = new QVBoxLayout(intro);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* title =
        themedLabel(QStringLiteral("Describe the template you want"), 15, QFont::Bold, Vedor::ink, intro);
    title->setFont(Fonts::system(15, QFont::Bold, Fonts::Design::rounded));
    stack->addWidget(title);
    stack->addWidget(
        wrappingLabel(QStringLiteral("Say how it should look: colours, where the caption sits, how the phone "
                                     "stands. Drop up to three screenshots you like; your AI follows their "
                                     "look, never their words or brands."),
                      12.5, QFont::Normal, Vedor::inkSoft, intro));
    auto* examples = new QVBoxLayout();
    examples->setSpacing(6);
    for (const QString& text : WrenlowChat::examples()) {
        auto* button = new ExampleButton(text, intro);
        // The example only goes into the state's input and isn't sent; it reaches the field
        // through syncPrompt, where the user can still edit it. The text is captured by copy
        // because the handler outlives the loop.
        connect(button, &QAbstractButton::clicked, this,
                [this, text] { state_.setInput(text.toStdString()); });
        exampleButtons_.push_back(button);
        examples->addWidget(button);
    }
    stack->addLayout(examples);
    return intro;
}

// Returns a full-width row with the bubble inside, so each kind of line can be placed by the
// spacing around it. Child layouts are made without a parent and are taken over when added.
QWidget* WrenlowChat::buildLine(const WrenlowLine& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (line.kind == WrenlowLine::Kind::user) {
        auto* bubble = new Bubble(Vedor::glassHigh, 1, Vedor::hairlineStrong, 12, row);
        auto* stack = new QVBoxLayout(bubble);
        stack->setContentsMargins(12, 9, 12, 9);
        stack->setSpacing(8);
        stack->addWidget(wrappingLabel(qs(line.text), 12.5, QFont::Normal, Vedor::ink, bubble));
        for (const auto& url : line.references) {
            auto* reference = new QHBoxLayout();
            reference->setSpacing(8);
            reference->addWidget(new RefThumb(url, 46, bubble));
            auto* name = themedLabel(qs(url.filename().string()), 11, QFont::Normal, Vedor::inkFaint, bubble);
            // A long file name is shortened to fit and doesn't push the bubble wider.
            name->setElided(true);
            reference->addWidget(name, 1);
            stack->addLayout(reference);
        }
        // The stretch pushes the user's bubble to the right, and the fixed spacing keeps at least
        // 30 pixels free on its left even when the text is long.
        layout->addSpacing(30);
        layout->addStretch(1);
        layout->addWidget(bubble);
    } else if (line.kind == WrenlowLine::Kind::ai) {
        auto* bubble = new Bubble(std::nullopt, 0, Vedor::hairlineStrong, 12, row);
        bubble->setMaximumWidth(250);
        bubble->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* stack = new QVBoxLayout(bubble);
        stack->setContentsMargins(12, 9, 12, 9);
        stack->setSpacing(6);
        stack->addWidget(wrappingLabel(qs(line.text), 12.5, QFont::Normal, Vedor::inkSoft, bubble));
        // The row of marks is added only when it has something to hold; an empty one would still
        // cost the stack's spacing.
        if (line.version || line.passed) {
            auto* marks = new QHBoxLayout();
            marks->setSpacing(7);
            if (line.version) {
                auto* chip = new VersionChip(*line.version, false, false, bubble);
                chip->setLabelOnly(true);
                marks->addWidget(chip);
            }
            if (line.passed) {
                WrenlowButton::Look look;
                look.symbol = QStringLiteral("checkmark");
                look.symbolSize = 9;
                look.symbolWeight = QFont::Bold;
                look.textWeight = QFont::DemiBold;
                look.colour = Vedor::push;
                auto* mark = new WrenlowButton(QStringLiteral("checks passed"), look, bubble);
                // A button serves as a plain label here: it lets the mouse through, so it can't be
                // pressed.
                mark->setAttribute(Qt::WA_TransparentForMouseEvents);
                mark->setCursor(Qt::ArrowCursor);
                marks->addWidget(mark);
            }
            marks->addStretch(1);
            stack->addLayout(marks);
        }
        layout->addWidget(bubble, 1);
        layout->addStretch(0);
    } else {
        auto* bubble = new Bubble(Vedor::coral, 0.08, std::nullopt, 12, row);
        auto* inside = new QHBoxLayout(bubble);
        inside->setContentsMargins(12, 9, 12, 9);
        inside->setSpacing(7);
        inside->addWidget(themedLabel(QStringLiteral("!"), 12, QFont::Bold, Vedor::coral, bubble), 0,
                          Qt::AlignTop);
        inside->addWidget(wrappingLabel(qs(line.text), 12, QFont::Normal, Vedor::inkSoft, bubble), 1);
        layout->addWidget(bubble);
        layout->addStretch(1);
    }
    return row;
}

// Needs shownBusy_ to be set, as its text is read without a check; buildConversation calls this
// only then.
QWidget* WrenlowChat::buildBusyRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    auto* arc = new ProgressArc(0.3, Vedor::ping, row);
    arc->setFixedSize(13, 13);
    layout->addWidget(arc);
    layout->addWidget(wrappingLabel(qs(*shownBusy_), 12, QFont::Normal, Vedor::inkSoft, row), 1);
    WrenlowButton::Look look;
    look.textWeight = QFont::DemiBold;
    look.colour = Vedor::coral;
    auto* stop = new WrenlowButton(QStringLiteral("Stop"), look, row);
    stop->setObjectName(QStringLiteral("stop"));
    connect(stop, &QAbstractButton::clicked, this, [this] { state_.stop(); });
    layout->addWidget(stop);
    return row;
}

void WrenlowChat::buildHistory() {
    const auto& tpl = state_.shown().template_;
    history_->setVisible(tpl.has_value());
    // Without a template the row is merely hidden. Its chips and the copies they were built from
    // stay together, so the comparison below still holds when a template is shown again.
    if (!tpl) return;
    std::vector<std::pair<bool, std::string>> versions;
    for (const auto& version : tpl->versions) versions.emplace_back(version.author == "tweak", version.note);
    const auto current = static_cast<std::int64_t>(tpl->index());
    // Set before the early return, so the button follows canUndo even when the chips need no
    // rebuilding.
    undo_->setEnabled(tpl->canUndo());
    if (versions == shownVersions_ && current == shownCurrent_) return;
    shownVersions_ = std::move(versions);
    shownCurrent_ = current;
    clear(chipRow_);
    for (std::size_t i = 0; i < shownVersions_.size(); ++i) {
        // Chips are numbered from 1 and the state counts from 0: the chip at i = 2 reads 3 and
        // calls go(2).
        auto* chip = new VersionChip(static_cast<int>(i) + 1, static_cast<std::int64_t>(i) == current,
                                     shownVersions_[i].first, chipRow_->parentWidget());
        chip->setToolTip(qs(shownVersions_[i].second));
        connect(chip, &QAbstractButton::clicked, this, [this, i] { state_.go(static_cast<int>(i)); });
        chipRow_->addWidget(chip);
    }
    chipRow_->addStretch(1);
}

void WrenlowChat::buildPending() {
    const auto& pending = state_.shown().pending;
    // Open for two pictures or fewer, so the third one closes the button.
    addPictures_->setEnabled(pending.size() <= 2);
    // The flag matters on the first call: an empty list equals the still empty shownPending_, and
    // without the flag the strip would never be hidden.
    if (pendingBuilt_ && pending == shownPending_) return;
    pendingBuilt_ = true;
    shownPending_ = pending;
    clear(stripRow_);
    count_ = nullptr;
    badges_.clear();
    strip_->setVisible(!pending.empty());
    if (pending.empty()) return;
    for (const auto& url : pending) {
        auto* holder = new QWidget(strip_);
        auto* thumb = new RefThumb(url, 40, holder);
        auto* badge = new RemoveBadge(holder);
        badges_.push_back(badge);
        // The holder is 5 pixels wider and taller than the picture, so the badge can overhang its
        // top right corner. For a picture 40 wide the holder is 45, and the badge of 14 runs from
        // 31 to 45.
        auto place = [holder, thumb, badge] {
            const QSize size = thumb->sizeHint();
            thumb->setGeometry(0, 5, size.width(), size.height());
            badge->move(size.width() + 5 - 14, 0);
            holder->setFixedSize(size.width() + 5, size.height() + 5);
        };
        place();
        // The picture's width is known once its thumbnail is made.
        connect(&ScreenThumbCache::shared(), &ScreenThumbCache::ready, holder, place);
        // Reads the pending list afresh at the click and takes out this path by value, so changes
        // made since the strip was built are kept.
        connect(badge, &QAbstractButton::clicked, this, [this, url] {
            std::vector<fs::path> kept;
            for (const auto& entry : state_.shown().pending)
                if (entry != url) kept.push_back(entry);
            state_.setPending(std::move(kept));
        });
        stripRow_->addWidget(holder, 0, Qt::AlignVCenter);
    }
    count_ = themedLabel(QString::number(pending.size()) + QStringLiteral(" of 3"), 11, QFont::Normal,
                         Vedor::inkFaint, strip_);
    stripRow_->addWidget(count_, 0, Qt::AlignVCenter);
    stripRow_->addStretch(1);
}

void WrenlowChat::syncPrompt() {
    const QString text = qs(state_.shown().input);
    // Setting the text resets the cursor and the field's own undo steps, so it's done only when
    // the state holds something else, such as a chosen example.
    if (field_->toPlainText() != text) {
        // Without the block, textChanged would send the text back into the state while its change
        // is still being shown.
        const QSignalBlocker block(field_);
        field_->setPlainText(text);
        field_->moveCursor(QTextCursor::End);
    }
    setPlaceholder(*field_, state_.shown().template_ ? QStringLiteral("Describe a change…")
                                                     : QStringLiteral("Describe your template…"));
    // The button also governs Ctrl+Return, whose handler reads this enabled state.
    send_->setEnabled(!blankForSend(state_.shown().input) && !state_.shown().busy);
}

void WrenlowChat::scrollToLast() {
    // After the new views are laid out: the last line's bottom at the bottom
    // edge of the visible area, as far as the content allows.
    QPointer<WrenlowChat> guard(this);
    QTimer::singleShot(0, this, [guard] {
        // The conversation may have been rebuilt without lines before the timer fires.
        if (!guard || guard->lineViews_.empty()) return;
        // Sizes the content now, so the last view's geometry and the bar's range are those of the
        // new lines.
        guard->content_->adjustSize();
        QWidget* last = guard->lineViews_.back();
        QScrollBar* bar = guard->scroll_->verticalScrollBar();
        // bottom() is the last row of pixels inside the view, hence the added 1: a view ending at
        // 899 in a visible area 400 high gives 500. The clamp holds the target at the bar's
        // minimum when the content fits without scrolling.
        const int target = std::clamp(last->geometry().bottom() + 1 - guard->scroll_->viewport()->height(),
                                      bar->minimum(), bar->maximum());
        // The spring is first put where the bar stands now, which may differ after scrolling by
        // hand; otherwise the view would jump before moving. With reduced motion the second call
        // goes straight to the target.
        guard->scrollSpring_.setTarget(bar->value(), false);
        guard->scrollSpring_.setTarget(target, !Motion::reduced());
    });
}

void WrenlowChat::setDropping(bool dropping) {
    if (dropping_ == dropping) return;
    dropping_ = dropping;
    outline_->update();
}

// One local file among the addresses is enough to accept the drag; dropEvent skips the others.
// dropping_ also records that answer, so dragMoveEvent needn't look through the list again.
void WrenlowChat::dragEnterEvent(QDragEnterEvent* event) {
    bool files = false;
    if (event->mimeData()->hasUrls())
        for (const QUrl& url : event->mimeData()->urls()) files = files || url.isLocalFile();
    if (!files) {
        event->ignore();
        return;
    }
    setDropping(true);
    event->acceptProposedAction();
}

void WrenlowChat::dragMoveEvent(QDragMoveEvent* event) {
    if (dropping_)
        event->acceptProposedAction();
    else
        event->ignore();
}

void WrenlowChat::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropping(false);
    QWidget::dragLeaveEvent(event);
}

void WrenlowChat::dropEvent(QDropEvent* event) {
    // A drop brings no leave event, so the outline is put away here.
    setDropping(false);
    // Accepted at once; each file reaches the state on its own, in order.
    event->acceptProposedAction();
    // The calls below run later, when the state may be gone; the pointer then reads null and the
    // file is passed over. Should the column go first, Qt discards its waiting calls.
    QPointer<TemplateWrenlowState> state(&state_);
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const fs::path file = url.toLocalFile().toStdString();
        // Queued calls to one object run in the order they were posted, so the files keep their
        // order, and the drop is finished before the first is added.
        QMetaObject::invokeMethod(
            this,
            [state, file] {
                if (state) state->addReferences({file});
            },
            Qt::QueuedConnection);
    }
}

void WrenlowChat::resizeEvent(QResizeEvent* event) {
    GlassPanel::resizeEvent(event);
    outline_->setGeometry(rect());
    // Raised again so that it stays above any child that has come to the front since.
    outline_->raise();
}

}  // namespace quillmere
