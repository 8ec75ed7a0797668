#pragma once
// The one-shot measurement of the window's first painted frame: when the
// timing log is on, the time from the process start to the first frame and
// the process's memory then go to the timing log.
class QWidget;

namespace quillmere {

// Watches the window until it has painted once with content; does nothing
// while the timing log is off or the process start is unknown.
void logFirstPaint(QWidget& window);

}  // namespace quillmere
