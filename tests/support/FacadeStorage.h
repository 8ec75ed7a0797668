#pragma once
// The tests' way to the storage behind the facade: a test seeds rows and reads
// what a call stored through the query layer and the database the facade
// owns, which no area of the program above the facade can reach. Only test
// programs and benchmarks include this header; the storage check fails on any
// source of the program that names FacadeStorage.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"

namespace stillbrook {

struct FacadeStorage {
    static Repo& repo(const Wrenlow& core) { return core.repo(); }
    static Database& db(const Wrenlow& core) { return core.db(); }
};

}  // namespace stillbrook

// `repoOf(*core).insertApp(...)`, `dbOf(*core).transaction(...)`.
inline stillbrook::Repo& repoOf(const stillbrook::Wrenlow& core) {
    return stillbrook::FacadeStorage::repo(core);
}
inline stillbrook::Database& dbOf(const stillbrook::Wrenlow& core) {
    return stillbrook::FacadeStorage::db(core);
}
