#pragma once
// The control column of the preview page: the storefront rows, the first six
// phrase rows of the chosen storefront, each with its rank chip, and the four
// display switches (shots, look, ad slot, squint).
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"

namespace quillmere {

class SearchPreviewModel;
class Segments;

// The rank chip's text: "–" when the phrase was not checked there, "200+"
// when the app was not among the results, else "#" and the rank.
QString rankChipText(std::optional<int> rank, bool checked);
// Paints the chip with its right edge at `right`, centred on `midY`; returns its width.
double paintRankChip(QPainter& painter, double right, double midY, std::optional<int> rank, bool checked,
                     bool lit);

// One pressable row of the column: a storefront or a phrase.
class PreviewChoiceRow : public PressButton {
    Q_OBJECT
public:
    enum class Kind { country, phrase };
    PreviewChoiceRow(SearchPreviewModel& model, Kind kind, std::string code, std::int64_t keywordId,
                     QString text, QWidget* parent = nullptr);
    bool lit() const;
    // Checks the row while it is the country or phrase shown.
    void showLit();
    Kind kind() const { return kind_; }
    const std::string& code() const { return code_; }
    std::int64_t keywordId() const { return keywordId_; }
    QSize sizeHint() const override { return {224, 31}; }
    // Narrower where the column's scroll bar takes its room: the name gives
    // way (cut with "…"), the flag and the rank chip stay.
    QSize minimumSizeHint() const override { return {150, 31}; }

protected:
    void paintLabel(QPainter& painter) override;
    // A press asks for the country or phrase; the one shown is checked.
    void nextCheckState() override {}

private:
    SearchPreviewModel& model_;
    Kind kind_;
    std::string code_;
    std::int64_t keywordId_;
    QString text_;
};

class PreviewControls : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPhrases = 6;

    explicit PreviewControls(SearchPreviewModel& model, QWidget* parent = nullptr);
    std::vector<PreviewChoiceRow*> countryRows() const { return countries_; }
    std::vector<PreviewChoiceRow*> phraseRows() const { return phrases_; }
    // "Shots", "Look", "Ad slot", "Squint".
    Segments* switchFor(const QString& title) const;

private:
    void refresh();
    void rebuildPhrases();

    SearchPreviewModel& model_;
    QWidget* phraseBox_ = nullptr;
    std::vector<PreviewChoiceRow*> countries_;
    std::vector<PreviewChoiceRow*> phrases_;
    std::vector<std::int64_t> shownPhraseIds_;
    std::string shownCountry_;
    std::vector<std::pair<QString, Segments*>> switches_;
};

}  // namespace quillmere
