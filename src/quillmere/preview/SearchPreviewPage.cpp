/*
 * Shows one of three views over a single search-preview model: a painted message when something is
 * missing, the phone with its controls and facts, or the results wall. Each change the model
 * announces runs choose() again, which picks the view from the store id, the phrases found and the
 * wall switch. Loading waits until the page is shown. PhoneRoom moves the same three widgets
 * between a row and a scrolling column as its size changes. The views refer to the model, so the
 * page destroys them before it.
 */
#include "quillmere/preview/SearchPreviewPage.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quillmere/preview/PhoneStage.h"
#include "quillmere/preview/PreviewControls.h"
#include "quillmere/preview/PreviewFactsPanel.h"
#include "quillmere/preview/ResultsWall.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/SlimScrollBars.h"
#include "stillbrook/preview/PreviewChoices.h"

namespace quillmere {

PreviewEmpty::PreviewEmpty(QString title, QString text, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), text_(std::move(text)) {
    // The title and text are only painted, so a screen reader learns them from these two
    // properties.
    setAccessibleName(title_);
    setAccessibleDescription(text_);
}

void PreviewEmpty::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = Fonts::system(19, QFont::Bold, Fonts::Design::rounded);
    const QFont textFont = Fonts::system(13);
    const double textWidth = std::min(440.0, static_cast<double>(width()) - 32);
    // The 10000 is just room to wrap in; the rectangle returned has the height the wrapped text
    // takes. A page 600 wide wraps at 440, one 400 wide at 368.
    const QRectF textBox = QFontMetricsF(textFont).boundingRect(QRectF(0, 0, textWidth, 10000),
                                                                Qt::TextWordWrap | Qt::AlignHCenter, text_);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double total = 28 + 10 + titleHeight + 10 + textBox.height();
    double y = (height() - total) / 2;
    Icons::paint(p, QStringLiteral("magnifyingglass"), QRectF(width() / 2.0 - 14, y, 28, 28),
                 Vedor::inkFaint.now());
    y += 28 + 10;
    p.setFont(titleFont);
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, title_);
    y += titleHeight + 10;
    p.setFont(textFont);
    p.setPen(Vedor::inkSoft.now());
    p.drawText(QRectF((width() - textWidth) / 2, y, textWidth, textBox.height()),
               Qt::TextWordWrap | Qt::AlignHCenter, text_);
}

PhoneRoom::PhoneRoom(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent),
      controls_(new PreviewControls(model, this)),
      stage_(new PhoneStage(model, this)),
      facts_(new PreviewFactsPanel(model)) {
    row_ = new QHBoxLayout(this);
    // These margins and the spacing, and the fixed 248 of the controls, appear again as numbers in
    // arrange()'s width sum, so the two places must change together.
    row_->setContentsMargins(24, 10, 24, 0);
    row_->setSpacing(18);
    controls_->setFixedWidth(248);
    // The facts take the width the phone leaves; where their lines then
    // reach below the page, they scroll.
    factsScroll_ = new QScrollArea(this);
    factsScroll_->setFrameShape(QFrame::NoFrame);
    factsScroll_->setWidgetResizable(true);
    followContentHeight(factsScroll_);
    factsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    factsScroll_->viewport()->setAutoFillBackground(false);
    // Tab goes to the wall's button inside, which it scrolls into view.
    factsScroll_->setFocusPolicy(Qt::NoFocus);
    SlimScrollBars::apply(factsScroll_);
    column_ = roomScrollArea(this);
    SlimScrollBars::apply(column_);
    auto* parts = new QWidget;
    columnParts_ = new QVBoxLayout(parts);
    columnParts_->setContentsMargins(0, 0, 0, 10);
    columnParts_->setSpacing(18);
    // The stretch stays last: arrange() inserts the parts at 0, 1 and 2 ahead of it, so spare
    // height gathers below them.
    columnParts_->addStretch(1);
    column_->setWidget(parts);
    parts->setAutoFillBackground(false);
    column_->hide();
    arrange();
}

void PhoneRoom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double h = height() - 20;
    stage_->setScale(stillbrook::PreviewChoices::phoneScale(height()), h);
    // The order matters: arrange() reads the stage's width, so the stage must already have the
    // size that goes with the new scale.
    stage_->setFixedSize(stage_->sizeHint());
    arrange();
}

