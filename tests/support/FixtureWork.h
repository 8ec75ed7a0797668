#pragma once
// A test's own reads and writes of the database on the GUI thread, where the
// window's model keeps that thread from the database from its start on: the
// work runs inside an allowance, and only it, so that the window's own calls
// around it are still checked.
#include "stillbrook/db/StorageThread.h"

template <typename Work>
auto fixture(Work work) {
    const stillbrook::StorageThread::Allowance allowed;
    return work();
}
