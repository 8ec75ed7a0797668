/*
 * Shows one listing option as an editable card and scores its text as it is typed. Each edit runs
 * `refresh`, which takes the three field texts through `current`, has the audit split their reach
 * by placement and passes that split to the bar, the legend and the labels, then checks the gates.
 * The owner feeds the card from outside: `setOption` brings the stored option and whether it is
 * chosen, `setContext` the shared bar scale and the brand words. Save, Measure and Choose hand the
 * text now in the fields to `OptimizeActions`; the card itself stores nothing.
 */
#include "quillmere/optimize/OptionCard.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/FlowRow.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace OptimizeParts;
using stillbrook::Audit;

namespace {

// The four placements in the bar's and the legend's order, with their colour
// opacity.
struct Placement {
    Audit::Placement placement;
    const char* label;
    double opacity;
};
// The legend pairs its entries with this table by index and the bar paints in the same order, so a
// placement moved here moves in both. The legend also breaks its row after the second entry.
constexpr Placement placements[] = {{Audit::Placement::name, "Name", 1.0},
                                    {Audit::Placement::subtitle, "Subtitle", 0.62},
                                    {Audit::Placement::combined, "Name + subtitle", 0.38},
                                    {Audit::Placement::keywordField, "Keyword field", 0.2}};

// A legend entry: a small square in the placement's colour and its points.
class LegendEntry : public QWidget {
public:
    LegendEntry(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        auto* row = bare<QHBoxLayout>(this, 4);
        // Keeps free the 8 pixels at the left where `paintEvent` draws the square, so the text
        // does not run over it.
        row->addSpacing(8);
        text_ = label({}, 10.5, QFont::Normal, Vedor::inkSoft, this, 1);
        text_->setElided(false);
        row->addWidget(text_);
    }
    void setText(const QString& text) { text_->setText(text); }
    QString text() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        // Centred on the entry's height: in an entry 14 high the square goes from 3 to 11.
        square.addRoundedRect(QRectF(0, height() / 2.0 - 4, 8, 8), 2, 2);
        p.fillPath(square, Vedor::ping.alpha(opacity_));
    }

private:
    double opacity_;
    ThemedLabel* text_;
};

// The legend's four entries in one row when they fit, else two rows.
class Legend : public QWidget {
public:
    explicit Legend(QWidget* parent) : QWidget(parent) {
        for (const auto& each : placements) entries_.push_back(new LegendEntry(each.opacity, this));
        setToolTip(
            QStringLiteral("Reach weighs each phrase's demand by where it sits: name 1.0, subtitle 0.8, "
                           "name + subtitle 0.6, keyword field 0.4."));
    }
    // A new number can change an entry's width, as from 9 to 10, without any resize of the legend,
    // so the entries are placed again here.
    void setPoints(const Audit::ReachSplit& split) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i]->setText(QString::fromUtf8(placements[i].label) + QLatin1Char(' ') +
                                 QString::number(split.points(placements[i].placement)));
        place();
    }
    bool twoRows() const { return oneRowWidth() > width(); }
    bool hasHeightForWidth() const override { return true; }
    // Must make the same comparison as `twoRows`, or the layout would reserve one row while
    // `place` fills two. With entries that need 290, a width of 290 keeps one row and 289 takes
    // two; at a row height of 14 that is 14 against 31.
    int heightForWidth(int w) const override { return oneRowWidth() > w ? 2 * rowHeight() + 3 : rowHeight(); }
    QSize sizeHint() const override { return {oneRowWidth(), rowHeight()}; }
    // A minimum width of 0 lets the card get narrower than one full row; the second row then takes
    // up what does not fit.
    QSize minimumSizeHint() const override { return {0, rowHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int rowHeight() const { return entries_[0]->sizeHint().height(); }
    int oneRowWidth() const {
        int w = 0;
        for (auto* e : entries_) w += e->sizeHint().width();
        // The three gaps of 10 between four entries, the same 10 that `place` adds after each one.
        // The two must change together.
        return w + 30;
    }
    void place() {
        const bool two = twoRows();
        int x = 0, y = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (two && i == 2) {
                x = 0;
                y = rowHeight() + 3;
            }
            QSize s = entries_[i]->sizeHint();
            entries_[i]->setGeometry(x, y, s.width(), rowHeight());
            x += s.width() + 10;
        }
        // The size hint and the height for a width follow from the entries' texts, so the parent
        // layout has to ask for them again.
        updateGeometry();
    }
    std::vector<LegendEntry*> entries_;
};

}  // namespace

