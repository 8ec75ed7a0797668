/*
 * Shows the brainstorm screen: the best idea and its runners-up as cards, a row with the view
 * switch and the More ideas pill, and below it the pane for the chosen view. Model signals lead to
 * refresh, which takes a BrainstormState snapshot, updates the pill and rebuilds the cards only
 * when the snapshot differs from the last one drawn. The pane is separate from that and changes
 * with the switch alone. A click on a card sets the shared model's selected cell, and a click on
 * the pill starts a background job whose answer may arrive after this widget is gone.
 */
#include "quillmere/board/BrainstormView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "quillmere/model/Background.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/CardText.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using stillbrook::Opportunity;

namespace {

QFont face(double size, QFont::Weight weight, Fonts::Design design = Fonts::Design::standard,
           double spacing = 0) {
    QFont f = Fonts::system(size, weight, design);
    // Zero leaves the font's own spacing alone; other values are extra pixels between letters, not
    // a percentage.
    if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

CardText* text(const QString& value, const QFont& f, DynColor colour, int lines, QWidget* parent) {
    return new CardText(value, f, colour, lines, parent);
}

// The best card stands this far inside its box, so its glow is not cut off
// by the box's edges.
constexpr int glowRoom = 10;

// A glass card inside the widget's box: a glowing one inset by glowRoom, a
// flat one filling the box with its shadow kept inside the rounded shape.
void paintCard(QPainter& p, const QRect& box, double radius, bool raised, std::optional<DynColor> glow,
               const QMargins& inset) {
    // The inset is the room between the widget's edge and the card, and it may differ by side.
    const QRectF card = QRectF(box.marginsRemoved(inset));
    std::optional<QColor> colour;
    // A glow must spill past the card into the inset, so that branch sets no clip. Without a glow
    // the clip cuts whatever would fall outside the rounded corners.
    if (glow) {
        colour = glow->now();
    } else {
        QPainterPath shape;
        shape.addRoundedRect(card, radius, radius);
        p.setClipPath(shape);
    }
    paintGlass(p, card, radius, raised, colour);
}

// A flat card whose children are laid out on it.
class CardPanel : public QWidget {
public:
    CardPanel(QMargins inset, QWidget* parent) : QWidget(parent), inset_(inset) {
        // Keeps the inset and the corners outside the rounded shape see-through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCard(p, rect(), 16, false, std::nullopt, inset_);
    }

private:
    QMargins inset_;
};

// A button whose face is a layout of child views, on a card or (radius 0) on
// nothing but a hover tint; the children let clicks through, so the whole
// rectangle opens the phrase.
class CardButton : public PressButton {
public:
    CardButton(double radius, bool raised, std::optional<DynColor> glow, QMargins inset, QWidget* parent)
        : PressButton(parent), radius_(radius), raised_(raised), glow_(glow), inset_(inset) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; without it the tint that
        // paintLabel draws from underMouse() could go stale.
        setAttribute(Qt::WA_Hover);
    }
    // A button's usual size comes from its text and icon, which are not used here, so both hints
    // come from the layout. Before a layout is set they return an invalid size, which asks for
    // nothing.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    void paintLabel(QPainter& p) override {
        // Radius 0 marks a plain row: no glass, and a faint ink tint while the pointer is over it.
        if (radius_ <= 0) {
            if (underMouse()) p.fillRect(rect(), Vedor::ink.alpha(0.04));
            return;
        }
        paintCard(p, rect(), radius_, raised_, glow_, inset_);
    }

private:
    double radius_;
    bool raised_;
    std::optional<DynColor> glow_;
    QMargins inset_;
};

// The best card's mark: the product mark over a soft accent glow.
class GlowMark : public QWidget {
public:
    explicit GlowMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(92, 92);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* mark = new AppMark(46, this);
        // Centres the mark in the glow: (92 - 46) / 2 = 23 on either side.
        mark->setGeometry(23, 23, 46, 46);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient glow(QPointF(46, 46), 46);
        glow.setColorAt(0, Vedor::ping.alpha(0.35));
        // The outer stop is the same colour at alpha 0, reached at radius 46, the edge of the
        // widget, so the glow fades out without a rim.
        QColor clear = Vedor::ping.now();
        clear.setAlpha(0);
        glow.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(0, 0, 92, 92));
    }
};

