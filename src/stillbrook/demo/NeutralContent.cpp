// The neutral portfolio: an invented habit tracker and its world, shown by
// default in documentation pictures.
#include "stillbrook/demo/private/ContentParts.h"

namespace stillbrook::DemoSeed {

// Holds one portfolio as constant rows and hands it out as a single DemoContent. neutralContent()
// runs buildNeutral() on its first call and keeps the result. buildNeutral() fills the fields from
// top to bottom, taking the rivals from neutralPool() and the audit from neutralAudit(). The
// tables point at each other by row number, by store id and by repeated figures, so a row that
// moves or changes has to be followed through the other tables too.
const Focus neutralFocus{"1900000101", "streak tracker", "habit tracker"};

namespace {

using namespace parts;

// The figures are typed out here, not read from the keyword table. The eight measures repeat
// demand, difficulty and rank of the rows with the same phrase in buildNeutral(): habit tracker is
// 64, 62, 9 in both. Change both together, or the audit and the keyword list disagree.
Audit neutralAudit() {
    Audit audit;
    // The stage goes with the rest of the function, which fills in the chosen fields and the
    // locale proposals as well as the options.
    audit.stage = Audit::Stage::localized;
    audit.holdout = true;
    audit.mainLocale = "en-US";
    // The order counts: the first option is the one taken as chosen below.
    audit.options = {
        option("opt-a", "Streaks first",
               "Puts streak tracker, the phrase you can win soonest, whole in the subtitle and keeps habit "
               "tracker "
               "in the name.",
               "Vaverezed: Habit Tracker", "Streak Tracker & Daily Goals",
               "routine,planner,calendar,checklist,habits,reminder,self,care,morning,build,mood"),
        option(
            "opt-b", "Planner angle",
            "Leans into routine planner and goal tracker, where difficulty is lowest for your rating count.",
            "Vaverezed: Routine Planner", "Habit Tracker & Goal Calendar",
            "streak,daily,checklist,reminder,self,care,morning,build,mood,water"),
        option("opt-c", "Calendar story",
               "Keeps the month-calendar promise visible; trades some head-term reach for clarity.",
               "Vaverezed: Habit Calendar", "Track Habits, Keep Streaks",
               "tracker,routine,planner,goal,daily,checklist,reminder,morning"),
    };
    // Each measure is stored under its own phrase, so the key and the phrase inside the value
    // cannot drift apart. The numbers are demand, difficulty, rank.
    for (auto m : {measure("habit tracker", 64, 62, 9), measure("streak tracker", 37, 34, 4),
                   measure("goal tracker", 49, 52, 12), measure("routine planner", 33, 30, 6),
                   measure("habit calendar", 28, 24, 2), measure("daily planner", 58, 70, 31),
                   measure("morning routine", 41, 46, 17), measure("mood tracker", 46, 58, 22)})
        audit.measures.emplace(m.phrase, m);
    // A copy, so a later edit to the options would not reach the chosen fields. The list must not
    // be empty here, since front() on an empty vector is undefined.
    audit.chosen = audit.options.front().fields;
    // Has to stay the id of the first option, because the fields above were taken from that one by
    // position.
    audit.chosenOptionId = "opt-a";
    // Each core phrase also has an entry in the measures above. A new one needs a measure too if
    // its numbers are to be found.
    audit.core = {"streak tracker", "habit tracker", "goal tracker"};
    // Stored by locale, like the measures by phrase. The picks are phrases that the fields can
    // form between them: in en-GB, "chore chart" comes from two keywords, while "mood tracker"
    // joins the keyword mood to Tracker in the name.
    for (auto p :
         {proposal("en-GB", "Vaverezed: Habit Tracker", "Streak Tracker & Daily Goals",
                   "routine,planner,chore,chart,diary,mood,water,new,year,gewohnheiten",
                   {"chore chart", "mood tracker"},
                   "Read by 24 of 27 storefronts: carries English demand for Germany and Australia."),
          proposal("de-DE", "Vaverezed: Gewohnheiten", "Ziele & Serienkalender",
                   "gewohnheitstracker,routine,planer,tagesplaner,morgenroutine,stimmung",
                   {"gewohnheiten tracker", "tagesplaner"},
                   "Native phrasing; the English field already gives Germany habit tracker."),
          proposal("en-AU", "Vaverezed: Habit Tracker", "Streaks & New Year Goals",
                   "routine,planner,goal,checklist,habits,reminder", {"new year goals"}, "New year bet.")})
        audit.locales.emplace(p.locale, p);
    return audit;
}

// Some steps read what earlier ones stored: the apps copy the two addresses, and the competitors
// are cut from the pool. Keep those sources above their readers.
DemoContent buildNeutral() {
    DemoContent c;
    c.marker = "quillmere-neutral-demo";
    c.mainKey = "main";
    // The focus carries the store id of the first app below, 1900000101, and its two phrases are
    // the labels of keyword rows 1 and 0. Rename or renumber them together.
    c.focus = neutralFocus;
    // Both apps below use folder index 0, so this list needs at least one entry.
    c.folders = {"Wellbeing"};
    // Set before the apps, whose first row copies both addresses into its update. Set later, the
    // copies would be empty strings.
    c.privacyURL = "https://example.com/vaverezed/privacy";
    c.termsURL = "https://example.com/vaverezed/terms";
    // The focus app must stay first, and the change rows further down name apps by their position
    // here. The second app has no rating and no bundle id, shown as nullopt and not as zero or
    // empty text. Its update names just the last check, so the other AppChange fields keep their
    // defaults.
    c.apps = {
        OwnApp{
            std::string(neutralMainName),
            "1900000101",
            0,
            {"us", "gb", "de", "au", "ca"},
            2180,
            4.8,
            "Productivity",
            "Divazeravi Labs",
            std::string(neutralMainSubtitle),
            "A habit tracker built around one calendar: tick a day, keep the streak, see the month fill in.",
            "com.divazeravilabs.vaverezed",
            AppChange{.autoCheck = AutoCheck::weekly,
                      .lastChecked = "2026-10-26T07:12:00Z",
                      .supportURL = "https://example.com/vaverezed",
                      .privacyURL = c.privacyURL,
                      .termsURL = c.termsURL}},
        OwnApp{"Zudorudad: Meditation Timer",
               "1900000102",
               0,
               {"us", "gb", "de"},
               940,
               std::nullopt,
               "Health & Fitness",
               "Divazeravi Labs",
               "Calm Bells & Breathing",
               "A quiet meditation timer with interval bells and a breathing guide.",
               std::nullopt,
               AppChange{.lastChecked = "2026-10-24T08:00:00Z"}},
    };
    c.pool = neutralPool();
    // Copies the first three pool rows, which are the three with the most ratings because the pool
    // is sorted that way. The min keeps the end iterator inside the pool if it is ever cut below
    // three rows.
    c.competitors.assign(c.pool.begin(), c.pool.begin() + std::min<std::size_t>(3, c.pool.size()));
    c.competitorCategory = "Productivity";
    c.listingDescription = "Tick a day, keep the streak, watch the month fill in.";
    // The en-US row matches the audit's main locale. Keywords are joined by commas without spaces,
    // as spaces would use up part of the App Store's 100 characters; the en-US field takes 85.
    c.listings = {
        listing("en-US", "Vaverezed: Habit Tracker", "Daily Goals & Streak Calendar",
                "routine,planner,goal,daily,checklist,habits,calendar,reminder,self,care,morning,build"),
        listing("en-GB", "Vaverezed: Habit Tracker", "Daily Goals & Streak Calendar",
                "routine,planner,goal,chore,chart,checklist,diary,reminder,mood,water,new,year"),
        listing("de-DE", "Vaverezed: Gewohnheiten", "Ziele & Serienkalender",
                "gewohnheitstracker,routine,planer,ziele,tagesplaner,kalender,erinnerung"),
        listing("en-AU", "Vaverezed: Habit Tracker", "Daily Goals & Streak Calendar",
                "routine,planner,goal,daily,checklist,habits,reminder"),
        listing("en-CA", "Vaverezed: Habit Tracker", "Daily Goals & Habit Calendar",
                "routine,planner,streak,checklist,reminder"),
        listing("es-MX", "Vaverezed: Hábitos diarios", "Metas y calendario de rachas",
                "habitos,rutina,metas,diario,calendario"),
    };
    using S = DemandSource;
    // Other tables address these rows by 0-based position, so add new rows at the end. The numbers
    // are demand, difficulty and rank, with nullopt for no rank. Scope and terms go together:
    // "all" rows bring a German term, "english" rows bring none, and the "local" row brings one
    // for its own market. Demand 0 still names a source, while -1 is paired with S::none.
    c.keywords = {
        kw("habit tracker", "listing", "all", {{"de", "gewohnheiten tracker"}}, 64, 62, 9, S::appleAds),
        kw("streak tracker", "listing", "all", {{"de", "serien tracker"}}, 37, 34, 4, S::autocomplete),
        kw("goal tracker", "listing", "all", {{"de", "ziele tracker"}}, 49, 52, 12, S::astro),
        kw("daily planner", "idea", "all", {{"de", "tagesplaner"}}, 58, 70, 31, S::appleAds),
        kw("habit calendar", "listing", "all", {{"de", "gewohnheitskalender"}}, 28, 24, 2, S::autocomplete),
        kw("routine planner", "idea", "all", {{"de", "routine planer"}}, 33, 30, 6, S::autocomplete),
        kw("to do list", "idea", "english", {}, 72, 88, std::nullopt, S::appleAds),
        kw("morning routine", "idea", "all", {{"de", "morgenroutine"}}, 41, 46, 17, S::astro),
        kw("self care checklist", "idea", "english", {}, 22, 18, 3, S::ratings),
        kw("build habits", "idea", "english", {}, 26, 29, 8, S::autocomplete),
        kw("mood tracker", "idea", "all", {{"de", "stimmungstagebuch"}}, 46, 58, 22, S::astro),
        kw("productivity app", "idea", "english", {}, 55, 79, std::nullopt, S::appleAds),
        kw("chore chart", "idea", "english", {}, 35, 40, std::nullopt, S::autocomplete),
        kw("accountability partner", "listing", "english", {}, 0, 27, std::nullopt, S::autocomplete),
        kw("new year goals", "idea", "local", {{"au", "new year goals"}}, 24, 16, 2, S::astro),
        kw("tiny habits", "idea", "english", {}, -1, 12, std::nullopt, S::none),
    };
    c.ideaWhy = "People searching this want to keep a routine going";
    // The same count as the focus app's ratingCount above; change both together.
    c.ourRatings = 2180;
    // Row 13 is "accountability partner", the row with demand 0 and no rank. Inserting a keyword
    // above it would move the mark to another phrase.
    c.fewResultsRow = 13;
    c.playPackage = "com.divazeravilabs.vaverezed";
    c.playPool = {
        playApp("com.mossline.habitbuilder", "Mossline: Habit Builder", "Mossline Wrenlow", "1,000,000+",
                52300),
        playApp("com.daybookapps.habits", "Daybook Habits & Goals", "Daybook Apps", "500,000+", 18740),
        playApp("com.pondlight.planner", "Pondlight Daily Planner", "Pondlight", "1,000,000+", 31020),
        playApp("com.wickfieldapps.kettlewick", "Kettlewick: Routine Tracker", "Wickfield Apps", "100,000+",
                6210),
        playApp("com.greenrow.goalgarden", "Goal Garden", "Greenrow", "100,000+", 4480),
        playApp("com.tickwell.habittracker", "Tickwell - Habit Tracker", "Tickwell Ltd", "50,000+", 1930),
        playApp("com.loopandco.morningloop", "Morning Loop: Routines", "Loop & Co", "10,000+", 720),
        playApp("com.pebblewin.tracker", "Pebblewin Tracker", "Pebblewin", "10,000+", 410),
        playApp("com.plodwiseapps.plodwise", "Plodwise", "Plodwise Apps", "5,000+", 160),
        playApp("com.wickfieldwrenlow.pocketroutines", "Pocket Routines", "Wickfield Wrenlow", "1,000+", 0),
    };
    // Built from playPackage, so the entry's id and the package stay equal. That package is also
    // the focus app's bundle id.
    c.ownPlayEntry = ownPlayEntry(c.playPackage, std::string(neutralMainName), "Divazeravi Labs", "10,000+");
    // The leading number picks the app: 0 is the focus app, 1 the second one. The October row has
    // neither verdict nor reason, which makes it the change not yet judged; the judged rows carry
    // both.
    c.changes = {
        {0, "2026-09-07", "en-US", "keywords", "habits,goals,daily", "routine,planner,goal,daily,checklist",
         "worked",
         "Mean rank change +5.8 places over 12 cells. Search installs 44 → 63 (21 days each side)."},
        {0, "2026-09-21", "de-DE", "subtitle", "Ziele & Kalender", "Ziele & Serienkalender", "flat",
         "Mean rank change +0.6 places over 6 cells. Search installs 12 → 13."},
        {0, "2026-10-12", "en-GB", "keywords", "routine,planner,goal",
         "routine,planner,goal,chore,chart,mood,water", std::nullopt, std::nullopt},
        {1, "2026-08-30", "en-US", "subtitle", "Meditation Timer", "Calm Bells & Breathing", "worked",
         "Mean rank change +3.9 places over 9 cells."},
    };
    // Positional, in the order of the FunnelRule fields. Search impressions are 80 plus a draw
    // r(40). The view share of 0.17 gains r(6) / 100, so a draw of 3 gives 0.20.
    c.funnel = FunnelRule{80, 40, 0.17, 0.44, 30, 15, 5, 8};
    c.audit = neutralAudit();
    // The answers quote the tables: difficulty 34 and #4 are keyword row 1, #2 is row 4,
    // difficulty 70 is row 3. The localize action points at row 4, "habit calendar". The last
    // action's text is the en-US keyword field without habits and calendar and with mood,water
    // added, as the answer proposes. Edit the rows and these texts together.
    c.chat = {
        {"user", "Which phrases should I push first?", {}},
        {"assistant",
         "Push streak tracker in the US first: Apple suggests it from \"streak t\", difficulty 34 sits "
         "inside your "
         "reach, and you are already #4. Habit calendar is a win to hold at #2. Daily planner has more "
         "demand, but "
         "difficulty 70 is above your reach until you pass about 5K ratings.",
         {{"add_keyword", "streak calendar", std::nullopt, std::nullopt},
          {"localize", std::nullopt, 4, std::nullopt}}},
        {"user", "What am I wasting characters on?", {}},
        {"assistant",
         "Two things: \"habits\" in the en-US field repeats the name, and \"calendar\" repeats the subtitle. "
         "Swap "
         "them for mood,water.",
         {{"audit_field", "keywords", std::nullopt,
           "routine,planner,goal,daily,checklist,reminder,self,care,morning,build,mood,water"}}},
    };
    // Each of these has a listing row above. The en-CA listing is left out of the probe.
    c.probeLocales = {"en-US", "en-GB", "de-DE", "es-MX", "en-AU"};
    c.brainstormName = "Plant care reminders";
    c.brainstormBrief = "Watering and feeding reminders for houseplants, with a photo log of each plant.";
    // Demand comes before difficulty, as in the keyword rows: "plant care" has demand 61 and
    // difficulty 66.
    c.ideas = {
        {"plant watering reminder", 54, 39, "People search the job itself"},
        {"plant care", 61, 66, "Head term, crowded"},
        {"houseplant tracker", 33, 28, "Direct description"},
        {"plant identifier", 72, 84, "Big, but a different app"},
        {"watering schedule", 29, 21, "Specific need"},
        {"succulent care", 18, 14, "Small niche"},
        {"plant journal", 24, 19, "Photo log angle"},
        {"fertilizer reminder", 12, 9, "Long tail"},
    };
    c.resultNames = {"Dewleaf Days",   "Water Me Now", "Plant Pal Diary", "Greenhouse Notes", "Sprigbook",
                     "Fern & Friends", "Dewpot",       "Daily Dew",       "Rootkeeper",       "Sillgarden"};
    // Ten counts for the ten names above, largest first. Keep the two lists the same length.
    c.resultCounts = {48000, 27000, 15600, 8200, 5900, 2100, 880, 390, 110, 30};
    return c;
}

}  // namespace

// Sorted by rating count, highest first, which buildNeutral() relies on when it takes the first
// three as competitors. The list is built once, and the reference stays valid for the rest of the
// run.
const std::vector<StoreApp>& neutralPool() {
    static const std::vector<StoreApp> pool{
        poolApp("1900000201", "Mossline - Habit Builder", 38400),
        poolApp("1900000202", "Daybook Habits", 21900),
        poolApp("1900000203", "Pondlight: Daily Planner", 16250),
        poolApp("1900000204", "Kettlewick", 11800),
        poolApp("1900000205", "Goal Garden", 8420),
        poolApp("1900000206", "Tickwell Habits", 5310),
        poolApp("1900000207", "Morning Loop", 3960),
        poolApp("1900000208", "Pebblewin Tracker", 2740),
        poolApp("1900000209", "Plodwise", 1880),
        poolApp("1900000210", "Habitwren", 1120),
        poolApp("1900000211", "Checkmate Daily", 610),
        poolApp("1900000212", "Pocket Routines", 330),
        poolApp("1900000213", "Dawnquill", 140),
        poolApp("1900000214", "Small Habits Club", 52),
    };
    return pool;
}

const DemoContent& neutralContent() {
    // Built on the first call; later calls return the same object. Initialisation of a local
    // static is thread-safe, so two first callers cannot build it twice.
    static const DemoContent content = buildNeutral();
    return content;
}

}  // namespace stillbrook::DemoSeed
