#pragma once
// A test's own reads and writes of the database on the GUI thread, where the
// window's model keeps that thread from the database from its start on: the
// work runs inside an allowance, and only it, so that the window's own calls
// around it are still checked.
#include <type_traits>

#include "stillbrook/db/StorageThread.h"

template <typename Work>
auto fixture(Work work) {
    const stillbrook::StorageThread::Allowance allowed;
    return work();
}

// The same for one expression of a test: `rowsOf(*allowed(core)).audits.audit(app)`
// runs the whole expression, and only it, inside the allowance (the object
// that holds it lives to the end of the full expression).
template <typename Target>
struct AllowedUse {
    const stillbrook::StorageThread::Allowance allowance;
    Target* target;
    Target* operator->() const { return target; }
    Target& operator*() const { return *target; }
};

template <typename Pointer>
auto allowed(const Pointer& pointer) {
    return AllowedUse<std::remove_reference_t<decltype(*pointer)>>{{}, &*pointer};
}
