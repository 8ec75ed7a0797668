/*
 * Fills a fresh test database with fixed data from which the board tests derive exact cells,
 * counts and shares. The app goes in first, then its keywords, then readings, instruments,
 * listings and revenue, because the later rows refer to the ids that the earlier inserts return.
 * Those ids stay in the fixture's members, where the tests pick them up. The tests and the golden
 * file state literal results, so changing a date, rank or figure here moves expectations there
 * too.
 */
#include "BoardSeed.h"

#include "stillbrook/searchads/AppleAds.h"

namespace boardtest {

void BoardDB::seed() {
    // The market zz is not in the market table: its cells exist and give a reason for being empty,
    // but a row's tracked count passes over it.
    app_ = repo().apps.insertApp("Photo Lab: Editor", std::string("111"), AppKind::mine,
                                 {"us", "de", "fr", "it", "zz"}, "", std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, 1200, 4.6, std::string("Photo & Video"));
    repo().apps.updateApp(app_, {.lastChecked = "2026-03-20T06:00:00Z"});
    rival_ =
        repo().apps.insertApp("Snapseed - Photo Editor", std::string("222"), AppKind::competitor, {"us"}, "");

    editor_ = repo().keywords.addKeyword(app_, "photo editor", "all", "listing");
    collage_ = repo().keywords.addKeyword(app_, "collage maker", "english");
    filtre_ = repo().keywords.addKeyword(app_, "filtre photo", "local");
    ownList_ = repo().keywords.addKeyword(app_, "retouch", "all");
    hidden_ = repo().keywords.addKeyword(app_, "hidden phrase", "all");
    fresh_ = repo().keywords.addKeyword(app_, "blur background", "all");
    repo().keywords.updateKeyword(hidden_, std::nullopt, true);
    repo().keywords.setTerm(editor_, "de", "fotoeditor", "manual");
    repo().keywords.setTerm(filtre_, "fr", "filtre photo", "manual");
    // A term of "-" means the phrase is not searched in that market, so the us cell has no phrase
    // while the keyword stays tracked elsewhere.
    repo().keywords.setTerm(ownList_, "us", "-", "manual");

    // "photo editor" in us: a long history whose sparkline keeps the last 12.
    for (int d = 0; d < 16; ++d) {
        // Days 3, 8 and 13 are unranked, the others have rank 20 - d. The last reading is d = 15,
        // on 2026-03-16 with rank 5, after rank 6 the day before, hence a delta of 1. The last 12
        // start at d = 4, so the gaps of days 8 and 13 fall at sparkline indexes 4 and 9.
        auto c = reading(editor_, "us", Clock::addDays("2026-03-01", d),
                         d % 5 == 3 ? std::nullopt : std::optional(20 - d), "photo editor");
        c.demand = 40;
        c.demandSource = DemandSource::autocomplete;
        c.autocomplete = 55;
        c.difficulty = 62;
        c.verdict = Verdict::maybe;
        c.reason = "stored reason";
        c.topApps = {storeApp("222", "Snapseed", 250000), storeApp("333", "Lightroom", 900000),
                     storeApp("111", "Photo Lab", 1200)};
        save(c);
    }
    // In de: rank 12 before, not ranked now (a drop out of the results).
    auto before = reading(editor_, "de", "2026-03-18", 12, "fotoeditor");
    before.demand = 20;
    before.demandSource = DemandSource::ratings;
    save(before);
    // The board counts an unranked reading as 201 when it works out movement, so this drop from 12
    // gives 12 - 201 = -189.
    auto now = reading(editor_, "de", "2026-03-20", std::nullopt, "fotoeditor");
    now.demand = 20;
    now.demandSource = DemandSource::ratings;
    now.difficulty = 30;
    now.verdict = Verdict::hard;
    save(now);
    // "collage maker" entered: unranked before, 30 now; Google Play too.
    save(reading(collage_, "us", "2026-03-10", std::nullopt, "collage maker"));
    auto entered = reading(collage_, "us", "2026-03-19", 30, "collage maker");
    entered.demand = 10;
    entered.demandSource = DemandSource::autocomplete;
    entered.verdict = Verdict::push;
    save(entered);
    // Same keyword, market and day as the reading above, but another store: the latest iOS rank
    // must stay 30 while Google Play answers 2.
    save(reading(collage_, "us", "2026-03-19", 2, "collage maker", "play"));
    // "retouch" was read in us before its phrase there became "-".
    save(reading(ownList_, "us", "2026-03-02", 4, "retouch"));
    // The hidden keyword has a reading that the default board never shows.
    save(reading(hidden_, "us", "2026-03-20", 1, "hidden phrase"));
    // One reading only: no previous rank, no movement.
    auto single = reading(fresh_, "us", "2026-03-20", 7, "blur background");
    single.demand = 15;
    single.demandSource = DemandSource::autocomplete;
    single.difficulty = 40;
    single.verdict = Verdict::win;
    save(single);

    // Outside popularity: a weekly chart in us (genre of the app), an Astro
    // reading and an Apple Ads account reading.
    std::string genre = AppleAds::genre(std::string("Photo & Video"));
    // Neither charted phrase is a seeded keyword. The lowest value on the chart is 18, so "photo
    // editor", absent from it, is capped at 17 despite its Astro value of 64.
    repo().readings.saveInstrument("some charted phrase", "us", "appleads", "2026-03-16", 30, std::nullopt,
                                   AppleAds::chartExtra(genre, 1));
    repo().readings.saveInstrument("another charted phrase", "us", "appleads", "2026-03-16", 18, std::nullopt,
                                   AppleAds::chartExtra(genre, 2));
    repo().readings.saveInstrument("photo editor", "us", "astro", "2026-03-15", 64, 70, std::nullopt);
    repo().readings.saveInstrument("blur background", "us", "appleads_web", "2026-03-12", 22, std::nullopt,
                                   std::nullopt);

    Listing en;
    en.locale = "en-US";
    en.source = "asc";
    en.name = "Photo Lab: Editor";
    en.subtitle = "Collage maker and filters";
    en.keywords = "photo,editor,snapseed,blur,background";
    en.fetchedAt = "2026-03-01T00:00:00Z";
    repo().listings.saveListing(app_, en);
    Listing de;
    de.locale = "de-DE";
    de.source = "store";
    de.name = "Photo Lab: Fotoeditor";
    de.fetchedAt = "2026-03-01T00:00:00Z";
    repo().listings.saveListing(app_, de);

    // With the 100 of de below, the total is 400 and the us share is 300 / 400 = 0.75.
    db().run("INSERT INTO revenue(app_id,storefront,revenue,fetched) VALUES(?,?,?,?)",
             {app_, "us", 300.0, "x"});
    db().run("INSERT INTO revenue(app_id,storefront,revenue,fetched) VALUES(?,?,?,?)",
             {app_, "de", 100.0, "x"});
}

}  // namespace boardtest