// The reach bar: the hairline track, then each placement's share of the scale.
class ReachBar : public QWidget {
public:
    explicit ReachBar(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }
    // The scale must be above zero, since painting divides by it; `OptionCard::scale` gives at
    // least 1.
    void set(const Audit::ReachSplit& split, double scale) {
        split_ = split;
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), 3, 3);
        p.setClipPath(capsule);
        p.fillPath(capsule, Vedor::hairline.now());
        double x = 0;
        for (const auto& each : placements) {
            // The width is multiplied as a double before the division, so small shares keep their
            // fractions. At 200 pixels and a scale of 50, 20 name points fill 0 to 80 and 10
            // subtitle points go on to 120; the rest stays track.
            double w = width() * double(split_.points(each.placement)) / scale_;
            p.fillRect(QRectF(x, 0, w, height()), Vedor::ping.alpha(each.opacity));
            x += w;
        }
    }

private:
    Audit::ReachSplit split_;
    double scale_ = 1;
};

// Builds every widget first and fills the card last through `setOption`, because the `refresh` at
// its end touches the labels, the bar, the legend and the gate box. The panel already gets its
// look from `chosen` here.
OptionCard::OptionCard(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
                       const stillbrook::AuditOption& option, bool chosen, QWidget* parent)
    : GlassPanel(14, chosen, chosen ? std::optional<DynColor>(Vedor::ping) : std::nullopt, parent),
      shown_(shown),
      optimize_(optimize),
      selection_(selection),
      option_(option),
      chosen_(chosen) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    title_ = label(qs(option.title), 14, QFont::DemiBold, Vedor::ink, this, 1);
    titleRow->addWidget(title_, 1);
    auto* badge = label(QStringLiteral("Chosen"), 10.5, QFont::Bold, Vedor::ping, this, 1);
    badge->setElided(false);
    badge->setAlignment(Qt::AlignCenter);
    // At least the capsule's height, more where the face needs it.
    badge->setContentsMargins(8, 1, 8, 1);
    badge->setMinimumHeight(20);
    badge->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    badge->setCapsuleBorder(Vedor::ping);
    badge_ = badge;
    titleRow->addWidget(badge_);
    column->addLayout(titleRow);

    why_ = label({}, 11.5, QFont::Normal, Vedor::inkSoft, this, 3);
    column->addWidget(why_);

    const char* captions[] = {"Name", "Subtitle", "Keyword field"};
    const std::string* values[] = {&option.fields.name, &option.fields.subtitle, &option.fields.keywords};
    const int limits[] = {stillbrook::Locales::nameLimit, stillbrook::Locales::subtitleLimit,
                          stillbrook::Locales::keywordsLimit};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        auto* caption = new QHBoxLayout;
        caption->setSpacing(8);
        caption->addWidget(new SectionLabel(QString::fromUtf8(captions[i]), this), 1);
        fields_[i] = new VedorField(QString::fromUtf8(captions[i]), i == 2, limits[i], this);
        fields_[i]->setText(qs(*values[i]));
        // Connected after the text is set, so filling the field cannot start a `refresh` while the
        // reach labels and the bar do not exist yet.
        connect(fields_[i], &VedorField::textEdited, this, &OptionCard::refresh);
        // The counter stands on the caption's line, so that the field's
        // whole width shows the option's text: three cards side by side on a
        // laptop's screen leave a field too narrow for a full subtitle and a
        // counter beside it.
        if (CharCounter* counter = fields_[i]->counter()) caption->addWidget(counter, 0, Qt::AlignVCenter);
        box->addLayout(caption);
        box->addWidget(fields_[i]);
        column->addLayout(box);
    }

    auto* reach = new QVBoxLayout;
    reach->setSpacing(5);
    auto* head = new QHBoxLayout;
    head->addWidget(new SectionLabel(QStringLiteral("Reach"), this));
    head->addStretch(1);
    totalLabel_ = label({}, 15, QFont::Bold, Vedor::ping, this, 1);
    totalLabel_->setElided(false);
    totalLabel_->setFont(Fonts::system(15, QFont::Bold, Fonts::Design::rounded));
    head->addWidget(totalLabel_);
    acrossLabel_ = label({}, 10.5, QFont::Normal, Vedor::inkFaint, this, 1);
    acrossLabel_->setElided(false);
    head->addWidget(acrossLabel_);
    reach->addLayout(head);
    bar_ = new ReachBar(this);
    reach->addWidget(bar_);
    auto* legend = new Legend(this);
    legend->setObjectName(QStringLiteral("legend"));
    reach->addWidget(legend);
    phrases_ = label({}, 10.5, QFont::Normal, Vedor::inkSoft, this, 2);
    reach->addWidget(phrases_);
    column->addLayout(reach);

    gateBox_ = new QWidget(this);
    bare<QVBoxLayout>(gateBox_, 4);
    column->addWidget(gateBox_);

    // The buttons keep their whole titles: in a card too narrow for the
    // three on one line (three cards side by side on a laptop's screen, in a
    // wide face) the last goes onto a line of its own.
    auto* buttons = new FlowRow(6, 6);
    auto* measurePill =
        new Pill(QStringLiteral("Measure"), QStringLiteral("scope"), PillKind::quiet, std::nullopt, this);
    connect(measurePill, &QAbstractButton::clicked, this, &OptionCard::measure);
    auto* savePill = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(savePill, &QAbstractButton::clicked, this, &OptionCard::save);
    buttons->addWidget(measurePill);
    buttons->addWidget(savePill);
    buttons_ = buttons;
    column->addLayout(buttons);
    // Called here because the last `setOption` finds `chosen_` already equal to `chosen` and so
    // makes no pill. It comes after Measure and Save to stand behind them in the row.
    placeChoose();

    setOption(option, chosen);
}

