// The one seed engine: steps 0 to 17 over a content table. Only steps that
// draw (App Store history, Play checks, funnel, probes, ideas) touch the
// generator, always in the same order, so the same rows come out of every run.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/demo/DemoDraws.h"
#include "stillbrook/demo/private/DemoContent.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/scoring/Tactics.h"
#include "stillbrook/values/Row.h"

namespace stillbrook::DemoSeed {

namespace {

// The order counts: App Store readings, Play checks and probes draw market by market, so moving an
// entry changes the rows that come out.
constexpr std::array<std::string_view, 5> markets{"us", "gb", "de", "au", "ca"};
// Used for the verdicts below. It equals the default in WrenlowSettings, which setUp stores, so a
// change here alone would judge the demo by another threshold than its settings show.
constexpr int pushThreshold = 25;
// Day of the newest App Store readings. Play checks, the funnel and the brainstorm carry the day
// before as literals, so they have to move along with it.
constexpr std::string_view today = "2026-10-26";

// Added to a keyword's base demand. A market not named here keeps the base, as "us" does, so a new
// market reads like "us" until it gets a line.
int demandOffset(std::string_view market) {
    if (market == "gb") return -6;
    if (market == "de") return -12;
    if (market == "au") return -14;
    if (market == "ca") return -10;
    return 0;
}

// Applied again at each weekly step, so the steps cannot add up to a value outside 5 to 96.
int clampDifficulty(int value) {
    return std::clamp(value, 5, 96);
}

// A stored value or SQL null.
template <typename T>
SQLValue bind(const std::optional<T>& value) {
    return value ? SQLValue(*value) : SQLValue();
}

// One week of a keyword in a market. An empty rank means not found among the results, an empty
// demand means none was measured; difficulty has a value in each week.
struct HistoryEntry {
    std::string day;
    std::optional<int> rank;
    std::optional<int> demand;
    int difficulty = 0;
};

// One run of the seed. Early steps leave ids in mainId_, appIds_ and keywordIds_ for later ones,
// and all draws come from draws_, so the order of the calls in run decides the rows. Use an engine
// for one run only: the generator and the id lists are not reset.
class Engine {
public:
    Engine(Wrenlow& wrenlow, const DemoContent& content)
        : wrenlow_(wrenlow), c_(content), draws_(content.marker) {}

    std::map<std::string, std::int64_t> run() {
        setUp();
        addApps();
        saveListings();
        // All App Store readings come before the first Play check, so adding a keyword also shifts
        // the draws of the Play checks, funnel, probes and ideas.
        for (std::size_t row = 0; row < c_.keywords.size(); ++row) addKeyword(row);
        wrenlow_.keywords().updateApp(mainId_, {.playPackage = c_.playPackage});
        playReadings();
        // The content table has to open with the head keyword and then the focus keyword: rows 0
        // and 1 are returned under those names without a look at their labels.
        if (keywordIds_.size() > 1) {
            result_["kw." + c_.focus.keyword] = keywordIds_[1];
            result_["kw." + c_.focus.headKeyword] = keywordIds_[0];
        }
        changes();
        funnel();
        saveAudit();
        chat();
        probes();
        brainstorm();
        return result_;
    }

private:
    // Step 0: frozen clock and settings row.
    void setUp() {
        // Set before anything is written. Nothing in the engine puts it back, so the clock is
        // still frozen when run returns.
        Clock::fixedNow = DemoSeed::now();
        // Starts from the defaults and replaces the stored record whole, so settings made earlier
        // do not survive a seed.
        WrenlowSettings settings;
        settings.defaultMarkets.assign(markets.begin(), markets.end());
        settings.autoCheck = AutoCheck::weekly;
        wrenlow_.setup().updateSettings([&](WrenlowSettings& stored) { stored = settings; });
    }

