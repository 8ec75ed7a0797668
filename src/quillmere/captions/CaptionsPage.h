#pragma once
// The captions page of the screenshot composer: the languages of the set
// with how many shots carry a board phrase, the ideas column (phrases to
// carry, one card of caption ideas per shot) and the side panel (preview of
// the first three shots, AI ideas, went-live marks).
//
// Hosting it: make the page with a CaptionsHost (the app, its board, the
// database, the AI route, the render context and the callbacks, see
// CaptionsModel.h), then hand it the composer's current set with setSet and
// its current language with setLocale whenever they change. Captions,
// sublines and labels the page writes come back through
// CaptionsHost::setChanged; a click on a language row asks the host through
// localeRequested. Without a set the page is empty.
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"

class QVBoxLayout;

namespace quillmere {

class CaptionShotPicture;
class ShotIdeasCard;

class CaptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit CaptionsPage(CaptionsHost host, QWidget* parent = nullptr);

    CaptionsModel* model() const { return model_; }
    void setSet(std::optional<stillbrook::ShotSet> set);
    void setLocale(const QString& locale);
    // A picture may have been drawn since the pictures were last asked for:
    // ask again, touching nothing else on the page.
    void refreshPictures();

    QWidget* languages() const { return languages_; }
    QWidget* ideasColumn() const { return ideas_; }
    QWidget* sidePanel() const { return side_; }
    std::vector<ShotIdeasCard*> cards() const;
    // The side panel's pictures of the first three shots, in order.
    std::vector<CaptionShotPicture*> previewPictures() const;

Q_SIGNALS:
    // A language row was clicked: the host makes it the composer's language.
    void localeRequested(const QString& locale);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Three columns where the page is wide enough; else one that scrolls,
    // with the languages above the ideas and the side panel under them.
    void arrange();
    void refresh();
    void refreshLanguages();
    void refreshIdeas();
    void refreshSide();

    CaptionsModel* model_;
    QWidget* body_ = nullptr;
    QWidget* languages_ = nullptr;
    QVBoxLayout* languageRows_ = nullptr;
    QScrollArea* ideasScroll_ = nullptr;
    QWidget* ideas_ = nullptr;
    QVBoxLayout* ideasTop_ = nullptr;
    QVBoxLayout* cardList_ = nullptr;
    std::map<std::int64_t, ShotIdeasCard*> cards_;
    QWidget* side_ = nullptr;
    QScrollArea* sideScroll_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QVBoxLayout* ideasColumn_ = nullptr;
    std::optional<bool> oneColumn_;
    QVBoxLayout* sideColumn_ = nullptr;
    std::vector<std::pair<std::int64_t, QPointer<CaptionShotPicture>>> previews_;
    // The "Track in History" switch outlives the side panel's rebuilds: a
    // switch made anew in the new state would change without a word to a
    // screen reader, and the keys on it would go to a stranger.
    QPointer<VedorSwitch> track_;
    // The AI was writing ideas when last shown: their arrival is said.
    bool aiWasBusy_ = false;
};

// A picture of a shot at the required size's proportions; a quiet box
// while it is not drawn.
class CaptionShotPicture : public QWidget {
public:
    CaptionShotPicture(double width, double radius, QWidget* parent = nullptr);
    void setImage(std::optional<QImage> image);
    bool hasImage() const { return image_.has_value(); }
    const std::optional<QImage>& image() const { return image_; }
    static constexpr double ratio = 2622.0 / 1206.0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QImage> image_;
    double radius_;
};

// One shot's card: its picture, number, "IN SEARCH" on the first three, the
// label field, "More ideas" and its idea rows.
class ShotIdeasCard : public QWidget {
public:
    ShotIdeasCard(CaptionsModel* model, QWidget* parent = nullptr);
    void refresh(const stillbrook::Shot& shot, int index);
    // Asks the host for the shot's picture again.
    void refreshPicture();
    CaptionShotPicture* picture() const { return picture_; }
    QWidget* labelField() const;
    QAbstractButton* moreButton() const { return more_; }
    std::vector<QWidget*> rows() const;
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CaptionsModel* model_;
    stillbrook::Shot shot_;
    int index_ = 0;
    CaptionShotPicture* picture_ = nullptr;
    ThemedLabel* number_ = nullptr;
    ThemedLabel* inSearch_ = nullptr;
    VedorField* label_ = nullptr;
    QAbstractButton* more_ = nullptr;
    ThemedLabel* empty_ = nullptr;
    QVBoxLayout* rowList_ = nullptr;
};

}  // namespace quillmere
