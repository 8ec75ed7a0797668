/*
 * Pins the exact JSON text of the model records. The tests fill a record, encode it and compare
 * the result with a literal string, so a renamed key, a changed key order or a different enum
 * spelling fails here. Most then decode that text and compare the result with the original record.
 * The two checks complement each other: a key misspelled alike in encoder and decoder would
 * survive the round trip, and a field lost in decoding would not show in the text.
 */
#include <gtest/gtest.h>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Records.h"

using namespace stillbrook;

// The stored text of records with every optional field present: every key is
// spelled as other processes and older files read it, in sorted order.
namespace {

// Each number is used once, so two swapped fields change the expected text instead of cancelling
// out.
TEST(StoredKeys, TrackedAppWithEveryField) {
    TrackedApp app;
    app.id = 1;
    app.storeId = "2";
    app.name = "N";
    app.subtitle = "S";
    app.developer = "D";
    app.iconURL = "https://i/x.png";
    app.ratingCount = 3;
    app.rating = 4.5;
    app.category = "C";
    app.genreId = 6000;
    app.kind = AppKind::brainstorm;
    app.folderId = 5;
    app.markets = {"us"};
    app.brief = "B";
    app.autoCheck = AutoCheck::monthly;
    app.sort = 6;
    app.created = "c";
    app.lastChecked = "lc";
    app.lastFetched = "lf";
    app.bundleId = "b.id";
    app.playPackage = "p.pkg";
    app.ascAccountId = 7;
    app.ascAppId = "8";
    // An optional flag that is present but false must still be written, as the expected text
    // shows; dropping it would make false look the same as unset.
    app.allowMCPPublish = false;
    app.primaryLocale = "en-US";
    app.supportURL = "su";
    app.privacyURL = "pu";
    app.termsURL = "tu";
    app.revenueCatKey = "rc";
    // Adjacent raw literals join with nothing between them, so the expected text is one compact
    // line. Numeric ids stay bare (7), while storeId and ascAppId are strings and keep their
    // quotes ("8").
    EXPECT_EQ(
        JSON::encode(app),
        R"({"allowMCPPublish":false,"ascAccountId":7,"ascAppId":"8","autoCheck":"monthly","brief":"B",)"
        R"("bundleId":"b.id","category":"C","created":"c","developer":"D","folderId":5,"genreId":6000,)"
        R"("iconURL":"https://i/x.png","id":1,"kind":"brainstorm","lastChecked":"lc","lastFetched":"lf",)"
        R"("markets":["us"],"name":"N","playPackage":"p.pkg","primaryLocale":"en-US","privacyURL":"pu",)"
        R"("rating":4.5,"ratingCount":3,"revenueCatKey":"rc","sort":6,"storeId":"2","subtitle":"S",)"
        R"("supportURL":"su","termsURL":"tu"})");
    // Relies on the record's equality operator, and on 4.5 being exact in binary, so the rating
    // compares equal after the trip through text.
    EXPECT_EQ(JSON::decode<TrackedApp>(JSON::encode(app)), app);
}

TEST(StoredKeys, KeywordWithWhy) {
    // Values go by member position: 1 is id, 2 is appId and the closing 3 is sort. Reordering the
    // members of Keyword would shift them.
    Keyword k{1, 2, "l", "local", "listing", true, "w", "c", 3};
    EXPECT_EQ(JSON::encode(k), R"({"appId":2,"created":"c","hidden":true,"id":1,"label":"l","scope":"local",)"
                               R"("section":"listing","sort":3,"why":"w"})");
}

TEST(StoredKeys, StoreAppWithEveryField) {
    // Also positional; 2 lands in ratingCount and 3.5 in rating, whereas the sorted text puts
    // rating first.
    StoreApp a{"1", "N", "S", "D", 2, 3.5, "https://i/x.png", "G", "b.id", "https://u/y", "1M+"};
    EXPECT_EQ(
        JSON::encode(a),
        R"({"bundleId":"b.id","developer":"D","genre":"G","iconURL":"https://i/x.png","id":"1",)"
        R"("installs":"1M+","name":"N","rating":3.5,"ratingCount":2,"subtitle":"S","url":"https://u/y"})");
    EXPECT_EQ(JSON::decode<StoreApp>(JSON::encode(a)), a);
}

TEST(StoredKeys, CheckRecordWithEveryField) {
    CheckRecord r;
    r.id = 1;
    r.keywordId = 2;
    r.storefront = "de";
    r.store = "play";
    r.day = "2025-01-02";
    r.term = "t";
    r.rank = 3;
    r.resultsSeen = 4;
    r.demand = 5;
    // The stored spelling is "applechart_cap", which can't be derived from the enumerator's name,
    // so renaming the enumerator must leave the text alone.
    r.demandSource = DemandSource::appleChartCap;
    r.autocomplete = 6;
    r.ratingsProxy = 7;
    r.difficulty = 8;
    r.verdict = Verdict::push;
    r.reason = "why";
    r.autocompleteEstimate = 9;
    r.autocompleteNote = "an";
    r.note = "n";
    // topApps was never filled, yet it appears as an empty array: an empty list is written, not
    // left out.
    EXPECT_EQ(JSON::encode(r),
              R"({"autocomplete":6,"autocompleteEstimate":9,"autocompleteNote":"an","day":"2025-01-02",)"
              R"("demand":5,"demandSource":"applechart_cap","difficulty":8,"id":1,"keywordId":2,"note":"n",)"
              R"("rank":3,"ratingsProxy":7,"reason":"why","resultsSeen":4,"store":"play","storefront":"de",)"
              R"("term":"t","topApps":[],"verdict":"push"})");
    EXPECT_EQ(JSON::decode<CheckRecord>(JSON::encode(r)), r);
}

TEST(StoredKeys, ListingWithEveryText) {
    Listing l{"de-DE", "store", "N", "S", "k1,k2", "D", "P", "2026-10-26T07:00:00Z"};
    EXPECT_EQ(JSON::encode(l),
              R"({"description":"D","fetchedAt":"2026-10-26T07:00:00Z","keywords":"k1,k2","locale":"de-DE",)"
              R"("name":"N","promo":"P","source":"store","subtitle":"S"})");
    EXPECT_EQ(JSON::decode<Listing>(JSON::encode(l)), l);
}

TEST(StoredKeys, JobWithDetailAndEveryField) {
    JobDetail d;
    d.done = 1;
    d.left = 2;
    d.skipped = 3;
    d.failed = 4;
    d.etaSeconds = 5;
    d.perMinute = 6.5;
    d.hintCalls = 7;
    d.hintCacheHits = 8;
    d.hintsLast15 = 9;
    d.throttles = 10;
    d.throttleLine = "tl";
    d.warnings = {"w"};
    EXPECT_EQ(JSON::encode(d),
              R"({"done":1,"etaSeconds":5,"failed":4,"hintCacheHits":8,"hintCalls":7,"hintsLast15":9,)"
              R"("left":2,"perMinute":6.5,"skipped":3,"throttleLine":"tl","throttles":10,"warnings":["w"]})");

    Job job;
    job.id = 1;
    job.appId = 2;
    job.kind = "check";
    job.status = "failed";
    job.progress = 3;
    job.total = 4;
    job.message = "m";
    job.created = "c";
    job.started = "s";
    job.finished = "f";
    job.stopRequested = true;
    // A default detail, unlike the filled one above, shows what absence looks like: counters are
    // written as 0 and warnings as [], while etaSeconds, perMinute and throttleLine have no key at
    // all.
    job.detail = JobDetail();
    EXPECT_EQ(JSON::encode(job),
              R"({"appId":2,"created":"c","detail":{"done":0,"failed":0,"hintCacheHits":0,"hintCalls":0,)"
              R"("hintsLast15":0,"left":0,"skipped":0,"throttles":0,"warnings":[]},"finished":"f","id":1,)"
              R"("kind":"check","message":"m","progress":3,"started":"s","status":"failed",)"
              R"("stopRequested":true,"total":4})");
    // Decoding must bring back a detail that is present but holds defaults, with the three missing
    // keys still unset.
    EXPECT_EQ(JSON::decode<Job>(JSON::encode(job)), job);
}

}  // namespace
