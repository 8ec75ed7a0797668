/*
 * Builds the single-shot editor of the composer: a column of shots on the left, the large picture
 * with its size switch in the middle, and the template, caption, screen, background and checks
 * sections on the right. The state holds the data: widgets write a choice into it, and its changed
 * signal leads to refresh(), which updates the parts. Each part keeps a text signature of what it
 * last drew and rebuilds only when that differs, so frequent signals stay cheap and input fields
 * survive typing. Pictures arrive through shared thumbnail boxes that may be filled later.
 */
#include "quillmere/composer/ComposerEditor.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/composer/ShotControls.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Height per unit of width, about 2.174, for the small pictures of the column and the template
// strip. Both are planned at the required size whatever size the editor shows, so one constant
// serves them.
constexpr double ratio = 2622.0 / 1206.0;

// The header's way back to the whole set. The arrow takes the first 11 points and the text starts
// at 16; fitLabel() counts the same 16, so the two methods must change together.
class BackButton : public PressButton {
public:
    explicit BackButton(QWidget* parent) : PressButton(parent) {
        setText(QStringLiteral("Whole set"));
        setFont(Fonts::system(12.5, QFont::DemiBold));
        // Measured last, since the width comes from both the font and the text set above. A
        // virtual call in a constructor reaches this class's own fitLabel(), not an override
        // further down.
        fitLabel();
    }

protected:
    void paintLabel(QPainter& p) override {
        Icons::paint(p, QStringLiteral("chevron.left"), QRectF(0, (height() - 11) / 2.0, 11, 11),
                     Vedor::inkSoft.now());
        p.setFont(font());
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    void fitLabel() override {
        // The 2 extra points keep the last glyph from touching the edge. The height follows the
        // font but does not fall below 24, so the click target stays usable with a small font.
        setFixedSize(16 + fontMetrics().horizontalAdvance(text()) + 2,
                     std::max(24, fontMetrics().height() + 4));
    }
};

// One row of the shot column: number, picture, search bar; one click target.
class ColumnRow : public PressButton {
public:
    ColumnRow(int index, bool selected, std::shared_ptr<ThumbBox> box, QWidget* parent)
        : PressButton(parent), index_(index), selected_(selected) {
        // 48 × 2.174 is 104.36, rounded to 104, so the row is 110 high and the picture has room
        // above and below.
        const int pictureHeight = int(std::lround(48 * ratio));
        setFixedSize(88, pictureHeight + 6);
        picture_ = new ShotPicture(std::move(box), 48, ratio, 6, this);
        picture_->setRing(selected ? std::optional(Vedor::ping) : std::nullopt, 2.5, 8);
        // The picture lies over the button as a child widget. Without this it would receive the
        // mouse itself and a click on it would not reach the row.
        picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // 8 of margin, 14 for the number and 8 of gap put the picture at x = 30, ending at 78 of
        // the row's 88. paintLabel() draws the number into the same 8 and 14.
        picture_->move(8 + 14 + 8, (height() - picture_->height()) / 2);
        QString label = QStringLiteral("Shot %1").arg(index + 1);
        // index counts from 0, so 0, 1 and 2 are the shots shown in search. The same test draws
        // the bar in paintLabel(), and this text carries that hint to screen readers.
        if (index < 3) label += QStringLiteral(", shown in search");
        setAccessibleName(label);
    }

protected:
    void paintLabel(QPainter& p) override {
        if (index_ < 3) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, 0, 2, height()), 1, 1);
            p.fillPath(bar, Vedor::ping.now());
        }
        p.setFont(Fonts::system(12, QFont::DemiBold, Fonts::Design::rounded));
        p.setPen(selected_ ? Vedor::ping.now() : Vedor::inkFaint.now());
        p.drawText(QRectF(8, 0, 14, height()), Qt::AlignCenter, QString::number(index_ + 1));
    }

private:
    int index_;
    bool selected_;
    ShotPicture* picture_;
};

