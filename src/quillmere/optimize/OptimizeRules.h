#pragma once
// The rules of the Optimize screen that need no display: the proposed export
// name, the publish outcome sentence, the field labels, the coverage lists,
// the probe's closing sentence and how probe words join a keyword field.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {
struct PublishPlan;
}

namespace quillmere::OptimizeRules {

// The three step titles, in order.
inline constexpr const char* stepTitles[] = {"Listing options", "Localize", "Create version"};
// The publish gates step 3 lists.
inline constexpr const char* publishGates[] = {"No other app's brand names",
                                               "Description ends with Terms and Privacy links",
                                               "New languages carry a support URL and privacy policy URL",
                                               "Editable version only; never submitted",
                                               "A name another developer holds is reported with variants",
                                               "Similarity check against your other apps"};

// Whether each step is done: fields chosen, some locale proposed, published.
std::vector<bool> stepsDone(const stillbrook::Audit& audit);

// The first non-empty piece of the name split at colons ("audit" when none),
// followed by " listing audit.md". A "/" would name a folder, so it becomes "-".
std::string proposedFileName(const std::string& appName);

// The toast after a publish; `attempted` and `failed` count writes.
std::string publishOutcome(std::int64_t attempted, std::int64_t failed, const std::string& versionString);

// "Name", "Keyword field" ...; a field outside the table as it is.
std::string fieldLabel(const std::string& field);

// The sheet's header lines.
std::string planTitle(const stillbrook::PublishPlan& plan);
std::string planCounts(const stillbrook::PublishPlan& plan);
std::string writeTitle(const stillbrook::PublishPlan& plan, bool working);

// One uncovered phrase with demand: storefront, phrase and the cell.
struct Uncovered {
    std::string storefront;
    std::string phrase;
    stillbrook::BoardCell cell;
};
// The phrases with demand 20 or more that no listing holds whole, highest
// demand first (stable), at most `limit`.
std::vector<Uncovered> uncovered(const stillbrook::Board& board, std::size_t limit = 8);

// The app's storefronts, in its order, whose search reads the locale (every
// claim but a refuted one counts).
std::vector<std::string> readingStorefronts(const std::optional<stillbrook::TrackedApp>& app,
                                            const stillbrook::Audit& audit, const std::string& locale);

// The last `count` lines of the publish log, in stored order.
std::vector<std::string> lastLines(const std::vector<std::string>& log, std::size_t count = 14);

// The locales a probe is planned for: the main locale, then the proposals'.
std::vector<std::string> probeLocales(const stillbrook::Audit& audit);
// Appends each probe word to the keyword field of its locale (the chosen
// fields for the main locale, else the locale's proposal) unless the field
// already holds it as a whole term; answers whether any field changed.
bool addProbeWords(stillbrook::Audit& audit, const stillbrook::ProbePlan& plan);
// "Probe read: 3 of 20 cells ranked".
std::string probeClosing(const std::vector<stillbrook::ProbeReading>& readings);

// "Measuring 2 phrases" and "Measured 2 phrases".
std::string measuringMessage(std::size_t phrases);
std::string measuredMessage(std::size_t phrases);

// A gate message without its (empty) locale prefix: colons and spaces trimmed
// from both ends.
std::string gateLine(const std::string& message);

}  // namespace quillmere::OptimizeRules
