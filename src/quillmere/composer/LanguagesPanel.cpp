/*
 * Shows the set's languages as clickable rows of small shot pictures, each with a verdict in
 * words, and draws the card that offers ways to get raw screens. A change of ComposerState runs
 * LanguagesPanel::refresh, which keeps the rows whose signature still matches, builds the others
 * and then sets every verdict. A tick of the thumbnails sets the verdicts alone, so no row is
 * rebuilt for it. The dots and the verdicts draw on the same findings, those of a thumbnail's box
 * joined with the notes of its plan. Both widgets hold a reference to the ComposerState, which
 * must outlive them.
 */
#include "quillmere/composer/LanguagesPanel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/theme/FlowRow.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Height over width of a thumbnail, about 2.174: a picture 22 wide comes out int(47.8) = 47 high.
constexpr double ratio = 2622.0 / 1206.0;

// The dot on a language thumbnail: coral with any failure, amber with
// warnings only, nothing when clear.
class SmallDot : public QWidget {
public:
    // The box is null for a shot without a plan, and the dot then paints nothing. The box is
    // shared, so it stays alive as long as the dot does.
    SmallDot(std::shared_ptr<ThumbBox> box, std::vector<ComposerIssue> notes, QWidget* parent)
        : QWidget(parent), box_(std::move(box)), notes_(std::move(notes)) {
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A box can be filled after the row is built, so the dot repaints then. With the dot as
        // receiver the connection ends when the dot is destroyed, even if the box lives on.
        if (box_) connect(box_.get(), &ThumbBox::filled, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!box_) return;
        // Worked out at each paint rather than stored, so findings that arrive with a filled box
        // show without rebuilding the row.
        const auto all = findingsOf(box_.get(), notes_);
        if (all.empty()) return;
        const bool fail = std::any_of(all.begin(), all.end(),
                                      [](const auto& i) { return i.level == ComposerIssue::Level::fail; });
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(fail ? Vedor::coral.now() : Vedor::amber.now());
        p.setPen(QPen(Vedor::abyss.now(), 1.5));
        // The pen is 1.5 wide and straddles the edge, so the circle is inset by half of that: 0.75
        // + 6.5 + 0.75 = 8, just the widget's size, and nothing is cut off.
        p.drawEllipse(QRectF(0.75, 0.75, 6.5, 6.5));
    }

private:
    std::shared_ptr<ThumbBox> box_;
    std::vector<ComposerIssue> notes_;
};

// A whole language row: one click target, glassHigh when current. It is
// as high as its thumbnails, and higher where its verdict or the language's
// name takes more lines: their texts show whole. In a panel too narrow to
// give the verdict a readable column beside the thumbnails, the verdict
// goes under them, across the whole row.
class LanguageRowButton : public PressButton {
public:
    LanguageRowButton(bool current, QWidget* parent) : PressButton(parent), current_(current) {
        setMinimumHeight(58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }
    // The row's column, its line of name and thumbnails, the verdict, and
    // how wide the line is without the verdict.
    void setParts(QVBoxLayout* column, QHBoxLayout* line, QWidget* verdict, int lineWidth) {
        // The button may not have its final width yet, so this first placing can be provisional;
        // resizeEvent places the verdict again once the layout has sized the row.
        column_ = column;
        line_ = line;
        verdict_ = verdict;
        lineWidth_ = lineWidth;
        place();
    }
    // The least width the verdict keeps beside the thumbnails.
    static constexpr int verdictBeside = 150;

protected:
    void resizeEvent(QResizeEvent* event) override {
        PressButton::resizeEvent(event);
        place();
    }
    void paintLabel(QPainter& p) override {
        if (current_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 9, 9);
            p.fillPath(path, Vedor::glassHigh.now());
        }
        // A hairline along the top edge of the row, painted after the highlight so that it also
        // shows on the current one.
        p.fillRect(QRectF(0, 0, width(), 1), Vedor::hairline.now());
    }

private:
    // Moves the verdict between the line and the column by comparing the room left with
    // verdictBeside. With a lineWidth_ of 366, a row 516 wide leaves 150 and keeps the verdict
    // beside the thumbnails; at 515 it goes under them.
    void place() {
        if (!column_ || !verdict_) return;
        const bool under = width() - lineWidth_ < verdictBeside;
        // Leaves the layouts alone when nothing changes, as this runs on each resize. placed_ is
        // needed because under_ starts as false: without it a first verdict that belongs beside
        // the thumbnails would never be put into a layout.
        if (under == under_ && verdict_->parentWidget() == this && placed_) return;
        placed_ = true;
        under_ = under;
        // The verdict sits in at most one of the two layouts; taking it out of both saves asking
        // which, and removing it where it isn't does nothing.
        column_->removeWidget(verdict_);
        line_->removeWidget(verdict_);
        if (under) {
            column_->setContentsMargins(8, 4, 8, 8);
            column_->addWidget(verdict_);
            verdict_->setContentsMargins(0, 0, 0, 0);
        } else {
            column_->setContentsMargins(8, 0, 8, 0);
            line_->addWidget(verdict_, 1);
            verdict_->setContentsMargins(6, 0, 0, 0);
        }
    }
    bool current_;
    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* line_ = nullptr;
    QWidget* verdict_ = nullptr;
    int lineWidth_ = 0;
    bool under_ = false;
    bool placed_ = false;
};

}  // namespace

