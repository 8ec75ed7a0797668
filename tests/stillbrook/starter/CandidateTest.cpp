// The candidate record: sources, signals, score, reason line, orders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "stillbrook/starter/Starter.h"

using namespace stillbrook::Starter;

namespace {

Candidate hinted(std::string phrase, int position, std::optional<std::string> prefix) {
    Candidate c{std::move(phrase), {Source::hints}, 0.0};
    c.hintPosition = position;
    c.hintPrefix = std::move(prefix);
    return c;
}

TEST(StarterSource, RawValuesOrderAndJson) {
    EXPECT_EQ(fromRaw("name"), Source::name);
    EXPECT_EQ(fromRaw("Name"), std::nullopt);
    EXPECT_EQ(fromRaw(""), std::nullopt);
    Sources all{Source::subtitle, Source::name,  Source::ai,         Source::rivals,
                Source::keywords, Source::hints, Source::description};
    std::vector<std::string> order;
    for (Source s : all) order.emplace_back(toRaw(s));
    EXPECT_EQ(order, (std::vector<std::string>{"ai", "description", "hints", "keywords", "name", "rivals",
                                               "subtitle"}));
    EXPECT_FALSE(Source::ai < Source::ai);
    EXPECT_TRUE(Source::ai <= Source::ai);
    EXPECT_EQ(toJson(Source::rivals), "rivals");
    EXPECT_EQ(sourceFromJson(nlohmann::json("keywords")), Source::keywords);
    EXPECT_ANY_THROW(sourceFromJson(nlohmann::json("Keywords")));
    EXPECT_ANY_THROW(sourceFromJson(nlohmann::json(3)));
}

TEST(StarterCandidate, DemandSignal) {
    struct Case {
        Candidate candidate;
        double expected;
    };
    Candidate rivalOnly{"sleep sounds", {Source::rivals}, 0.0};
    Candidate rivalHinted = hinted("sleep sounds", 1, "sle");
    rivalHinted.sources.insert(Source::rivals);
    const std::vector<Case> cases{
        {hinted("meditation", 0, std::nullopt), 0.85},
        {hinted("meditation", 0, "me"), 1.0},
        {hinted("meditation", 1, "me"), 0.94},
        {hinted("med", 0, "Med "), 0.85},  // both normalise to three characters
        {hinted("meditation", 14, "me"), hinted("meditation", 9, "me").demandSignal()},
        {hinted("meditation", 9, "me"), (9 * (-0.06) + 1.0)},
        {rivalOnly, 0.35},
        {rivalHinted, 0.94},
        {Candidate{"x", {Source::name}, 1.0}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.candidate.demandSignal(), c.expected) << c.candidate.phrase;
}

TEST(StarterCandidate, RankSignalAndScore) {
    const std::vector<std::pair<std::optional<int>, double>> ranks{
        {1, 1.0}, {10, 1.0}, {11, 0.75}, {30, 0.75}, {31, 0.5}, {100, 0.5}, {101, 0.3}};
    for (const auto& [rank, expected] : ranks) {
        Candidate c{"a b", {}, 0.0};
        c.rank = rank;
        EXPECT_EQ(c.rankSignal(), expected) << *rank;
    }
    Candidate fresh{"a b", {}, 0.0};
    EXPECT_EQ(fresh.rankSignal(), 0.1);
    fresh.searched = true;
    EXPECT_EQ(fresh.rankSignal(), 0.0);

    Candidate one = hinted("sleep", 0, "sl");
    one.relevance = 1.0;
    one.rank = 1;
    EXPECT_DOUBLE_EQ(one.score(), 0.8);
    Candidate two = hinted("sleep sounds", 0, "sl");
    two.relevance = 1.0;
    two.rank = 1;
    EXPECT_DOUBLE_EQ(two.score(), 1.0);
}

TEST(StarterCandidate, ReasonLine) {
    struct Case {
        Candidate candidate;
        std::string expected;
    };
    Candidate nameDesc{"x", {Source::description, Source::name}, 0.0};
    Candidate desc{"x", {Source::description}, 0.0};
    desc.rank = 5;
    Candidate all{"x", {Source::keywords, Source::subtitle, Source::name, Source::rivals, Source::ai}, 0.0};
    Candidate hint = hinted("meditation", 2, "med");
    Candidate bare = hinted("calm", 0, std::nullopt);
    const std::vector<Case> cases{
        {nameDesc, "In your name"},
        {desc, "In your description \u00B7 You rank #5"},
        {all,
         "In your name and subtitle and keyword field \u00B7 Shared by several top apps \u00B7 AI idea Apple "
         "confirms"},
        {Candidate{"x", {Source::name, Source::keywords}, 0.0}, "In your name and keyword field"},
        {hint, "Apple suggests it (#3 for \u201Cmed\u201D)"},
        {bare, "Apple suggests it (#1 for \u201Ccalm\u201D)"},
        {Candidate{"x", {Source::hints}, 0.0}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.candidate.why(), c.expected);
}

TEST(StarterCandidate, EqualityAndHashUnderCanonicalEquivalence) {
    Candidate a{"caf\u00E9", {Source::name}, 0.5};
    Candidate b{"cafe\u0301", {Source::name}, 0.5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Candidate>{}(a), std::hash<Candidate>{}(b));
    std::unordered_set<Candidate> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    b.searched = true;
    EXPECT_NE(a, b);
}

TEST(StarterListing, English) {
    for (std::string locale : {"en-US", "EN_gb", "en"})
        EXPECT_TRUE((ListingText{"n", {}, {}, {}, locale}.english()));
    for (std::string locale : {"fr-CA", "", "e"})
        EXPECT_FALSE((ListingText{"n", {}, {}, {}, locale}.english()));
}

TEST(StarterOrders, CandidateSeedCountAndWeight) {
    Candidate apple{"apple", {}, 0.5};
    Candidate zen{"Zen", {}, 0.5};
    std::vector<Candidate> list{apple, zen};
    sortCandidates(list);
    EXPECT_EQ(list[0].phrase, "Zen");
    list = {apple, zen};
    sortSeeds(list);
    EXPECT_EQ(list[0].phrase, "apple");
    Candidate better{"zzz", {}, 0.9};
    list = {apple, better};
    sortCandidates(list);
    EXPECT_EQ(list[0].phrase, "zzz");

    auto counts = byCount({{"b", 2}, {"a", 2}, {"z", 5}});
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, int>>{{"z", 5}, {"a", 2}, {"b", 2}}));
    auto weights = byWeight({{"b", 0.4}, {"a", 0.4}, {"c", 0.9}});
    EXPECT_EQ(weights.front().first, "c");
    EXPECT_EQ(weights[1].first, "a");
}

TEST(StarterPick, MarketFirst) {
    std::vector<std::pair<std::string, int>> items{{"b", 1}, {"a", 2}, {"c", 3}, {"a", 4}};
    auto sorted = marketFirst(items, {"a", "b"}, [](const auto& item) { return item.first; });
    EXPECT_EQ(sorted, (std::vector<std::pair<std::string, int>>{{"a", 2}, {"a", 4}, {"b", 1}, {"c", 3}}));
    EXPECT_EQ(marketFirst(items, {}, [](const auto& item) { return item.first; }), items);
}

}  // namespace