// A template of the strip: the shot drawn with it, ringed when current.
class TemplateButton : public PressButton {
public:
    TemplateButton(std::shared_ptr<ThumbBox> box, bool current, const QString& tip, QWidget* parent)
        : PressButton(parent) {
        auto* picture = new ShotPicture(std::move(box), 46, ratio, 5, this);
        picture->setRing(current ? std::optional(Vedor::ping) : std::nullopt, 2.5, 7);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Takes its size from the picture, so the picture must exist first and the button has no
        // border of its own to click.
        setFixedSize(picture->size());
        setToolTip(tip);
        setCheckable(true);
        setChecked(current);
    }

protected:
    // Empty on purpose: the child picture fills the button and paints itself.
    void paintLabel(QPainter&) override {}
};

// A button drawn as plain coloured text, with no icon and no background painted here.
class LinkButton : public PressButton {
public:
    LinkButton(const QString& text, QWidget* parent) : PressButton(parent) {
        setText(text);
        setFont(Fonts::system(11.5, QFont::DemiBold));
        fitLabel();
    }

protected:
    void paintLabel(QPainter& p) override {
        p.setFont(font());
        p.setPen(Vedor::ping.now());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    void fitLabel() override { fitToText(2, 4); }
};

// The canvas's panel: deep at 0.9 with a hairline edge.
class CanvasPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The half-point inset centres the 1-point pen inside the widget. On the bare rectangle,
        // half of the edge line would fall outside and be clipped.
        paintCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, Vedor::deep.alpha(0.9),
                     QPen(Vedor::hairline.now(), 1));
    }
};

}  // namespace

// ---- CheckList ----

CheckList::CheckList(std::shared_ptr<ThumbBox> box, std::vector<ComposerIssue> notes, QWidget* parent)
    : QWidget(parent), box_(std::move(box)), notes_(std::move(notes)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // Covers a box whose render is still running: the list is drawn again when the result comes. A
    // box that is already done is handled by the refresh() below, and a missing box leaves the
    // list at "Checking…".
    if (box_) connect(box_.get(), &ThumbBox::filled, this, [this] { refresh(); });
    refresh();
}

// The lines as last drawn, each with its mark in front, such as "✓ Caption fits its area", or the
// single line "Checking…".
QStringList CheckList::shownLines() const {
    return lines_;
}

// Redraws the list from nothing in one of three forms: "Checking…" without a finished box, four
// fixed ticked lines when there are no findings, or one line for each finding. Rows and lines_ are
// cleared and filled together so that shownLines() matches the screen.
void CheckList::refresh() {
    clearLayout(layout());
    lines_.clear();
    auto add = [this](const QString& mark, const DynColor& markColour, const QString& text, double markSize) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* m = themedLabel(mark, markSize, QFont::Bold, markColour, this);
        // A fixed mark width makes the wrapped texts of all rows start at the same x. The tick is
        // wider than "!" and "·", hence 10 against 8.
        m->setFixedWidth(mark == QStringLiteral("✓") ? 10 : 8);
        m->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        row->addWidget(m, 0, Qt::AlignTop);
        auto* t = themedLabel(text, 12, QFont::Normal, Vedor::inkSoft, this);
        t->setWordWrap(true);
        row->addWidget(t, 1);
        // The cast relies on the constructor having installed a QVBoxLayout on this widget;
        // another kind of layout there would make it invalid.
        static_cast<QVBoxLayout*>(layout())->addLayout(row);
        lines_ << mark + QLatin1Char(' ') + text;
    };
    // Must come before findingsOf(): an unfinished box has no result yet, and an empty list of
    // findings would read as passed.
    if (!box_ || !box_->done()) {
        layout()->addWidget(
            themedLabel(QStringLiteral("Checking…"), 12, QFont::Normal, Vedor::inkFaint, this));
        lines_ << QStringLiteral("Checking…");
        return;
    }
    const auto all = findingsOf(box_.get(), notes_);
    if (all.empty()) {
        for (const char* line : {"Caption fits its area", "Contrast 4.5:1 or more",
                                 "Clear of the edges and the screen", "Nothing loads from outside"})
            add(QStringLiteral("✓"), Vedor::push, QString::fromUtf8(line), 9.5);
        return;
    }
    for (const auto& f : all) {
        // Only the fail level gets the coral "!". Any other level is shown as an amber dot,
        // including a level added later.
        const bool fail = f.level == ComposerIssue::Level::fail;
        add(fail ? QStringLiteral("!") : QStringLiteral("·"), fail ? Vedor::coral : Vedor::amber,
            qs(f.message), 12);
    }
}

// ---- ComposerEditor ----