// Goes through the shots in order and sums up one language in a line, a colour and a tooltip.
// Without a set there is nothing to find, and the text is "All good".
LanguagesPanel::Verdict LanguagesPanel::verdictOf(ComposerState& state, const std::string& locale) {
    Verdict out;
    const auto& set = state.set();
    bool pending = false;
    std::vector<std::pair<std::size_t, ComposerIssue>> found;
    if (set)
        for (std::size_t i = 0; i < set->shots.size(); ++i) {
            auto planned =
                state.findings().plan(set->shots[i], locale, std::string(ComposerSize::requiredId));
            // A shot without a plan is passed over: it counts neither as pending nor as a finding.
            if (!planned) continue;
            // The same size, 44, and the same plan arguments as refresh uses for the row's
            // pictures; change them together, so that verdict and pictures speak of the same
            // thumbnail.
            auto box = state.thumbs().box(*planned, 44);
            if (!box->done()) pending = true;
            for (const auto& f : findingsOf(box.get(), planned->notes)) found.emplace_back(i, f);
        }
    // Points into found, so nothing may be added to found from here on. The first failure wins;
    // failing that, the first finding of any level. With a warning on shot 1 and a failure on shot
    // 3, the line reads "Shot 3: …" in coral.
    const std::pair<std::size_t, ComposerIssue>* pick = nullptr;
    for (const auto& f : found)
        if (f.second.level == ComposerIssue::Level::fail) {
            pick = &f;
            break;
        }
    if (!pick && !found.empty()) pick = &found.front();
    // "Checking…" appears only while nothing has been found; a finding already known is shown even
    // if other shots are still pending.
    if (!pick) {
        out.text = pending ? QStringLiteral("Checking…") : QStringLiteral("All good");
        out.colour = pending ? Vedor::inkFaint : Vedor::push;
        return out;
    }
    auto line = [](const std::pair<std::size_t, ComposerIssue>& f) {
        // The index counts from 0 and the label from 1.
        return QStringLiteral("Shot %1: ").arg(f.first + 1) + qs(f.second.message);
    };
    out.text = line(*pick);
    out.colour = pick->second.level == ComposerIssue::Level::fail ? Vedor::coral : Vedor::amber;
    // The tooltip holds every finding in shot order, not just the one picked for the line.
    QStringList lines;
    for (const auto& f : found) lines << line(f);
    out.tooltip = lines.join(QLatin1Char('\n'));
    return out;
}