    // Steps 1 to 4: folders, own apps, competitors.
    void addApps() {
        // Ids in the order of the content's folder names: app.folder is a position in this list,
        // and at() throws on one outside it.
        std::vector<std::int64_t> folders;
        for (const auto& name : c_.folders)
            folders.push_back(wrenlow_.keywords().createFolder(name, AppKind::mine));
        for (std::size_t i = 0; i < c_.apps.size(); ++i) {
            const OwnApp& app = c_.apps[i];
            std::int64_t id = wrenlow_.keywords().insertApp(app.name, app.storeId, AppKind::mine, app.markets,
                                                            app.brief, folders.at(app.folder), app.subtitle,
                                                            app.developer, std::nullopt, app.ratingCount,
                                                            app.rating, app.category, app.bundleId);
            wrenlow_.keywords().updateApp(id, app.update);
            appIds_.push_back(id);
            // The first app is the main one: listings, keywords, funnel, audit, chat and probes
            // all go under its id.
            if (i == 0) {
                mainId_ = id;
                result_[c_.mainKey] = id;
            }
        }
        for (const StoreApp& rival : c_.competitors) {
            // A rival gets no folder, and its id is not kept because no later step refers to it.
            wrenlow_.keywords().insertApp(rival.name, rival.id, AppKind::competitor, {"us", "gb", "de"}, "",
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          rival.ratingCount, std::nullopt, c_.competitorCategory,
                                          std::nullopt);
        }
    }

    // Step 5.
    void saveListings() {
        const std::string description =
            c_.listingDescription + "\n\nPrivacy Policy: " + c_.privacyURL + "\nTerms of Use: " + c_.termsURL;
        // Taken by value: the content table is const, and each listing gets the same description,
        // source and fetch time over its own fields.
        for (Listing listing : c_.listings) {
            listing.source = "asc";
            listing.description = description;
            listing.promo.reset();
            listing.fetchedAt = "2026-10-26T07:00:00Z";
            wrenlow_.keywords().saveListing(mainId_, listing);
        }
    }

    // Step 6: the keyword, its terms, then its App Store readings.
    void addKeyword(std::size_t row) {
        const KW& kw = c_.keywords[row];
        // Only keywords in the "idea" section carry a reason, and they share one text.
        std::optional<std::string> why;
        if (kw.section == "idea") why = c_.ideaWhy;
        std::int64_t id = wrenlow_.keywords().addKeyword(mainId_, kw.label, kw.scope, kw.section, {}, why);
        // Pushed in table order, so a position here is the row in the table; the result keys and
        // the chat's keywordRow depend on that.
        keywordIds_.push_back(id);
        // The terms must be stored before the readings, which ask the facade for the phrase in
        // each market and save it with the check.
        for (const auto& [storefront, text] : kw.terms)
            wrenlow_.keywords().setTerm(id, storefront, text, storefront == "de" ? "ai" : "import");
        for (std::string_view market : markets) appStoreReadings(row, id, std::string(market));
    }

    std::optional<std::string> phraseOf(std::int64_t keywordId, const std::string& market) {
        // Reads the keyword afresh, so terms just set are seen. With no phrase for a market both
        // callers skip it before drawing, which means that adding or removing a term can shift
        // later draws.
        auto keyword = wrenlow_.keywords().keyword(keywordId);
        if (!keyword) return std::nullopt;
        return wrenlow_.keywords().phrase(*keyword, market);
    }