const std::vector<std::pair<QString, QString>>& ComposerEditor::sizeItems() {
    // Pairs of size id and button label. The id goes to setEditorSize() and is looked up again
    // with ComposerSizes::byId(), so an id unknown there leaves the dimensions blank and the
    // canvas on the required size.
    static const std::vector<std::pair<QString, QString>> items{{"iphone-63", "6.3\""},
                                                                {"iphone-69", "6.9\""},
                                                                {"ipad-13", "iPad"},
                                                                {"duo-outer", "Duo"},
                                                                {"play-phone", "Play"}};
    return items;
}

// Creates the lasting frame once; the refresh methods only fill the holders column_, canvasArea_
// and inspectorBody_. The first refresh() comes last because it uses widgets made throughout this
// body.
ComposerEditor::ComposerEditor(ComposerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 24, 10);
    header->setSpacing(10);
    back_ = new BackButton(this);
    connect(back_, &QAbstractButton::clicked, this, [this] { state_.setEditorOpen(false); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits Escape to when the focus is in the editor or one of its children, so it does not act
    // for other parts of the window. It clicks the back button, so both ways out run the same
    // handler.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, back_, &QAbstractButton::click);
    header->addWidget(back_);
    title_ = themedLabel({}, 17, QFont::Bold, Vedor::ink, this);
    title_->setContentsMargins(6, 0, 0, 0);
    header->addWidget(title_);
    header->addStretch(1);
    auto* language = new ToolbarSelect({}, this);
    auto* languageMenu = new QMenu(this);
    language->setMenu(languageMenu);
    // The menu is filled each time it opens, so its entries follow the state at that moment and
    // need no upkeep in between.
    connect(languageMenu, &QMenu::aboutToShow, this,
            [this, languageMenu] { ComposerToolbar::fillLanguageMenu(languageMenu, state_); });
    // The button's title has its own connection, as refresh() does not touch it. With the button
    // as context object, the connection ends when the button is destroyed.
    connect(&state_, &ComposerState::changed, language,
            [this, language] { language->setText(languageTitle(state_.locale())); });
    language->setText(languageTitle(state_.locale()));
    header->addWidget(language);
    auto* exportButton = new Pill(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"),
                                  PillKind::primary, std::nullopt, this);
    connect(exportButton, &QAbstractButton::clicked, this, [this] { state_.exports().setExportOpen(true); });
    header->addWidget(exportButton);
    column->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(24, 0, 24, 18);
    body->setSpacing(16);
    auto* columnScroll = plainScroll(this);
    // Room for the 88-point rows plus the left margin of 2 set below. A wider ColumnRow needs a
    // wider column here.
    columnScroll->setFixedWidth(92);
    column_ = new QWidget(columnScroll);
    auto* rows = new QVBoxLayout(column_);
    rows->setContentsMargins(2, 4, 0, 4);
    rows->setSpacing(9);
    setScrolled(columnScroll, column_);
    body->addWidget(columnScroll, 0);

    auto* canvas = new CanvasPanel(this);
    auto* canvasColumn = new QVBoxLayout(canvas);
    canvasColumn->setContentsMargins(16, 16, 16, 16);
    canvasColumn->setSpacing(12);
    canvasArea_ = new QWidget(canvas);
    // The canvas area takes all the space the size row leaves. refreshCanvas() reads this widget's
    // size to fit the picture, so it must not shrink to its content.
    canvasArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Constructed with the widget as parent, the layout installs itself there. refreshCanvas()
    // casts it back to QHBoxLayout.
    new QHBoxLayout(canvasArea_);
    canvasArea_->layout()->setContentsMargins(0, 0, 0, 0);
    canvasColumn->addWidget(canvasArea_, 1);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    sizeRow->addStretch(1);
    std::vector<std::pair<QString, QString>> items = sizeItems();
    sizes_ = new Segments(items, qs(state_.editorSize()), canvas);
    connect(sizes_, &Segments::picked, this,
            [this](const QString& id) { state_.setEditorSize(id.toStdString()); });
    sizeRow->addWidget(sizes_);
    dims_ = themedLabel({}, 11.5, QFont::Medium, Vedor::inkFaint, canvas);
    sizeRow->addWidget(dims_);
    sizeRow->addStretch(1);
    canvasColumn->addLayout(sizeRow);
    body->addWidget(canvas, 1);

    auto* panel = new GlassPanel(14, true, std::nullopt, this);
    panel->setFixedWidth(360);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    auto* inspectorScroll = plainScroll(panel);
    inspector_ = new QWidget(inspectorScroll);
    inspectorBody_ = new QVBoxLayout(inspector_);
    inspectorBody_->setContentsMargins(16, 16, 16, 16);
    inspectorBody_->setSpacing(16);
    setScrolled(inspectorScroll, inspector_);
    panelColumn->addWidget(inspectorScroll);
    body->addWidget(panel, 0);
    column->addLayout(body, 1);

    // Single shot with 120 ms: each start() begins the wait anew. Resize events 50 ms apart
    // therefore lead to one refreshCanvas(), 120 ms after the last of them.
    canvasLater_.setSingleShot(true);
    canvasLater_.setInterval(120);
    connect(&canvasLater_, &QTimer::timeout, this, &ComposerEditor::refreshCanvas);
    connect(&state_, &ComposerState::changed, this, &ComposerEditor::refresh);
    refresh();
}

QString ComposerEditor::title() const {
    return title_->text();
}

QString ComposerEditor::dimensions() const {
    return dims_->text();
}

void ComposerEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each width is a render of its own: the canvas asks once the size rests.
    canvasLater_.start();
}