LanguagesPanel::LanguagesPanel(ComposerState& state, QWidget* parent)
    : GlassPanel(14, false, std::nullopt, parent), state_(state) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    header_ = new QWidget(this);
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(0, 0, 0, 8);
    count_ = themedLabel({}, 11.5, QFont::Normal, Vedor::inkFaint, header_);
    head->addStretch(1);
    head->addWidget(count_);
    column->addWidget(header_);
    auto* scroll = clearScrollArea(this);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    // The language rows have a layout of their own, so refresh can empty it without touching the
    // "Add language" row and the stretch below it.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    listColumn->addLayout(rows_);
    // "Add language": the same first 40 choices as the toolbar's menu.
    auto* add = new QWidget(list);
    add->setFixedHeight(40);
    auto* addRow = new QHBoxLayout(add);
    addRow->setContentsMargins(0, 0, 0, 0);
    auto* addButton =
        new Pill(QStringLiteral("Add language"), QStringLiteral("plus"), PillKind::ghost, std::nullopt, add);
    addMenu_ = new QMenu(this);
    connect(addMenu_, &QMenu::aboutToShow, this, [this] {
        // Filled anew at each opening, so the choices follow the current set; without the clear
        // they would pile up from one opening to the next.
        addMenu_->clear();
        ComposerToolbar::fillAddLanguages(addMenu_, state_);
    });
    connect(addButton, &QAbstractButton::clicked, this,
            [this, addButton] { addMenu_->popup(addButton->mapToGlobal(QPoint(0, addButton->height()))); });
    addRow->addWidget(addButton);
    addRow->addStretch(1);
    listColumn->addWidget(add);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    connect(&state_, &ComposerState::changed, this, &LanguagesPanel::refresh);
    connect(&state_.thumbs(), &ComposerThumbs::ticked, this, &LanguagesPanel::refreshVerdicts);
    // Must come last: refresh uses header_, count_ and rows_, all made above.
    refresh();
}

QString LanguagesPanel::header() const {
    return state_.set() ? QStringLiteral("Languages · %1").arg(state_.set()->locales.size()) : QString();
}

QString LanguagesPanel::countText() const {
    return count_->text();
}

// Reads the text back from the row's label, so it gives what the last refreshVerdicts set; a
// locale without a row gives an empty string.
QString LanguagesPanel::verdict(const std::string& locale) const {
    auto it = byLocale_.find(locale);
    return it == byLocale_.end() ? QString() : it->second.verdict->text();
}

DynColor LanguagesPanel::verdictColour(const std::string& locale) const {
    auto it = byLocale_.find(locale);
    return it == byLocale_.end() ? Vedor::inkFaint : it->second.verdict->colour();
}

QString LanguagesPanel::verdictTooltip(const std::string& locale) const {
    auto it = byLocale_.find(locale);
    return it == byLocale_.end() ? QString() : it->second.verdict->toolTip();
}

// Null for a locale without a row. Don't keep the pointer across a refresh, which may replace the
// button.
QAbstractButton* LanguagesPanel::row(const std::string& locale) const {
    auto it = byLocale_.find(locale);
    return it == byLocale_.end() ? nullptr : it->second.button;
}

