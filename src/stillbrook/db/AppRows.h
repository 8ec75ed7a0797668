#pragma once
// The app rows: tracked apps, their folders, and the never-track list whose
// rule refuses an app. The only writer of the apps and folders tables; the
// list itself is a settings row, written through the settings rows, and the
// stop asked of an app's jobs when it goes is the job rows' statement.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/model/Enums.h"

namespace stillbrook {

class Database;
struct TrackedApp;
struct Folder;
struct NeverTrack;
class SettingRows;
class JobRows;

class AppRows {
public:
    AppRows(Database& db, SettingRows& settings, JobRows& jobs);
    AppRows(const AppRows&) = delete;
    AppRows& operator=(const AppRows&) = delete;

    std::vector<TrackedApp> apps(std::optional<AppKind> kind = std::nullopt);
    std::optional<TrackedApp> app(int64_t id);
    std::optional<TrackedApp> app(const std::string& storeId);  // app(storeId:)
    // Refuses an app on the Never-track list with RefusalError(Denylist::refusal).
    // An app whose store id a row already holds is that row: its id comes
    // back and nothing is written (the look and the insert are one write
    // transaction, so two processes adding one store app make one row).
    int64_t insertApp(const std::string& name, const std::optional<std::string>& storeId, AppKind kind,
                      const std::vector<std::string>& markets, const std::string& brief,
                      std::optional<int64_t> folderId = std::nullopt,
                      const std::optional<std::string>& subtitle = std::nullopt,
                      const std::optional<std::string>& developer = std::nullopt,
                      const std::optional<std::string>& iconURL = std::nullopt, int ratingCount = 0,
                      std::optional<double> rating = std::nullopt,
                      const std::optional<std::string>& category = std::nullopt,
                      const std::optional<std::string>& bundleId = std::nullopt);
    // Writes the fields the change sets, in one statement; RefusalError when
    // a name, store id, bundle id or package it sets is on the never-track list.
    void updateApp(int64_t id, const AppChange& change);
    // Moves every app from that sort place on one place down.
    void shiftAppsFrom(int sort);
    // Removes the app with everything of it, and in the same commit asks its
    // queued and running jobs to stop.
    void deleteApp(int64_t id);
    // How many apps name the RevenueCat project (COUNT as read).
    std::optional<int64_t> appCountWithRevenueCatKey(const std::string& projectId);

    std::vector<Folder> folders();
    int64_t createFolder(const std::string& name, AppKind kind);
    // Both throw MissingRowError when there is no such folder.
    void renameFolder(int64_t id, const std::string& name);
    void deleteFolder(int64_t id);
    bool hasFolder(int64_t id);

    // A failed read throws, so that no list is taken for empty.
    NeverTrack neverTrack();
    void setNeverTrack(const NeverTrack& list);
    bool isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                  const std::optional<std::string>& bundleId, const std::optional<std::string>& slug);

    // The never-track list as stored, for a screen that edits it: unlike
    // neverTrack(), a failed read throws its database error instead of
    // reading as an empty list that a save would then store.
    NeverTrack storedNeverTrack();

private:
    Database& db_;
    SettingRows& settings_;
    JobRows& jobs_;
};

}  // namespace stillbrook
