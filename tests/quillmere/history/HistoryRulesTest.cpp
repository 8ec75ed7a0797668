// The pure rules behind the History and Competitors tabs and the export
// sheet: change texts, the rank chart's geometry, lanes and read-out, the
// series choice, the cards' numbers and texts, the competitor list's texts
// and keyboard travel, and the export sheet's names and days. No window.
#include <gtest/gtest.h>

#include <cmath>

#include <QLocale>
#include <cstdlib>
#include <ctime>

#include "StoreApps.h"
#include "quillmere/history/ChangeText.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/ExportSheet.h"
#include "quillmere/history/FunnelCard.h"
#include "quillmere/history/HistorySeries.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/history/RankGeometry.h"
#include "quillmere/history/WhatWorked.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;
using stillbrook::ChangeEntry;
using stillbrook::CheckRecord;

namespace {

using historytest::storeApp;

// Only the fields passed in are set. The locale stays unset, so such a change counts for every
// market until a test gives it one, and the id keeps its default unless the test fills it in.
ChangeEntry change(std::string date, std::string field, std::optional<std::string> verdict = std::nullopt,
                   std::optional<std::string> tactic = std::nullopt, bool heldOut = false) {
    ChangeEntry c;
    c.date = std::move(date);
    c.field = std::move(field);
    c.verdict = std::move(verdict);
    c.tactic = std::move(tactic);
    c.heldOut = heldOut;
    return c;
}

// Points are pairs of day and rank. A rank of nullopt is a reading that was made and found the
// phrase unranked, which differs from a day without a point. Points are kept in the order given,
// so callers write them in day order.
HistorySeries line(std::int64_t id, std::vector<std::pair<std::string, std::optional<int>>> points) {
    HistorySeries s;
    s.id = id;
    s.label = "phrase " + std::to_string(id);
    s.points = std::move(points);
    return s;
}

// Rows follow the order of the pairs, so a test can tell board order from id order. Listing rows
// stay empty; tests of locale claims add their own.
stillbrook::Board boardWith(std::vector<std::pair<std::int64_t, bool>> keywords,
                            std::vector<std::string> markets) {
    stillbrook::Board board;
    board.markets = std::move(markets);
    for (auto [id, hidden] : keywords) {
        stillbrook::BoardRow row;
        row.keyword.id = id;
        row.keyword.label = "k" + std::to_string(id);
        row.keyword.hidden = hidden;
        board.rows.push_back(row);
    }
    return board;
}

// An empty term becomes "term N", so each reading carries text that a series can take as its
// label. Passing a term of one's own shows which reading the label came from.
CheckRecord reading(std::int64_t keyword, std::string market, std::string day, std::optional<int> rank,
                    std::string term = {}) {
    CheckRecord r;
    r.keywordId = keyword;
    r.storefront = std::move(market);
    r.day = std::move(day);
    r.rank = rank;
    r.term = term.empty() ? "term " + std::to_string(keyword) : term;
    return r;
}

}  // namespace

TEST(ChangeTexts, FieldsTacticsVerdictsAndLanguages) {
    struct F {
        const char* raw;
        const char* name;
    };
    // A locale in front ("en-US keywords") and a device behind ("Screenshots iPhone 6.7") are
    // dropped. Known names must match whole: "appStoreVersion" is "New version", yet
    // "appStoreVersionLocalization" falls through to the general rule, which splits the words at
    // capitals and lowers all but the first letter.
    for (auto [raw, name] : std::vector<F>{{"promotionalText", "Promotional text"},
                                           {"Screenshots iPhone 6.7", "Screenshots"},
                                           {"appStoreVersion", "New version"},
                                           {"versionString", "New version"},
                                           {"en-US keywords", "Keywords"},
                                           {"featureGraphic", "Feature graphic"},
                                           {"bundleVersion", "App build"},
                                           {"title", "Name"},
                                           {"whatsNew", "Release notes"},
                                           {"appStoreVersionLocalization", "App store version localization"},
                                           {"", ""}})
        EXPECT_EQ(ChangeText::field(raw), name) << raw;
    EXPECT_EQ(ChangeText::tactic("title"), "Name");
    EXPECT_EQ(ChangeText::tactic("new locale"), "New language");
    EXPECT_EQ(ChangeText::tactic("promo"), "Promotional text");
    EXPECT_EQ(ChangeText::tactic("release notes"), "Release notes");
    EXPECT_EQ(ChangeText::tactic("other"), "Other");

    EXPECT_EQ(ChangeText::verdict("worked"), "helped");
    EXPECT_EQ(ChangeText::verdict("installs up"), "more installs (no rank data)");
    // No verdict, an empty one and the word itself must all read as still measuring, in text and
    // in colour alike, so callers need not check for a missing verdict first.
    for (auto raw : {std::optional<std::string>{}, std::optional<std::string>{"measuring"},
                     std::optional<std::string>{""}}) {
        EXPECT_EQ(ChangeText::verdict(raw), "measuring");
        EXPECT_EQ(ChangeText::color(raw).dark, Vedor::amber.dark);
    }
    EXPECT_EQ(ChangeText::color(std::string("worked")).dark, Vedor::push.dark);
    EXPECT_EQ(ChangeText::color(std::string("worse")).dark, Vedor::coral.dark);
    // Shares its colour with "worked" but at 0.7 alpha, so the two stay distinguishable although
    // both are good news.
    const DynColor up = ChangeText::color(std::string("installs up"));
    EXPECT_EQ(up.dark, Vedor::push.dark);
    EXPECT_DOUBLE_EQ(up.darkAlpha, 0.7);

    // Both separators are accepted, underscore here and hyphen below, and the region is put in
    // brackets after the language.
    EXPECT_EQ(ChangeText::locale(std::string("pt_BR")), "Portuguese (BR)");
    EXPECT_EQ(ChangeText::locale(std::string("en-US")), "English (US)");
    EXPECT_EQ(ChangeText::locale(std::string("de")), "German");
    EXPECT_EQ(ChangeText::locale(std::nullopt), "All languages");
    EXPECT_EQ(ChangeText::locale(std::string("")), "All languages");
    // Nothing is left once the separators are taken away, so this counts as no locale rather than
    // as a language with an empty name.
    EXPECT_EQ(ChangeText::locale(std::string("-_")), "All languages");
    EXPECT_EQ(ChangeText::locale(std::string("zh-Hans")), "Chinese (Simplified)");
}