// Rebuilds as few rows as it can: matching rows move from byLocale_ to kept, new ones are made
// straight into kept, and whatever remains in byLocale_ is out of date and goes.
void LanguagesPanel::refresh() {
    const auto& set = state_.set();
    if (label_) label_->deleteLater();
    label_ = new SectionLabel(header(), header_);
    // Index 0 puts the label before the stretch and the count. The cast relies on the constructor
    // giving header_ a QHBoxLayout.
    static_cast<QHBoxLayout*>(header_->layout())->insertWidget(0, label_);
    const std::size_t shots = set ? set->shots.size() : 0;
    const std::size_t languages = set ? set->locales.size() : 0;
    // One image per shot and language: 6 shots in 3 languages give 18. Without a set it reads 0.
    count_->setText(QStringLiteral("%1 images at 6.3\"").arg(shots * languages));
    while (rows_->count() > 0) delete rows_->takeAt(0);
    std::map<std::string, Row> kept;
    if (set)
        for (const auto& locale : set->locales) {
            const bool current = state_.locale() == locale;
            // The current mark is part of the signature because the highlight and the bold name
            // are fixed when a row is built. Moving from one language to another thus rebuilds
            // those two rows even if no shot changed.
            std::string signature = current ? "c" : "-";
            // The separator ends each shot's part, so that "ab" then "c" can't be taken for "a"
            // then "bc".
            for (const auto& shot : set->shots) signature += shotSignature(*set, shot, locale) + '\x1e';
            auto it = byLocale_.find(locale);
            if (it != byLocale_.end() && it->second.signature == signature) {
                kept[locale] = it->second;
                // Taken out of byLocale_ so that the loop at the end doesn't delete a row still in
                // use.
                byLocale_.erase(it);
            } else {
                auto* button = new LanguageRowButton(current, this);
                // A copy for the lambda, since the set's own string may be gone by the time of the
                // click.
                const std::string code = locale;
                connect(button, &QAbstractButton::clicked, this, [this, code] { state_.setLocale(code); });
                auto* column = new QVBoxLayout(button);
                column->setSpacing(4);
                auto* line = new QHBoxLayout;
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(10);
                column->addLayout(line);
                auto* name = new QWidget(button);
                name->setFixedWidth(150);
                // The mouse passes through the name, the pictures and the verdict to the button
                // beneath, which keeps the whole row one click target.
                name->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto* nameRow = new QHBoxLayout(name);
                nameRow->setContentsMargins(0, 0, 0, 0);
                nameRow->setSpacing(6);
                nameRow->addWidget(
                    themedLabel(qs(ShotSetEdits::flagOrGlobe(locale)), 13, QFont::Normal, Vedor::ink, name));
                auto* language = themedLabel(qs(Locales::languageName(locale)), 12.5,
                                             current ? QFont::DemiBold : QFont::Normal, Vedor::ink, name);
                language->setMaxLines(0);
                nameRow->addWidget(language, 1);
                line->addWidget(name);
                auto* thumbs = new QHBoxLayout;
                thumbs->setSpacing(6);
                for (const auto& shot : set->shots) {
                    auto planned =
                        state_.findings().plan(shot, locale, std::string(ComposerSize::requiredId));
                    std::shared_ptr<ThumbBox> box = planned ? state_.thumbs().box(*planned, 44) : nullptr;
                    auto* holder = new QWidget(button);
                    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
                    // Three more than the picture each way, 25 by 50: the picture sits 3 down and
                    // the dot at x = 17, so the dot overhangs the top right corner.
                    holder->setFixedSize(22 + 3, int(22 * ratio) + 3);
                    auto* picture = new ShotPicture(box, 22, ratio, 3, holder);
                    picture->move(0, 3);
                    auto* dot =
                        new SmallDot(box, planned ? planned->notes : std::vector<ComposerIssue>{}, holder);
                    dot->move(22 + 3 - 8, 0);
                    thumbs->addWidget(holder);
                }
                line->addLayout(thumbs);
                // The line stays to the left when the verdict goes under it.
                line->addStretch(0);
                auto* verdict = themedLabel({}, 11.5, QFont::DemiBold, Vedor::inkFaint, button);
                verdict->setMaxLines(0);
                verdict->setAttribute(Qt::WA_TransparentForMouseEvents);
                const int shots = int(set->shots.size());
                const int thumbsWidth = shots * (22 + 3) + std::max(0, shots - 1) * thumbs->spacing();
                // The line's width without the verdict: margin 8, name 150, gap 10, thumbnails,
                // gap 10, margin 8. Six shots take 6 × 25 + 5 × 6 = 180, so 366 in all. Keep it in
                // step with the margins, spacings and fixed widths set here and in place().
                button->setParts(column, line, verdict, 8 + 150 + 10 + thumbsWidth + 10 + 8);
                kept[locale] = Row{signature, button, verdict};
            }
            // Kept and new rows are added alike in the set's order, so reordering the languages
            // needs no rebuilding.
            rows_->addWidget(kept[locale].button);
        }
    for (auto& [locale, row] : byLocale_) {
        // deleteLater waits for the event loop, so a refresh reached from a row's own click
        // doesn't destroy the button in the middle of its signal. Until then the button is in no
        // layout, and hiding it keeps it from being drawn at its old place.
        row.button->hide();
        row.button->deleteLater();
    }
    byLocale_ = std::move(kept);
    // New rows start with an empty verdict, and kept ones may have an outdated one.
    refreshVerdicts();
}

void LanguagesPanel::refreshVerdicts() {
    for (auto& [locale, row] : byLocale_) {
        const Verdict v = verdictOf(state_, locale);
        row.verdict->setText(v.text);
        row.verdict->setColour(v.colour);
        // Set even when empty, which clears the tooltip of a finding that has since gone.
        row.verdict->setToolTip(v.tooltip);
    }
}

