/*
 * Lays out a publish plan as header lines, check lines, one card per write and two pills, and
 * starts the publish when asked. The sheet keeps its own copy of the plan and builds the texts
 * once in the constructor; later only the write pill changes, through refreshWrite(). go() raises
 * working_, hands the plan to OptimizeActions::publish and lowers the flag in the callback. Cancel
 * and Escape clear the plan in SheetsModel instead of closing the widget here.
 */
#include "quillmere/optimize/PublishConfirmSheet.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <algorithm>

#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace OptimizeParts;

namespace {

// A card of one write on the backdrop colour at half opacity.
class WriteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintCapsule(p, QRectF(rect()), 10, Vedor::abyss.alpha(0.5));
    }
};

// Starts from the information look and overrides it for "block" and "warn", so a level with any
// other name still gets a row.
QWidget* gateRow(const stillbrook::Gate& gate, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = bare<QHBoxLayout>(row, 8);
    QString icon = QStringLiteral("info.circle");
    DynColor colour = Vedor::ping;
    if (gate.level == "block") {
        icon = QStringLiteral("xmark.octagon.fill");
        colour = Vedor::coral;
    } else if (gate.level == "warn") {
        icon = QStringLiteral("exclamationmark.triangle.fill");
        colour = Vedor::amber;
    }
    auto* symbol = new ColourShape(colour, 0, 0, row);
    symbol->setSymbol(icon, 12, colour);
    symbol->setFixedSize(14, 14);
    // The icon's name doubles as object name, so the look chosen for the level can be found in the
    // widget tree.
    symbol->setObjectName(icon);
    // Keeps the symbol beside the first line when a long message wraps.
    h->addWidget(symbol, 0, Qt::AlignTop);
    h->addWidget(label(qs(gate.message), 12, QFont::Normal, Vedor::ink, row), 1);
    return row;
}

