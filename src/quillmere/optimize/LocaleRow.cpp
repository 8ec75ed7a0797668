/*
 * One language of the listing as an editable row: its identity, three text fields and a Save pill,
 * laid out by the width it gets. The constructor fills the fields from the listing and then
 * applies the proposal, which sets the labels around the fields but never their text. Each resize
 * measures again whether Name and Subtitle fit side by side and moves the parts if not. Saving
 * hands the texts as they then stand, with the locale, to OptimizeActions.
 */
#include "quillmere/optimize/LocaleRow.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QStyle>

#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/theme/Fields.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace OptimizeParts;

namespace {

// The listing's values now, joined by middle dots; a field the listing leaves
// empty gets no place (and no dot) of its own.
QString nowLine(const stillbrook::ListingFields& current) {
    // With the name "Tide", no subtitle and the keywords "surf,wave", the line reads "Now: Tide ·
    // surf,wave".
    QStringList present;
    for (const std::string* field : {&current.name, &current.subtitle, &current.keywords})
        if (!field->empty()) present << qs(*field);
    return QStringLiteral("Now: ") + present.join(QStringLiteral(" \u00B7 "));
}

}  // namespace

LocaleRow::LocaleRow(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
                     Feedback& feedback, std::string locale, const stillbrook::ListingFields& fields,
                     std::optional<stillbrook::LocaleProposal> proposal, bool isMain, QWidget* parent)
    : GlassPanel(12, isMain, std::nullopt, parent),
      shown_(shown),
      optimize_(optimize),
      selection_(selection),
      feedback_(feedback),
      locale_(std::move(locale)),
      isMain_(isMain) {
    // Kept in grid_, because arrange() puts the same three widgets into other cells when the width
    // changes.
    auto* row = new QGridLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    grid_ = row;

    auto* identity = new QWidget(this);
    identity->setFixedWidth(150);
    auto* id = bare<QVBoxLayout>(identity, 5);
    id->addWidget(
        label(qs(stillbrook::Locales::languageName(locale_)), 13, QFont::DemiBold, Vedor::ink, identity, 1));
    auto* code = label(qs(locale_), 10.5, QFont::Medium, Vedor::inkFaint, identity, 1);
    code->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
    id->addWidget(code);
    if (isMain_)
        id->addWidget(label(QStringLiteral("Main listing"), 10, QFont::Bold, Vedor::ping, identity, 1));
    // Built whether or not it applies; setProposal() shows or hides it, so that a later proposal
    // can change it without rebuilding the row.
    held_ = label(QStringLiteral("Held out"), 10, QFont::Bold, Vedor::amber, identity, 1);
    id->addWidget(held_);
    flags_ = label({}, 11, QFont::Normal, Vedor::ink, identity, 1);
    id->addWidget(flags_);
    id->addStretch(1);
    identity_ = identity;

    auto* editors = new QWidget(this);
    auto* ed = bare<QVBoxLayout>(editors, 6);
    // A box whose direction can turn: arrange() sets Name above Subtitle where the two no longer
    // fit beside each other.
    auto* first = new QBoxLayout(QBoxLayout::LeftToRight);
    first->setSpacing(8);
    first_ = first;
    fields_[0] = new VedorField(QStringLiteral("Name"), false, stillbrook::Locales::nameLimit, editors);
    fields_[1] =
        new VedorField(QStringLiteral("Subtitle"), false, stillbrook::Locales::subtitleLimit, editors);
    fields_[2] =
        new VedorField(QStringLiteral("Keyword field"), true, stillbrook::Locales::keywordsLimit, editors);
    fields_[0]->setText(qs(fields.name));
    fields_[1]->setText(qs(fields.subtitle));
    fields_[2]->setText(qs(fields.keywords));
    first->addWidget(fields_[0]);
    first->addWidget(fields_[1]);
    ed->addLayout(first);
    ed->addWidget(fields_[2]);
    notes_ = label({}, 10.5, QFont::Normal, Vedor::inkFaint, editors, 2);
    ed->addWidget(notes_);
    now_ = label({}, 10.5, QFont::Normal, Vedor::inkFaint, editors, 1);
    ed->addWidget(now_);
    editors_ = editors;

    auto* savePill = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(savePill, &QAbstractButton::clicked, this, &LocaleRow::save);
    save_ = savePill;
    // The wide arrangement, with the same cells as the unstacked branch of arrange().
    row->addWidget(identity, 0, 0, Qt::AlignTop);
    row->addWidget(editors, 0, 1);
    row->addWidget(savePill, 0, 2, Qt::AlignTop);
    row->setColumnStretch(1, 1);

    // Comes last, since it writes to the held-out, notes, now and flags labels made above.
    setProposal(std::move(proposal));
}

// The least width at which the field shows its whole placeholder. A placeholder 50 wide, without
// frame or text margins, needs 50 + 4 + 2 = 56; layout margins of 8 on each side make it 72, and a
// counter 30 wide after a spacing of 6 makes it 108. Without a line edit inside, the field's own
// minimum hint is used.
int LocaleRow::fieldLeast(const VedorField* field) {
    auto* edit = field->findChild<QLineEdit*>();
    if (!edit) return field->minimumSizeHint().width();
    const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QMargins text = edit->textMargins();
    int least = QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText()) + 2 * 2 + frame +
                text.left() + text.right() + 2;
    if (const QLayout* own = field->layout()) {
        least += own->contentsMargins().left() + own->contentsMargins().right();
        if (field->counter()) least += own->spacing() + field->counter()->sizeHint().width();
    }
    return least;
}

