#pragma once
// The secondary windows' views for the snapshot mode, which draws named
// screens off screen: the same content as the real About and Help windows.
#include <QWidget>
#include <memory>
#include <string>

namespace quillmere {

class AppModel;

namespace B7Snapshot {

// "about" and "help", compared exactly; none for every other name (the
// snapshot mode then draws the main window for it).
std::unique_ptr<QWidget> view(const std::string& name, AppModel& model);

}  // namespace B7Snapshot

}  // namespace quillmere
