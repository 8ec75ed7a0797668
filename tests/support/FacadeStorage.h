#pragma once
// The tests' way to the storage behind the facade: a test seeds rows and reads
// what a call stored through the row stores and the database the facade
// owns, which no area of the program above the facade can reach. Only test
// programs and benchmarks include this header; the storage check fails on any
// source of the program that names FacadeStorage.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

struct FacadeStorage {
    static RowStores& rows(const Wrenlow& core) { return core.rows(); }
    static Database& db(const Wrenlow& core) { return core.db(); }
};

}  // namespace stillbrook

// `rowsOf(*core).apps.insertApp(...)`, `dbOf(*core).transaction(...)`.
inline stillbrook::RowStores& rowsOf(const stillbrook::Wrenlow& core) {
    return stillbrook::FacadeStorage::rows(core);
}
inline stillbrook::Database& dbOf(const stillbrook::Wrenlow& core) {
    return stillbrook::FacadeStorage::db(core);
}
