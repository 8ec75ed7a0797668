// The sample portfolio: an invented sleep app with two sister apps, used for
// fuller pictures with --seed portfolio.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "stillbrook/demo/private/ContentParts.h"

namespace stillbrook::DemoSeed {

// Builds the fuller portfolio once and hands it out, and also supplies the fixed clock, rival
// pool, icon addresses and store ids that go with it. portfolioContent() runs buildPortfolio() on
// first use, which fills the keyword table and then passes it to portfolioAudit(), so the audit's
// figures come from the same rows. pool() and ownIds are shared: the content, iconURLs() and
// storeIds() all read them, and a change to either shows in all three. Several links go by
// position in a table, so the order of rows matters.
const Focus portfolioFocus{"1800000101", "sleep sounds", "sleep tracker"};

namespace {

using namespace parts;

// In the order of the apps in buildPortfolio(), which takes them by index. The first must equal
// the id in portfolioFocus.
constexpr const char* ownIds[] = {"1800000101", "1800000102", "1800000103"};
// Shared by the app row, listings, first audit option, locale proposals and Play entry, so that a
// rename reaches them together.
constexpr const char* focusName = "Quoravel: Sleep Tracker";
constexpr const char* focusSubtitle = "Sleep Sounds & Smart Alarm";

// Takes the finished keyword table and reads its rows by index up to 7, so it needs at least eight
// rows; operator[] does not check. Labels and figures are copied, so the audit keeps no reference
// to the rows.
Audit portfolioAudit(const std::vector<KW>& rows) {
    Audit audit;
    audit.stage = Audit::Stage::localized;
    audit.holdout = true;
    audit.mainLocale = "en-US";
    // The first option becomes the chosen one, so reordering them changes the choice as well as
    // the display.
    audit.options = {
        option("opt-a", "Sounds first",
               "Puts sleep sounds whole in the subtitle and keeps sleep tracker in the name.", focusName,
               "Sleep Sounds & Snore Recorder",
               "cycle,alarm,smart,diary,dream,journal,nap,timer,wind,down,rem"),
        option("opt-b", "Diary angle",
               "Leans into sleep diary and smart alarm, where difficulty is lowest for your rating count.",
               "Quoravel: Sleep Diary", "Smart Alarm & Sleep Tracker",
               "sounds,cycle,snore,recorder,dream,journal,nap,timer,noise"),
        option("opt-c", "Calm nights",
               "Keeps the calm-night promise visible and trades some head-term reach for clarity.",
               "Quoravel: Calm Nights", "Track Sleep, Wake Gently",
               "tracker,sounds,cycle,alarm,snore,diary,dream,nap"),
    };
    // The eight keyword rows that get a measure, by 0-based position. All of them have a rank.
    // Moving a keyword changes which phrase is measured here without any compile error.
    for (std::size_t row : {0, 1, 2, 7, 5, 4, 3, 6}) {
        // Inside the loop this name hides the builder kw() from parts.
        const KW& kw = rows[row];
        // Row 7, for example, is stored under "smart alarm" with demand 36, difficulty 35 and rank
        // 7.
        audit.measures.emplace(kw.label, measure(kw.label, kw.base.demand, kw.base.diff, kw.base.rank));
    }
    // The fields come from the first option and the id below is written by hand, so both must keep
    // naming the same option.
    audit.chosen = audit.options.front().fields;
    audit.chosenOptionId = "opt-a";
    // Gives "sleep sounds", "sleep tracker", "sleep cycle", with the phrase that the chosen option
    // puts in its subtitle leading. The three rows are also among those measured above.
    audit.core = {rows[1].label, rows[0].label, rows[2].label};
    // The picks can be formed from the proposed fields: "dream journal" and "nap timer" are both
    // made of en-GB keywords, while in en-AU "nap timer" stands whole in the subtitle.
    for (auto p :
         {proposal("en-GB", focusName, "Sleep Sounds & Snore Recorder",
                   "cycle,alarm,diary,dream,journal,nap,timer,lie,in,kip", {"dream journal", "nap timer"},
                   "Read by 24 of 27 storefronts: carries English demand for Germany and Australia."),
          proposal("de-DE", "Quoravel: Schlaf Tracker", "Schlafgeräusche & Wecker",
                   "schlafzyklus,schnarchen,traumtagebuch,einschlafen,nickerchen",
                   {"schlafgeräusche", "traumtagebuch"}, "Native phrasing reads better than a translation."),
          proposal("es-MX", "Quoravel: Rastreador de sueño", "Sonidos para dormir",
                   "alarm,diary,dream,journal,nap,wind,down", {"sonidos para dormir"},
                   "The US second field: spare characters carry US English terms."),
          proposal("en-AU", focusName, "Sleep Sounds & Nap Timer", "cycle,alarm,diary,snore,dream",
                   {"nap timer"}, "Short and local.")})
        audit.locales.emplace(p.locale, p);
    return audit;
}

// The order of the steps is part of the logic. The addresses come before the apps that copy them,
// the pool before the competitors taken from it, and the keywords before the audit computed from
// them.
DemoContent buildPortfolio() {
    DemoContent c;
    c.marker = "quillmere-demo";
    // Differs from the other portfolio's key, so code that looks up the main app has to take the
    // key from the content.
    c.mainKey = "quoravel";
    c.focus = portfolioFocus;
    // Apps refer to these by index: the first two use 0, the third uses 1. Removing or reordering
    // a folder means renumbering the apps.
    c.folders = {"Health", "Home"};
    c.privacyURL = "https://example.com/quoravel/privacy";
    c.termsURL = "https://example.com/quoravel/terms";
    // The focus app stays first, and change rows refer to apps by this order. The third app has an
    // empty brief and an empty update, so its AppChange has nothing but default values.
    c.apps = {
        OwnApp{
            focusName,
            ownIds[0],
            0,
            {"us", "gb", "de", "au", "ca"},
            1240,
            4.7,
            "Health & Fitness",
            "Quoravel Health",
            focusSubtitle,
            "A sleep tracker that records the night, plays calming sounds and wakes you at a light moment.",
            "com.quoravel.sleep",
            AppChange{.autoCheck = AutoCheck::weekly,
                      .lastChecked = "2026-10-26T07:12:00Z",
                      .supportURL = "https://example.com/quoravel",
                      .privacyURL = c.privacyURL,
                      .termsURL = c.termsURL}},
        OwnApp{"Tenvora: Water Reminder",
               ownIds[1],
               0,
               {"us", "gb", "de"},
               3410,
               std::nullopt,
               "Health & Fitness",
               std::nullopt,
               "Hydration Tracker & Log",
               "A gentle reminder to drink water, with a daily log.",
               std::nullopt,
               AppChange{.lastChecked = "2026-10-24T08:00:00Z"}},
        OwnApp{"Pantrel: Chore Planner",
               ownIds[2],
               1,
               {"us", "gb"},
               860,
               std::nullopt,
               "Productivity",
               std::nullopt,
               "Home Tasks & Cleaning List",
               "",
               std::nullopt,
               {}},
    };
    c.pool = pool();
    // Picked by hand and not from the top: rows 0, 1 and 4. The pool therefore needs at least five
    // rows, and reordering it changes who the competitors are.
    c.competitors = {c.pool[0], c.pool[1], c.pool[4]};
    c.competitorCategory = "Health & Fitness";
    c.listingDescription = "Quoravel records your night, plays calming sounds and wakes you gently.";
    // The en-US, en-GB and de-DE rows show the state after the focus app's changes listed below,
    // so an edit here usually needs the same edit to the new value there.
    c.listings = {
        listing("en-US", focusName, focusSubtitle,
                "cycle,snore,recorder,diary,dream,journal,nap,timer,noise,rem"),
        listing("en-GB", focusName, focusSubtitle,
                "cycle,snore,recorder,diary,dream,journal,kip,lie,in,noise"),
        listing("de-DE", "Quoravel: Schlaf Tracker", "Schlafgeräusche & Wecker",
                "schlafzyklus,schnarchen,tagebuch,traum,nickerchen,einschlafen"),
        listing("en-AU", focusName, focusSubtitle, "cycle,snore,diary,dream,nap,timer,noise,free"),
        listing("en-CA", focusName, "Sleep Diary & Gentle Wake Up", "cycle,snore,recorder,dream,nap,noise"),
        listing("es-MX", "Quoravel: Rastreador de sueño", "Sonidos para dormir y alarma",
                "sueño,dormir,ronquidos,diario,siesta"),
        listing("fr-CA", "Quoravel : Suivi du sommeil", "Sons apaisants et réveil doux",
                "sommeil,ronflement,journal,sieste,rêve"),
    };
    using S = DemandSource;
    // Row positions are used by portfolioAudit(), by fewResultsRow and by the chat's localize
    // action, so new rows belong at the end. Market keys such as de and au in the terms are among
    // the focus app's markets. The last row shows the unmeasured case: demand -1 with S::none,
    // unlike "nap timer", whose 0 has a source.
    c.keywords = {
        kw("sleep tracker", "listing", "all", {{"de", "schlaf tracker"}}, 62, 58, 14, S::appleAds),
        kw("sleep sounds", "listing", "all", {{"de", "schlafgeräusche"}}, 41, 44, 4, S::autocomplete),
        kw("sleep cycle", "listing", "all", {{"de", "schlafzyklus"}}, 48, 51, 9, S::astro),
        kw("insomnia help", "idea", "all", {{"de", "schlaflosigkeit hilfe"}}, 55, 66, 31, S::appleAds),
        kw("snore recorder", "listing", "all", {{"de", "schnarch aufnahme"}}, 33, 29, 2, S::autocomplete),
        kw("sleep diary", "idea", "all", {{"de", "schlaftagebuch"}}, 38, 47, 18, S::astro),
        kw("white noise", "idea", "english", {}, 71, 63, 23, S::appleAds),
        kw("smart alarm", "idea", "all", {{"de", "smarter wecker"}}, 36, 35, 7, S::autocomplete),
        kw("sleep score", "idea", "english", {}, 29, 72, std::nullopt, S::autocomplete),
        kw("bedtime routine", "idea", "english", {}, 22, 26, 6, S::autocomplete),
        kw("nap timer", "listing", "english", {}, 0, 31, std::nullopt, S::autocomplete),
        kw("dream journal", "idea", "all", {{"de", "traumtagebuch"}}, 44, 54, 12, S::autocomplete),
        kw("wind down", "idea", "english", {}, 18, 22, 3, S::ratings),
        kw("sleep meditation", "idea", "english", {}, 58, 88, std::nullopt, S::appleAds),
        kw("sleep tracker free", "idea", "local", {{"au", "sleep tracker free"}}, 26, 18, 2, S::astro),
        kw("rem sleep", "idea", "english", {}, -1, 12, std::nullopt, S::none),
    };
    c.ideaWhy = "People searching this want a calmer night";
    // Repeats the focus app's ratingCount, 1240.
    c.ourRatings = 1240;
    // Row 10 is "nap timer", the row with demand 0.
    c.fewResultsRow = 10;
    // Equal to the focus app's bundle id; the Play entry below takes its id from here.
    c.playPackage = "com.quoravel.sleep";
    c.playPool = {
        playApp("com.nightowl.sleepwell", "Nightowl: Sleep Well", "Nightowl Labs", "1,000,000+", 48210),
        playApp("com.hushbay.sleep", "Hushbay Sleep Sounds", "Hushbay", "10,000,000+", 143318),
        playApp("com.dozely.tracker", "Dozely Tracker", "Dozely", "50,000+", 1240),
        playApp("com.calmfern.alarm", "Calmfern Smart Alarm", "Calmfern", "100,000+", 3870),
        playApp("com.lullwave.noise", "Lullwave White Noise", "Lullwave Apps", "1,000,000+", 31400),
        playApp("com.snorelog.recorder", "Snorelog Recorder", "Snorelog", "5,000+", 160),
        playApp("com.moonpail.diary", "Moonpail Sleep Diary", "Moonpail", "500,000+", 12900),
        playApp("com.restwick.cycle", "Restwick Sleep Cycle", "Restwick", "500,000+", 9650),
        playApp("com.napnook.timer", "Napnook Timer", "Napnook", "100+", 0),
        playApp("com.driftly.sleep", "Driftly: Sleep Stories", "Driftly", "10,000+", 410),
    };
    c.ownPlayEntry = ownPlayEntry(c.playPackage, focusName, "Quoravel Health", "1,000+");
    // Rows for app 0 come first, oldest to newest, then those for app 1. The new values of the app
    // 0 rows equal the listings above. A missing old value, as in the pl name row, means that
    // nothing stood there before; missing verdict and reason mean not judged yet.
    c.changes = {
        {0, "2026-09-07", "en-US", "keywords", "cycle,snore,diary,dream,nap,alarm",
         "cycle,snore,recorder,diary,dream,journal,nap,timer,noise,rem", "worked",
         "Mean rank change +6.4 places over 12 cells. Search installs 31 → 47 (21 days each side)."},
        {0, "2026-09-21", "de-DE", "subtitle", "Schlaf & Wecker", "Schlafgeräusche & Wecker", "flat",
         "Mean rank change +0.8 places over 6 cells. Search installs 9 → 10."},
        {0, "2026-10-12", "en-GB", "keywords", "cycle,snore,diary,dream,nap",
         "cycle,snore,recorder,diary,dream,journal,kip,lie,in,noise", std::nullopt, std::nullopt},
        {1, "2026-08-30", "en-US", "subtitle", "Water Reminder", "Hydration Tracker & Log", "worked",
         "Mean rank change +4.1 places over 9 cells."},
        {1, "2026-09-02", "pl", "name", std::nullopt, "Tenvora: Przypomnienie o wodzie", "flat",
         "Mean rank change +1.0 places over 3 cells."},
    };
    // Search draws start at 60 and add r(30), browse at 25 plus r(15), web at 6 plus r(8). The two
    // fractions are shares, not percentages.
    c.funnel = FunnelRule{60, 30, 0.18, 0.42, 25, 15, 6, 8};
    // Must come after c.keywords is filled. With the table still empty, the indexed reads in
    // portfolioAudit() would run past its end.
    c.audit = portfolioAudit(c.keywords);
    // Figures in the first answer come from the keyword rows: difficulty 44 and #4 from row 1, #2
    // from row 4, which is also the row to localize. The audit_field text is the en-US keyword
    // field with cycle, noise and rem taken out and kip, lullaby and rain put in, leaving ten
    // words as before.
    c.chat = {
        {"user", "Which phrases should I push first?", {}},
        {"assistant",
         "Push sleep sounds in the US first: Apple suggests it from \"sleep s\", difficulty 44 is inside "
         "your reach "
         "and you already rank #4. Snore recorder is a win to hold at #2. Sleep tracker has the most demand, "
         "but "
         "its difficulty stays above your reach until you have about 3K ratings.",
         {{"add_keyword", "rain sounds for sleep", std::nullopt, std::nullopt},
          {"localize", std::nullopt, 4, std::nullopt}}},
        {"user", "What am I wasting characters on?", {}},
        {"assistant",
         "Three words: \"noise\" is already covered by white noise searches you do not rank for, \"rem\" is "
         "too "
         "short to win, and \"cycle\" repeats a listing phrase. Use kip, lullaby and rain instead.",
         {{"audit_field", "keywords", std::nullopt,
           "snore,recorder,diary,dream,journal,nap,timer,kip,lullaby,rain"}}},
    };
    // A subset of the listings, in its own order: es-MX comes before en-AU, and the two Canadian
    // locales are not probed.
    c.probeLocales = {"en-US", "en-GB", "de-DE", "es-MX", "en-AU"};
    c.brainstormName = "Baby sleep sounds";
    c.brainstormBrief =
        "White noise and lullabies that help babies fall asleep, with a sleep log for parents.";
    c.ideas = {
        {"white noise for baby", 58, 41, "Parents search the sound itself"},
        {"baby sleep sounds", 52, 46, "Direct description"},
        {"lullaby app", 37, 38, "Classic intent"},
        {"baby sleep tracker", 44, 63, "Log plus sounds"},
        {"shush sound", 21, 17, "Specific soothing method"},
        {"womb sounds", 18, 14, "Newborn niche"},
        {"hair dryer sound", 26, 22, "A known baby-calming trick"},
        {"sleep training", 49, 71, "Big but crowded"},
    };
    c.resultNames = {"Hushabye Nights", "Cradlewave",        "Little Dreamer", "Snugglenoise",
                     "Babydrift",       "Moonlit Lullabies", "Sleepy Sprout",  "Nestle Sounds",
                     "Tinyhush",        "Pebble Lullaby"};
    // One count for each of the ten names, in falling order; add or remove in both lists.
    c.resultCounts = {52000, 31000, 18400, 9100, 6300, 2200, 940, 410, 120, 35};
    return c;
}

}  // namespace

// A fixed clock for the demo: 26 October 2026, 09:40 in the local time zone. The wall-clock time
// is what stays constant, not the instant: it is 09:40 UTC on a machine set to UTC and 08:40 UTC
// one hour east of it. The zone is read once, on the first call.
Moment now() {
    static const Moment moment = [] {
        std::tm parts{};
        // std::tm counts years from 1900, so this stores 126.
        parts.tm_year = 2026 - 1900;
        // Months count from 0, so 9 is October.
        parts.tm_mon = 9;
        parts.tm_mday = 26;
        parts.tm_hour = 9;
        parts.tm_min = 40;
        parts.tm_isdst = -1;  // the zone's own rule for that day
        // mktime reads the fields as local time; it may also adjust them, which is why it takes a
        // pointer.
        const std::time_t seconds = std::mktime(&parts);
        return std::chrono::time_point_cast<std::chrono::microseconds>(
            std::chrono::system_clock::from_time_t(seconds));
    }();
    return moment;
}

// Sorted by rating count, highest first. Callers use fixed positions as well as the whole list:
// buildPortfolio() takes rows 0, 1 and 4, and iconURLs() leaves out 2, 5 and 7.
const std::vector<StoreApp>& pool() {
    static const std::vector<StoreApp> apps{
        poolApp("1800000201", "Nightowl: Sleep Well", 43874),
        poolApp("1800000202", "Hushbay Sleep Sounds", 41104),
        poolApp("1800000203", "Restwick Sleep Cycle", 23234),
        poolApp("1800000204", "Lullwave White Noise", 18928),
        poolApp("1800000205", "Moonpail Sleep Diary", 9077),
        poolApp("1800000206", "Calmfern Smart Alarm", 6971),
        poolApp("1800000207", "Dozely Tracker", 4286),
        poolApp("1800000208", "Driftly: Sleep Stories", 3276),
        poolApp("1800000209", "Snorelog Recorder", 3046),
        poolApp("1800000210", "Napnook Timer", 2866),
        poolApp("1800000211", "Quietberry", 582),
        poolApp("1800000212", "Slumbertide", 575),
        poolApp("1800000213", "Owlet Dreams", 564),
        poolApp("1800000214", "Bedwhistle", 389),
        poolApp("1800000215", "Pillowmint", 73),
        poolApp("1800000216", "Yawnly", 34),
    };
    return apps;
}

// Maps a store id to an icon address for the three own apps and 13 of the 16 rivals, 16 entries in
// all. An id without an icon is simply absent, so look it up with find() or at(), not operator[],
// which a const map does not have.
const std::map<std::string, std::string>& iconURLs() {
    static const std::map<std::string, std::string> icons = [] {
        std::map<std::string, std::string> map;
        // The id becomes part of the path, so each app gets a distinct address.
        auto address = [](const std::string& id) {
            return "https://is1-ssl.mzstatic.com/image/thumb/Purple/demo-" + id + "/100x100bb.jpg";
        };
        for (const char* id : ownIds) map.emplace(id, address(id));
        const auto& apps = pool();
        for (std::size_t i = 0; i < apps.size(); ++i) {
            // Goes by position in pool(), so reordering the pool gives the monogram to other
            // rivals.
            if (i == 2 || i == 5 || i == 7) continue;  // three rivals draw their monogram
            map.emplace(apps[i].id, address(apps[i].id));
        }
        return map;
    }();
    return icons;
}

// Returns a fresh vector of 19 ids on each call: the 16 rivals in pool order, then the three own
// apps. The neutral portfolio's ids are not included.
std::vector<std::string> storeIds() {
    std::vector<std::string> ids;
    for (const auto& app : pool()) ids.push_back(app.id);
    ids.insert(ids.end(), std::begin(ownIds), std::end(ownIds));
    return ids;
}

const DemoContent& portfolioContent() {
    // The first call pays for building the tables; the reference it returns stays valid for the
    // rest of the run.
    static const DemoContent content = buildPortfolio();
    return content;
}

}  // namespace stillbrook::DemoSeed
