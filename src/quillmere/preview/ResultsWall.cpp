/*
 * Shows search results as a wall of cards in three columns, under a row of market and phrase
 * chips, a heading and three switches. Clicks go one way, into SearchPreviewModel; its changed
 * signal comes back to ResultsWall::refresh, which brings chips, switches, grid, heading and
 * footnote up to date. Chips, heading and grid keep no copy of the selection or the result: they
 * read the model when they paint, so after a change they need an update(). The model is held by
 * reference and has to outlive the wall.
 */
#include "quillmere/preview/ResultsWall.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Labels.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/preview/PreviewText.h"

// Read the core result's "slots" member (no Qt slots are declared here).
#undef slots

namespace quillmere {

using stillbrook::PreviewSlot;

namespace {

constexpr int columns = 3;
constexpr double gridSpacing = 14;
constexpr double tileWidth = 96;
const QColor orange = QColor::fromRgbF(1.0f, 0.48f, 0.1f);

// Padding 12, icon row 38, gap 10, a picture of 96 * 2.174 = 208.7 and padding 12 make 280.7.
// paintCard places its parts by the same numbers, so the two have to change together.
double cardHeight() {
    return 12 + 38 + 10 + tileWidth * shotHeightRatio + 12;
}

// Paints the plain heading texts of the wall.
class WallHeading : public QWidget {
public:
    explicit WallHeading(ResultsWall& wall) : QWidget(&wall), wall_(wall) { setMinimumHeight(28); }
    QSize sizeHint() const override { return {400, 28}; }

protected:
    // Measures the rank first and gives the title what is left, so a long phrase is elided and the
    // rank stays whole. At 400 wide with an 80 wide rank the title may take 400 - 80 - 8 = 312.
    void paintEvent(QPaintEvent*) override {
        const QString title = wall_.heading();
        if (title.isEmpty()) return;
        QPainter p(this);
        const QFont titleFont = Fonts::system(13, QFont::DemiBold);
        const QFont rankFont = Fonts::system(12.5);
        const QString rank = wall_.headingRank();
        const double rankWidth = QFontMetricsF(rankFont).horizontalAdvance(rank);
        const double titleWidth = std::max(0.0, width() - rankWidth - 8);
        const QString shown = elided(title, titleFont, titleWidth);
        p.setFont(titleFont);
        p.setPen(Vedor::ink.now());
        p.drawText(QRectF(0, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        p.setFont(rankFont);
        p.setPen(Vedor::ping.now());
        p.drawText(QRectF(QFontMetricsF(titleFont).horizontalAdvance(shown) + 8, 0, rankWidth + 1, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, rank);
    }

private:
    ResultsWall& wall_;
};

}  // namespace

// A set keywordId makes a phrase chip, an empty one a market chip. The child MarketChip has to
// exist before the size is fixed, because sizeHint() asks it.
WallChip::WallChip(SearchPreviewModel& model, std::string code, std::optional<std::int64_t> keywordId,
                   QString phrase, std::optional<int> rank, QWidget* parent)
    : PressButton(parent),
      model_(model),
      code_(std::move(code)),
      keywordId_(keywordId),
      phrase_(std::move(phrase)),
      rank_(rank) {
    // A market is announced by its name: its code is what the chip shows.
    const stillbrook::Storefront* market = keywordId_ ? nullptr : stillbrook::Markets::find(code_);
    setAccessibleName(keywordId_ ? phrase_ : market ? qs(market->name) : qs(code_));
    if (!keywordId_) {
        market_ = new MarketChip(qs(code_), selected(), this);
        market_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setFixedSize(sizeHint());
    if (market_) market_->resize(size());
    // select() emits changed before it returns, so by then the wall may have rebuilt its row and
    // queued this chip for deletion. The chip is still alive at that point only because the
    // deletion is deferred.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (keywordId_)
            model_.selectKeyword(*keywordId_);
        else
            model_.select(code_);
    });
}

bool WallChip::selected() const {
    return keywordId_ ? model_.keywordId() == keywordId_ : model_.country() == code_;
}

// Padding 10, phrase, gap 6, rank, padding 10: a phrase of 100 and a rank of 20 give 146. A phrase
// wider than 220 gets 220 and is elided when painted. Rounding up matters, as paintLabel subtracts
// the same parts again and would otherwise elide a phrase that fits.
QSize WallChip::sizeHint() const {
    if (market_) return market_->sizeHint();
    const double phrase = std::min(220.0, QFontMetricsF(Fonts::system(12)).horizontalAdvance(phrase_));
    const QString rank = rank_ ? QStringLiteral("#%1").arg(*rank_) : QStringLiteral("–");
    const double r =
        QFontMetricsF(Fonts::system(11.5, QFont::Bold, Fonts::Design::rounded)).horizontalAdvance(rank);
    return {static_cast<int>(std::ceil(10 + phrase + 6 + r + 10)), 26};
}

// Reads the selection at paint time instead of being told about it, so refresh() has to call
// update() on the chip after a change.
void WallChip::paintLabel(QPainter& p) {
    const bool on = selected();
    const QRectF box(0, 0, width(), height());
    p.setRenderHint(QPainter::Antialiasing);
    if (market_) {
        market_->setSelected(on);  // the market chip draws itself
        return;
    }
    p.setPen(QPen(on ? Vedor::ping.alpha(0.5) : Vedor::hairline.now(), 1));
    p.setBrush(on ? Vedor::ping.alpha(0.12) : Vedor::glassHigh.alpha(0.7));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    const QString rank = rank_ ? QStringLiteral("#%1").arg(*rank_) : QStringLiteral("–");
    const QFont rankFont = Fonts::system(11.5, QFont::Bold, Fonts::Design::rounded);
    const double rankWidth = QFontMetricsF(rankFont).horizontalAdvance(rank);
    const QFont font = Fonts::system(12);
    const double phraseWidth = box.width() - 20 - 6 - rankWidth;
    p.setFont(font);
    p.setPen(on ? Vedor::ink.now() : Vedor::inkSoft.now());
    p.drawText(QRectF(10, 0, phraseWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(phrase_, font, phraseWidth));
    p.setFont(rankFont);
    p.setPen(rank_ && *rank_ <= 3 ? Vedor::ping.now() : Vedor::inkFaint.now());
    p.drawText(QRectF(box.width() - 10 - rankWidth, 0, rankWidth + 1, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, rank);
}

// appear_ starts at 1, so the cards are fully visible until enter() is first called. Each change
// of the spring repaints the grid.
WallGrid::WallGrid(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), appear_(1, Vedor::springPanel, this) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&appear_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
}

// The width does not matter, since cards have a fixed height; the number of slots does. Five cards
// need (5 + 2) / 3 = 2 rows and 2 * 280.7 + 14 = 575.4, rounded up to 576. No cards give 0 rows,
// and the max keeps the gap count from becoming -1.
int WallGrid::heightForWidth(int) const {
    const auto n =
        stillbrook::PreviewChoices::wallWindow(model_.result() ? &model_.result()->slots : nullptr).size();
    const int rows = static_cast<int>((n + columns - 1) / columns);
    return static_cast<int>(std::ceil(rows * cardHeight() + std::max(0, rows - 1) * gridSpacing));
}

// Jumps back to 0 and then springs to 1; without the jump the value would already be at its target
// and nothing would move. With reduced motion the cards go straight to fully shown.
void WallGrid::enter() {
    if (Motion::reduced()) {
        appear_.setTarget(1, false);
        return;
    }
    appear_.setTarget(0, false);
    appear_.setTarget(1, true);
}

void WallGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto window =
        stillbrook::PreviewChoices::wallWindow(model_.result() ? &model_.result()->slots : nullptr);
    const double cardWidth = std::max(10.0, (width() - (columns - 1) * gridSpacing) / columns);
    for (std::size_t i = 0; i < window.size(); ++i) {
        const int column = static_cast<int>(i % columns), row = static_cast<int>(i / columns);
        const QRectF box(column * (cardWidth + gridSpacing), row * (cardHeight() + gridSpacing), cardWidth,
                         cardHeight());
        // Each card a little after the one before it.
        const double delay = 0.03 * static_cast<double>(i) / 0.3;
        // For the sixth card the delay is 0.03 * 5 / 0.3 = 0.5: it stays hidden until the spring
        // passes 0.5, is half shown at 0.75 and full at 1. The clamp holds the opacity in range if
        // the spring overshoots.
        const double shown = std::clamp((appear_.value() - delay) / std::max(0.01, 1 - delay), 0.0, 1.0);
        p.setOpacity(shown);
        paintCard(p, box, window[i]);
    }
}

// app may be null, and the card is then still drawn, with no name, no stars and a count of 0. The
// opacity set by paintEvent() applies to what is drawn here.
void WallGrid::paintCard(QPainter& p, const QRectF& box, const PreviewSlot& slot) {
    const bool mine = slot.kind == PreviewSlot::Kind::me;
    const bool dark = model_.switches().dark;
    const stillbrook::PreviewApp* app = model_.result() ? model_.result()->app(slot) : nullptr;
    const QColor ink = dark ? QColor::fromRgbF(0.95f, 0.95f, 0.95f) : QColor::fromRgbF(0.07f, 0.07f, 0.07f);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? Qt::black : Qt::white);
    p.drawRoundedRect(box, 14, 14);
    const double line = mine ? 2 : 1;
    p.setPen(QPen(mine ? Vedor::ping.now() : Vedor::hairline.now(), line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 14, 14);

    const double left = box.left() + 12, top = box.top() + 12, right = box.right() - 12;
    const QString rank = slot.rank ? QStringLiteral("#%1").arg(*slot.rank) : QStringLiteral("–");
    p.setFont(Fonts::system(24, QFont::Bold, Fonts::Design::rounded));
    p.setPen(mine ? orange : QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    p.drawText(QRectF(left, top, 52, 38), Qt::AlignLeft | Qt::AlignVCenter, rank);
    const QRectF icon(left + 52 + 10, top, 38, 38);
    if (mine)
        paintOwnIcon(p, icon, model_.state().app().iconURL, qs(model_.state().app().name));
    else
        paintRivalIcon(p, icon, app ? model_.image(app->iconURL) : nullptr, app ? qs(app->name) : QString(),
                       9);
    double textRight = right;
    if (mine) {
        const QFont youFont = Fonts::system(11, QFont::Bold);
        const double youWidth = QFontMetricsF(youFont).horizontalAdvance(QStringLiteral("You"));
        p.setFont(youFont);
        p.setPen(orange);
        p.drawText(QRectF(right - youWidth, top, youWidth, 38), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("You"));
        textRight = right - youWidth - 10;
    }
    const double textLeft = icon.right() + 10;
    const double textWidth = std::max(0.0, textRight - textLeft);
    const QFont nameFont = Fonts::system(13.5, QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(ink);
    p.drawText(QRectF(textLeft, top + 2, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               elided(app ? qs(app->name) : QString(), nameFont, textWidth));
    double x = textLeft;
    const double mid = top + 2 + 18 + 2 + 7;
    // paintStars returns the width it used, so the count follows the stars; without a rating it
    // starts at the name's left edge.
    if (app && app->rating) x += paintStars(p, QPointF(x, mid), *app->rating, 11, ink) + 3;
    p.setFont(Fonts::system(11));
    QColor faint = ink;
    faint.setAlphaF(0.5f);
    p.setPen(faint);
    p.drawText(QRectF(x, mid - 8, 80, 16), Qt::AlignLeft | Qt::AlignVCenter,
               qs(stillbrook::PreviewText::compactCount(app ? app->ratingCount : 0)));

    // Both calls return exactly three entries, padded with empty ones, which the fixed indexes 0
    // to 2 below rely on.
    const auto sources = mine ? model_.myShots(app) : model_.shots(app);
    const double stripWidth = 3 * tileWidth + 2 * 8;
    // Centres the strip of 3 * 96 + 2 * 8 = 304: an inner width of 316 moves it in by 6. The max
    // keeps the strip from starting left of the padding.
    const double stripLeft = left + std::max(0.0, (right - left - stripWidth) / 2);
    for (int k = 0; k < 3; ++k)
        paintShotPicture(p, QPointF(stripLeft + k * (tileWidth + 8), top + 38 + 10),
                         sources[static_cast<std::size_t>(k)], tileWidth, 8, dark, model_.switches().squint);
}

// Builds the fixed parts once. The connection to changed comes last, since refresh() uses the
// grid, the heading, the footnote and all three switches.
ResultsWall::ResultsWall(SearchPreviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 10, 24, 10);
    layout->setSpacing(12);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(30);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setStyleSheet(QStringLiteral("background: transparent"));
    auto* chips = new QWidget;
    chips->setAttribute(Qt::WA_TranslucentBackground);
    chipRow_ = new QHBoxLayout(chips);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(6);
    chipScroll->setWidget(chips);
    layout->addWidget(chipScroll);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    heading_ = new WallHeading(*this);
    headingRow->addWidget(heading_, 1);
    struct Switch {
        QString name;
        std::vector<std::pair<bool, QString>> options;
        bool SearchPreviewModel::Switches::*flag;
    };
    // refresh() addresses these by position, so the order has to stay store now, dark, squint. The
    // option shown first may stand for true, as with "Store now".
    const std::vector<Switch> switches{
        {"Shots", {{true, "Store now"}, {false, "New set"}}, &SearchPreviewModel::Switches::storeNow},
        {"Look", {{false, "Light"}, {true, "Dark"}}, &SearchPreviewModel::Switches::dark},
        {"Squint", {{false, "Sharp"}, {true, "Squint"}}, &SearchPreviewModel::Switches::squint},
    };
    for (const auto& s : switches) {
        auto* segments = flagSwitch(
            s.name, s.options, model_.switches().*s.flag,
            [model = &model_, flag = s.flag](bool on) { model->setSwitch(flag, on); }, this);
        headingRow->addWidget(segments);
        switches_.push_back(segments);
    }
    back_ =
        new Pill(QStringLiteral("Phone view"), QStringLiteral("iphone"), PillKind::quiet, std::nullopt, this);
    connect(back_, &QAbstractButton::clicked, this,
            [this] { model_.setSwitch(&SearchPreviewModel::Switches::wall, false); });
    headingRow->addWidget(back_);
    layout->addLayout(headingRow);

    grid_ = new WallGrid(model_, this);
    layout->addWidget(grid_);
    foot_ = themedLabel(footnote(), 11, QFont::Normal, Vedor::inkFaint, this);
    foot_->setWordWrap(true);
    layout->addWidget(foot_);
    layout->addStretch(1);

    rebuildChips();
    // Takes over a phrase that is already loaded, so the first refresh() does not play the
    // entrance for cards already on screen.
    if (model_.result()) enteredPhrase_ = model_.result()->phrase;
    connect(&model_, &SearchPreviewModel::changed, this, &ResultsWall::refresh);
}

std::vector<PreviewSlot> ResultsWall::window() const {
    return stillbrook::PreviewChoices::wallWindow(model_.result() ? &model_.result()->slots : nullptr);
}

std::size_t wallCards(const SearchPreviewModel& model) {
    if (!model.result()) return 6;  // the wall's full size, until a result loads
    return stillbrook::PreviewChoices::wallWindow(&model.result()->slots).size();
}

QString wallCountWord(std::size_t cards) {
    static const char* const words[] = {"no", "one", "two", "three", "four", "five", "six"};
    return cards < std::size(words) ? QString::fromLatin1(words[cards]) : QString::number(cards);
}

// The word is never empty, so its first character can be replaced; a digit has no upper case and
// stays, as in "7 results around you".
QString wallResultsAround(std::size_t cards) {
    QString word = wallCountWord(cards);
    word[0] = word[0].toUpper();
    return word + (cards == 1 ? QStringLiteral(" result around you") : QStringLiteral(" results around you"));
}

QString ResultsWall::footnote() const {
    return wallResultsAround(wallCards(model_)) +
           QStringLiteral(
               ", flat. Close to the store, not exact: no preview videos or custom product pages in "
               "Apple's public data. Rival screenshots are shown only here and never exported.");
}

QString ResultsWall::heading() const {
    const auto row = model_.current();
    if (!row) return {};
    const stillbrook::Storefront* market = stillbrook::Markets::find(model_.country());
    return QStringLiteral("“") + qs(row->phrase) + QStringLiteral("” in ") +
           qs(market ? market->name : model_.country());
}

QString ResultsWall::headingRank() const {
    const auto row = model_.current();
    if (!row) return {};
    return row->rank ? QStringLiteral("you are #%1").arg(*row->rank)
                     : QStringLiteral("you are not in the results");
}

// Runs on each changed signal, so it returns early when the phrase ids and the country are the
// same as last time; otherwise the chips would be replaced whenever a picture arrives. Of twelve
// phrases the first eight get a chip.
void ResultsWall::rebuildChips() {
    auto rows = model_.phrases(model_.country());
    if (rows.size() > static_cast<std::size_t>(maxPhraseChips)) rows.resize(maxPhraseChips);
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.keywordId);
    if (!chips_.empty() && ids == chipIds_ && chipCountry_ == model_.country()) return;
    // takeAt() hands over the layout item but not its widget, so both are disposed of here;
    // spacings and the stretch have no widget.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        // Hidden at once, deleted once the click that may have come from it ends.
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    chips_.clear();
    QWidget* host = chipRow_->parentWidget();
    for (const auto& code : model_.state().app().markets) {
        auto* chip = new WallChip(model_, code, std::nullopt, {}, std::nullopt, host);
        chipRow_->addWidget(chip);
        chips_.push_back(chip);
    }
    auto* divider = new ColourShape(Vedor::hairlineStrong, 1, 0, host);
    divider->setFixedSize(1, 20);
    chipRow_->addSpacing(4);
    chipRow_->addWidget(divider);
    chipRow_->addSpacing(4);
    for (const auto& row : rows) {
        auto* chip = new WallChip(model_, model_.country(), row.keywordId, qs(row.phrase), row.rank, host);
        chipRow_->addWidget(chip);
        chips_.push_back(chip);
    }
    chipRow_->addStretch(1);
    chipIds_ = std::move(ids);
    chipCountry_ = model_.country();
}

void ResultsWall::refresh() {
    rebuildChips();
    showFlag(switches_[0], model_.switches().storeNow);
    showFlag(switches_[1], model_.switches().dark);
    showFlag(switches_[2], model_.switches().squint);
    for (auto* chip : chips_) chip->update();
    std::optional<std::string> phrase;
    if (model_.result()) phrase = model_.result()->phrase;
    // changed also fires for pictures and switches, so the entrance plays only when the phrase
    // differs. The same phrase in another market does not replay it.
    if (phrase != enteredPhrase_) {
        enteredPhrase_ = phrase;
        grid_->enter();
    }
    // The number of rows may have changed with the result, and this makes the layout ask
    // heightForWidth() again.
    grid_->updateGeometry();
    grid_->update();
    heading_->update();
    if (foot_->text() != footnote()) foot_->setText(footnote());
}

}  // namespace quillmere