TEST(RankChartGeometry, LogarithmicRankAxisAndPlot) {
    // The fraction is ln(rank) / ln(201): for rank 10 that is 2.302585 / 5.303305 = 0.43418. The
    // comparison is exact on purpose, as is the next one: the top 10 line and a point at rank 10
    // must land on the very same height.
    EXPECT_EQ(RankGeometry::rankFraction(10), 0.4341792774341453);
    EXPECT_EQ(RankGeometry::rankFraction(10), RankGeometry::top10Fraction);
    struct T {
        int rank;
        double f;
    };
    // Rank 1 gives ln(1) = 0, the top. Rank 200 gives 0.99906, just short of the bottom, because
    // the scale ends at 201; that keeps the last real rank apart from the unranked ones.
    for (auto [rank, f] :
         std::vector<T>{{1, 0}, {3, 0.20716}, {25, 0.60696}, {50, 0.73766}, {100, 0.86836}, {200, 0.99906}})
        EXPECT_NEAR(RankGeometry::rankFraction(rank), f, 5e-6) << rank;
    // The margins are 52 on the left, 24 on the right (600 - 576) and 40 below (400 - 360),
    // leaving a plot 524 wide. Later tests count on these numbers.
    const auto plot = RankGeometry::plotFor(600, 400);
    EXPECT_DOUBLE_EQ(plot.left, 52);
    EXPECT_DOUBLE_EQ(plot.right(), 576);
    EXPECT_DOUBLE_EQ(plot.bottom(), 360);
    EXPECT_DOUBLE_EQ(RankGeometry::yOf(plot, 1), plot.top);
    // Everything from 201 on, and no rank at all, is drawn on the bottom edge, so a line never
    // leaves the plot.
    EXPECT_DOUBLE_EQ(RankGeometry::yOf(plot, 201), plot.bottom());
    EXPECT_DOUBLE_EQ(RankGeometry::yOf(plot, 500), plot.bottom());
    EXPECT_DOUBLE_EQ(RankGeometry::yOf(plot, std::nullopt), plot.bottom());
}

// "Not in top 200" ends 6 left of the plot's right edge, 9 above its bottom,
// where a phrase that dropped out ends its line with a dot: the text steps
// left of such dots and stays put for dots elsewhere.
TEST(RankChartGeometry, EdgeLabelsStepLeftOfEndDotsThatWouldCoverThem) {
    const auto plot = RankGeometry::plotFor(600, 400);
    // In numbers the text's right edge is at 570 and its middle at 351, so it covers 500 to 570
    // across and 345 to 357 down. A dot on the bottom edge, at 360, lies 9 below the middle and
    // touches the text only through its reach.
    const double right = plot.right() - 6, middle = plot.bottom() - 9, width = 70, height = 12;
    // Taken from the geometry itself and not written as a number, so the expected places below
    // move with the dot's size.
    const double reach = RankGeometry::endDotReach;
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> ends;
        double expected;
    } cases[] = {
        {"no lines", {}, right},
        {"a line ending ranked high", {{plot.right(), plot.top + 20}}, right},
        {"a line ending unranked on the last day", {{plot.right(), plot.bottom()}}, plot.right() - reach - 2},
        {"a line that dropped out earlier, far left", {{plot.left + 40, plot.bottom()}}, right},
        {"a dot under the text's middle", {{right - 35, plot.bottom()}}, right - 35 - reach - 2},
        {"two dots, the second reached after the first move",
         {{plot.right(), plot.bottom()}, {plot.right() - 80, plot.bottom()}},
         plot.right() - 80 - reach - 2},
    };
    for (const auto& c : cases) {
        // What goes in and comes out is the text's right edge, not its left. A covering dot at x
        // moves it to x - reach - 2, a gap of 2 beyond the halo, and the new place has to be clear
        // of the remaining dots too.
        const double at = RankGeometry::clearOfEnds(right, middle, width, height, c.ends);
        EXPECT_DOUBLE_EQ(at, c.expected) << c.what;
        // Whatever the case, no dot's halo reaches into the text.
        for (const auto& [x, y] : c.ends)
            EXPECT_FALSE(std::abs(y - middle) < height / 2 + reach && x + reach > at - width &&
                         x - reach < at)
                << c.what;
    }
}

