/*
 * Judges a logged listing change by how far search ranks moved around it, and turns stored
 * verdicts into a success rate for each tactic. judge() pairs a check before the change with one
 * after it and falls back on search installs when no pair exists; holdoutReading() sets a treated
 * group against a control group over the same span. tactics() does not call judge(): it reads the
 * verdict and tactic already stored on the change entries, so those must be filled in first. A
 * lower rank is better, and a gain is positive.
 */
#include "stillbrook/scoring/Verdicts.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/scoring/Tactics.h"

#include "stillbrook/scoring/private/Hash.h"
#include "stillbrook/scoring/private/JsonInt.h"

namespace stillbrook::Verdicts {

namespace {

// Takes the place of a missing rank, so that entering at place 150 from nowhere is a gain of 51.
constexpr std::int64_t unranked = 201;

// printf's "%+.1f": one decimal, always signed.
std::string signedOne(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+.1f", value);
    return buf;
}

std::int64_t rankOf(const CheckRecord& r) {
    return r.rank ? *r.rank : unranked;
}

}  // namespace

// judge() writes these two strings when it has no pair of ranks; isOpen() looks them up here, so
// both places must use the same spelling.
const std::set<std::string, std::less<>>& installsOnly() {
    static const std::set<std::string, std::less<>> words{"installs up", "installs flat"};
    return words;
}

nlohmann::json Reading::toJson() const {
    nlohmann::json j{{"verdict", verdict}, {"reason", reason}};
    if (rankGain) j["rankGain"] = *rankGain;
    if (searchInstallsBefore) j["searchInstallsBefore"] = *searchInstallsBefore;
    if (searchInstallsAfter) j["searchInstallsAfter"] = *searchInstallsAfter;
    return j;
}

// Optional fields that are missing or null read as absent, but one of the wrong type rejects the
// whole reading.
std::optional<Reading> Reading::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto v = j.find("verdict");
    auto r = j.find("reason");
    if (v == j.end() || !v->is_string() || r == j.end() || !r->is_string()) return std::nullopt;
    Reading out{v->get<std::string>(), r->get<std::string>(), {}, {}, {}};
    if (auto g = j.find("rankGain"); g != j.end() && !g->is_null()) {
        if (!g->is_number()) return std::nullopt;
        out.rankGain = g->get<double>();
    }
    for (auto [key, field] : {std::pair{"searchInstallsBefore", &out.searchInstallsBefore},
                              std::pair{"searchInstallsAfter", &out.searchInstallsAfter}}) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        *field = scoring_detail::integerOf(*it);
        if (!*field) return std::nullopt;
    }
    return out;
}

nlohmann::json TacticRecord::toJson() const {
    return nlohmann::json{{"tactic", tactic}, {"judged", judged},   {"worked", worked},
                          {"rate", rate},     {"rawRate", rawRate}, {"explore", explore}};
}

std::optional<TacticRecord> TacticRecord::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    try {
        const auto& t = j.at("tactic");
        const auto& jd = j.at("judged");
        const auto& w = j.at("worked");
        const auto& rt = j.at("rate");
        const auto& rr = j.at("rawRate");
        const auto& ex = j.at("explore");
        const auto judged = scoring_detail::integerOf(jd);
        const auto worked = scoring_detail::integerOf(w);
        if (!t.is_string() || !judged || !worked || !rt.is_number() || !rr.is_number() || !ex.is_boolean()) {
            return std::nullopt;
        }
        return TacticRecord{t.get<std::string>(), *judged,          *worked,
                            rt.get<double>(),     rr.get<double>(), ex.get<bool>()};
    } catch (const nlohmann::json::exception&) {
        // A record of the wrong shape is no record.
        return std::nullopt;
    }
}

