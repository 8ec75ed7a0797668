#pragma once
// A real database file with one app seeded for the board: long and short
// histories, same-day and unranked readings, every kind of empty cell,
// outside popularity readings, listings, competitors and revenue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../db/RepoFixture.h"
#include "stillbrook/model/Clock.h"

namespace boardtest {

using namespace stillbrook;

inline StoreApp storeApp(const std::string& id, const std::string& name, int ratings) {
    StoreApp a;
    a.id = id;
    a.name = name;
    a.ratingCount = ratings;
    return a;
}

class BoardDB : public repotest::RepoTest {
protected:
    void SetUp() override {
        Clock::fixedNow = Clock::parseISO("2026-03-20T12:00:00Z");
        RepoTest::SetUp();
    }
    void TearDown() override { Clock::fixedNow.reset(); }

    CheckRecord reading(int64_t keyword, const std::string& storefront, const std::string& day,
                        std::optional<int> rank, const std::string& term, const std::string& store = "ios") {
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

    void save(CheckRecord c) { repo().readings.saveCheck(c, "check"); }

    // The seeded app; ids in the members below.
    void seed();

    int64_t app_ = 0, rival_ = 0;
    int64_t editor_ = 0, collage_ = 0, filtre_ = 0, ownList_ = 0, hidden_ = 0, fresh_ = 0;
};

}  // namespace boardtest