TEST(RankChartGeometry, DaysSpanLabelsAndHover) {
    // Without a single point there is no first or last day, so the result is empty whether the
    // lines are missing or merely have no readings. Callers must check before using it.
    EXPECT_FALSE(RankGeometry::daysOf({line(1, {}), line(2, {})}));
    EXPECT_FALSE(RankGeometry::daysOf({}));
    // First and last are taken over all lines together: the second line's only day falls inside
    // the first line's range and changes neither end. From 2 to 12 March is a span of 10 days.
    auto days =
        RankGeometry::daysOf({line(1, {{"2026-03-02", 4}, {"2026-03-12", 3}}), line(2, {{"2026-03-05", 1}})});
    ASSERT_TRUE(days);
    EXPECT_EQ(days->first, "2026-03-02");
    EXPECT_EQ(days->last, "2026-03-12");
    EXPECT_EQ(days->span, 10);
    // One day only: span 1, and the seventh label names the following day.
    auto single = RankGeometry::daysOf({line(1, {{"2026-03-02", 4}})});
    EXPECT_EQ(single->span, 1);
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(RankGeometry::dayLabelCounts(1), (V{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(RankGeometry::dayLabelCounts(6), (V{0, 1, 2, 3, 4, 5, 6}));
    // Seven labels sit at i * span / 6, cut down to whole days: 10 / 6 = 1.67 gives day 1 and 40 /
    // 6 = 6.67 gives day 6. The pointer's day is rounded instead, so the two rules should not be
    // merged.
    EXPECT_EQ(RankGeometry::dayLabelCounts(10), (V{0, 1, 3, 5, 6, 8, 10}));
    EXPECT_EQ(RankGeometry::dayLabelCounts(30), (V{0, 5, 10, 15, 20, 25, 30}));
    // Halves round away from zero: 0.25 of 10 days is 2.5, day 3.
    EXPECT_EQ(RankGeometry::hoverDay(*days, 0.25), "2026-03-05");
    EXPECT_EQ(RankGeometry::hoverDay(*days, 0), "2026-03-02");
    EXPECT_EQ(RankGeometry::hoverDay(*days, 1), "2026-03-12");
    // The pointer left and right of the plot clamps; a canvas too narrow has none.
    EXPECT_EQ(RankGeometry::hoverAt(10, 600), 0.0);
    EXPECT_EQ(RankGeometry::hoverAt(590, 600), 1.0);
    // The plot starts at 52 and is 524 wide, so 262 into it is exactly one half.
    EXPECT_DOUBLE_EQ(*RankGeometry::hoverAt(52 + 262, 600), 0.5);
    // A canvas 76 wide is used up by the margins, 52 + 24, which leaves a plot of width 0. There
    // is no fraction to give, as it would mean dividing by zero.
    EXPECT_FALSE(RankGeometry::hoverAt(30, 76));
}

TEST(RankChartGeometry, ChangeMarkersTakeTwoLanesAndSkipWhatTheyMust) {
    const auto plot = RankGeometry::plotFor(600, 400);
    RankGeometry::Days days{"2026-03-01", "2026-03-31", 30};
    // Stands in for measuring text with a font: with every label 100 wide, lanes and positions
    // come out the same on every machine.
    auto width100 = [](const std::string&) { return 100.0; };
    // Held out first on its date: it claims nothing, the next change of that date is marked.
    auto marks = RankGeometry::markers(
        {change("2026-03-10", "keywords", "worked", "keywords", true),
         change("2026-03-10", "subtitle", "worse", "subtitle"), change("2026-03-10", "name"),
         change("2026-02-28", "name"), change("2026-04-01", "name"), change("2026-03-01", "name"),
         change("2026-03-31", "name")},
        plot, days, width100);
    // Of seven changes three remain. The held out one is skipped, "subtitle" takes 10 March and
    // the "name" change of that date finds it taken, while 28 February and 1 April lie outside the
    // days shown. Both end days count as inside.
    ASSERT_EQ(marks.size(), 3u);
    // The markers come out in date order although 10 March was passed in first; lanes are handed
    // out from left to right and need that order.
    EXPECT_EQ(marks[0].change.date, "2026-03-01");
    EXPECT_EQ(marks[1].change.field, "subtitle");
    EXPECT_EQ(marks[1].label, "Subtitle \u00B7 hurt");
    EXPECT_EQ(marks[2].change.date, "2026-03-31");
    // The last day's label slides left to end on the plot's right edge.
    EXPECT_DOUBLE_EQ(marks[2].labelLeft + marks[2].labelWidth, plot.right());
    // Three overlapping labels: lanes 0 and 1, the third keeps only its line.
    auto crowded = RankGeometry::markers(
        {change("2026-03-10", "name"), change("2026-03-11", "name"), change("2026-03-12", "name")}, plot,
        days, width100);
    // One day is 524 / 30, about 17.5 wide, so labels of 100 on neighbouring days must overlap.
    // The change that finds no free lane still stays in the result, with an empty lane, because
    // its line is drawn all the same.
    ASSERT_EQ(crowded.size(), 3u);
    EXPECT_EQ(crowded[0].lane, 0);
    EXPECT_EQ(crowded[1].lane, 1);
    EXPECT_FALSE(crowded[2].lane);
    // "other" names the field instead.
    EXPECT_EQ(RankGeometry::markerLabel(change("2026-03-10", "promotionalText", std::nullopt, "other")),
              "Promotional text \u00B7 measuring");
}

TEST(RankChartGeometry, ReadoutSortsByRankAndCardFlips) {
    std::vector<HistorySeries> series = {line(1, {{"2026-03-01", 30}, {"2026-03-05", 7}}),
                                         line(2, {{"2026-03-04", std::nullopt}}),
                                         line(3, {{"2026-03-01", 7}}), line(4, {{"2026-03-09", 1}})};
    // The day asked for lies between readings on purpose. Each series answers with its last
    // reading on or before that day, so the rank 7 that the first one reaches on 5 March must not
    // show yet.
    auto rows = RankGeometry::readout(series, "2026-03-04");
    ASSERT_EQ(rows.size(), 3u);  // series 4 has nothing on or before the day
    // This is the position in the list passed in, not the series' id: position 2 holds the series
    // with id 3. Colours and labels are looked up through it.
    EXPECT_EQ(rows[0].series, 2u);
    EXPECT_EQ(rows[0].rank, 7);
    EXPECT_EQ(rows[1].series, 0u);  // between readings: the earlier one
    EXPECT_EQ(rows[1].rank, 30);
    EXPECT_EQ(rows[2].series, 1u);  // unranked last
    const auto plot = RankGeometry::plotFor(600, 400);
    // The card starts 14 right of the pointer, 100 + 14. Its height is 26 plus 16 for each row: 26
    // + 3 * 16 = 74, and 26 alone with no rows.
    EXPECT_DOUBLE_EQ(RankGeometry::cardFor(plot, 100, 3).left, 114);
    EXPECT_DOUBLE_EQ(RankGeometry::cardFor(plot, 100, 3).height, 74);
    // At 223 from the right edge the card would end 1 past it, so it flips to the pointer's left.
    // Its left edge is then 224 away, which fits a card 210 wide with the same gap of 14 on either
    // side.
    EXPECT_DOUBLE_EQ(RankGeometry::cardFor(plot, plot.right() - 223, 0).left, plot.right() - 223 - 224);
    EXPECT_DOUBLE_EQ(RankGeometry::cardFor(plot, plot.right() - 223, 0).height, 26);
    EXPECT_EQ(RankGeometry::accessibilityValue({}), "No history yet");
    // Read aloud is each line's last reading, 7 here and not the earlier 30, and a last reading
    // without a rank is said in words.
    EXPECT_EQ(RankGeometry::accessibilityValue({series[0], series[1]}),
              "phrase 1 rank 7, phrase 2 not ranked");
}

TEST(DayLabels, NameTheWrittenDayInEveryZone) {
    // Month and weekday names and their order come from the default locale, so it is fixed here;
    // the machine's own would give other texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may overwrite or free the text that getenv pointed to.
    // Afterwards the old pointer serves only to tell whether the variable was set.
    const std::string keep = old ? old : "";
    // The zones run from 14 hours ahead of UTC to 11 behind, with Kathmandu's odd 45 minutes
    // between. A label made by way of an instant in time would slip to the day before or after in
    // some of them.
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/Adak",
                             "Asia/Kathmandu", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        // The C library keeps the zone it read last; without this call the new value of TZ might
        // not take effect.
        tzset();
        EXPECT_EQ(RankChart::shortDay("2025-03-05"), "5 Mar") << zone;
        EXPECT_EQ(RankChart::longDay("2025-03-05"), "Wed 5 Mar") << zone;
    }
    // An unset variable must be unset again and not set to empty text: unset means the system's
    // zone, while an empty TZ means UTC, and later tests in this process would run in a different
    // zone.
    if (old)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // 30 February has the right shape but is no date, so the short label falls back to the text
    // after its first five characters. "soon" has only four, which leaves nothing. The long label
    // falls back to the whole text.
    EXPECT_EQ(RankChart::shortDay("2025-02-30"), "02-30");
    EXPECT_EQ(RankChart::shortDay("soon"), "");
    EXPECT_EQ(RankChart::longDay("2025-02-30"), "2025-02-30");
}

TEST(HistorySeriesChoice, BestEightVisiblePhrasesInOrder) {
    // Eleven keywords; 3 hidden; 11 without readings in the market.
    std::vector<std::pair<std::int64_t, bool>> keywords;
    for (std::int64_t id = 1; id <= 11; ++id) keywords.emplace_back(id, id == 3);
    auto board = boardWith(keywords, {"us", "de"});
    std::vector<CheckRecord> history;
    // Entry id - 1 is the phrase's rank on 3 March. Phrase 3 holds the best rank, 1, but is
    // hidden, so its rank must neither show nor use up one of the eight places. Phrases 4 and 6
    // tie at 9, and 5 and 9 are both unranked, to show that ties keep board order.
    const std::vector<std::optional<int>> latest = {5, 2, 1, 9, std::nullopt, 9, 40, 12, std::nullopt, 3};
    for (std::int64_t id = 1; id <= 10; ++id) {
        // An older reading with the same rank for all: if it were used for the order, every phrase
        // would tie.
        history.push_back(reading(id, "us", "2026-03-02", 50));
        // Another market's reading on the same day, with the best rank there is. Were markets
        // mixed up, every phrase would stand at 1.
        history.push_back(reading(id, "de", "2026-03-03", 1));
        history.push_back(
            reading(id, "us", "2026-03-03", latest[std::size_t(id - 1)], "latest " + std::to_string(id)));
    }
    // Out of day order, as history may come: sorted within the series.
    history.push_back(reading(1, "us", "2026-03-01", 60));
    auto series = HistoryLogic::seriesFor("us", board, history);
    std::vector<std::int64_t> ids;
    for (const auto& s : series) ids.push_back(s.id);
    // Ranks 1(hidden 3 out), 2, 3, 5, 9, 9 (id 4 before 6), 12, 40; unranked ones (5, 9) cut at eight.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 10, 1, 4, 6, 8, 7, 5}));
    // The label is the term of the latest reading, not the keyword's own label on the board, which
    // would be "k2".
    EXPECT_EQ(series[0].label, "latest 2");
    // Colours go by place in the result, not by phrase id: the first series gets the first colour
    // whichever phrase it is.
    EXPECT_EQ(series[0].color.dark, Vedor::ping.dark);
    EXPECT_EQ(series[1].color.dark, 0x6EC1FFu);
    EXPECT_EQ(series[2].points.front().first, "2026-03-01");
    // The three us readings of phrase 1, on 1, 2 and 3 March. The first was stored last, yet it
    // leads the points and does not count as the latest, so the phrase keeps rank 5 and its third
    // place.
    EXPECT_EQ(series[2].points.size(), 3u);
    EXPECT_EQ(series[7].points.back().second, std::nullopt);
    EXPECT_EQ(HistoryLogic::rankText(series[0]), "#2");
    EXPECT_EQ(HistoryLogic::rankText(series[7]), "Not ranked");
    // A market without any reading gives an empty list, not phrases with empty lines.
    EXPECT_TRUE(HistoryLogic::seriesFor("fr", board, history).empty());
}

// The series from the market's positions, over readings in the orders they
// may come: each phrase's latest day and its last reading that day decide
// its place and label, its points keep day order and, within a day, the
// order they came in.
TEST(HistorySeriesChoice, SeriesFromPositionsWhateverOrderReadingsCome) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, bool>> keywords;  // board rows: id, hidden
        std::vector<CheckRecord> history;
        std::optional<std::vector<std::size_t>> positions;  // all readings when absent
        std::vector<std::string> expected;                  // "id label: day=rank ..." per series
    };
    // In the first case phrase 1 has two readings on 2 March, 30 and then 4. The later one
    // decides, so it stands ahead of phrase 2 at 20; with 30 it would come second. Both readings
    // remain as points. The fourth case gives the same phrases other ranks each day, and only the
    // last day's 5, 15 and 25 set the order.
    const Case cases[] = {
        {"two readings on the latest day: the later one stands",
         {{1, false}, {2, false}},
         {reading(1, "us", "2026-03-01", 9), reading(2, "us", "2026-03-01", 5),
          reading(1, "us", "2026-03-02", 30, "old"), reading(2, "us", "2026-03-02", 20),
          reading(1, "us", "2026-03-02", 4, "new")},
         std::nullopt,
         {"1 new: 2026-03-01=9 2026-03-02=30 2026-03-02=4", "2 term 2: 2026-03-01=5 2026-03-02=20"}},
        {"out of day order: sorted, a day's readings in the order they came",
         {{1, false}},
         {reading(1, "us", "2026-03-03", 3, "third"), reading(1, "us", "2026-03-01", 7),
          reading(1, "us", "2026-03-03", 2, "last"), reading(1, "us", "2026-03-02", std::nullopt)},
         std::nullopt,
         {"1 last: 2026-03-01=7 2026-03-02=- 2026-03-03=3 2026-03-03=2"}},
        {"a latest day read first, then older days",
         {{1, false}, {2, false}},
         {reading(1, "us", "2026-03-05", 50, "newest"), reading(2, "us", "2026-03-01", 60),
          reading(1, "us", "2026-03-01", 1, "oldest")},
         std::nullopt,
         {"1 newest: 2026-03-01=1 2026-03-05=50", "2 term 2: 2026-03-01=60"}},
        {"phrases in a different order every day, and phrases off the board",
         {{3, false}, {1, false}, {2, false}},
         {reading(1, "us", "2026-03-01", 10), reading(2, "us", "2026-03-01", 20),
          reading(9, "us", "2026-03-01", 1), reading(3, "us", "2026-03-01", 30),
          reading(3, "us", "2026-03-02", 3), reading(9, "us", "2026-03-02", 1),
          reading(2, "us", "2026-03-02", 2), reading(1, "us", "2026-03-02", 1),
          reading(2, "us", "2026-03-03", 25), reading(1, "us", "2026-03-03", 15),
          reading(3, "us", "2026-03-03", 5)},
         std::nullopt,
         {"3 term 3: 2026-03-01=30 2026-03-02=3 2026-03-03=5",
          "1 term 1: 2026-03-01=10 2026-03-02=1 2026-03-03=15",
          "2 term 2: 2026-03-01=20 2026-03-02=2 2026-03-03=25"}},
        {"positions past the end or at another market's readings are passed over",
         {{1, false}, {2, false}},
         {reading(1, "us", "2026-03-01", 8), reading(1, "de", "2026-03-02", 1),
          reading(2, "us", "2026-03-01", 4)},
         std::vector<std::size_t>{0, 1, 7, 2, 99},
         {"2 term 2: 2026-03-01=4", "1 term 1: 2026-03-01=8"}},
        {"a phrase on the board twice is shown twice; a hidden row gives way to a visible one",
         {{1, false}, {2, true}, {1, false}, {2, false}},
         {reading(1, "us", "2026-03-01", 3), reading(2, "us", "2026-03-01", 6)},
         std::nullopt,
         {"1 term 1: 2026-03-01=3", "1 term 1: 2026-03-01=3", "2 term 2: 2026-03-01=6"}},
        {"no visible phrase", {{1, true}}, {reading(1, "us", "2026-03-01", 3)}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = boardWith(c.keywords, {"us", "de"});
        std::vector<std::size_t> positions;
        if (c.positions) {
            positions = *c.positions;
        } else {
            // Without positions of its own a case uses every reading in stored order, other
            // markets' included, as passing over those is up to the function.
            for (std::size_t i = 0; i < c.history.size(); ++i) positions.push_back(i);
        }
        // Turns each series into one line of text, with "-" for no rank, so a failed comparison
        // prints something readable and covers id, label, days and ranks at once.
        const auto texts = [](const std::vector<HistorySeries>& series) {
            std::vector<std::string> out;
            for (const auto& s : series) {
                std::string text = std::to_string(s.id) + " " + s.label + ":";
                for (const auto& [day, rank] : s.points)
                    text += " " + day + "=" + (rank ? std::to_string(*rank) : "-");
                out.push_back(text);
            }
            return out;
        };
        EXPECT_EQ(texts(HistoryLogic::seriesFor("us", board, c.history, positions)), c.expected);
        // The app model's index of the whole history gives the screen the same.
        if (!c.positions) {
            // The second form takes one market's positions already grouped by phrase. Cases with
            // hand-picked positions are left out, since the index always covers the whole history.
            // The index made here is a temporary that lives to the end of the whole expression,
            // long enough for the texts to be built from it.
            EXPECT_EQ(texts(HistoryLogic::seriesFor(board, c.history, *indexHistory(c.history)["us"])),
                      c.expected);
        }
    }
}

// A run's end indexes again only the markets it stored readings in: the
// index is the whole history's, and the other markets' positions are the
// ones the shown index holds, not copies.
TEST(HistorySeriesChoice, MarketsIndexedAgainGiveTheWholeIndexAndShareTheRest) {
    const std::vector<CheckRecord> before = {
        reading(1, "us", "2026-03-01", 9), reading(1, "gb", "2026-03-01", 4),
        reading(2, "us", "2026-03-01", 5), reading(2, "de", "2026-03-01", 7),
        reading(2, "gb", "2026-03-02", 3)};
    // The new history keeps every old reading at its old position: one is replaced in place and
    // the others are added at the end. Sharing positions relies on this, because a removed or
    // moved reading would leave the untouched markets pointing at the wrong ones.
    std::vector<CheckRecord> after = before;
    after[4].rank = 2;  // the day's reading of its cell again, in its place
    after.push_back(reading(1, "us", "2026-03-02", 8));
    after.push_back(reading(2, "fr", "2026-03-02", 1));  // a market new to the history
    after.push_back(reading(2, "us", "2026-02-28", 6));  // an older day, stored late
    const HistoryByMarket shown = indexHistory(before);
    // The markets named must include each one whose readings changed, "fr" among them although the
    // shown index has no entry for it yet. A market left out keeps its old positions.
    const HistoryByMarket again = indexHistoryAgain(shown, after, {"us", "gb", "fr"});
    EXPECT_EQ(again, indexHistory(after));
    // Compares addresses, not contents: "de" must be the same object in both indexes, while "us"
    // in the next check must be a new one, so that whoever still holds the shown index sees no
    // change.
    EXPECT_EQ(again.at("de").operator->(), shown.at("de").operator->());
    EXPECT_NE(again.at("us").operator->(), shown.at("us").operator->());
    // Positions are grouped by phrase and sorted by day. Phrase 2 has 7 before 2 because the
    // reading stored last is of 28 February, older than the one at position 2.
    EXPECT_EQ(*again.at("us"), (PhrasePositions{{1, {0, 5}}, {2, {7, 2}}}));
}

TEST(HistorySeriesChoice, ChangesBelongToMarketsByLocaleClaims) {
    auto board = boardWith({}, {"us", "de", "fr"});
    stillbrook::ListingRow us;
    us.storefront = "us";
    auto claim = [](const char* locale, stillbrook::IndexClaim::Status status) {
        stillbrook::IndexClaim c;
        c.storefront = "us";
        c.locale = locale;
        c.status = status;
        return c;
    };
    // The listing holds its own en-US text, so an English change belongs to this market. For es-MX
    // the claim was refuted, so a Spanish change does not, though the claim is there.
    us.reads = {claim("en-US", stillbrook::IndexClaim::Status::own),
                claim("es-MX", stillbrook::IndexClaim::Status::refuted)};
    // A second row for the same market with a claim that contradicts the first. If the rows were
    // merged or the last one won, the Spanish change would appear.
    stillbrook::ListingRow usAgain = us;
    usAgain.reads = {claim("es-MX", stillbrook::IndexClaim::Status::measured)};
    board.listingRows = {us, usAgain};
    auto everywhere = change("2026-03-01", "name");
    auto english = change("2026-03-02", "name");
    english.locale = "en-US";
    auto spanish = change("2026-03-03", "name");
    spanish.locale = "es-MX";
    auto us1 = HistoryLogic::changesFor("us", board, {everywhere, english, spanish});
    ASSERT_EQ(us1.size(), 2u);  // only the first listing row counts; es-MX refuted there
    EXPECT_EQ(us1[1].date, "2026-03-02");
    // No listing row speaks for "fr", so the change with a locale is left out and only the one for
    // all languages remains.
    EXPECT_EQ(HistoryLogic::changesFor("fr", board, {everywhere, english}).size(), 1u);
    EXPECT_EQ(stillbrook::Markets::name("de"), "Germany");
    EXPECT_EQ(stillbrook::Markets::name("zz"), "ZZ");
    // With no choice made, the board's first market is shown. A market that was chosen stands even
    // when the board lacks it, and an empty board without a choice gives none.
    EXPECT_EQ(HistoryLogic::shownMarket(std::nullopt, board), "us");
    EXPECT_EQ(HistoryLogic::shownMarket(std::string("jp"), board), "jp");
    EXPECT_FALSE(HistoryLogic::shownMarket(std::nullopt, boardWith({}, {})));
    EXPECT_EQ(HistoryLogic::hoverStart(std::string("0.5")), 0.5);
    EXPECT_EQ(HistoryLogic::hoverStart(std::string("1.7")), 1.7);  // not clamped
    EXPECT_EQ(HistoryLogic::hoverStart(std::string("-0.25")), -0.25);
    // The whole text must be a plain decimal number. "." and "+" have no digits, "0.5x" has
    // something left over, and "1e3" is refused although the C library's own number parsing would
    // take it.
    for (const char* bad : {"abc", "", ".", "0.5x", "1e3", "+"})
        EXPECT_FALSE(HistoryLogic::hoverStart(std::string(bad))) << bad;
    EXPECT_FALSE(HistoryLogic::hoverStart(std::nullopt));
}

TEST(WhatWorkedRules, TacticRowsCountsAndTheNewestFive) {
    // The four usual tactics are listed in a fixed order even with no change at all, so the card
    // has rows to show from the start.
    auto untried = WhatWorkedLogic::rows({});
    ASSERT_EQ(untried.size(), 4u);
    EXPECT_EQ(WhatWorkedLogic::countText(untried[0]), "not tried");
    EXPECT_EQ(WhatWorkedLogic::helpText(untried[3]), "No change of this kind judged yet.");
    EXPECT_EQ(ChangeText::tactic(untried[2].tactic), "Name");
    EXPECT_EQ(ChangeText::tactic(untried[3].tactic), "New language");
    // 20 judged changes, 10 worked; "promo" has 2 judged, 1 worked: (4 × 0.5 + 1) ÷ 6.
    std::vector<ChangeEntry> all;
    for (int i = 0; i < 18; ++i)
        all.push_back(change("2026-01-01", "keywords", i < 9 ? "worked" : "flat", "keywords"));
    all.push_back(change("2026-01-02", "promo", "worked", "promo"));
    all.push_back(change("2026-01-02", "promo", "worse", "promo"));
    auto rows = WhatWorkedLogic::rows(all);
    // "promo" is not one of the four fixed tactics; it gets a fifth row, after them, because it
    // has judged changes.
    ASSERT_EQ(rows.size(), 5u);
    const auto& promo = rows[4];
    EXPECT_EQ(promo.tactic, "promo");
    EXPECT_DOUBLE_EQ(promo.rate, 0.5);
    EXPECT_EQ(WhatWorkedLogic::countText(promo), "1 of 2 \u00B7 early");
    EXPECT_EQ(WhatWorkedLogic::helpText(promo),
              "1 of 2 judged changes helped; the bar is smoothed toward your overall rate because there are "
              "fewer than 3.");
    // With 18 judged changes the "early" mark is gone, and so is the remark about fewer than 3 in
    // the help text.
    EXPECT_EQ(WhatWorkedLogic::countText(rows[0]), "9 of 18");
    EXPECT_EQ(WhatWorkedLogic::helpText(rows[0]),
              "9 of 18 judged changes helped; the bar is smoothed toward your overall rate.");
    std::vector<ChangeEntry> seven;
    // Ids equal the day of the month, so the ids checked below show both the order, newest first,
    // and where the list was cut: 7 down to 3.
    for (int i = 1; i <= 7; ++i) {
        seven.push_back(change("2026-01-0" + std::to_string(i), "name"));
        seven.back().id = i;
    }
    auto recent = WhatWorkedLogic::recent(seven);
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent.front().id, 7);
    EXPECT_EQ(recent.back().id, 3);
    EXPECT_EQ(WhatWorkedLogic::recent({seven[0]}).size(), 1u);
}

