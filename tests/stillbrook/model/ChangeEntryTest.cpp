/*
 * Checks how a ChangeEntry is built from a database row, written as JSON and read back. Rows are
 * read leniently, with defaults standing in for null or missing columns, while JSON decoding
 * refuses an object that lacks a required key or holds a mistyped member. The full-row test chains
 * both paths: row to entry, entry to text, text back to an equal entry.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/values/Row.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

TEST(ChangeEntry, RowReaderFallbacks) {
    ChangeEntry e =
        ChangeEntry::fromRow(Row{{"store", SQLValue()}, {"source", SQLValue()}, {"verdict", SQLValue()}});
    // A null store and source take defaults, but a null verdict stays empty, so "not judged yet"
    // remains distinct from any verdict text.
    EXPECT_EQ(e.store, "ios");
    EXPECT_EQ(e.source, "app");
    EXPECT_EQ(e.date, "");
    EXPECT_EQ(e.verdict, std::nullopt);
    EXPECT_EQ(e.verdictReason, std::nullopt);
    EXPECT_EQ(e.judgedAt, std::nullopt);
    EXPECT_EQ(JSON::encode(e),
              R"({"appId":0,"date":"","field":"","heldOut":false,"id":0,"source":"app","store":"ios"})");

    // The text "1" counts as true and "often" as false, so a text cell is not taken as held out
    // merely for being present.
    for (auto [value, held] : {std::pair{SQLValue(1), true},
                               {SQLValue(0), false},
                               {SQLValue(), false},
                               {SQLValue("often"), false},
                               {SQLValue("1"), true}}) {
        EXPECT_EQ(ChangeEntry::fromRow(Row{{"held_out", value}}).heldOut, held);
    }
}

TEST(ChangeEntry, FullRowAndJson) {
    Row row{{"id", 3},
            {"app_id", 1},
            {"date", "2025-03-01"},
            {"store", "play"},
            {"locale", "en-US"},
            {"field", "subtitle"},
            {"old", ""},
            {"new", "Notes that think/plan"},
            {"tactic", "lead with demand"},
            {"source", "user"},
            {"experiment_id", 4},
            {"held_out", 0},
            {"verdict", "worked"},
            {"verdict_reason", "Ranks rose."},
            {"judged_at", "2025-03-22"},
            {"cells", "[]"}};
    ChangeEntry e = ChangeEntry::fromRow(row);
    EXPECT_EQ(e.old, "");
    EXPECT_EQ(e.new_, "Notes that think/plan");
    EXPECT_EQ(e.experimentId, 4);
    EXPECT_EQ(JSON::encode(e),
              R"({"appId":1,"date":"2025-03-01","experimentId":4,"field":"subtitle","heldOut":false,"id":3,)"
              R"("judgedAt":"2025-03-22","locale":"en-US","new":"Notes that think/plan","old":"",)"
              R"("source":"user","store":"play","tactic":"lead with demand","verdict":"worked",)"
              R"("verdictReason":"Ranks rose."})");
    EXPECT_EQ(ChangeEntry::fromJson(json::parse(JSON::encode(e))), e);

    // An absent old text and an empty one are different values: the full row keeps "old":"" in its
    // JSON, while a reset field drops the key.
    ChangeEntry absentOld = e;
    absentOld.old.reset();
    EXPECT_NE(absentOld, e);
    EXPECT_FALSE(absentOld.toJson().contains("old"));
}

TEST(ChangeEntry, StrictDecoding) {
    const json base = ChangeEntry().toJson();
    EXPECT_TRUE(ChangeEntry::fromJson(base));
    for (const char* key : {"id", "appId", "date", "store", "field", "source", "heldOut"}) {
        json j = base;
        j.erase(key);
        EXPECT_FALSE(ChangeEntry::fromJson(j)) << key;
    }
    json j = base;
    j["new"] = 5;
    EXPECT_FALSE(ChangeEntry::fromJson(j));
    // A null optional member reads as absent, whereas the number 5 above fails the whole entry.
    j = base;
    j["new"] = nullptr;
    EXPECT_EQ(ChangeEntry::fromJson(j)->new_, std::nullopt);
}

}  // namespace
