/*
 * Works out the texts, lists and audit edits of the Optimize screen as free functions that keep no
 * state and touch no widget. addProbeWords alone changes what it is given; the others return new
 * values. The probe functions belong together: probeLocales names the locales to plan for,
 * addProbeWords puts the planned words into the fields of those same locales, and probeClosing
 * sums up the readings.
 */
#include "quillmere/optimize/OptimizeRules.h"

#include <algorithm>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere::OptimizeRules {

using stillbrook::counted;

// The flags are independent and follow the order of stepTitles. A later step can be done while an
// earlier one is not, for instance when locales exist but no fields are chosen.
std::vector<bool> stepsDone(const stillbrook::Audit& audit) {
    return {audit.chosen.has_value(), !audit.locales.empty(),
            audit.stage == stillbrook::Audit::Stage::published};
}

// Example: ":Bird/Log: Diary" has an empty first piece, which is skipped; "Bird/Log" is taken and
// becomes "Bird-Log listing audit.md".
std::string proposedFileName(const std::string& appName) {
    std::string piece;
    std::size_t start = 0;
    // `start` may equal the size, after a trailing colon or for an empty name. The search then
    // finds nothing, the piece is empty, and the next start lies past the end, which closes the
    // loop with "audit" as the fallback.
    while (start <= appName.size()) {
        std::size_t end = appName.find(':', start);
        if (end == std::string::npos) end = appName.size();
        if (end > start) {
            piece = appName.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (piece.empty()) piece = "audit";
    std::replace(piece.begin(), piece.end(), '/', '-');
    return piece + " listing audit.md";
}

std::string publishOutcome(std::int64_t attempted, std::int64_t failed, const std::string& versionString) {
    if (failed == 0) return "Version " + versionString + " written. Not submitted.";
    // Some writes went through: 5 attempted with 2 failed reads "2 of 5 changes failed". With 5 of
    // 5 failed the difference is 0 and the last sentence applies.
    if (attempted - failed != 0)
        return std::to_string(failed) + " of " + counted(attempted, "change") +
               " failed. See the publish log.";
    return "Nothing was written: all " + counted(attempted, "change") + " failed. See the publish log.";
}

std::string fieldLabel(const std::string& field) {
    static const std::pair<const char*, const char*> table[] = {{"name", "Name"},
                                                                {"subtitle", "Subtitle"},
                                                                {"keywords", "Keyword field"},
                                                                {"promotionalText", "Promotional text"},
                                                                {"supportUrl", "Support URL"},
                                                                {"privacyPolicyUrl", "Privacy URL"},
                                                                {"description", "Description"}};
    for (const auto& [key, label] : table)
        if (field == key) return label;
    return field;
}

std::string planTitle(const stillbrook::PublishPlan& plan) {
    // A version is named only for a plan that is no preview and has a store app id.
    if (!plan.preview && !plan.ascAppId.empty())
        return (plan.createVersion ? "Create version " : "Write into version ") + plan.versionString;
    return "Preview of the next version";
}

std::string planCounts(const stillbrook::PublishPlan& plan) {
    return counted(plan.changeCount(), "field change") + " \u00B7 never submitted for review";
}

std::string writeTitle(const stillbrook::PublishPlan& plan, bool working) {
    // Tested first, so the progress text wins whatever the plan holds.
    if (working) return "Writing\u2026";
    return plan.ascAppId.empty() ? "Preview only" : "Create in App Store Connect";
}

// Walks the board row by row and, within a row, in the order of the board's markets. That order
// decides between equal demands: 20, 45, 12, 45 becomes 45, 45, 20, with the earlier 45 still
// first.
std::vector<Uncovered> uncovered(const stillbrook::Board& board, std::size_t limit) {
    std::vector<Uncovered> out;
    for (const auto& row : board.rows) {
        for (const auto& market : board.markets) {
            auto found = row.cells.find(market);
            if (found == row.cells.end() || !found->second.phrase) continue;
            const auto& cell = found->second;
            // Each optional is tested before it is read, left to right. The sort below reads the
            // demand without testing it, which holds only because cells lacking one are dropped
            // here; keep the two in step.
            if (cell.wholeIn || !cell.check || !cell.check->demand || *cell.check->demand < 20) continue;
            out.push_back(Uncovered{market, *cell.phrase, cell});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Uncovered& a, const Uncovered& b) {
        return *a.cell.check->demand > *b.cell.check->demand;
    });
    // Cut after sorting, so the limit drops the phrases with the least demand and not those found
    // last.
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::vector<std::string> readingStorefronts(const std::optional<stillbrook::TrackedApp>& app,
                                            const stillbrook::Audit& audit, const std::string& locale) {
    std::vector<std::string> out;
    if (!app) return out;
    // The claims are asked for with the main locale and all proposed ones together, not just the
    // locale in question; the result is then narrowed to that locale.
    std::vector<std::string> appLocales{audit.mainLocale};
    for (const auto& entry : audit.locales) appLocales.push_back(entry.first);
    for (const auto& market : app->markets) {
        auto claims = stillbrook::StorefrontIndexMap::reads(market, appLocales, app->primaryLocale, {});
        bool reads = std::any_of(claims.begin(), claims.end(),
                                 [&](const auto& claim) { return claim.locale == locale && claim.reads(); });
        if (reads) out.push_back(market);
    }
    return out;
}

std::vector<std::string> lastLines(const std::vector<std::string>& log, std::size_t count) {
    // Besides sparing work, this keeps the subtraction below inside the vector. With 20 lines and
    // a count of 14, the copy starts at index 6.
    if (log.size() <= count) return log;
    return std::vector<std::string>(log.end() - static_cast<std::ptrdiff_t>(count), log.end());
}

std::vector<std::string> probeLocales(const stillbrook::Audit& audit) {
    std::vector<std::string> out{audit.mainLocale};
    for (const auto& entry : audit.locales) out.push_back(entry.first);
    return out;
}

bool addProbeWords(stillbrook::Audit& audit, const stillbrook::ProbePlan& plan) {
    bool changed = false;
    for (const auto& [locale, word] : plan.words) {
        std::string* field = nullptr;
        // The main locale uses the chosen fields when there are any; otherwise it is looked up
        // among the proposals like any other locale. A word whose locale has neither is skipped.
        if (locale == audit.mainLocale && audit.chosen) {
            field = &audit.chosen->keywords;
        } else if (auto found = audit.locales.find(locale); found != audit.locales.end()) {
            field = &found->second.fields.keywords;
        }
        if (!field) continue;
        // A word inside a longer term ("heron" in "herons") is not the term.
        const std::string key = stillbrook::TextTools::norm(word);
        bool held = false;
        for (const auto& term : stillbrook::TextTools::keywordField(*field))
            if (stillbrook::TextTools::norm(term) == key) held = true;
        if (held) continue;
        std::string next = stillbrook::TextTools::cleanKeywordField(*field + "," + word);
        // Cleaning may give back the old text, so the result is compared before it is stored and
        // `changed` reports only a real difference.
        if (next != *field) {
            *field = next;
            changed = true;
        }
    }
    return changed;
}

std::string probeClosing(const std::vector<stillbrook::ProbeReading>& readings) {
    // Readings that did not rank still count in the total.
    auto ranked = std::count_if(readings.begin(), readings.end(), [](const auto& r) { return r.reads; });
    return "Probe read: " + std::to_string(ranked) + " of " +
           counted(static_cast<std::int64_t>(readings.size()), "cell") + " ranked";
}

std::string measuringMessage(std::size_t phrases) {
    return "Measuring " + counted(static_cast<std::int64_t>(phrases), "phrase");
}

std::string measuredMessage(std::size_t phrases) {
    return "Measured " + counted(static_cast<std::int64_t>(phrases), "phrase");
}

std::string gateLine(const std::string& message) {
    // A colon inside the message stays: ": Name: taken" becomes "Name: taken".
    return stillbrook::TextTools::trimChars(message, ": ");
}

}  // namespace quillmere::OptimizeRules