TEST(FunnelRules, NumbersRatesRowsAndFreshness) {
    using S = FunnelLogic::Summary;
    EXPECT_EQ(FunnelLogic::n(1234567), "1,234,567");
    EXPECT_EQ(FunnelLogic::n(12345), "12,345");
    EXPECT_EQ(FunnelLogic::n(999), "999");
    EXPECT_EQ(FunnelLogic::n(0), "0");
    S search{"App Store search", 1000, 400, 35, 20};
    // Rates are whole percentages, cut and not rounded: 35 of 1000 is 3.5 and gives 3. Conversion
    // is 20 of 400, which is 5, and further down 3 of 40, 7.5, gives 7.
    EXPECT_EQ(FunnelLogic::viewRate(search), 3);
    EXPECT_EQ(FunnelLogic::conversion(search), 5);
    S web{"Web referrer", 0, 40, 0, 3};
    // A rate over zero has no value, so it is empty and not 0, which would claim a measured rate.
    EXPECT_FALSE(FunnelLogic::viewRate(web));
    EXPECT_EQ(FunnelLogic::conversion(web), 7);
    EXPECT_FALSE(FunnelLogic::conversion(S{"x", 5, 0, 0, 0}));
    std::vector<S> six = {search, S{"a", 900, 10, 1, 1}, S{"b", 0, 0, 0, 0},
                          web,    S{"c", 10, 1, 1, 1},   S{"d", 5, 1, 1, 1}};
    auto shown = FunnelLogic::shownRows(six);
    // The row "b" has nothing but zeros and is dropped before the cut at four, so "c" still gets
    // in and "d" is the one left out. A row with some numbers stays even when its first is 0, as
    // the web one does.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2].source, "Web referrer");
    EXPECT_EQ(shown[3].source, "c");
    EXPECT_TRUE(FunnelLogic::referrerNote(six));
    EXPECT_FALSE(FunnelLogic::referrerNote({search}));
    EXPECT_DOUBLE_EQ(FunnelLogic::scale(six), 1000);
    // With no rows the scale is 1 and not 0, so it can be divided by without a check.
    EXPECT_DOUBLE_EQ(FunnelLogic::scale({}), 1);

    // Set here again because a test may run alone or in another order, and the texts below depend
    // on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The present moment is passed in, so "2 hr. ago" does not depend on when the test runs.
    auto now = *stillbrook::Clock::parseISO("2026-03-14T12:00:00Z");
    EXPECT_EQ(FunnelLogic::relative("2026-03-14T10:00:00Z", now), "2 hr. ago");
    // A time that cannot be parsed is shown as it was written; the line below puts "then" into its
    // text in the same way.
    EXPECT_EQ(FunnelLogic::relative("yesterday", now), "yesterday");
    EXPECT_EQ(FunnelLogic::freshnessLine(std::string("2026-03-14"), std::string("2026-03-14T10:00:00Z"), now),
              "Data through 14 Mar \u00B7 read 2 hr. ago");
    EXPECT_EQ(FunnelLogic::freshnessLine(std::string("2026-03-14"), std::nullopt, now),
              "Data through 14 Mar");
    EXPECT_EQ(FunnelLogic::freshnessLine(std::string("2026-03-14"), std::string("then"), now),
              "Data through 14 Mar \u00B7 read then");
    // The data's last day is what the line is about. Without it there is no line, even when the
    // time of reading is known.
    EXPECT_FALSE(FunnelLogic::freshnessLine(std::nullopt, std::string("2026-03-14T10:00:00Z"), now));
}