// Brings every part in line with the state. Title, size switch and dimensions are simply set
// again; the other three compare signatures first and mostly return early, which makes this fit to
// run on every change.
void ComposerEditor::refresh() {
    const auto& set = state_.set();
    const auto index = state_.shotIndex();
    const int count = set ? int(set->shots.size()) : 0;
    // The index counts from 0 and the title from 1: index 2 in a set of five gives "Shot 3 of 5".
    // Without a selected shot the number shown is 1, and without a set the count is 0.
    title_->setText(QStringLiteral("Shot %1 of %2").arg(index ? int(*index) + 1 : 1).arg(count));
    sizes_->setSelection(qs(state_.editorSize()));
    auto size = ComposerSizes::byId(state_.editorSize());
    dims_->setText(size ? QStringLiteral("%1×%2").arg(size->width).arg(size->height) : QString());
    refreshColumn();
    refreshCanvas();
    refreshInspector();
}

void ComposerEditor::refreshColumn() {
    const auto& set = state_.set();
    // Selection first, with -1 for none, then every shot's signature closed by a separator
    // character. Without the separator, "ab" then "c" would equal "a" then "bc". The editor's size
    // is left out, because the column does not depend on it.
    std::string signature = std::to_string(state_.selected().value_or(-1)) + "|";
    if (set)
        for (const auto& shot : set->shots) signature += shotSignature(*set, shot, state_.locale()) + '\x1e';
    if (signature == columnSignature_) return;
    columnSignature_ = signature;
    clearLayout(column_->layout());
    rows_.clear();
    auto* rows = static_cast<QVBoxLayout*>(column_->layout());
    if (set)
        for (std::size_t i = 0; i < set->shots.size(); ++i) {
            const auto& shot = set->shots[i];
            // Planned at the required size, not the editor's. A shot that cannot be planned still
            // gets its row, with a null box, so it stays selectable and the numbering has no gaps.
            auto planned =
                state_.findings().plan(shot, state_.locale(), std::string(ComposerSize::requiredId));
            auto* row = new ColumnRow(int(i), state_.selected() == shot.id,
                                      planned ? state_.thumbs().box(*planned, 96) : nullptr, column_);
            // The handler keeps a copy of the id, not the reference to the shot, since the set may
            // be replaced before the row is clicked.
            const auto id = shot.id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { state_.setSelected(id); });
            rows->addWidget(row);
            rows_.push_back(row);
        }
    QFont foot = Fonts::system(9, QFont::DemiBold);
    foot.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    rows->addSpacing(4);
    for (const char* line : {"1–3 SHOWN", "IN SEARCH"}) {
        auto* note = themedLabel(QString::fromUtf8(line), 9, QFont::DemiBold, Vedor::ping, column_);
        note->setFont(foot);
        note->setContentsMargins(8, 0, 0, 0);
        rows->addWidget(note);
    }
    rows->addStretch(1);
}

