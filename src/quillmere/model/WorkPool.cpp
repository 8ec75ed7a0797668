#include "quillmere/model/WorkPool.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace quillmere {

namespace {

QThreadPool* madeWorkPool = nullptr;

// Called by the application object's destructor, where Qt waits for its own
// pool too: no job of ours runs on while the program tears down the rest.
void joinWorkPool() {
    if (madeWorkPool) madeWorkPool->waitForDone();
}

}  // namespace

QThreadPool& workPool() {
    // Kept to the end of the process rather than destroyed among the static
    // objects: its jobs have been waited for with the application object.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        madeWorkPool = p;
        qAddPostRoutine(joinWorkPool);
        return p;
    }();
    return *pool;
}

}  // namespace quillmere
