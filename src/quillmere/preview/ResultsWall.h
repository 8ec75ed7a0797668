#pragma once
// The flat counterpart of the phone: the six results around the user's app
// side by side, each with its rank, icon, name, rating and first three
// screenshots, under the market and phrase chips and the shots, look and
// squint switches; "Phone view" goes back to the phone.
#include <QWidget>
#include <vector>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/preview/PreviewPlacement.h"

class QHBoxLayout;
class QLabel;

namespace quillmere {

class MarketChip;
class SearchPreviewModel;
class Segments;

// A chip of the wall: a market (its code) or a phrase (its keyword id).
class WallChip : public PressButton {
    Q_OBJECT
public:
    WallChip(SearchPreviewModel& model, std::string code, std::optional<std::int64_t> keywordId,
             QString phrase, std::optional<int> rank, QWidget* parent = nullptr);
    bool selected() const;
    QSize sizeHint() const override;
    const std::string& code() const { return code_; }
    std::optional<std::int64_t> keywordId() const { return keywordId_; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    SearchPreviewModel& model_;
    std::string code_;
    std::optional<std::int64_t> keywordId_;
    QString phrase_;
    std::optional<int> rank_;
    MarketChip* market_ = nullptr;
};

// The card grid, painted.
class WallGrid : public QWidget {
public:
    explicit WallGrid(SearchPreviewModel& model, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {900, heightForWidth(900)}; }
    // Restarts the cards' entrance (a new result phrase).
    void enter();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintCard(QPainter& painter, const QRectF& box, const stillbrook::PreviewSlot& slot);

    SearchPreviewModel& model_;
    SpringValue appear_;
};

// The number of cards the wall shows for the model's result now, as a word
// ("six", "five", ... "one"): fewer results than six, or a rank near the top
// whose rows reach only rank five, make fewer cards. It is six until a result
// has loaded.
std::size_t wallCards(const SearchPreviewModel& model);
QString wallCountWord(std::size_t cards);
// "Six results around you" for six cards, "One result around you" for one.
QString wallResultsAround(std::size_t cards);

class ResultsWall : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPhraseChips = 8;

    explicit ResultsWall(SearchPreviewModel& model, QWidget* parent = nullptr);
    // The slots of the card grid now.
    std::vector<stillbrook::PreviewSlot> window() const;
    std::vector<WallChip*> chips() const { return chips_; }
    Segments* switchAt(int index) const { return switches_.at(static_cast<std::size_t>(index)); }
    Pill* phoneView() const { return back_; }
    // The heading texts as shown (empty without a current phrase).
    QString heading() const;
    QString headingRank() const;
    QString footnote() const;

private:
    void refresh();
    void rebuildChips();

    SearchPreviewModel& model_;
    QHBoxLayout* chipRow_ = nullptr;
    std::vector<WallChip*> chips_;
    std::vector<std::int64_t> chipIds_;
    std::string chipCountry_;
    QWidget* heading_ = nullptr;
    std::vector<Segments*> switches_;
    Pill* back_ = nullptr;
    WallGrid* grid_ = nullptr;
    QLabel* foot_ = nullptr;
    std::optional<std::string> enteredPhrase_;
};

}  // namespace quillmere
