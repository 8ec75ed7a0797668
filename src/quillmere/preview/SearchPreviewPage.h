#pragma once
// The composer's search-result preview page: an empty state that says what is
// missing, the phone layout (controls, phone, facts) or the results wall.
//
// The composer page makes it with an adapter over its own state
// (`PreviewComposer`: the app, the new set, raw-screen thumbnails and live
// renders), the facade (`Handover::sharedWrenlow()`), whether the program runs in snapshot mode, and the

// caption tagger's phrase test (text, phrase, locale), which the facts panel
// uses to find the phrase in the listing and the captions.
#include <QWidget>
#include <memory>
#include <optional>

#include "stillbrook/preview/PreviewFacts.h"

class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class PreviewComposer;
class SearchPreviewModel;
class PreviewControls;
class PhoneStage;
class PreviewFactsPanel;
class ResultsWall;

// A centred empty state: a magnifying glass, a title and a line of help.
class PreviewEmpty : public QWidget {
public:
    PreviewEmpty(QString title, QString text, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString text_;
};

// Controls, phone and facts side by side; the phone scaled to the height.
class PhoneRoom : public QWidget {
public:
    PhoneRoom(SearchPreviewModel& model, QWidget* parent = nullptr);
    PreviewControls* controls() const { return controls_; }
    PhoneStage* stage() const { return stage_; }
    PreviewFactsPanel* facts() const { return facts_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controls, the phone and the facts side by side where the page is
    // wide enough; else one under the other in a column that scrolls.
    void arrange();

    PreviewControls* controls_;
    PhoneStage* stage_;
    PreviewFactsPanel* facts_;
    QHBoxLayout* row_ = nullptr;
    QScrollArea* factsScroll_ = nullptr;
    QScrollArea* column_ = nullptr;
    QVBoxLayout* columnParts_ = nullptr;
    std::optional<bool> oneColumn_;
};

class SearchPreviewPage : public QWidget {
    Q_OBJECT
public:
    enum class Shown { noStoreId, noPhrases, wall, phone };

    SearchPreviewPage(PreviewComposer& state, std::shared_ptr<stillbrook::Wrenlow> wrenlow, bool snapshotMode,
                      stillbrook::PreviewFacts::PhraseTest carries, QWidget* parent = nullptr);
    // Over a model made by the caller (tests, other sources).
    SearchPreviewPage(std::unique_ptr<SearchPreviewModel> model, QWidget* parent = nullptr);
    ~SearchPreviewPage() override;

    SearchPreviewModel& model() const { return *model_; }
    Shown shown() const { return shown_; }
    PhoneRoom* phoneRoom() const { return room_; }
    ResultsWall* wall() const { return wall_; }
    PreviewEmpty* empty() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void choose();

    std::unique_ptr<SearchPreviewModel> model_;
    QStackedLayout* stack_ = nullptr;
    PreviewEmpty* empty_ = nullptr;
    PhoneRoom* room_ = nullptr;
    ResultsWall* wall_ = nullptr;
    Shown shown_ = Shown::phone;
};

}  // namespace quillmere