// Fits the selected shot into the canvas at the editor's size, or at the required size when the id
// is unknown. It runs both on state changes and when the resize timer fires.
void ComposerEditor::refreshCanvas() {
    auto size = ComposerSizes::byId(state_.editorSize());
    if (!size) size = ComposerSizes::requiredSize();
    const double r = size->logicalHeight / size->logicalWidth;
    const QSize area = canvasArea_->size();
    // The largest width that fits both ways, with 40 kept free at the sides. For an area 700 wide
    // and 600 high and r = 2 it is min(300, 660) = 300; with the area only 200 wide it is 160, and
    // the picture 320 high.
    const double width = std::floor(std::min(area.height() / r, area.width() - 40.0));
    const auto shot = state_.shot();
    // The width is part of the signature because each width is rendered anew. A resize that leaves
    // the fitted width alone, such as a wider window when the height is the limit, keeps the
    // picture.
    std::string signature = size->id + "|" + std::to_string(int(width)) + "|";
    if (shot && state_.set()) signature += shotSignature(*state_.set(), *shot, state_.locale());
    if (signature == canvasSignature_) return;
    // Stored before the early returns, so an empty canvas also counts as drawn and is not worked
    // out again until something in the signature changes.
    canvasSignature_ = signature;
    clearLayout(canvasArea_->layout());
    // The layout's widgets were just cleared, so the old pointer must not outlive them if one of
    // the returns below is taken.
    canvasPicture_ = nullptr;
    // No picture narrower than one point (and so no render under 1 pixel).
    if (!shot || width < 1) return;
    auto planned = state_.findings().plan(*shot, state_.locale(), size->id);
    if (!planned) return;
    // Asks for two pixels per point: a picture 300 wide gets a render of 600.
    canvasPicture_ =
        new ShotPicture(state_.thumbs().box(*planned, std::int64_t(width * 2)), width, r, 12, canvasArea_);
    canvasArea_->layout()->addWidget(canvasPicture_);
    static_cast<QHBoxLayout*>(canvasArea_->layout())->setAlignment(canvasPicture_, Qt::AlignCenter);
}

void ComposerEditor::refreshInspector() {
    const auto shot = state_.shot();
    const auto& set = state_.set();
    // The sections are rebuilt when the shot, the size or a template
    // changes; typing only redraws the pictures and checks, and keeps its
    // field.
    std::string structure;
    std::string pictures;
    if (shot && set) {
        // Holds just what decides which sections and fields exist. The caption is not in it; if it
        // were, each keystroke would replace the field being typed in.
        structure = std::to_string(shot->id) + "|" + state_.editorSize() + "|" + set->template_ + "|" +
                    shot->template_.value_or("") + "|" + state_.locale();
        pictures = shotSignature(*set, *shot, state_.locale());
    }
    // The second half builds the sections when there is a shot but no strip yet. With no shot both
    // signatures are empty, and nothing is built.
    if (structure != inspectorSignature_ || (!structure.empty() && !stripHolder_)) {
        inspectorSignature_ = structure;
        // A rebuild leaves the strip and the checks empty, so the old signature has to go;
        // otherwise unchanged pictures would count as drawn and refreshPictures() would be
        // skipped.
        picturesSignature_.clear();
        buildInspector();
    }
    if (pictures == picturesSignature_) return;
    picturesSignature_ = pictures;
    refreshPictures();
}

