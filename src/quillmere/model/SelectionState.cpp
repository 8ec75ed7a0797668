/*
 * Holds which app, store and tab the window is on, along with the app and folder lists and a
 * half-typed phrase, and tells the rest by signals. Setters ignore a value equal to the current
 * one, so handing in an unchanged list causes no redraw. Changes of selection, store or hidden
 * rows end in reloadCurrent, which first corrects the store and then asks for the reload.
 */
#include "quillmere/model/SelectionState.h"

#include <algorithm>

#include "quillmere/theme/Text.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere {

using stillbrook::AppKind;

// Looked up by id at each call, so an app that has left the list gives nullopt even while it is
// still selected.
std::optional<stillbrook::TrackedApp> SelectionState::currentApp() const {
    if (!selection_.isApp()) return std::nullopt;
    for (const auto& app : apps_) {
        if (app.id == selection_.appId) return app;
    }
    return std::nullopt;
}

// Falls back to the last selected app when the selection is not an app, as long as that app is
// still listed.
std::optional<stillbrook::TrackedApp> SelectionState::shownApp() const {
    if (auto app = currentApp()) return app;
    if (!lastAppId_) return std::nullopt;
    for (const auto& app : apps_) {
        if (app.id == *lastAppId_) return app;
    }
    return std::nullopt;
}

// With a brainstorm app 7 before an own app 9 this gives 9; with 7 alone it gives 7; an empty list
// gives nullopt.
std::optional<std::int64_t> SelectionState::firstOwnApp(const std::vector<stillbrook::TrackedApp>& apps) {
    for (const auto& app : apps) {
        if (app.kind == AppKind::mine) return app.id;
    }
    if (!apps.empty()) return apps.front().id;
    return std::nullopt;
}

void SelectionState::setApps(std::vector<stillbrook::TrackedApp> apps) {
    if (apps == apps_) return;
    apps_ = std::move(apps);
    // A phrase typed for an app that another process removed goes with the
    // app's screen: it is named, so that it is not lost without a word.
    std::optional<std::string> lost;
    if (draft_ && std::none_of(apps_.begin(), apps_.end(),
                               [&](const stillbrook::TrackedApp& app) { return app.id == draft_->first; })) {
        QString phrase = qs(draft_->second).trimmed();
        constexpr int readable = 60;
        // A 75-character phrase keeps its first 59 and gains the ellipsis, so the result never
        // exceeds 60.
        if (phrase.size() > readable) phrase = phrase.left(readable - 1).trimmed() + QStringLiteral("…");
        lost = "“" + phrase.toStdString() + "” was not added because its app was removed.";
        draft_.reset();
    }
    Q_EMIT appsChanged();
    if (lost) Q_EMIT phraseLost(*lost);
}

void SelectionState::setFolders(std::vector<stillbrook::Folder> folders) {
    if (folders == folders_) return;
    folders_ = std::move(folders);
    Q_EMIT foldersChanged();
}

void SelectionState::adoptImportedApps(std::vector<stillbrook::TrackedApp> apps) {
    setApps(std::move(apps));
    if (selection_.kind != Selection::Kind::none) return;
    // Reads apps_, since `apps` was moved from above.
    if (auto pick = firstOwnApp(apps_)) select(Selection::app(*pick));
}

void SelectionState::setDraftPhrase(const std::string& phrase) {
    const auto app = currentApp();
    const bool blank =
        std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (!app || blank) {
        draft_.reset();
        return;
    }
    draft_ = std::make_pair(app->id, phrase);
}

void SelectionState::select(Selection selection) {
    // A draft belongs to one app: selecting that app again keeps it, anything else drops it.
    if (draft_ && !(selection.isApp() && selection.appId == draft_->first)) draft_.reset();
    selection_ = selection;
    Q_EMIT selectionChanged();
    if (selection.isApp()) lastAppId_ = selection.appId;
    Q_EMIT selected(selection);
    if (auto app = currentApp()) {
        // The optimize tab is left before the reload below, so the reload already finds the board.
        if (app->kind == AppKind::brainstorm && tab_ == MainTab::optimize) setTab(MainTab::board);
    }
    reloadCurrent();
}

void SelectionState::setTab(MainTab tab) {
    if (tab == tab_) return;
    tab_ = tab;
    Q_EMIT tabChanged();
    Q_EMIT remember("ui.lastTab", std::string(toRaw(tab)));
    if (tab == MainTab::map) stillbrook::Telemetry::send(stillbrook::TelemetryEvent::mapOpened());
}

void SelectionState::switchStore(const std::string& store) {
    if (store == store_) return;
    store_ = store;
    Q_EMIT storeChanged();
    reloadCurrent();
}

void SelectionState::setShowHidden(bool showHidden) {
    if (showHidden == showHidden_) return;
    showHidden_ = showHidden;
    Q_EMIT showHiddenChanged();
    reloadCurrent();
}

void SelectionState::reloadCurrent() {
    auto app = currentApp();
    // An app without a Play package can only show "ios", so a switch to another store is undone
    // here, with a second storeChanged.
    if (app && !app->playPackage && store_ != "ios") {
        store_ = "ios";
        Q_EMIT storeChanged();
    }
    Q_EMIT reloadWanted();
}

}  // namespace quillmere
