#pragma once
// Where the board screen and the main window take widgets that the first-run
// cards and the brainstorm screen provide. Each slot is a factory that the
// providing code sets once at start; until then a slot makes nothing and its
// place stays empty.
#include <QWidget>
#include <functional>

namespace quillmere {

class AppModel;

namespace FirstRunSlots {

// The header line over the board's suggested phrases: the number of
// suggested rows shown, whether the app's first run is still active, and the
// "Keep all" action (wired to AppModel::keepSuggested). The grid places the
// widget over its 40-point header line, 14 points in, and makes a new one
// whenever the count or the running flag changes.
using SuggestedHeaderFactory =
    std::function<QWidget*(AppModel& model, int count, bool running, std::function<void()> onKeepAll, QWidget* parent)>;
SuggestedHeaderFactory& suggestedHeader();

// The screen of a brainstorm entry, shown below the app header in place of
// the tab strip and the tab's screen.
using BrainstormScreenFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
BrainstormScreenFactory& brainstormScreen();

}  // namespace FirstRunSlots

}  // namespace quillmere
