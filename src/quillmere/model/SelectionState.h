#pragma once
// The selection every screen of the window shares: the lists the sidebar
// shows, what is selected in it, the tab, the store, the hidden switch and
// the phrase typed into an add field and not sent yet. A model that acts on
// the current app is built from this, not from the whole app model; what a
// selection sets going elsewhere is its owner's, told by `selected`.
//
// Lives on the GUI thread. Each value has a signal that is emitted only when
// it really changed, so an unchanged poll or reload repaints nothing.
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/model/Navigation.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class SelectionState : public QObject {
    Q_OBJECT
public:
    explicit SelectionState(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<stillbrook::TrackedApp>& apps() const { return apps_; }
    const std::vector<stillbrook::Folder>& folders() const { return folders_; }
    Selection selection() const { return selection_; }
    MainTab tab() const { return tab_; }
    std::optional<std::int64_t> lastAppId() const { return lastAppId_; }
    const std::string& store() const { return store_; }
    bool showHidden() const { return showHidden_; }
    // The app of the selection, when the list holds it.
    std::optional<stillbrook::TrackedApp> currentApp() const;
    // The current app, else the last one selected.
    std::optional<stillbrook::TrackedApp> shownApp() const;

    void select(Selection selection);
    // The app a fresh start or an import selects: the first own app in list
    // order, else the first app, else none.
    static std::optional<std::int64_t> firstOwnApp(const std::vector<stillbrook::TrackedApp>& apps);
    // Remembers the tab; sending the map's usage event is the telemetry
    // area's.
    void setTab(MainTab tab);
    void switchStore(const std::string& store);
    void setShowHidden(bool showHidden);
    // Publishes a list of the apps read (a poll's, a restore's).
    void setApps(std::vector<stillbrook::TrackedApp> apps);
    void setFolders(std::vector<stillbrook::Folder> folders);
    // Publishes the app list read right after an import and, while nothing
    // is selected, selects firstOwnApp of it.
    void adoptImportedApps(std::vector<stillbrook::TrackedApp> apps);
    // Has the shown app's data published again (reloadWanted), in the App
    // Store when the app has no Google Play listing.
    void reloadCurrent();
    // The phrase typed into the current app's add field and not sent yet
    // (empty when there is none). When the app is removed meanwhile (by an
    // agent), the sentence that says so names the phrase, which was not added.
    void setDraftPhrase(const std::string& phrase);

Q_SIGNALS:
    void appsChanged();
    void foldersChanged();
    void selectionChanged();
    void tabChanged();
    void storeChanged();
    void showHiddenChanged();
    // After selectionChanged, for what a selection resets elsewhere (the
    // judging, the listing read, the selected cell, the history market).
    void selected(Selection selection);
    // An interface value worth remembering ("ui.lastApp", "ui.lastTab").
    void remember(const std::string& key, const std::string& value);
    // The shown app's data is to be published again (reloadCurrent).
    void reloadWanted();
    // A typed phrase was lost with its app; the sentence says so.
    void phraseLost(const std::string& sentence);

private:
    std::vector<stillbrook::TrackedApp> apps_;
    std::vector<stillbrook::Folder> folders_;
    Selection selection_;
    MainTab tab_ = MainTab::board;
    std::optional<std::int64_t> lastAppId_;
    std::string store_ = "ios";
    bool showHidden_ = false;
    // The unsent phrase of an add field and its app.
    std::optional<std::pair<std::int64_t, std::string>> draft_;
};

}  // namespace quillmere