void PhoneRoom::arrange() {
    // The phone's width follows the page's height only, never its width.
    constexpr int leastFacts = 200;
    // With a stage 300 wide the sum is 832: a page of 832 keeps the row, one of 831 goes to the
    // column.
    const bool one = width() > 0 && width() < 24 + 248 + 18 + stage_->width() + 18 + leastFacts + 24;
    // oneColumn_ starts empty and so equals neither value, which makes the first call lay
    // everything out; later calls go on only when the choice flips.
    if (oneColumn_ == one) return;
    oneColumn_ = one;
    // Deleting a taken item frees the layout's entry only; the widget lives on to be placed again.
    for (QWidget* part : {static_cast<QWidget*>(controls_), static_cast<QWidget*>(stage_),
                          static_cast<QWidget*>(factsScroll_), static_cast<QWidget*>(column_)})
        if (const int at = row_->indexOf(part); at >= 0) delete row_->takeAt(at);
    for (QWidget* part :
         {static_cast<QWidget*>(controls_), static_cast<QWidget*>(stage_), static_cast<QWidget*>(facts_)})
        if (const int at = columnParts_->indexOf(part); at >= 0) delete columnParts_->takeAt(at);
    if (factsScroll_->widget() == facts_) factsScroll_->takeWidget();
    if (one) {
        QWidget* parts = column_->widget();
        for (QWidget* part :
             {static_cast<QWidget*>(controls_), static_cast<QWidget*>(stage_), static_cast<QWidget*>(facts_)})
            part->setParent(parts);
        columnParts_->insertWidget(0, controls_);
        columnParts_->insertWidget(1, stage_, 0, Qt::AlignLeft);
        columnParts_->insertWidget(2, facts_);
        row_->addWidget(column_, 1);
        factsScroll_->hide();
        column_->show();
        // setParent() hides a widget, so each part has to be shown again.
        for (QWidget* part :
             {static_cast<QWidget*>(controls_), static_cast<QWidget*>(stage_), static_cast<QWidget*>(facts_)})
            part->show();
    } else {
        controls_->setParent(this);
        stage_->setParent(this);
        factsScroll_->setWidget(facts_);
        // setWidget() switches the background fill on, so this has to come after it.
        facts_->setAutoFillBackground(false);
        row_->addWidget(controls_);
        row_->addWidget(stage_, 0, Qt::AlignTop);
        row_->addWidget(factsScroll_, 1);
        column_->hide();
        factsScroll_->show();
        controls_->show();
        stage_->show();
        facts_->show();
    }
}

SearchPreviewPage::SearchPreviewPage(PreviewComposer& state, std::shared_ptr<stillbrook::Wrenlow> wrenlow,
                                     bool snapshotMode, stillbrook::PreviewFacts::PhraseTest carries,
                                     QWidget* parent)
    : QWidget(parent), model_(SearchPreviewModel::make(state, wrenlow, snapshotMode, std::move(carries))) {
    build();
}

SearchPreviewPage::SearchPreviewPage(std::unique_ptr<SearchPreviewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    build();
}

SearchPreviewPage::~SearchPreviewPage() {
    // The views hold the model by reference: they go first.
    delete stack_;
    // Left to the QWidget base, the children would be deleted after model_, a member, had gone.
    // Only direct children are listed, since each deletes its own and a deeper list would hold
    // pointers already freed.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void SearchPreviewPage::build() {
    stack_ = new QStackedLayout(this);
    empty_ = new PreviewEmpty({}, {}, this);
    room_ = new PhoneRoom(*model_, this);
    wall_ = new ResultsWall(*model_, this);
    stack_->addWidget(empty_);
    stack_->addWidget(room_);
    stack_->addWidget(wall_);
    connect(model_.get(), &SearchPreviewModel::changed, this, &SearchPreviewPage::choose);
    choose();
}

void SearchPreviewPage::choose() {
    const auto& app = model_->state().app();
    Shown next = model_->switches().wall ? Shown::wall : Shown::phone;
    if (!app.storeId) {
        next = Shown::noStoreId;
    } else if (model_->phrases(model_->country()).empty()) {
        // An empty country alone does not bring up the message: with no phrases in the chosen
        // country but three in another market, the phone or the wall stays.
        bool any = false;
        for (const auto& market : app.markets) any = any || !model_->phrases(market).empty();
        if (!any) next = Shown::noPhrases;
    }
    if (next == Shown::noStoreId || next == Shown::noPhrases) {
        const bool noId = next == Shown::noStoreId;
        auto* fresh = new PreviewEmpty(
            noId ? QStringLiteral("This app has no App Store id yet")
                 : QStringLiteral("Check your phrases first"),
            noId ? QStringLiteral(
                       "The preview places your app by its id among the apps that rank. Add the App Store "
                       "link in the app's details.")
                 : QStringLiteral(
                       "The preview puts your app at the rank your last check found. Run a check from the "
                       "Board, then come back."),
            this);
        // The two messages differ in title, so an equal title means the right one is already up.
        // Otherwise the old widget is deleted, and a pointer taken from empty() before that is no
        // longer valid.
        if (empty_->title() != fresh->title()) {
            delete stack_->replaceWidget(empty_, fresh);
            delete empty_;
            empty_ = fresh;
        } else {
            delete fresh;
        }
        stack_->setCurrentWidget(empty_);
    } else {
        stack_->setCurrentWidget(next == Shown::wall ? static_cast<QWidget*>(wall_) : room_);
    }
    shown_ = next;
}

void SearchPreviewPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back to a page that has a result keeps it; without one, each showing starts the load
    // afresh.
    if (!model_->result()) model_->load();
}

}  // namespace quillmere
