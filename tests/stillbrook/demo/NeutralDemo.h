#pragma once
// A real SQLite file in a fresh folder, filled by the neutral demo seed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

struct NeutralDemo {
    testsupport::TempDir dir;
    std::unique_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;

    NeutralDemo() {
        core = std::make_unique<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr, nullptr,
                                                     nullptr);
        keys = stillbrook::DemoSeed::seedNeutral(*core);
    }
    ~NeutralDemo() { stillbrook::Clock::fixedNow.reset(); }

    std::int64_t main() const { return keys.at("main"); }
    std::int64_t count(const std::string& sql) const {
        return core->repo().db().scalar(sql).int_().value_or(-1);
    }
};
