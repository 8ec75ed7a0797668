#pragma once
// A real database file with one app seeded for the board: long and short
// histories, same-day and unranked readings, every kind of empty cell,
// outside popularity readings, listings, competitors and revenue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Records.h"

namespace boardtest {

using namespace stillbrook;

inline StoreApp storeApp(const std::string& id, const std::string& name, int ratings) {
    StoreApp a;
    a.id = id;
    a.name = name;
    a.ratingCount = ratings;
    return a;
}

class BoardDB : public ::testing::Test {
protected:
    BoardDB()
        : home_("HOME", dir_.path().c_str()),
          dataHome_("XDG_DATA_HOME", (dir_.path() / "data").c_str()),
          stateHome_("XDG_STATE_HOME", (dir_.path() / "state").c_str()) {}

    void SetUp() override {
        Clock::fixedNow = Clock::parseISO("2026-03-20T12:00:00Z");
        db_ = std::make_unique<Database>((dir_.path() / "db" / "wrenlow.sqlite").string());
        repo_ = std::make_unique<Repo>(*db_);
    }
    void TearDown() override { Clock::fixedNow.reset(); }

    Repo& repo() { return *repo_; }
    Database& db() { return *db_; }

    CheckRecord reading(int64_t keyword, const std::string& storefront, const std::string& day, std::optional<int> rank,
                        const std::string& term, const std::string& store = "ios") {
        CheckRecord c;
        c.keywordId = keyword;
        c.storefront = storefront;
        c.store = store;
        c.day = day;
        c.term = term;
        c.rank = rank;
        c.resultsSeen = 50;
        return c;
    }

    void save(CheckRecord c) { repo().saveCheck(c, "check"); }

    // The seeded app; ids in the members below.
    void seed();

    int64_t app_ = 0, rival_ = 0;
    int64_t editor_ = 0, collage_ = 0, filtre_ = 0, ownList_ = 0, hidden_ = 0, fresh_ = 0;

    testsupport::TempDir dir_;
    testsupport::ScopedEnv home_;
    testsupport::ScopedEnv dataHome_;
    testsupport::ScopedEnv stateHome_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Repo> repo_;
};

}  // namespace boardtest
