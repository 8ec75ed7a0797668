#pragma once
// The sidebar's part of the window's model: moving entries between the
// lists and folders, and stopping to track one. The lists themselves are the
// selection's (SelectionState.h), which every screen reads.
//
// Built from the work hand-over, the feedback and the selection; what its
// moves leave stale is told by reloadAllWanted and dataReplaced. Lives on
// the GUI thread.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include "stillbrook/model/Enums.h"

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;

class SidebarModel : public QObject {
    Q_OBJECT
public:
    SidebarModel(Handover& work, Feedback& feedback, SelectionState& selection);

    void moveToKind(std::int64_t appId, stillbrook::AppKind kind);
    void moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId);
    void moveToNewFolder(std::int64_t appId, stillbrook::AppKind kind);
    // Deletes an entry and all its data after a "before-delete" backup; a
    // failure is reported with its sentence and deletes nothing. The window
    // asks the user first.
    // `done` runs once the entry is gone (not when its removal failed).
    void stopTracking(std::int64_t appId, std::function<void()> done = {});

Q_SIGNALS:
    // The lists every screen shares are to be read again.
    void reloadAllWanted();
    // The stored data changed under every cached load.
    void dataReplaced();

private:
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
};

}  // namespace quillmere