    // Steps 6.3 and 6.4 of one keyword in one market.
    void appStoreReadings(std::size_t row, std::int64_t keywordId, const std::string& market) {
        auto phrase = phraseOf(keywordId, market);
        if (!phrase) return;
        const KW& kw = c_.keywords[row];
        // Rows 0, 3, 6 and so on take step 1. Their older ranks come out one place worse per week
        // on average than with step 2, so they climb faster towards today.
        const int step = row % 3 == 0 ? 1 : 2;
        // The content picks one row to show a keyword with few results.
        const int resultsSeen = row == c_.fewResultsRow ? 14 : 180;

        std::optional<int> demand;
        // A negative base means a keyword without demand: the value stays empty in all weeks and
        // nothing is drawn for it. A base of 40 in "de" gives 40 - 12 + (0 to 8) - 4, so 24 to 32.
        if (kw.base.demand >= 0)
            demand = std::max(0, kw.base.demand + demandOffset(market) + draws_.r(9) - 4);
        // A base of 50 gives 49 to 59 in "us" and 42 to 52 elsewhere.
        int difficulty = clampDifficulty(kw.base.diff + (market == "us" ? 4 : -3) + draws_.r(11) - 5);
        std::optional<int> rank;
        // A base rank of 10 stays 10 in "us" and becomes 7 to 20 in the other markets.
        if (kw.base.rank) rank = draws_.jitter(*kw.base.rank, market);
        // A keyword with no German term of its own ranks 30 places worse there, so 12 becomes 42;
        // the "local" scope is spared.
        if (market == "de" && !kw.terms.count("de") && kw.scope != "local" && rank) *rank += 30;

        std::vector<HistoryEntry> history;
        // Walks from today into the past: i = 8 is 2026-10-26 and i = 0 is 56 days earlier,
        // 2026-08-31. The entry is pushed before the step, so today's values are those drawn
        // above. The step runs after the last entry too, and its draws count for all that follows.
        for (int i = 8; i >= 0; --i) {
            history.push_back({Clock::addDays(today, -7 * (8 - i)), rank, demand, difficulty});
            stepBack(rank, demand, difficulty, step);
        }
        // Saved from the oldest to the newest, so the last position is today's reading, the one
        // that also saves an instrument.
        std::reverse(history.begin(), history.end());
        for (std::size_t p = 0; p < history.size(); ++p)
            saveReading(row, keywordId, market, *phrase, resultsSeen, history[p], p + 1 == history.size());
    }

    // One week back in time: ranks get worse, demand and difficulty wander.
    void stepBack(std::optional<int>& rank, std::optional<int>& demand, int& difficulty, int step) {
        // Rank, demand, difficulty: the order of the draws is fixed. An empty demand stays empty
        // and draws nothing, while an empty rank may come back. A demand of 20 becomes 17 to 23, a
        // difficulty of 50 becomes 48 to 52.
        rank = draws_.olderRank(rank, step);
        if (demand) demand = std::max(0, *demand + draws_.r(7) - 3);
        difficulty = clampDifficulty(difficulty + draws_.r(5) - 2);
    }

    // The system's own verdict on a reading, as a check would judge it.
    static std::pair<Verdict, std::string> judge(std::optional<int> rank,
                                                 const Scoring::DemandReading& demand, int difficulty,
                                                 int ourRatings, bool inListing, int resultsSeen,
                                                 const Scoring::Instruments& instruments) {
        // The threshold comes from the constant at the top, not from the stored settings. Both the
        // combined demand and the raw instruments behind it go in.
        Scoring::VerdictInput input;
        input.rank = rank;
        input.demand = demand;
        input.difficulty = difficulty;
        input.ourRatings = ourRatings;
        input.inListing = inListing;
        input.resultsSeen = resultsSeen;
        input.instruments = instruments;
        input.pushThreshold = pushThreshold;
        input.matchesComplete = true;
        return Scoring::verdict(input);
    }

    StoreApp ownEntry() const {
        const OwnApp& main = c_.apps.front();
        StoreApp own;
        own.id = main.storeId.value_or("");
        own.name = main.name;
        own.subtitle = main.subtitle;
        // The same count that saveReading passes to judge, so the app in the list and the verdict
        // rest on one number. It is not the ratingCount stored with the app.
        own.ratingCount = c_.ourRatings;
        return own;
    }