// Tries the outcomes in order: too early, ranks paired, a pair still possible, installs only,
// nothing measured. Days are compared as text, so they must be written in a form that sorts by
// date, such as YYYY-MM-DD.
Reading judge(const ChangeEntry& change, std::string_view today, const std::vector<Series>& cells,
              const std::optional<SearchInstalls>& searchInstalls) {
    const std::int64_t elapsed = Clock::daysBetween(change.date, today);
    if (elapsed < waitDays) {
        return {"measuring",
                fmt::format("Judged {} days after the change ({} to go).", waitDays, waitDays - elapsed),
                std::nullopt, std::nullopt, std::nullopt};
    }
    const std::string beforeFrom = Clock::addDays(change.date, -beforeDays);
    const std::string afterFrom = Clock::addDays(change.date, afterFromDays);
    const std::string afterTo = Clock::addDays(change.date, cutoffDays);
    const std::string target = Clock::addDays(change.date, waitDays);

    std::vector<double> gains;
    bool anyBaseline = false;
    for (const Series& series : cells) {
        const CheckRecord* baseline = nullptr;
        // Searching from the back finds the latest check on or before the change, provided the
        // series runs from oldest to newest. If that check is older than the window, the cell is
        // left out.
        for (auto it = series.rbegin(); it != series.rend(); ++it) {
            if (it->day <= change.date) {
                baseline = &*it;
                break;
            }
        }
        if (!baseline || baseline->day < beforeFrom) continue;
        // Set before the search for an outcome, so a cell that has only its baseline can still
        // yield "measuring" below.
        anyBaseline = true;
        const CheckRecord* outcome = nullptr;
        std::int64_t best = 0;
        for (const CheckRecord& r : series) {
            if (r.day < afterFrom || r.day > afterTo) continue;
            const std::int64_t distance = std::llabs(Clock::daysBetween(r.day, target));
            // The check nearest the target day wins; on a tie the one earlier in the series stays.
            if (!outcome || distance < best) {
                outcome = &r;
                best = distance;
            }
        }
        if (!outcome) continue;
        gains.push_back(static_cast<double>(rankOf(*baseline) - rankOf(*outcome)));
    }

    std::string installText;
    bool installsUp = false;
    if (searchInstalls) {
        installText = fmt::format(" Search installs {} \u2192 {} (21 days each side).",
                                  searchInstalls->before, searchInstalls->after);
        const auto before = static_cast<double>(searchInstalls->before);
        const auto after = static_cast<double>(searchInstalls->after);
        // Both a tenth more and at least 3 more are needed: 5 to 7 fails on the count, 100 to 105
        // on the share, and 20 to 23 passes. From 0, 3 installs are enough.
        installsUp = after >= before * 1.1 && searchInstalls->after - searchInstalls->before >= 3;
    }
    std::optional<std::int64_t> before, after;
    if (searchInstalls) {
        before = searchInstalls->before;
        after = searchInstalls->after;
    }

    if (!gains.empty()) {
        double sum = 0;
        for (double g : gains) sum += g;
        const double mean = sum / static_cast<double>(gains.size());
        std::string verdict = "flat";
        // Rising installs are tested before the loss, so a mean of -4 with installs up is
        // "worked". The unrounded mean decides: without that rise, 2.96 is "flat" although the
        // reason shows +3.0.
        if (mean >= 3.0 || installsUp) {
            verdict = "worked";
        } else if (mean <= -3.0) {
            verdict = "worse";
        }
        std::string reason = "Mean rank change " + signedOne(mean) + " places over " +
                             std::to_string(gains.size()) + " cells." + installText;
        if (mean >= 3.0 && searchInstalls && !installsUp) reason += " Moved, but no search demand reached.";
        return {verdict, reason, mean, before, after};
    }
    // While a baseline exists, installs alone give no verdict before day 45; on day 44 the text
    // says 1 day left.
    if (anyBaseline && elapsed <= 44) {
        return {"measuring",
                fmt::format("Waiting for a check 14 or more days after the change ({} days left to get one).",
                            45 - elapsed),
                std::nullopt, std::nullopt, std::nullopt};
    }
    if (searchInstalls && searchInstalls->before + searchInstalls->after >= 1) {
        return {installsUp ? "installs up" : "installs flat",
                "Installs only: no tracked phrase was checked before and after this change, so ranks say "
                "nothing." +
                    installText,
                std::nullopt, before, after};
    }
    return {
        "no cells",
        fmt::format("Not measured: no tracked phrase was checked in the {} days before this change and again "
                    "between day {} and day {} after it.",
                    beforeDays, afterFromDays, cutoffDays),
        std::nullopt, std::nullopt, std::nullopt};
}