// ---- GetScreensCard ----

GetScreensCard::GetScreensCard(ComposerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Where the card is lower than what it says, what it says scrolls
    // inside its frame rather than run over itself.
    auto* frame = new QVBoxLayout(this);
    // Keeps the scroll area one pixel off the card's edge, where paintEvent draws the dashed
    // outline.
    frame->setContentsMargins(1, 1, 1, 1);
    auto* scroll = clearScrollArea(this);
    frame->addWidget(scroll);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(17, 17, 17, 17);
    column->setSpacing(12);
    column->addWidget(new SectionLabel(QStringLiteral("Get raw screens"), inside));
    auto* about =
        themedLabel(QStringLiteral("Plain screens of your app, one per shot. Restyle the screenshots on your "
                                   "listing today, or bring your own PNG or JPEG files."),
                    13, QFont::Normal, Vedor::inkSoft, this);
    about->setWordWrap(true);
    column->addWidget(about);
    // The pills keep their titles whole: in a narrow card they go onto more
    // lines rather than be cut.
    auto* buttons = new FlowRow(10, 10);
    store_ = new Pill(QStringLiteral("Use my store screenshots"), QStringLiteral("arrow.down.circle"),
                      PillKind::primary, std::nullopt, this);
    connect(store_, &QAbstractButton::clicked, this, [this] { state_.screens().fetchStoreScreens(); });
    files_ = new Pill(QStringLiteral("Add images…"), QStringLiteral("photo.on.rectangle"), PillKind::quiet,
                      std::nullopt, this);
    connect(files_, &QAbstractButton::clicked, this, [this] { state_.screens().pickImages(); });
    simulator_ = new Pill(QStringLiteral("Capture from Simulator"), QStringLiteral("iphone"), PillKind::quiet,
                          std::nullopt, this);
    connect(simulator_, &QAbstractButton::clicked, this,
            [this] { state_.setPage(ComposerPage::simulator()); });
    buttons->addWidget(store_);
    buttons->addWidget(files_);
    buttons->addWidget(simulator_);
    column->addLayout(buttons);
    // Decided once, when the card is built: refresh doesn't look at the simulator page again. The
    // reason is given both as a tooltip and as a line of text in the card.
    if (!ComposerPages::installed(ComposerPage::Kind::simulator)) {
        simulator_->setEnabled(false);
        const QString why = ComposerPages::missingReason(ComposerPage::Kind::simulator);
        simulator_->setToolTip(why);
        auto* reason = themedLabel(why, 11.5, QFont::Normal, Vedor::inkFaint, this);
        reason->setWordWrap(true);
        column->addWidget(reason);
    }
    auto* drop = themedLabel(
        QStringLiteral("Or drop images on any shot. Store screenshots often carry old captions; plain "
                       "screens look best."),
        11.5, QFont::Normal, Vedor::inkFaint, this);
    drop->setWordWrap(true);
    column->addWidget(drop);
    column->addStretch(1);
    // Hands the filled widget to the scroll area, which owns it from here; it was made without a
    // parent.
    scroll->setWidget(inside);
    connect(&state_, &ComposerState::changed, this, &GetScreensCard::refresh);
    refresh();
}

void GetScreensCard::refresh() {
    // While the store's screenshots are read the button keeps the keys (a
    // second press is told that they are being read): disabled, it would
    // send them on to the next button, and on out of the card as it goes.
    const bool fetching = state_.screens().fetching().has_value();
    // Only an app with a store id has the button enabled; a running fetch doesn't disable it but
    // shows it as busy.
    store_->setEnabled(state_.app().storeId.has_value());
    // The cast holds because the constructor makes store_ a Pill; keep it one.
    static_cast<Pill*>(store_)->setBusy(fetching ? std::optional<double>(0.3) : std::nullopt);
    store_->setAccessibleDescription(fetching ? QStringLiteral("The store's screenshots are being read.")
                                              : QString());
}

void GetScreensCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintDashedOutline(p, QRectF(rect()), 14, 1.5, 6, 5);
}

}  // namespace quillmere