    void saveReading(std::size_t row, std::int64_t keywordId, const std::string& market,
                     const std::string& phrase, int resultsSeen, const HistoryEntry& entry, bool newest) {
        const KW& kw = c_.keywords[row];
        // Each reading starts from the full pool. The shuffle decides which ten apps of a larger
        // pool are seen, and the noisy sort then moves the bigger ones up.
        std::vector<StoreApp> top = c_.pool;
        draws_.shuffle(top);
        if (top.size() > 10) top.resize(10);
        draws_.noisySort(top);
        // Our app goes in after the sort, or the sort would move it away from its rank. Rank 3 is
        // inserted at index 2 and the eleventh app drops out; in a list shorter than the rank it
        // goes to the end.
        if (entry.rank && *entry.rank <= 10) {
            auto at = std::min<std::size_t>(static_cast<std::size_t>(*entry.rank - 1), top.size());
            top.insert(top.begin() + static_cast<std::ptrdiff_t>(at), ownEntry());
            if (top.size() > 10) top.resize(10);
        }

        Scoring::Instruments instruments;
        DemandSource effective = DemandSource::none;
        if (!entry.demand) {
            // The same 5 that saveInstrument stores as popularity when there is no demand, so the
            // check and the instrument row agree.
            instruments.astro = 5;
            instruments.autocomplete = 0;
            instruments.ratingsProxy = 0;
        } else {
            effective = kw.source;
            // Germany has no Apple Ads readings in the demo. The demand counts as autocomplete
            // there, and because saveInstrument gets this changed source, it writes no row.
            if (market == "de" && effective == DemandSource::appleAds) effective = DemandSource::autocomplete;
            const int d = *entry.demand;
            switch (effective) {
                case DemandSource::appleAds:
                    instruments.appleAds = d;
                    break;
                case DemandSource::astro:
                    // saveInstrument adds the same 8, so the two must change together: a demand of
                    // 30 is a popularity of 38 in both.
                    instruments.astro = d + 8;
                    break;
                case DemandSource::autocomplete:
                    instruments.autocomplete = d;
                    break;
                case DemandSource::ratings:
                    instruments.ratingsProxy = d;
                    break;
                default:
                    break;
            }
        }
        // The check saves what the scoring makes of the instruments, value and source alike, and
        // not entry.demand itself.
        auto reading = Scoring::demand(instruments, 180, true);
        auto [verdict, reason] = judge(entry.rank, reading, entry.difficulty, c_.ourRatings,
                                       kw.section == "listing", resultsSeen, instruments);

        CheckRecord check;
        check.keywordId = keywordId;
        check.storefront = market;
        check.store = "ios";
        check.day = entry.day;
        check.term = phrase;
        check.rank = entry.rank;
        check.resultsSeen = resultsSeen;
        if (reading.value) check.demand = static_cast<int>(*reading.value);
        check.demandSource = reading.source;
        if (instruments.autocomplete) check.autocomplete = static_cast<int>(*instruments.autocomplete);
        // Draws only when no ratings instrument was set above. The verdict is already judged by
        // then, so the drawn number fills the record without affecting it.
        check.ratingsProxy =
            instruments.ratingsProxy ? static_cast<int>(*instruments.ratingsProxy) : draws_.randomIn(10, 40);
        check.difficulty = entry.difficulty;
        check.verdict = verdict;
        check.reason = reason;
        check.topApps = std::move(top);
        wrenlow_.checks().saveCheck(check, "check");
        if (newest) saveInstrument(phrase, market, effective, entry);
    }

    void saveInstrument(const std::string& phrase, const std::string& market, DemandSource effective,
                        const HistoryEntry& entry) {
        std::string source, day;
        std::optional<int> popularity, difficulty;
        // Apple Ads rows carry no difficulty, astro rows do. A keyword without demand still gets
        // an astro row, with popularity 5.
        if (effective == DemandSource::appleAds && entry.demand) {
            source = "appleads", day = "2026-10-18", popularity = *entry.demand;
        } else if (effective == DemandSource::astro && entry.demand) {
            source = "astro", day = "2026-10-20", popularity = *entry.demand + 8;
            difficulty = entry.difficulty;
        } else if (!entry.demand) {
            source = "astro", day = "2026-10-20", popularity = 5;
            difficulty = entry.difficulty;
        } else {
            // Demand from autocomplete or ratings was read from no outside instrument, so there is
            // nothing to store.
            return;
        }
        // The query layer stores the phrase in its normalised form.
        wrenlow_.checks().saveInstrument(phrase, market, source, day, popularity, difficulty, std::nullopt);
    }