// A missing verdict is open; "worked", "flat" and "worse" are closed, as is a word not listed
// here. Those three are also the ones tactics() counts.
bool isOpen(const std::optional<std::string>& verdict) {
    if (!verdict) return true;
    return *verdict == "measuring" || *verdict == "no cells" || installsOnly().contains(*verdict);
}

namespace {

// Mean gain over the cells that have both a check up to `from` and a later one up to `to`. The
// latest check on each side is found by comparing days, so the series need not be sorted, and a
// baseline may be of any age, unlike in judge().
std::optional<double> groupGain(const std::vector<Series>& group, std::string_view from,
                                std::string_view to) {
    double sum = 0;
    std::int64_t count = 0;
    for (const Series& series : group) {
        const CheckRecord* baseline = nullptr;
        const CheckRecord* outcome = nullptr;
        for (const CheckRecord& r : series) {
            if (r.day <= from) {
                if (!baseline || r.day >= baseline->day) baseline = &r;
            } else if (r.day <= to) {
                if (!outcome || r.day >= outcome->day) outcome = &r;
            }
        }
        if (!baseline || !outcome) continue;
        sum += static_cast<double>(rankOf(*baseline) - rankOf(*outcome));
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

}  // namespace

// The control group's gain stands for what would have happened anyway. It is subtracted before
// rounding: means of 2.04 and 0.96 print as +2.0 and +1.0 with a difference of +1.1.
std::string holdoutReading(const std::vector<Series>& treated, const std::vector<Series>& control,
                           std::string_view from, std::string_view to) {
    const auto t = groupGain(treated, from, to);
    const auto c = groupGain(control, from, to);
    if (!t || !c) return "Not enough cells on both sides yet.";
    return "Treated " + signedOne(*t) + ", control " + signedOne(*c) + ": the change is worth " +
           signedOne(*t - *c) + " places beyond the weather.";
}

// Each rate is pulled toward the overall rate as if `prior` extra changes had been judged at it.
// With a prior of 4 and an overall rate of 0.5, one success out of one gives (4 * 0.5 + 1) / (4 +
// 1) = 0.6, while the raw rate is 1. The prior must be above 0, since a tactic with nothing judged
// divides by it alone.
std::vector<TacticRecord> tactics(const std::vector<ChangeEntry>& changes, double prior,
                                  std::int64_t minFacet) {
    std::vector<const ChangeEntry*> judged;
    for (const ChangeEntry& c : changes) {
        if (c.heldOut || !c.verdict) continue;
        if (*c.verdict == "worked" || *c.verdict == "flat" || *c.verdict == "worse") judged.push_back(&c);
    }
    std::int64_t workedAll = 0;
    for (const ChangeEntry* c : judged) {
        if (*c->verdict == "worked") ++workedAll;
    }
    const double overall =
        judged.empty() ? 0.3 : static_cast<double>(workedAll) / static_cast<double>(judged.size());

    std::vector<TacticRecord> out;
    out.reserve(Tactics::all.size());
    for (std::string_view tactic : Tactics::all) {
        TacticRecord record;
        record.tactic = std::string(tactic);
        for (const ChangeEntry* c : judged) {
            // A change without a tactic counts as "other". One whose word is not in Tactics::all
            // adds to the overall rate but to no record.
            const std::string_view own = c->tactic ? std::string_view(*c->tactic) : std::string_view("other");
            if (own != tactic) continue;
            ++record.judged;
            if (*c->verdict == "worked") ++record.worked;
        }
        record.rate = (prior * overall + static_cast<double>(record.worked)) /
                      (prior + static_cast<double>(record.judged));
        record.rawRate = record.judged == 0
                             ? 0.0
                             : static_cast<double>(record.worked) / static_cast<double>(record.judged);
        record.explore = record.judged < minFacet;
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace stillbrook::Verdicts

std::size_t std::hash<stillbrook::Verdicts::Reading>::operator()(
    const stillbrook::Verdicts::Reading& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.verdict, value.reason, value.rankGain,
                                                  value.searchInstallsBefore, value.searchInstallsAfter);
}

// Equal records must hash alike, so a field belongs here only if equality compares it.
std::size_t std::hash<stillbrook::Verdicts::TacticRecord>::operator()(
    const stillbrook::Verdicts::TacticRecord& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.tactic, value.judged, value.worked, value.rate,
                                                  value.rawRate, value.explore);
}