// Rebuilds the sections of the right panel, leaving the strip and the checks as empty holders for
// refreshPictures(). Every pointer into the old sections is reset, since the return without a shot
// leaves them null and other methods test for that.
void ComposerEditor::buildInspector() {
    templateButtons_.clear();
    wholeSet_ = nullptr;
    clearLayout(inspectorBody_);
    stripHolder_ = nullptr;
    checksHolder_ = nullptr;
    checks_ = nullptr;
    checksHeading_.clear();
    const auto shot = state_.shot();
    const auto& set = state_.set();
    if (!shot || !set) return;
    const std::string own = set->templateId(*shot);

    auto* templates = new QVBoxLayout;
    templates->setSpacing(8);
    templates->addWidget(new SectionLabel(QStringLiteral("Template"), inspector_));
    stripHolder_ = new QWidget(inspector_);
    auto* strip = new QHBoxLayout(stripHolder_);
    strip->setContentsMargins(3, 3, 3, 3);
    strip->setSpacing(6);
    templates->addWidget(stripHolder_);
    auto current = ComposerTemplates::get(own);
    auto* summary = themedLabel(current ? qs(current->manifest.summary) : QString(), 11.5, QFont::Normal,
                                Vedor::inkSoft, inspector_);
    summary->setMaxLines(2);
    templates->addWidget(summary);
    // Offered only when the shot has its own template and it differs from the set's. A shot
    // without one, or with the same one, has nothing to carry over.
    if (shot->template_ && *shot->template_ != set->template_) {
        auto* whole = new LinkButton(QStringLiteral("Use for the whole set"), inspector_);
        // Copied for the handler, because shot is a local of this method and gone by the time of a
        // click. The false passed below addresses the whole set, while the strip's buttons pass
        // true.
        const std::string id = *shot->template_;
        connect(whole, &QAbstractButton::clicked, this,
                [this, id] { state_.edits().setTemplate(id, false); });
        templates->addWidget(whole);
        wholeSet_ = whole;
    }
    inspectorBody_->addLayout(templates);

    // Puts a heading over a widget and appends both to the panel, so the order of the calls below
    // is the order on screen.
    auto section = [this](const QString& title, QWidget* content) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(new SectionLabel(title, inspector_));
        box->addWidget(content);
        inspectorBody_->addLayout(box);
    };
    section(QStringLiteral("Caption"), new ShotFields(state_, shot->id, inspector_));
    section(QStringLiteral("Screen"), new ScreenChoices(state_, shot->id, 34, inspector_));
    section(QStringLiteral("Background · this shot"),
            new BackgroundSwatches(state_, shot->id, 24, true, inspector_));
    // An unknown size gives no checks section. checksHolder_ then stays null, which
    // refreshPictures() tests before it adds a list.
    if (auto size = ComposerSizes::byId(state_.editorSize())) {
        QString name = qs(size->name);
        // Shortens the heading: a size named "X display" gives "Checks · X".
        name.remove(QStringLiteral(" display"));
        checksHeading_ = QStringLiteral("Checks · ") + name;
        checksHolder_ = new QWidget(inspector_);
        new QVBoxLayout(checksHolder_);
        checksHolder_->layout()->setContentsMargins(0, 0, 0, 0);
        section(checksHeading_, checksHolder_);
    }
    inspectorBody_->addStretch(1);
}

// Refills the template strip and the checks without touching the fields. Needs the holders from
// buildInspector() and returns when the strip is missing.
void ComposerEditor::refreshPictures() {
    const auto shot = state_.shot();
    const auto& set = state_.set();
    if (!shot || !set || !stripHolder_) return;
    const std::string own = set->templateId(*shot);
    clearLayout(stripHolder_->layout());
    templateButtons_.clear();
    for (const auto& t : templateChoices()) {
        // A copy of the shot with just the template exchanged, used to draw the preview. The set
        // itself changes only when the button is clicked.
        Shot variant = *shot;
        variant.template_ = t.manifest.id;
        auto planned =
            state_.findings().plan(variant, state_.locale(), std::string(ComposerSize::requiredId));
        auto* button = new TemplateButton(
            planned ? state_.thumbs().box(*planned, 104) : nullptr, t.manifest.id == own,
            qs(t.manifest.name) + QStringLiteral(": ") + qs(t.manifest.summary), stripHolder_);
        const std::string id = t.manifest.id;
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { state_.edits().setTemplate(id, true); });
        stripHolder_->layout()->addWidget(button);
        templateButtons_.push_back(button);
    }
    // Takes up the spare width, so the buttons stay together at the left.
    static_cast<QHBoxLayout*>(stripHolder_->layout())->addStretch(1);
    if (!checksHolder_) return;
    clearLayout(checksHolder_->layout());
    // Reset before the plan is tried, so that checks_ does not point to the removed list when the
    // shot cannot be planned.
    checks_ = nullptr;
    // The checks section stands only where the shot can be planned.
    auto planned = state_.findings().plan(*shot, state_.locale(), state_.editorSize());
    if (!planned) return;
    // The checks use the editor's size, unlike the strip, but a fixed render width of 600.
    // Resizing the window therefore does not start them again.
    checks_ = new CheckList(state_.thumbs().box(*planned, 600), planned->notes, checksHolder_);
    checksHolder_->layout()->addWidget(checks_);
}

}  // namespace quillmere