void LocaleRow::resizeEvent(QResizeEvent* event) {
    arrange(width());
    GlassPanel::resizeEvent(event);
}

// Say the margins and spacing are 14, Save is 60 wide, the identity 150, and Name and Subtitle
// need 408 together. At width 700 the editors get 672 - 14 - 60 - 150 - 14 = 434, so all stays on
// one line. At 600 they would get 334, so the identity goes above and they get 498. At 500 even
// that leaves only 398, and Name goes above Subtitle.
void LocaleRow::arrange(int width) {
    const QMargins margins = grid_->contentsMargins();
    const int spacing = grid_->horizontalSpacing();
    const int inner = width - margins.left() - margins.right();
    const int pair = fieldLeast(fields_[0]) + first_->spacing() + fieldLeast(fields_[1]);
    const int besideSave = inner - spacing - save_->sizeHint().width();
    // The language beside the editors only where Name and Subtitle still fit
    // side by side after it.
    const bool stacked = besideSave - identity_->width() - spacing < pair;
    // The widgets are moved only when the state flips, not on each resize.
    if (stacked != stacked_) {
        stacked_ = stacked;
        // Taking a widget out of the grid neither deletes it nor changes its parent; only its cell
        // is given up.
        grid_->removeWidget(identity_);
        grid_->removeWidget(editors_);
        grid_->removeWidget(save_);
        if (stacked) {
            grid_->addWidget(identity_, 0, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
            grid_->addWidget(editors_, 1, 0);
            grid_->addWidget(save_, 1, 1, Qt::AlignTop);
            // The editors are now in column 0, so the stretch moves with them; left on column 1,
            // it would give the spare width to Save.
            grid_->setColumnStretch(0, 1);
            grid_->setColumnStretch(1, 0);
            grid_->setColumnStretch(2, 0);
        } else {
            grid_->addWidget(identity_, 0, 0, Qt::AlignTop);
            grid_->addWidget(editors_, 0, 1);
            grid_->addWidget(save_, 0, 2, Qt::AlignTop);
            grid_->setColumnStretch(0, 0);
            grid_->setColumnStretch(1, 1);
        }
        // Stacked, the row needs another height at this width: the page
        // above lays it out again now (as a turned box does).
        updateGeometry();
    }
    // Unstacked, the editors have at least the pair's width by the test above, so the box turns
    // only when stacked. This runs on each call, since the width can cross that limit while the
    // row stays stacked.
    const int editorsW = stacked ? besideSave : besideSave - identity_->width() - spacing;
    const auto way = editorsW < pair ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    turnBox(first_, way);
}

// Takes a new proposal, or none, which hides the held-out badge, the notes and the line of present
// values. The editors are left alone, so text typed but not saved stays.
void LocaleRow::setProposal(std::optional<stillbrook::LocaleProposal> proposal) {
    proposal_ = std::move(proposal);
    held_->setVisible(proposal_ && proposal_->heldOut.value_or(false));
    const bool hasNotes = proposal_ && proposal_->notes && !proposal_->notes->empty();
    notes_->setText(hasNotes ? qs(*proposal_->notes) : QString());
    notes_->setVisible(hasNotes);
    // Points into proposal_, so it is taken after the new proposal is stored and used only within
    // this call.
    const auto* current = proposal_ && proposal_->current ? &*proposal_->current : nullptr;
    const bool hasNow = current && (!current->keywords.empty() || !current->name.empty());
    now_->setText(hasNow ? nowLine(*current) : QString());
    now_->setVisible(hasNow);
    refreshFlags();
}

// The flags stop at six while the tooltip names every storefront: with eight, six flags show and
// eight codes are listed. Both are worked out from the selected app and the audit as they are at
// the call.
void LocaleRow::refreshFlags() {
    auto fronts = OptimizeRules::readingStorefronts(selection_.currentApp(), shown_.audit(), locale_);
    QStringList shown;
    QStringList codes;
    for (std::size_t i = 0; i < fronts.size(); ++i) {
        auto front = stillbrook::Markets::get(fronts[i]);
        // A code the markets do not know adds an empty text, which still uses up one of the six
        // places.
        if (i < 6) shown << (front ? qs(front->flag()) : QString());
        codes << qs(fronts[i]).toUpper();
    }
    flags_->setText(shown.join(QStringLiteral(" ")));
    flags_->setToolTip(QStringLiteral("Searched in: ") + codes.join(QStringLiteral(", ")));
}

// Read from the editors at the call, so it includes unsaved typing. The last two members stay
// unset, as the row has no editor for them.
stillbrook::ListingFields LocaleRow::current() const {
    return {ss(fields_[0]->text()), ss(fields_[1]->text()), ss(fields_[2]->text()), std::nullopt,
            std::nullopt};
}

QStringList LocaleRow::badges() const {
    QStringList out;
    if (isMain_) out << QStringLiteral("Main listing");
    // Asks whether the label is hidden within this row, so the answer holds even while the row
    // itself is not on screen.
    if (held_->isVisibleTo(this)) out << held_->text();
    return out;
}

QString LocaleRow::flags() const {
    return flags_->text();
}

QString LocaleRow::flagsTip() const {
    return flags_->toolTip();
}

QString LocaleRow::notes() const {
    return notes_->isVisibleTo(this) ? notes_->text() : QString();
}

QString LocaleRow::now() const {
    return now_->isVisibleTo(this) ? now_->text() : QString();
}

// The signal goes out before the fields are read, so a directly connected slot has finished by the
// time current() takes the texts.
void LocaleRow::save() {
    Q_EMIT saving();
    OptimizeActions::saveLocale(optimize_, selection_, feedback_, locale_, current());
}

}  // namespace quillmere