TEST(FunnelRules, TheEmptyTextFitsWhatIsStoredAndWhatCanBeRead) {
    // Older data changes the text only while nothing is connected; once connected, both cases tell
    // the user to pull.
    const struct {
        bool connected, olderData;
        const char* text;
    } cases[] = {
        {false, false,
         "Connect App Store Connect in Settings to see impressions, page views and downloads by source."},
        {false, true,
         "No analytics stored for the last 28 days. Connect App Store Connect in Settings to read newer "
         "reports."},
        {true, false,
         "No analytics stored for the last 28 days. Pull reads Apple's daily reports (read-only)."},
        {true, true,
         "No analytics stored for the last 28 days. Pull reads Apple's daily reports (read-only)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FunnelLogic::emptyText(c.connected, c.olderData), c.text) << c.connected << c.olderData;
}

TEST(CompetitorRules, TextsCountsAndKeyboardTravel) {
    // The list shows 40 rows, so exactly 40 leaves nothing to mention; beyond that the line counts
    // what is over, 400 - 40 = 360.
    EXPECT_FALSE(CompetitorsLogic::moreLine(40));
    EXPECT_EQ(CompetitorsLogic::moreLine(41), "1 more apps beat you on fewer phrases.");
    EXPECT_EQ(CompetitorsLogic::moreLine(400), "360 more apps beat you on fewer phrases.");
    EXPECT_EQ(CompetitorsLogic::phrasesText({"a", "b", "c", "d"}), "a \u00B7 b \u00B7 c \u00B7 d");
    EXPECT_EQ(CompetitorsLogic::phrasesText({"a", "b", "c", "d", "e"}),
              "a \u00B7 b \u00B7 c \u00B7 d \u00B7 +1");

    // The name equals the id, which marks an app known only by its package name. It is described
    // as a Google Play app even when the store passed in is "ios".
    stillbrook::StoreApp package = storeApp("com.example.app", "com.example.app");
    EXPECT_TRUE(CompetitorsLogic::unnamedPackage(package));
    EXPECT_EQ(CompetitorsLogic::playLine(package), "Google Play \u00B7 not read yet; check again to name it");
    EXPECT_EQ(CompetitorsLogic::ratingsText(package, "ios"), "Google Play \u00B7 ratings not read");
    stillbrook::StoreApp named = storeApp("123", "Habitica");
    named.developer = "HabitRPG";
    named.installs = "1M+";
    EXPECT_EQ(CompetitorsLogic::playLine(named), "HabitRPG \u00B7 ratings not read yet \u00B7 1M+ installs");
    struct R {
        int count;
        const char* text;
    };
    // A count of 0 was read and is shown as such, unlike the missing count above, which says that
    // ratings were not read.
    for (auto [count, text] : std::vector<R>{{1, "1 rating"}, {1234, "1.2K ratings"}, {0, "0 ratings"}}) {
        named.ratingCount = count;
        EXPECT_EQ(CompetitorsLogic::ratingsText(named, "ios"), text);
    }
    named.ratingCount = 1;
    // For "play" the developer and the installs are joined to the same rating text; for "ios" the
    // rating stands alone.
    EXPECT_EQ(CompetitorsLogic::ratingsText(named, "play"), "HabitRPG \u00B7 1 rating \u00B7 1M+ installs");

    const std::vector<std::string> eight = {"us", "gb", "de", "fr", "zz", "jp", "it", "es", "ca"};
    // At most five flags are shown. "zz" has none and takes no place, so "jp", sixth in the list,
    // still comes in and the last three are cut.
    EXPECT_EQ(CompetitorsLogic::flagsText(eight), "🇺🇸 🇬🇧 🇩🇪 🇫🇷 🇯🇵");
    EXPECT_EQ(CompetitorsLogic::flagsHelp({"us", "zz", "de"}), "United States, Germany");

    std::vector<stillbrook::LosingTo> losing;
    // Ids are the positions as text and the counts fall from 45 to 1, so the list is already in
    // order, five entries longer than the rows shown.
    for (int i = 0; i < 45; ++i) {
        stillbrook::LosingTo entry;
        entry.app = storeApp(std::to_string(i), "App");
        entry.beatsUsOn = 45 - i;
        losing.push_back(entry);
    }
    // With no row chosen the first one is current, so the keyboard has somewhere to start.
    EXPECT_EQ(CompetitorsLogic::current(std::nullopt, losing), "0");
    EXPECT_EQ(CompetitorsLogic::current(std::string("7"), losing), "7");
    EXPECT_EQ(CompetitorsLogic::step(losing, std::string("0"), -1), "0");
    EXPECT_EQ(CompetitorsLogic::step(losing, std::string("0"), 1), "1");
    // Id "39" is the last of the 40 rows shown. A step past either end stays where it is and does
    // not wrap round; the entries from "40" on cannot be reached.
    EXPECT_EQ(CompetitorsLogic::step(losing, std::string("39"), 1), "39");
    EXPECT_FALSE(CompetitorsLogic::step(losing, std::string("42"), -1));  // beyond the 40 rows
    EXPECT_FALSE(CompetitorsLogic::step(losing, std::string("gone"), 1));
    EXPECT_FALSE(CompetitorsLogic::step({}, std::string("0"), 1));
    stillbrook::Job job;
    // A job comes before everything else, so "checking" is shown even with the flag set. Without a
    // job the flag alone chooses between "nobody" and "none".
    EXPECT_EQ(CompetitorsLogic::emptyKind(job, true), "checking");
    EXPECT_EQ(CompetitorsLogic::emptyKind(std::nullopt, true), "nobody");
    EXPECT_EQ(CompetitorsLogic::emptyKind(std::nullopt, false), "none");
}

TEST(ExportRules, NamesDaysCountsAndTheSnapshotHook) {
    using K = ExportLogic::Kind;
    // The app's name is cut at the colon, and the slash becomes a hyphen because it would
    // otherwise split the file's path. In the third name the bar cuts as the colon does, and the
    // space before it goes too.
    EXPECT_EQ(ExportLogic::proposedName("A/B Lab: Split Tests", "2026-10-26", K::pdf),
              "A-B Lab keywords 2026-10-26.pdf");
    EXPECT_EQ(ExportLogic::proposedName("Vaverezed: Habit Tracker", "2026-10-26", K::csv),
              "Vaverezed keywords 2026-10-26.csv");
    EXPECT_EQ(ExportLogic::proposedName("Lumen | Photo", "2026-10-26", K::html),
              "Lumen keywords 2026-10-26.html");

    std::vector<CheckRecord> history = {reading(1, "us", "2026-08-01", 3), reading(1, "us", "2026-09-01", 3)};
    // Thirty days back from 26 October is 26 September; older readings do not matter. 0 means the
    // whole history and gives its first day, or today when there is none.
    EXPECT_EQ(ExportLogic::since(30, history, "2026-10-26"), "2026-09-26");
    EXPECT_EQ(ExportLogic::since(0, history, "2026-10-26"), "2026-08-01");
    EXPECT_EQ(ExportLogic::since(0, {}, "2026-10-26"), "2026-10-26");
    // A negative count is not refused or raised to 0: today minus -5 days is 31 October, five days
    // ahead.
    EXPECT_EQ(ExportLogic::since(-5, {}, "2026-10-26"), "2026-10-31");
    EXPECT_EQ(ReportDay::long_("2026-09-26"), "26 September 2026");
    EXPECT_EQ(ReportDay::long_("someday"), "someday");

    stillbrook::TrackedApp app;
    app.markets = {"us"};
    // Without a board there are no phrases to count and the markets come from the app. With one,
    // as below, the board's two markets are used instead, and the hidden phrase is left out: 2 of
    // 3.
    EXPECT_EQ(ExportLogic::subtitle("ios", ExportLogic::counts(std::nullopt, app)),
              "From the App Store readings on the Board: 0 phrases in 1 market.");
    auto board = boardWith({{1, false}, {2, true}, {3, false}}, {"us", "de"});
    EXPECT_EQ(ExportLogic::subtitle("play", ExportLogic::counts(board, app)),
              "From the Google Play readings on the Board: 2 phrases in 2 markets.");

    using H = std::optional<std::int64_t>;
    // The days are read only when "--snapshot" is given as well; an ordinary start ignores them.
    EXPECT_EQ(ExportSheetHooks::daysFrom({"tessarine", "--export-days", "90"}), H{});
    EXPECT_EQ(ExportSheetHooks::daysFrom({"tessarine", "--snapshot", "export", "--export-days", "90"}),
              H{90});
    EXPECT_EQ(ExportSheetHooks::daysFrom({"tessarine", "--snapshot", "export", "--export-days", "-5"}),
              H{-5});
    EXPECT_EQ(ExportSheetHooks::daysFrom({"tessarine", "--snapshot", "export", "--export-days", "+12"}),
              H{12});
    EXPECT_EQ(ExportSheetHooks::daysFrom({"tessarine", "--snapshot", "export", "--export-days"}), H{});
    // One sign at most and then digits only. The last text is about 1e20, beyond the 9.2e18 a
    // 64-bit number can hold, and gives no value rather than the largest possible one.
    for (const char* bad : {"ten", "", "+", "1.5", "+-3", "99999999999999999999"})
        EXPECT_EQ(ExportSheetHooks::daysFrom({"--snapshot", "--export-days", bad}), H{}) << bad;
}
