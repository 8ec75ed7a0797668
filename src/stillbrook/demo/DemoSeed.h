#pragma once
// The demo portfolios that fill a fresh database with a fixed, repeatable
// picture: apps, keywords, nine weeks of rank checks, instruments, Google Play
// checks, listing changes, store funnel numbers, an audit, a chat, probe
// readings and a brainstorm entry. Every value comes from one seeded
// generator under a frozen clock, so two runs write the same rows.
//
// The seeds write through the query layer without an enclosing transaction:
// the first storage error ends a seed and reaches the caller, and the rows
// already written stay.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/StoreApp.h"

namespace stillbrook {

class Wrenlow;

namespace DemoSeed {

// 2026-10-26 09:40:00 in the process's time zone; computed once.
Moment now();

// Which demo app and keywords the snapshot screens point at.
struct Focus {
    std::string mainStoreId;
    std::string keyword;      // selected, hovered or searched first
    std::string headKeyword;  // the head term of the same topic

    bool operator==(const Focus&) const = default;
};

// Today's base values of a demo keyword in the United States; a negative
// demand means no demand reading at all.
struct Base {
    int demand = 0;
    int diff = 0;
    std::optional<int> rank;

    bool operator==(const Base&) const = default;
};

// One row of a demo keyword table.
struct KW {
    std::string label;
    std::string section;  // "listing" or "idea"
    std::string scope;    // "all", "english" or "local"
    std::map<std::string, std::string> terms;
    Base base;
    DemandSource source = DemandSource::none;

    bool operator==(const KW&) const = default;
};

extern const Focus portfolioFocus;
extern const Focus neutralFocus;

// The sample portfolio's sixteen competitors, biggest first; built once.
const std::vector<StoreApp>& pool();
// Store id to icon address: the three own apps and thirteen pool apps.
const std::map<std::string, std::string>& iconURLs();
// The pool's ids, then the three own apps' ids in insertion order.
std::vector<std::string> storeIds();

// The neutral portfolio's fourteen competitors; built once.
const std::vector<StoreApp>& neutralPool();
inline constexpr std::string_view neutralMainName = "Vaverezed: Habit Tracker";
inline constexpr std::string_view neutralMainSubtitle = "Daily Goals & Streak Calendar";

// Fill the facade's (fresh) database and answer the keys of the rows made:
// the sample seed "quoravel", "kw.<keyword>", "kw.<head keyword>",
// "brainstorm"; the neutral seed "main" in place of "quoravel".
std::map<std::string, std::int64_t> seed(Wrenlow& wrenlow);
std::map<std::string, std::int64_t> seedNeutral(Wrenlow& wrenlow);

}  // namespace DemoSeed

}  // namespace stillbrook
