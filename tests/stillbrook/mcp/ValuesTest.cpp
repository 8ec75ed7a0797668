// The reply objects several tools share and the schema builders.
#include <gtest/gtest.h>

#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

using namespace stillbrook;
using nlohmann::json;

// Whole strings are compared, so a key written with a null or empty value for an argument left out
// would fail here. Keys come out in alphabetical order, whereas the enum keeps the caller's order,
// "b" before "a".
TEST(MCPValues, SchemaBuildersWriteOnlyTheKeysGiven) {
    EXPECT_EQ(JSON::string(MCPServer::i("n")), R"({"description":"n","type":"integer"})");
    // The skipped second argument leaves no key behind, and the third alone becomes "maximum".
    EXPECT_EQ(JSON::string(MCPServer::i("n", std::nullopt, 4)),
              R"({"description":"n","maximum":4,"type":"integer"})");
    EXPECT_EQ(JSON::string(MCPServer::e("k", {"b", "a"})),
              R"({"description":"k","enum":["b","a"],"type":"string"})");
    EXPECT_EQ(JSON::string(MCPServer::arr("l")),
              R"({"description":"l","items":{"type":"string"},"type":"array"})");
    // An empty message is replaced by a fixed sentence, so a failed call still tells the agent
    // something. A message without a full stop gains one, as "No app 7" shows.
    EXPECT_EQ(
        JSON::string(MCPServer::toolError("")),
        R"({"content":[{"text":"Something went wrong, and it gave no words for it.","type":"text"}],"isError":true})");
    EXPECT_EQ(JSON::string(MCPServer::toolError("No app 7")),
              R"({"content":[{"text":"No app 7.","type":"text"}],"isError":true})");
}

// Two kinds of missing value are kept apart: text such as brief, category and subtitle becomes "",
// while storeId, folderId and lastChecked become null.
TEST(MCPValues, AppObjectWritesEmptyTextOrNullForMissingValues) {
    TrackedApp app;
    app.id = 3;
    app.name = "Pix";
    app.markets = {"us", "gb"};
    EXPECT_EQ(
        JSON::string(MCPServer::appJSON(app)),
        R"({"appId":3,"autoCheck":"default","brief":"","category":"","folderId":null,"kind":"mine",)"
        R"("lastChecked":null,"markets":["us","gb"],"name":"Pix","ratings":0,"storeId":null,"subtitle":""})");
    app.storeId = "123";
    app.folderId = 9;
    app.subtitle = "Edit";
    app.kind = AppKind::competitor;
    app.autoCheck = AutoCheck::biweekly;
    auto j = MCPServer::appJSON(app);
    EXPECT_EQ(j["storeId"], "123");
    EXPECT_EQ(j["folderId"], 9);
    EXPECT_EQ(j["kind"], "competitor");
    EXPECT_EQ(j["autoCheck"], "biweekly");
}

// With no detail set, the object has no "detail" key at all, not a null one.
TEST(MCPValues, JobObjectRoundsThePaceAndAddsDetailOnlyWhenThereIsOne) {
    Job job;
    job.id = 5;
    job.kind = "check";
    job.status = "running";
    EXPECT_EQ(JSON::string(MCPServer::jobJSON(job)),
              R"({"appId":null,"jobId":5,"kind":"check","message":"","progress":0,"resumable":false,)"
              R"("status":"running","total":0})");
    // A default detail writes its counters as 0, but the pace and the remaining time as null,
    // since zero would read as a measured value. The throttleLine field goes out under the key
    // "slowDown".
    job.detail = JobDetail{};
    job.detail->throttleLine = "Slowing down";
    EXPECT_EQ(
        JSON::string(MCPServer::jobJSON(job)["detail"]),
        R"({"cellsPerMinute":null,"done":0,"etaSeconds":null,"failed":0,"hintCacheHits":0,"hintCalls":0,)"
        R"("hintsLast15min":0,"left":0,"skipped":0,"slowDown":"Slowing down","throttles":0,"warnings":[]})");
    // The pace is rounded to one decimal with halves going up: 0.25 gives 0.3, where rounding to
    // even would give 0.2. As a double, 0.35 lies slightly below its decimal value, yet 0.4 is
    // expected, so plain one-decimal formatting would fail. A whole pace prints as 3, not 3.0.
    for (auto [pace, text] : std::vector<std::pair<double, std::string>>{
             {12.34, "12.3"}, {0.25, "0.3"}, {0.35, "0.4"}, {3, "3"}}) {
        job.detail->perMinute = pace;
        EXPECT_EQ(JSON::string(MCPServer::jobJSON(job)["detail"]["cellsPerMinute"]), text) << pace;
    }
}

// No record gives a bare null, while a sparse record gives every key, with null for what was not
// measured.
TEST(MCPValues, ReadingObjectHasItsThirteenKeys) {
    EXPECT_TRUE(MCPServer::checkJSON(std::nullopt).is_null());
    CheckRecord r;
    r.term = "photo";
    r.day = "2026-03-01";
    r.resultsSeen = 40;
    auto j = MCPServer::checkJSON(r);
    EXPECT_EQ(
        JSON::string(j),
        R"({"autocomplete":null,"autocompleteEstimate":null,"autocompleteNote":null,"checked":"2026-03-01",)"
        R"("demand":null,"demandSource":"none","difficulty":null,"phrase":"photo","rank":null,"ratingsProxy":null,)"
        R"("reason":"","resultsSeen":40,"verdict":null})");
    r.rank = 4;
    r.verdict = Verdict::push;
    // The written name differs from the enumerator's, so it cannot be derived from the C++
    // identifier.
    r.demandSource = DemandSource::appleAdsAccount;
    j = MCPServer::checkJSON(r);
    EXPECT_EQ(j["rank"], 4);
    EXPECT_EQ(j["verdict"], "push");
    EXPECT_EQ(j["demandSource"], "appleads_web");
}