    // Step 8: one Play check per keyword and market, keywords in table order.
    void playReadings() {
        for (std::int64_t keywordId : keywordIds_) {
            for (std::string_view m : markets) {
                const std::string market(m);
                auto phrase = phraseOf(keywordId, market);
                if (!phrase) continue;
                std::optional<int> rank;
                // One time in five the app is not found and no second draw is made. Otherwise the
                // rank is 1 to 28, within the 30 results the check claims to have seen.
                if (draws_.r(5) != 0) rank = 1 + draws_.r(28);
                std::vector<StoreApp> top = c_.playPool;
                draws_.shuffle(top);
                // Inserted before the cut to ten: rank 4 goes to index 3. The minimum keeps the
                // position inside a pool shorter than the rank. There is no noisy sort here, so
                // the other apps stay in shuffled order.
                if (rank && *rank <= 10)
                    top.insert(top.begin() + std::min<std::ptrdiff_t>(*rank - 1, std::ptrdiff_t(top.size())),
                               c_.ownPlayEntry);
                if (top.size() > 10) top.resize(10);

                CheckRecord check;
                check.keywordId = keywordId;
                check.storefront = market;
                check.store = "play";
                check.day = "2026-10-25";
                check.term = *phrase;
                check.rank = rank;
                check.resultsSeen = 30;
                check.demandSource = DemandSource::none;
                // Ranks 1 to 3 win and 4 to 28 are a maybe. Without a rank the verdict keeps the
                // default of CheckRecord.
                if (rank) {
                    check.verdict = *rank <= 3 ? Verdict::win : Verdict::maybe;
                    check.reason = "Play rank #" + std::to_string(*rank) + " of 30 seen (data+href)";
                } else {
                    check.reason = "Not in the first 30 Play results (data+href)";
                }
                check.topApps = std::move(top);
                wrenlow_.checks().saveCheck(check, "check");
            }
        }
    }

    // Step 10.
    void changes() {
        for (const ChangeRow& change : c_.changes) {
            std::int64_t id =
                wrenlow_.audits().logChange(appIds_.at(change.app), change.date, "ios", change.locale,
                                            change.field, change.old, change.value, "app");
            // A separate call because it needs the id of the logged change. A change without a
            // verdict in the content is left as logged.
            if (change.verdict) wrenlow_.audits().setVerdict(id, *change.verdict, change.reason.value_or(""));
        }
    }

    void funnelRow(const std::string& date, const std::string& territory, const char* source,
                   std::int64_t impressions, std::int64_t views, std::int64_t viewsAfter,
                   std::int64_t downloads) {
        wrenlow_.publishing().saveFunnel(mainId_, date, territory, source, impressions, views, viewsAfter,
                                         downloads);
    }