// Takes a reloaded option without writing its texts into the fields, so what the user has typed
// stays, and reach and gates are still worked out from the fields. The look and the pill are made
// anew just when the choice changes.
void OptionCard::setOption(const stillbrook::AuditOption& option, bool chosen) {
    option_ = option;
    if (chosen != chosen_) {
        chosen_ = chosen;
        setLook(chosen, chosen ? std::optional<DynColor>(Vedor::ping) : std::nullopt);
        placeChoose();
    }
    badge_->setVisible(chosen_);
    title_->setText(qs(option.title));
    why_->setText(qs(option.why));
    why_->setVisible(!option.why.empty());
    // Every card has its Name, Save and Choose: each reads with its option.
    nameWithin(this, qs(option.title));
    refresh();
}

void OptionCard::placeChoose() {
    // Its symbol and kind come with the pill, so a change of choice makes a
    // new one, which takes the keys where the old one had them.
    const bool hadKeys = choose_ && window()->focusWidget() == choose_;
    // The card holds the keys while the old pill is deleted, so that they do not pass to some
    // other widget in between.
    if (hadKeys) setFocus(Qt::OtherFocusReason);
    delete choose_;
    choose_ = chosen_
                  ? new Pill(QStringLiteral("Chosen"), QStringLiteral("checkmark"), PillKind::quiet,
                             std::nullopt, this)
                  : new Pill(QStringLiteral("Choose"), std::nullopt, PillKind::primary, std::nullopt, this);
    connect(choose_, &QAbstractButton::clicked, this, &OptionCard::choose);
    buttons_->addWidget(choose_);
    if (hadKeys) {
        // Shown now, not on the layout's next turn: a hidden widget cannot
        // take the keys.
        choose_->show();
        choose_->setFocus(Qt::OtherFocusReason);
    }
}

