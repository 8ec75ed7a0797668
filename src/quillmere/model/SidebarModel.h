#pragma once
// The sidebar's part of the window's model: moving entries between the
// lists and folders, and stopping to track one. The lists themselves are the
// shared model's (AppModel.h), which every screen reads.
//
// Lives on the GUI thread, beside the AppModel that owns it; every call into
// the facade runs through that model's work pool.
#include <QObject>
#include <cstdint>
#include <optional>

#include "stillbrook/model/Enums.h"

namespace quillmere {

class AppModel;

class SidebarModel : public QObject {
    Q_OBJECT
public:
    explicit SidebarModel(AppModel& model);

    void moveToKind(std::int64_t appId, stillbrook::AppKind kind);
    void moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId);
    void moveToNewFolder(std::int64_t appId, stillbrook::AppKind kind);
    // Deletes an entry and all its data after a "before-delete" backup; a
    // failure is reported with its sentence and deletes nothing. The window
    // asks the user first.
    void stopTracking(std::int64_t appId);

private:
    AppModel& model_;
};

}  // namespace quillmere
