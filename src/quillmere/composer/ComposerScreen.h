#pragma once
// The Screenshots tab of one app. A competitor or a brainstorm entry gets a
// message; an own app gets the composer screen, which owns the app's
// composer state and shows the set page, the big editor, a side page or a
// page of another area, with the export sheet over everything.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "quillmere/composer/ComposerPage.h"
#include "stillbrook/model/TrackedApp.h"

class QBoxLayout;

namespace quillmere {

class ComposerState;
class ComposerExportSheet;
class Feedback;
class Handover;
class SetRow;
class SettingsModel;
class ShotInspector;

class ComposerScreen : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<ComposerState*(QObject* owner)>;
    explicit ComposerScreen(const Factory& makeState, QWidget* parent = nullptr);
    ~ComposerScreen() override;
    ComposerState& state() const { return *state_; }
    // What fills the page area now.
    QWidget* page() const { return page_; }
    QWidget* overlay() const { return overlay_; }
    ComposerExportSheet* exportSheet() const { return sheet_; }
    SetRow* strip() const { return strip_; }
    // Whether the left panel is the get-screens card.
    bool showsCard() const;
    // A click on the dimmed backdrop.
    void backdropClicked();

Q_SIGNALS:
    // The export sheet opened or closed.
    void sheetChanged();

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshOverlay();
    // The widget the export sheet's backdrop covers, and its place there.
    QWidget* overlayHost();
    void placeOverlay();
    void applyHooks();
    QWidget* buildSetPage();
    // The languages and the shot's details side by side, or one under the
    // other on a narrow page.
    void arrangePanels();
    double tileWidth() const;

    ComposerState* state_;
    QWidget* area_;
    QWidget* page_ = nullptr;
    QString pageKey_;
    // Held on the main window while a sheet shows: the window may delete it
    // first as it goes, while it still calls this screen's filter.
    QPointer<QWidget> overlay_;
    ComposerExportSheet* sheet_ = nullptr;
    SetRow* strip_ = nullptr;
    QWidget* leftHolder_ = nullptr;
    ShotInspector* inspector_ = nullptr;
    QBoxLayout* panels_ = nullptr;
    QBoxLayout* body_ = nullptr;
    std::optional<bool> stacked_;
    std::optional<bool> cardShown_;
};

class ComposerTab : public QWidget {
    Q_OBJECT
public:
    ComposerTab(SettingsModel& settings, Feedback& feedback, Handover& handover,
                const stillbrook::TrackedApp& app, QWidget* parent = nullptr);
    // None for an app that is not the user's own.
    ComposerScreen* screen() const { return screen_; }

private:
    ComposerScreen* screen_ = nullptr;
};

}  // namespace quillmere