// Brand words bear on the gates but not on the reach split, so a change of them checks the gates
// alone. The bar is set each time, as the stored scale may have moved.
void OptionCard::setContext(std::int64_t storedScale, const std::vector<std::string>& brandWords) {
    storedScale_ = storedScale;
    if (brandWords != brands_) {
        brands_ = brandWords;
        refreshGates();
    }
    bar_->set(split_, scale());
}

// The text as it stands in the fields, edits included, unlike `option_`, which keeps the option
// last handed in. The last two members stay unset, since the card has no field for them.
stillbrook::ListingFields OptionCard::current() const {
    return {ss(fields_[0]->text()), ss(fields_[1]->text()), ss(fields_[2]->text()), std::nullopt,
            std::nullopt};
}

// The largest of the card's own total, the stored scale and 1. With a stored scale of 80, a total
// of 60 is drawn against 80; edited up to 100, it is drawn against 100. With both at zero the 1
// keeps the bar's division valid.
double OptionCard::scale() const {
    return double(std::max<std::int64_t>({1, split_.total(), storedScale_}));
}

QString OptionCard::reachCaption() const {
    return totalLabel_->text() + QLatin1Char(' ') + acrossLabel_->text();
}

QString OptionCard::phraseLine() const {
    // Asks for visibility relative to the card, so the line is also given while the card itself is
    // not on screen.
    return phrases_->isVisibleTo(this) ? phrases_->text() : QString();
}

QStringList OptionCard::gateLines() const {
    QStringList out;
    for (const auto& gate : gates_) out << qs(OptimizeRules::gateLine(gate.message));
    return out;
}

QString OptionCard::chooseTitle() const {
    return choose_->title();
}

void OptionCard::refresh() {
    // Comes first: the labels, the legend and `scale` below all read `split_`.
    split_ = shown_.reachAudit().reachSplit(current());
    totalLabel_->setText(QString::number(split_.total()));
    acrossLabel_->setText(
        QStringLiteral("across ") +
        qs(stillbrook::counted(static_cast<std::int64_t>(split_.phrases.size()), "measured phrase")));
    bar_->set(split_, scale());
    // `Legend` is local to this file and has no Q_OBJECT, so it is looked up as a plain widget by
    // its object name and cast. The name must stay the one set in the constructor, as the result
    // is used directly.
    static_cast<Legend*>(findChild<QWidget*>(QStringLiteral("legend")))->setPoints(split_);
    QStringList shown;
    // Lists the first six phrases at most, while the caption above counts them all: with nine, it
    // says nine and six are named.
    for (std::size_t i = 0; i < split_.phrases.size() && i < 6; ++i) shown << qs(split_.phrases[i].phrase);
    phrases_->setText(shown.join(QStringLiteral(" \u00B7 ")));
    phrases_->setVisible(!shown.isEmpty());
    refreshGates();
}

// Runs on every edit, so the lines are rebuilt just when the gates differ from those shown.
void OptionCard::refreshGates() {
    auto gates = stillbrook::Publisher::fieldGates("", current(), brands_);
    if (gates == gates_ && gateBox_->layout()->count() == int(gates.size())) return;
    gates_ = std::move(gates);
    while (auto* item = gateBox_->layout()->takeAt(0)) {
        // An item taken from a layout belongs to the caller and does not own its widget, so both
        // are deleted.
        delete item->widget();
        delete item;
    }
    for (const auto& gate : gates_) {
        auto* line = label(qs(OptimizeRules::gateLine(gate.message)), 10.5, QFont::Normal,
                           gate.level == "block" ? Vedor::coral : Vedor::amber, gateBox_, 2);
        gateBox_->layout()->addWidget(line);
    }
    gateBox_->setVisible(!gates_.empty());
}

void OptionCard::save() {
    OptimizeActions::saveOption(optimize_, selection_, option_.id, current());
}

// Passes the option as last set and the typed text side by side, so Measure works on edits not
// saved yet.
void OptionCard::measure() {
    OptimizeActions::measure(optimize_, selection_, option_, current());
}

// Leaves `chosen_` alone: the badge, the look and the pill change when the owner calls `setOption`
// with the new choice.
void OptionCard::choose() {
    OptimizeActions::choose(optimize_, selection_, option_.id, current());
}

}  // namespace quillmere
