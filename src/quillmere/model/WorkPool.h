#pragma once
// The threads the window's background work runs on: reads and writes of the
// core, store and AI calls, downloads and child processes. Much of that work
// waits on the network or on another program for seconds. Qt's own global
// pool is left to Qt, whose painter splits large fills and image conversions
// over it and waits for every piece on the GUI thread: work of ours waiting
// there would stall each large paint behind it, and a paint that waits for a
// piece queued behind work that waits for the GUI thread never ends.
#include <QThreadPool>

namespace quillmere {

// The process-wide pool, made on first use. It runs at least four jobs at
// once, so that one slow call does not hold up the rest on a small machine,
// and its running jobs are waited for while the application object is
// destroyed, as Qt waits for its own pool.
QThreadPool& workPool();

}  // namespace quillmere