    // Step 11: 28 days by three territories by three sources.
    void funnel() {
        // Each territory's weight scales its impressions and web visits; the shares applied to
        // them afterwards are the same in all three.
        const std::array<std::pair<const char*, double>, 3> territories{
            {{"us", 1.0}, {"gb", 0.55}, {"de", 0.35}}};
        const FunnelRule& f = c_.funnel;
        // Cuts the fraction off, so the counts stay whole: 0.55 * 101 = 55.55 becomes 55.
        auto trunc = [](double value) { return static_cast<std::int64_t>(value); };
        for (int d = 0; d <= 27; ++d) {
            // Runs backwards from 2026-10-25 to 2026-09-28.
            const std::string date = Clock::addDays("2026-10-25", -d);
            for (const auto& [territory, w] : territories) {
                // Four draws per day and territory, in this order: search impressions, search view
                // share, browse impressions, web views.
                std::int64_t impressions = trunc(w * double(draws_.r(f.searchSpan) + f.searchBase));
                // The draw adds 0 to 5 hundredths to the content's view share, so the rate varies
                // a little from day to day.
                std::int64_t views =
                    trunc((double(draws_.r(6)) / 100 + f.searchViewShare) * double(impressions));
                funnelRow(date, territory, "App Store search", impressions, views, views,
                          trunc(double(views) * f.searchDownloadShare));
                impressions = trunc(w * double(draws_.r(f.browseSpan) + f.browseBase));
                views = trunc(double(impressions) * 0.09);
                // Whole division: 10 views give 3 downloads, and fewer than 3 give none.
                funnelRow(date, territory, "App Store browse", impressions, views, views, views / 3);
                views = trunc(w * double(draws_.r(f.webSpan) + f.webBase));
                // Web visitors come past the App Store's lists, so the row has views but no
                // impressions; a quarter of the views, rounded down, become downloads.
                funnelRow(date, territory, "Web referrer", 0, views, 0, views / 4);
            }
        }
    }

    // Step 12: the audit as the content gives it, each option with the reach
    // and covered phrases it has over the measures, before core phrases.
    void saveAudit() {
        Audit audit = c_.audit;
        Audit measuring = audit;
        // Only this copy loses its core phrases. The audit that is saved keeps them, but its
        // options are measured as if there were none.
        measuring.core.clear();
        // By reference, so the measured numbers land in the audit saved below and replace what the
        // content gave.
        for (AuditOption& option : audit.options) {
            const Audit::ReachSplit split = measuring.reachSplit(option.fields);
            option.reach = split.total();
            option.covered = split.covered();
        }
        wrenlow_.audits().saveAudit(mainId_, audit);
    }

    // Step 13.
    void chat() {
        for (const ChatLine& line : c_.chat) {
            std::vector<ProposedAction> actions;
            for (const ChatAction& a : line.actions) {
                ProposedAction action;
                action.kind = a.kind;
                action.label = a.label;
                action.text = a.text;
                // A row beyond the keyword list leaves the action without a keyword and does not
                // throw, unlike the app position in changes.
                if (a.keywordRow && *a.keywordRow < keywordIds_.size())
                    action.keywordId = keywordIds_[*a.keywordRow];
                actions.push_back(std::move(action));
            }
            wrenlow_.audits().addChat(mainId_, "keywords", line.role, line.text, actions);
        }
    }

    // Step 14: the facade plans the probe (one word per locale, stored as the
    // app's plan); then a reading of every word in every market, the words
    // in the order of the locales given.
    void probes() {
        const ProbePlan plan = wrenlow_.audits().planProbe(mainId_, c_.probeLocales);
        for (const std::string& locale : c_.probeLocales) {
            auto planned = plan.words.find(locale);
            // A locale for which the plan has no word gets no readings and uses no draws.
            if (planned == plan.words.end()) continue;
            const std::string& word = planned->second;
            for (std::string_view m : markets) {
                const std::string market(m);
                auto storefront = Markets::get(market);
                ProbeReading reading;
                reading.storefront = market;
                reading.locale = locale;
                reading.probe = word;
                reading.measured = "2026-10-20";
                // False as well when the market has no storefront entry.
                const bool listed =
                    storefront && std::find(storefront->locales.begin(), storefront->locales.end(), locale) !=
                                      storefront->locales.end();
                // A locale the storefront lists ranks at 3 to 11. The pairs named in the next
                // branch count only when it is not listed, and rank at 40 to 129. Any other pair
                // is saved without a rank and without a draw.
                if (listed) {
                    reading.reads = true;
                    reading.rank = 3 + draws_.r(9);
                } else if ((locale == "en-GB" && (market == "de" || market == "au")) ||
                           (locale == "es-MX" && market == "us")) {
                    reading.reads = true;
                    reading.rank = 40 + draws_.r(90);
                }
                wrenlow_.audits().saveProbe(mainId_, reading);
            }
        }
    }

