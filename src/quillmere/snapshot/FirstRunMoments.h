#pragma once
// The first-run pictures: the neutral demo app turned into fixed moments of
// its first check run (listing being read, failed, empty board, filling cell
// by cell, one cell arriving, first market complete, done, an app without
// ratings). The changes go into the run's own database and are not undone.
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/model/CheckRecord.h"

class QWidget;

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class AppModel;

namespace SnapshotFirstRun {

// The check rows the last trimming deleted, in the order it deleted them.
extern std::vector<stillbrook::CheckRecord> held;

// Sets one of the ten moments up; false without the demo app, when the app
// list cannot be read or for a name that is none of them.
bool configure(AppModel& model, stillbrook::Wrenlow& wrenlow, const std::string& screen);
// "firstrun-rise" only: puts one held check back and draws on the wall clock
// for --at seconds (0.22 unless it reads), so the picture catches its arrival.
void afterSettle(AppModel& model, QWidget& host, const std::string& screen);

// The job line of a moment: "Checking “<label>” · <MARKET>"; none when the
// app has no keyword or market for it.
std::optional<std::string> jobMessage(const std::vector<std::string>& labels,
                                      const std::vector<std::string>& markets, int progress);

}  // namespace SnapshotFirstRun

}  // namespace quillmere