// A fixed-width box of right-aligned text, for the runners-up columns.
CardText* rightBox(const QString& value, const QFont& f, DynColor colour, int width, QWidget* parent) {
    auto* box = new CardText(value, f, colour, 1, parent);
    // The fixed width puts the figures of separate rows, which have layouts of their own, in one
    // column under their heading.
    box->setFixedWidth(width);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Goes through nested children as well, but reaches only those that exist now, so it has to run
// after the face is complete. A child it missed would swallow clicks meant for the button.
void letClicksThrough(QWidget* face) {
    for (QWidget* child : face->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

// Builds the three rows from top to bottom, then connects the models. The closing refresh fills in
// the cards, which do not exist until then; the pane is made earlier by showPane.
BrainstormView::BrainstormView(ShownAppModel& shown, ChecksModel& checks, Feedback& feedback,
                               Handover& handover, std::int64_t appId, PaneFactory panes, QWidget* parent)
    : QWidget(parent),
      shownApp_(shown),
      checks_(checks),
      feedback_(feedback),
      handover_(handover),
      appId_(appId),
      panes_(std::move(panes)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    cardsRow_ = new QHBoxLayout;
    // The best card's glow room counts into the row's margins and spacing.
    cardsRow_->setContentsMargins(22 - glowRoom, 4, 22, 12);
    // In numbers: the left margin of 12 plus the glow room of 10 puts the card 22 from the edge,
    // in line with the controls below, and the spacing of 4 plus 10 leaves 14 between the cards.
    cardsRow_->setSpacing(14 - glowRoom);
    column->addLayout(cardsRow_);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(22, 0, 22, 4);
    switch_ = new Segments(
        {{QStringLiteral("board"), QStringLiteral("Board")}, {QStringLiteral("map"), QStringLiteral("Map")}},
        view_, this);
    switch_->setAccessibleName(QStringLiteral("View"));
    connect(switch_, &Segments::picked, this, [this](const QString& value) { setView(value); });
    controls->addWidget(switch_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    // The title here is a start value; refresh sets it again from the job state before the
    // constructor ends.
    pill_ = new Pill(QStringLiteral("More ideas"), QStringLiteral("sparkles"), PillKind::primary,
                     std::nullopt, this);
    pill_->setToolTip(
        QStringLiteral("Ask the AI for 20 more phrases on this topic; they are checked once added"));
    connect(pill_, &QAbstractButton::clicked, this, [this] { moreIdeasClicked(); });
    controls->addWidget(pill_, 0, Qt::AlignVCenter);
    column->addLayout(controls);

    paneBox_ = new QVBoxLayout;
    paneBox_->setContentsMargins(0, 0, 0, 0);
    // The pane takes the height left over by the cards and the controls.
    column->addLayout(paneBox_, 1);
    showPane();

    // Several of these signals may follow one change; refresh compares snapshots, so repeats cost
    // little and do not rebuild the cards.
    connect(&feedback_.status(), &StatusState::jobsChanged, this, [this] { refresh(); });
    connect(&shownApp_, &ShownAppModel::opportunitiesChanged, this, [this] { refresh(); });
    connect(&shownApp_, &ShownAppModel::boardChanged, this, [this] { refresh(); });
    refresh();
}

// Asks twice: first for a job of the brainstorm kind, which drives the pill, then for a job of any
// kind, which makes the entry busy.
BrainstormState BrainstormView::state() const {
    return BrainstormState::of(shownApp_.opportunities(),
                               checks_.activeJob(appId_, std::string("brainstorm")),
                               checks_.activeJob(appId_).has_value());
}

void BrainstormView::setView(const QString& view) {
    // Done before the early return, so the switch also follows when this is called from code and
    // not by a pick.
    switch_->setSelection(view, true);
    // Picking the current view again keeps its pane, along with whatever state that pane holds.
    if (view == view_) return;
    view_ = view;
    showPane();
}

// Swaps the pane for the one that belongs to view_, so view_ must be set first. The old pane
// leaves the layout before its successor is added.
void BrainstormView::showPane() {
    if (pane_) {
        paneBox_->removeWidget(pane_);
        retireWidget(pane_);
    }
    // An empty factory and a factory that returns null end the same way, with the note below.
    pane_ = panes_ ? panes_(view_, this) : nullptr;
    if (!pane_) {
        // The screen this build lacks says so where it would stand.
        const QString name = view_ == QStringLiteral("board") ? QStringLiteral("keyword board")
                                                              : QStringLiteral("opportunity map");
        auto* note = text(QStringLiteral("The ") + name + QStringLiteral(" is not available in this build."),
                          face(13, QFont::Normal), Vedor::inkFaint, 1, this);
        // The wrapper fills the pane's place and centres the note, and since it becomes pane_, the
        // next switch removes it like a real pane.
        pane_ = new QWidget(this);
        auto* centre = new QVBoxLayout(pane_);
        centre->addWidget(note, 0, Qt::AlignCenter);
    }
    paneBox_->addWidget(pane_, 1);
    pane_->show();
}

void BrainstormView::refresh() {
    const BrainstormState now = state();
    // The pill is updated in place ahead of the comparison, so it stays the same widget while the
    // cards around it are replaced.
    pill_->setTitle(qs(now.pillTitle()));
    pill_->setBusy(now.pillProgress());
    // The comparison covers the whole snapshot, the job included. On the first call shown_ is
    // empty, so the cards are built even when there is nothing to show in them.
    if (shown_ && *shown_ == now) return;
    // Also read by moreIdeasClicked, which judges by what was last drawn.
    shown_ = now;
    rebuildCards(now);
}

// Replaces both cards together. On the first call there are no old ones to remove. The best card
// is added first to stand on the left, and it takes the spare width beside the fixed width of the
// runners-up.
void BrainstormView::rebuildCards(const BrainstormState& state) {
    for (QWidget* old : {best_, runners_}) {
        if (!old) continue;
        cardsRow_->removeWidget(old);
        retireWidget(old);
    }
    best_ = makeBestCard(state);
    runners_ = makeRunnersUp(state);
    cardsRow_->addWidget(best_, 1, Qt::AlignTop);
    cardsRow_->addWidget(runners_, 0);
    // Shown now, not on the layout's next turn, so no frame lacks them.
    best_->show();
    runners_->show();
}

// Returns one of two widgets: a flat panel that cannot be clicked, with a status line, while there
// is no best idea, or a glowing button that opens it.
QWidget* BrainstormView::makeBestCard(const BrainstormState& state) {
    if (!state.best) {
        auto* card = new CardPanel(QMargins(glowRoom, glowRoom, glowRoom, glowRoom), this);
        card->setObjectName(QStringLiteral("bestCardEmpty"));
        auto* column = new QVBoxLayout(card);
        // Margins count from the widget's edge, so 18 + 10 = 28 leaves 18 inside the painted card.
        column->setContentsMargins(18 + glowRoom, 18 + glowRoom, 18 + glowRoom, 18 + glowRoom);
        column->setSpacing(6);
        column->addWidget(text(QStringLiteral("BEST STARTING POINT"),
                               face(10.5, QFont::DemiBold, Fonts::Design::standard, 1.2), Vedor::inkSoft, 1,
                               card));
        column->addWidget(text(qs(state.statusLine()), face(14, QFont::Normal), Vedor::ink, 0, card));
        column->addWidget(text(
            QStringLiteral("High demand, low difficulty and few apps with 10,000+ ratings in the top 10."),
            face(11.5, QFont::Normal), Vedor::inkSoft, 0, card));
        return card;
    }
    // A copy, because the click handler below keeps the idea long after the snapshot passed in is
    // gone.
    const Opportunity best = *state.best;
    auto* card =
        new CardButton(16, true, Vedor::ping, QMargins(glowRoom, glowRoom, glowRoom, glowRoom), this);
    card->setObjectName(QStringLiteral("bestCard"));
    card->setToolTip(QStringLiteral("Open details"));
    card->setAccessibleName(qs(BrainstormState::bestAccessibleLabel(best)));
    connect(card, &QAbstractButton::clicked, this, [this, best] { open(best); });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18 + glowRoom, 18 + glowRoom, 18 + glowRoom, 18 + glowRoom);
    row->setSpacing(18);
    row->addWidget(new GlowMark(card), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("BEST STARTING POINT"),
                           face(10.5, QFont::DemiBold, Fonts::Design::standard, 1.2), Vedor::ping, 1, card));
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    auto* phrase = text(qs(best.phrase), face(26, QFont::Bold, Fonts::Design::rounded), Vedor::ink, 1, card);
    phrase->setObjectName(QStringLiteral("bestPhrase"));
    phrase->setMinimumScale(0.7);
    title->addWidget(phrase, 0, Qt::AlignBottom);
    title->addWidget(new MarketChip(qs(best.storefront), true, card), 0, Qt::AlignBottom);
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(
        text(qs(BrainstormState::why(best)), face(12.5, QFont::Normal), Vedor::inkSoft, 2, card));

    auto* metrics = new QHBoxLayout;
    metrics->setContentsMargins(0, 2, 0, 0);
    metrics->setSpacing(22);
    // Captures by reference, which is fine as it is called only within this function. It adds one
    // block, a label over a figure, and puts the source glyph beside the figure when one is given.
    auto metric = [&](const QString& label, const QString& value,
                      std::optional<stillbrook::DemandSource> glyph) {
        auto* block = new QVBoxLayout;
        block->setSpacing(1);
        block->addWidget(text(label, face(10, QFont::DemiBold), Vedor::inkSoft, 1, card));
        auto* figures = new QHBoxLayout;
        figures->setSpacing(4);
        figures->addWidget(text(value, face(18, QFont::Bold, Fonts::Design::rounded), Vedor::ink, 1, card));
        if (glyph) figures->addWidget(new InstrumentGlyph(*glyph, card), 0, Qt::AlignVCenter);
        figures->addStretch(1);
        block->addLayout(figures);
        metrics->addLayout(block);
    };
    // An unmeasured demand shows as "?" here, still with the glyph of its source.
    metric(QStringLiteral("Demand"), qs(BrainstormState::demandText(best)), best.demandSource);
    metric(QStringLiteral("Difficulty"), QString::number(best.difficulty), std::nullopt);
    // No rank block: a brainstorm is no app in the store, so it ranks nowhere.
    metrics->addStretch(1);
    column->addLayout(metrics);
    row->addLayout(column, 1);
    // Last, once the texts, the chip, the mark and the glyph exist as children of the card.
    letClicksThrough(card);
    return card;
}

// Builds the panel with a header and either a hint or one clickable row for each runner-up. The
// state limits these to five, so the panel needs no scrolling.
QWidget* BrainstormView::makeRunnersUp(const BrainstormState& state) {
    // Level with the best card, which stands glowRoom inside its box.
    auto* panel = new CardPanel(QMargins(0, glowRoom, 0, glowRoom), this);
    panel->setObjectName(QStringLiteral("runnersUp"));
    panel->setFixedWidth(380);
    auto* column = new QVBoxLayout(panel);
    // The glow room is added above and below only, because the panel has no inset at its sides.
    column->setContentsMargins(14, 14 + glowRoom, 14, 14 + glowRoom);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(text(QStringLiteral("Next best"),
                           face(13, QFont::DemiBold, Fonts::Design::standard, 0.6), Vedor::inkSoft, 1,
                           panel));
    header->addStretch(1);
    const QFont small = face(9, QFont::DemiBold, Fonts::Design::standard, 0.6);
    // The widths 52 and 64 must match those of the figures in the rows below, or the headings
    // would not stand over their columns.
    header->addWidget(rightBox(QStringLiteral("DEMAND"), small, Vedor::inkSoft, 52, panel));
    header->addWidget(rightBox(QStringLiteral("DIFFICULTY"), small, Vedor::inkSoft, 64, panel));
    column->addLayout(header);

    if (state.runnersUp.empty()) {
        auto* hint = text(QStringLiteral("More ideas rank here after a check."), face(11.5, QFont::Normal),
                          Vedor::inkSoft, 0, panel);
        hint->setObjectName(QStringLiteral("runnersUpHint"));
        column->addSpacing(4);
        column->addWidget(hint);
        column->addStretch(1);
        return panel;
    }
    // The best card holds place 1, so five runners-up are numbered 2 to 6.
    int place = 2;
    for (const Opportunity& runner : state.runnersUp) {
        auto* row = new CardButton(0, false, std::nullopt, QMargins(), panel);
        row->setObjectName(QStringLiteral("runnerUp"));
        row->setAccessibleName(qs(BrainstormState::runnerAccessibleLabel(runner)));
        row->setAccessibleDescription(qs(BrainstormState::runnerAccessibleValue(runner)));
        // The handler keeps its own copy of the runner; the loop's reference ends with the
        // snapshot.
        connect(row, &QAbstractButton::clicked, this, [this, runner] { open(runner); });
        auto* faceRow = new QHBoxLayout(row);
        faceRow->setContentsMargins(0, 2, 0, 2);
        faceRow->setSpacing(8);
        auto* number = text(QString::number(place++), face(11, QFont::Bold, Fonts::Design::rounded),
                            Vedor::inkSoft, 1, row);
        // A fixed width starts the phrases at the same x whatever the digit.
        number->setFixedWidth(14);
        faceRow->addWidget(number);
        auto* phrase = text(qs(runner.phrase), face(12.5, QFont::Normal), Vedor::ink, 1, row);
        phrase->setObjectName(QStringLiteral("runnerPhrase"));
        // The phrase has a single line between the number and the columns, so the tooltip gives it
        // in full.
        row->setToolTip(qs(runner.phrase));
        faceRow->addWidget(phrase, 1);
        faceRow->addWidget(text(qs(stillbrook::Markets::displayCode(runner.storefront)),
                                face(10, QFont::DemiBold), Vedor::inkSoft, 1, row));
        faceRow->addWidget(rightBox(qs(BrainstormState::demandText(runner)),
                                    face(12, QFont::Bold, Fonts::Design::rounded), Vedor::ping, 52, row));
        faceRow->addWidget(rightBox(QString::number(runner.difficulty),
                                    face(11.5, QFont::DemiBold, Fonts::Design::rounded), Vedor::inkSoft, 64,
                                    row));
        letClicksThrough(row);
        column->addWidget(row);
    }
    // Takes up spare height at the bottom, which keeps the rows packed under the header.
    column->addStretch(1);
    return panel;
}

// Starts one brainstorm at a time. starting_ covers the stretch from the click to the answer, when
// no job is known yet; once a job has been drawn, shown_ covers the rest.
void BrainstormView::moreIdeasClicked() {
    // The job as last drawn guards the click; a start on its way does too.
    if (shown_ && shown_->brainstormJob) return;
    if (starting_) return;
    starting_ = true;
    const std::int64_t appId = appId_;
    // Turns null by itself when the view is destroyed, which a plain this would not.
    QPointer<BrainstormView> self = this;
    // The models outlive the answer, which comes back only while the
    // hand-over lives; the screen may be gone by then.
    Feedback* feedback = &feedback_;
    ChecksModel* checks = &checks_;
    // The answer holds either the exception, at index 0, or the id of the new job, at index 1.
    handover_.inBackground(SheetsModel::brainstorm(appId, ideaCount),
                           [self, feedback, checks](std::variant<std::exception_ptr, std::int64_t>& outcome) {
                               // Cleared on failure as well as success, so a failed start can be
                               // tried again.
                               if (self) self->starting_ = false;
                               if (outcome.index() == 0) {
                                   // Reported even if the view has gone, as is the watch on a
                                   // started job below, because neither needs the screen.
                                   feedback->fail(std::get<0>(outcome));
                               } else {
                                   checks->watchJob(std::get<1>(outcome));
                               }
                           });
}

// A phrase can be ranked in more than one storefront, so the cell is named by keyword and
// storefront together. Nothing opens here directly: a BoardView on the same model hears the
// change, moves its cursor to the cell and shows the keyword inspector.
void BrainstormView::open(const Opportunity& opportunity) {
    shownApp_.setSelectedCell(CellRef{opportunity.keywordId, opportunity.storefront});
}

}  // namespace quillmere
