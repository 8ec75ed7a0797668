#pragma once
// The command-line options that put the model into states only a user's
// hands would reach (board search, cursor, filter, cell, AI tools, optimize
// step, sheets), the window size, the hovered map node and a market change
// caught part-way through its animation.
#include <utility>

class QWidget;

namespace quillmere {

class AppModel;

namespace SnapshotB6b {
// --search, --cursor, --listing, --filter, --cell, --ai-detect, --step, --sheet.
void configure(AppModel& model);
// The longest wait for the AI tools of --ai-detect, in seconds.
inline constexpr double detectSeconds = 20;
}  // namespace SnapshotB6b

namespace SnapshotExtras {
// --hover.
void configure(AppModel& model);
// --size: width and height in points; 1440 by 900 unless the value reads as
// exactly two numbers split at "x" (any case).
std::pair<double, double> size();
// --morph, --at, --reduce-motion: the market change, then drawing on the wall
// clock until the pause has passed.
void afterSettle(AppModel& model, QWidget& host);
}  // namespace SnapshotExtras

}  // namespace quillmere