    // Steps 15 and 16: the brainstorm entry and its scored ideas.
    void brainstorm() {
        std::int64_t id = wrenlow_.keywords().insertApp(c_.brainstormName, std::nullopt, AppKind::brainstorm,
                                                        {"us", "gb"}, c_.brainstormBrief);
        wrenlow_.keywords().updateApp(id, {.lastChecked = "2026-10-25T18:00:00Z"});
        result_["brainstorm"] = id;
        for (const Idea& idea : c_.ideas) {
            std::int64_t keywordId =
                wrenlow_.keywords().addKeyword(id, idea.phrase, "english", "idea", {}, idea.why);
            for (std::string market : {"us", "gb"}) {
                const bool gb = market == "gb";
                // A demand of 30 becomes 28 to 32 in "us" and 21 to 25 in "gb"; it never goes
                // below 0.
                const int d = std::max(0, idea.demand + (gb ? -7 : 0) + draws_.r(5) - 2);
                Scoring::Instruments instruments;
                instruments.autocomplete = d;
                instruments.ratingsProxy = 30;
                std::vector<std::string> names = c_.resultNames;
                // Only the names are shuffled. Rating counts stay with their places, so the first
                // place keeps its count whichever name lands there.
                draws_.shuffle(names);
                std::vector<StoreApp> top;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    StoreApp app;
                    // Built from the place and the market, so the same id can stand for another
                    // name under the next idea.
                    app.id = "demo-" + std::to_string(i) + "-" + market;
                    app.name = names[i];
                    // Names beyond the end of the counts get 0, so the two lists may differ in
                    // length.
                    app.ratingCount = i < c_.resultCounts.size() ? c_.resultCounts[i] : 0;
                    top.push_back(std::move(app));
                }
                // An idea has no app behind it yet, so it is judged with no rank, 0 ratings and
                // outside any listing.
                auto [verdict, reason] = judge(std::nullopt, Scoring::demand(instruments, 200, true),
                                               idea.difficulty, 0, false, 180, instruments);

                CheckRecord check;
                check.keywordId = keywordId;
                check.storefront = market;
                check.store = "ios";
                check.day = "2026-10-25";
                check.term = idea.phrase;
                check.resultsSeen = 180;
                check.demand = d;
                check.demandSource = DemandSource::autocomplete;
                check.autocomplete = d;
                check.ratingsProxy = 30;
                check.difficulty = idea.difficulty + (gb ? -4 : 0);
                check.verdict = verdict;
                check.reason = reason;
                check.topApps = std::move(top);
                wrenlow_.checks().saveCheck(check, "check");
            }
        }
    }

    // Held by reference, like the content below: both must outlive the engine, as they do in
    // runSeed.
    Wrenlow& wrenlow_;
    const DemoContent& c_;
    DemoDraws draws_;
    // Holds the content's main key, "brainstorm" and, with at least two keywords, the two "kw."
    // keys.
    std::map<std::string, std::int64_t> result_;
    std::vector<std::int64_t> appIds_;
    std::vector<std::int64_t> keywordIds_;
    std::int64_t mainId_ = 0;
};

}  // namespace

std::map<std::string, std::int64_t> runSeed(Wrenlow& wrenlow, const DemoContent& content) {
    // A new engine for each call, so the draws start again from the content's marker.
    return Engine(wrenlow, content).run();
}

// Differs from seedNeutral in the content table alone; the steps and their order are shared.
std::map<std::string, std::int64_t> seed(Wrenlow& wrenlow) {
    return runSeed(wrenlow, portfolioContent());
}

std::map<std::string, std::int64_t> seedNeutral(Wrenlow& wrenlow) {
    return runSeed(wrenlow, neutralContent());
}

}  // namespace stillbrook::DemoSeed
