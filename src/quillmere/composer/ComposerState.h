#pragma once
// The screenshot composer of one own app: its screenshot set and every edit
// to it, the language and shot shown, the page and the editor. Lives on the
// GUI thread; every change of what it publishes is announced by changed().
// Its parts: the reading of the set and the taking in of what a save stored
// (ComposerLoading.h), the saver that writes the set (ComposerSaver.h), the
// languages it is made in (ComposerLanguages.h), the screens taken in from
// files and the store (ComposerScreens.h) and the export
// (ComposerExporting.h).
#include <QObject>
#include <QThreadPool>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerEdits.h"
#include "quillmere/composer/ComposerExporting.h"
#include "quillmere/composer/ComposerFindings.h"
#include "quillmere/composer/ComposerLanguages.h"
#include "quillmere/composer/ComposerLoading.h"
#include "quillmere/composer/ComposerPage.h"
#include "quillmere/composer/ComposerSaver.h"
#include "quillmere/composer/ComposerScreens.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class ComposerThumbs;
class Feedback;
class Handover;
class SettingsModel;

class ComposerState : public QObject {
    Q_OBJECT
public:
    using Progress = ComposerRun::Progress;  // done, total

    static constexpr int saveDelayMs = ComposerSaver::saveDelayMs;

    ComposerState(SettingsModel& settings, Feedback& feedback, Handover& handover, stillbrook::TrackedApp app,
                  QObject* parent = nullptr);
    ~ComposerState() override;

    // The settings as the window shows them, for the AI the pages use.
    SettingsModel& settingsModel() const { return settings_; }
    Feedback& feedback() const { return feedback_; }
    Handover& handover() const { return handover_; }
    const stillbrook::TrackedApp& app() const { return app_; }
    const stillbrook::ScreenFiles& files() const { return files_; }

    // ---- Published ----
    const std::optional<stillbrook::ShotSet>& set() const { return set_; }
    // Publishes a set edited elsewhere (captions, templates, capture); the
    // caller then asks for a save.
    void publish(stillbrook::ShotSet set);
    const std::string& locale() const { return locale_; }
    void setLocale(const std::string& locale);
    std::optional<std::int64_t> selected() const { return selected_; }
    void setSelected(std::optional<std::int64_t> id);
    bool editorOpen() const { return editorOpen_; }
    // Whether the first read of the set is still on its way.
    bool loadingSet() const { return loading_->loading(); }
    void setEditorOpen(bool open);
    const ComposerPage& page() const { return page_; }
    void setPage(const ComposerPage& page);
    const std::string& editorSize() const { return editorSize_; }
    void setEditorSize(const std::string& size);
    const std::optional<stillbrook::RGB>& iconColor() const { return loading_->iconColor(); }
    const std::optional<std::string>& librarySelection() const { return librarySelection_; }
    void setLibrarySelection(const std::optional<std::string>& id);

    // ---- Derived ----
    std::optional<std::size_t> shotIndex() const;
    std::optional<stillbrook::Shot> shot() const;

    // ---- Parts ----
    ComposerSaver& saver() const { return *saver_; }
    ComposerLanguages& languages() const { return *languages_; }
    ComposerScreens& screens() const { return *screens_; }
    ComposerExporting& exports() const { return *exports_; }
    // The edits of the set: its texts, templates, backgrounds and shots.
    ComposerEdits& edits() const { return *edits_; }
    // What the renders of a shot find, and the renders planned.
    ComposerFindings& findings() const { return *findings_; }

    // ---- Seams ----
    ComposerThumbs& thumbs() const;
    void setThumbs(ComposerThumbs* thumbs) { thumbs_ = thumbs; }

Q_SIGNALS:
    void changed();
    void saved();

private:
    friend class ComposerEdits;
    friend class ComposerExporting;
    friend class ComposerFindings;
    friend class ComposerLanguages;
    friend class ComposerLoading;
    friend class ComposerRun;
    friend class ComposerSaver;
    friend class ComposerScreens;

    void announce();
    void edit(const std::function<void(stillbrook::ShotSet&)>& change);

    SettingsModel& settings_;
    Feedback& feedback_;
    Handover& handover_;
    stillbrook::TrackedApp app_;
    stillbrook::ScreenFiles files_;
    std::optional<stillbrook::ShotSet> set_;
    std::string locale_ = "en-US";
    std::optional<std::int64_t> selected_;
    bool editorOpen_ = false;
    ComposerPage page_;
    std::string editorSize_{stillbrook::ComposerSize::requiredId};
    std::optional<std::string> librarySelection_;

    ComposerThumbs* thumbs_ = nullptr;
    // Fetches and exports run here, two at a time.
    QThreadPool workers_;
    std::unique_ptr<ComposerLoading> loading_ = std::make_unique<ComposerLoading>(*this);
    std::unique_ptr<ComposerSaver> saver_ = std::make_unique<ComposerSaver>(*this);
    std::unique_ptr<ComposerLanguages> languages_ = std::make_unique<ComposerLanguages>(*this);
    std::unique_ptr<ComposerScreens> screens_ = std::make_unique<ComposerScreens>(*this);
    std::unique_ptr<ComposerExporting> exports_ = std::make_unique<ComposerExporting>(*this);
    std::unique_ptr<ComposerEdits> edits_ = std::make_unique<ComposerEdits>(*this);
    std::unique_ptr<ComposerFindings> findings_ = std::make_unique<ComposerFindings>(*this);
};

}  // namespace quillmere
