#include "quillmere/model/WorkPool.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace quillmere {

namespace {

QThreadPool* made = nullptr;

// Runs while the application object is destroyed, before it is gone: the
// jobs still running finish while what they hand back to the GUI thread
// can still be posted (and is dropped with the rest of the queue).
void joinWorkPool() {
    if (made) made->waitForDone();
}

}  // namespace

QThreadPool& workPool() {
    // Never destroyed: it is emptied with the application object, and a
    // pool torn down among the static objects at exit would outlive what its
    // jobs use.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        made = p;
        qAddPostRoutine(joinWorkPool);
        return p;
    }();
    return *pool;
}

}  // namespace quillmere