// Builds one card: a title line with language and target, then a row per changed field with the
// old text struck out above the new one.
QWidget* writeCard(const stillbrook::PlannedWrite& write, QWidget* parent) {
    auto* card = new WriteCard(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(5);
    auto* title = new QHBoxLayout;
    const bool appInfo = write.target == stillbrook::PlannedWrite::Target::appInfoLocalization;
    auto* name = label(qs(stillbrook::Locales::languageName(write.locale)) + QStringLiteral(" \u00B7 ") +
                           (appInfo ? QStringLiteral("App info") : QStringLiteral("Version")),
                       12.5, QFont::DemiBold, Vedor::ink, card, 1);
    // writeTitles() looks the title up by this name, which leaves out the tags and field texts on
    // the same card.
    name->setObjectName(QStringLiteral("writeTitle"));
    title->addWidget(name);
    // The two tags are independent of each other: a write can carry both, one or none.
    if (write.heldOut)
        title->addWidget(
            label(QStringLiteral("Held out (unchanged)"), 10.5, QFont::Bold, Vedor::amber, card, 1));
    if (!write.existingId)
        title->addWidget(label(QStringLiteral("New language"), 10.5, QFont::Bold, Vedor::ping, card, 1));
    title->addStretch(1);
    column->addLayout(title);
    for (const auto& change : write.changes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* field =
            label(qs(OptimizeRules::fieldLabel(change.field)), 11, QFont::Medium, Vedor::inkSoft, card, 1);
        // The fixed width lines up the texts of all rows, whatever the length of the field's name.
        field->setFixedWidth(110);
        row->addWidget(field, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A field that had no text before shows the new text alone, rather than an empty struck
        // line above it.
        if (change.old && !change.old->empty()) {
            auto* old = label(qs(*change.old), 11, QFont::Normal, Vedor::inkFaint, card, 2);
            QFont struck = old->font();
            struck.setStrikeOut(true);
            old->setFont(struck);
            texts->addWidget(old);
        }
        texts->addWidget(label(qs(change.new_), 11.5, QFont::Normal, Vedor::ink, card, 3));
        row->addLayout(texts, 1);
        column->addLayout(row);
    }
    return card;
}

// Collects the labels at any depth below the holder, so the texts inside the nested gate rows are
// found as well.
QStringList labelTexts(QWidget* holder) {
    QStringList out;
    for (auto* l : holder->findChildren<QLabel*>()) out << l->text();
    return out;
}

}  // namespace

PublishConfirmSheet::PublishConfirmSheet(SheetsModel& sheets, OptimizeModel& optimize, Feedback& feedback,
                                         WholeReload& reload, const stillbrook::PublishPlan& plan,
                                         QWidget* parent)
    : QWidget(parent),
      sheets_(sheets),
      optimize_(optimize),
      feedback_(feedback),
      reload_(reload),
      plan_(plan) {
    setAccessibleName(QStringLiteral("Publish confirmation"));
    // The card itself is 640 wide; the margin on either side is room for its shadow, and the
    // layout below leaves the same margin free.
    setFixedWidth(640 + 2 * glassShadowMargin);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(glassShadowMargin, glassShadowMargin, glassShadowMargin, glassShadowMargin);
    auto* card = new GlassPanel(18, true, std::nullopt, this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    header_ = new QWidget(card);
    auto* lines = bare<QVBoxLayout>(header_, 3);
    lines->addWidget(label(plan.appName ? qs(*plan.appName) : QStringLiteral("App Store Connect"), 12,
                           QFont::DemiBold, Vedor::ping, header_, 1));
    auto* title = label(qs(OptimizeRules::planTitle(plan)), 19, QFont::Bold, Vedor::ink, header_, 1);
    title->setFont(Fonts::system(19, QFont::Bold, Fonts::Design::rounded));
    lines->addWidget(title);
    lines->addWidget(
        label(qs(OptimizeRules::planCounts(plan)), 12, QFont::Normal, Vedor::inkSoft, header_, 1));
    column->addWidget(header_);

    gates_ = new QWidget(card);
    auto* gateColumn = bare<QVBoxLayout>(gates_, 6);
    // The rows keep the plan's order, which the tooltip of a blocked write pill relies on when it
    // points to the first lines.
    for (const auto& gate : plan.gates) gateColumn->addWidget(gateRow(gate, gates_));
    column->addWidget(gates_);

    auto* scroll = bareScroll(card);
    writes_ = new QWidget(scroll);
    writes_->setAutoFillBackground(false);
    auto* writeColumn = bare<QVBoxLayout>(writes_, 10);
    for (const auto& write : plan.writes) writeColumn->addWidget(writeCard(write, writes_));
    // Takes up the spare height, so that the cards are not stretched when they are lower than the
    // viewport.
    writeColumn->addStretch(1);
    scroll->setWidget(writes_);
    scroll->setWidgetResizable(true);
    writes_->setAutoFillBackground(false);  // setWidget turned it on
    // As high as the cards at the sheet's inner width, at most 380.
    const int inner = 640 - 2 * 22;
    // Wrapped labels make the height depend on the width, so it is asked for at 640 - 44 = 596.
    // With 200 wanted the area becomes 206 high; with 500 it stops at 380 and scrolls.
    const int wanted = writeColumn->hasHeightForWidth() ? writeColumn->totalHeightForWidth(inner)
                                                        : writeColumn->totalSizeHint().height();
    scroll->setFixedHeight(std::min(380, wanted + 6));  // the cards' rounding, so no bar shows for nothing
    column->addWidget(scroll);
    if (plan.writes.empty()) {
        empty_ = label(QStringLiteral("Nothing changes: the chosen fields match the listing already."), 12,
                       QFont::Normal, Vedor::inkSoft, card);
        column->addWidget(empty_);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet, std::nullopt, card);
    connect(cancel_, &QAbstractButton::clicked, this, &PublishConfirmSheet::cancel);
    // Built without a title: refreshWrite() at the end of the constructor sets it from the plan.
    write_ = new Pill(QString(), QStringLiteral("arrow.up.doc"), PillKind::primary, std::nullopt, card);
    connect(write_, &QAbstractButton::clicked, this, &PublishConfirmSheet::go);
    // Return never starts a write, even on the write button itself.
    write_->setTakesReturn(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(write_);
    column->addLayout(buttons);
    // It holds the keys for Escape and Return; Tab stops at its buttons only.
    setFocusPolicy(Qt::ClickFocus);
    refreshWrite();
}

// Derives title, kind, enabled state and tooltip from the plan and working_ together, so it has to
// run after every change of working_.
void PublishConfirmSheet::refreshWrite() {
    const bool blocked = plan_.blocked();
    write_->setTitle(qs(OptimizeRules::writeTitle(plan_, working_)));
    write_->setKind(blocked ? PillKind::quiet : PillKind::primary);
    write_->setEnabled(!blocked && !working_);
    if (blocked) {
        write_->setToolTip(QStringLiteral("A blocking check stops this plan; see the first lines above."));
    } else {
        write_->setToolTip(QString());
    }
    // The effect belongs to the pill once set, and the check keeps a second call from making
    // another. Nothing reassigns plan_ after construction, so a blocked sheet stays blocked and
    // the fade is never taken off.
    if (blocked && !write_->graphicsEffect()) {
        auto* fade = new QGraphicsOpacityEffect(write_);
        fade->setOpacity(0.5);
        write_->setGraphicsEffect(fade);
    }
}

void PublishConfirmSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Escape reaches the sheet without a click first.
    setFocus(Qt::OtherFocusReason);
}

// Repeats the conditions of the pill because it can be called directly. A plan without an app id
// is turned away here even though refreshWrite() does not look at the id.
void PublishConfirmSheet::go() {
    if (!plan_.appId || plan_.blocked() || working_) return;
    // Raised before the publish starts, so that a second call returns at the check above while the
    // first is running.
    working_ = true;
    refreshWrite();
    QPointer<PublishConfirmSheet> self(this);
    // The sheet may be closed before the publish ends, hence the QPointer. When it is still there
    // the pill comes back, whatever the outcome was.
    OptimizeActions::publish(sheets_, optimize_, feedback_, reload_, plan_, [self] {
        if (!self) return;
        self->working_ = false;
        self->refreshWrite();
    });
}

// Changes the model only: the widget neither hides nor deletes itself, and working_ is left as it
// is.
void PublishConfirmSheet::cancel() {
    sheets_.setPublishPlan(std::nullopt);
}

// Also gets the keys that a focused child leaves unhandled, since Qt passes those up to the
// parent.
void PublishConfirmSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    // Return never writes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QWidget::keyPressEvent(event);
}

QStringList PublishConfirmSheet::headerLines() const {
    return labelTexts(header_);
}

QStringList PublishConfirmSheet::gateTexts() const {
    return labelTexts(gates_);
}

QStringList PublishConfirmSheet::writeTitles() const {
    QStringList out;
    for (auto* l : writes_->findChildren<QLabel*>(QStringLiteral("writeTitle"))) out << l->text();
    return out;
}

// empty_ is set only for a plan without writes, and then from label(), which is why the cast to
// QLabel holds. In other cases the note is an empty string.
QString PublishConfirmSheet::emptyNote() const {
    return empty_ ? static_cast<QLabel*>(empty_)->text() : QString();
}

}  // namespace quillmere
