#pragma once
// Publishing a listing into App Store Connect in two strictly separate steps:
// plan() only reads and returns an inert PublishPlan with its gates;
// execute() writes exactly that plan, one request at a time, and never
// submits anything for review. Also the pure checks and choices both steps
// use: version choice, field gates, legal links, name alternatives.
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/asc/ASCRecords.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/audit/Gate.h"
#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Brands.h"

namespace stillbrook {

class ASCClient;

namespace Publisher {

// The input of planning.
struct Context {
    TrackedApp app;
    Audit audit;
    std::vector<std::string> brandWords;
    std::map<std::string, ListingFields> otherListings;  // keyed by app name
    bool holdout = false;
};

struct AppliedChange {
    std::string locale;
    FieldChange change;
    bool operator==(const AppliedChange&) const = default;
};

struct FailedName {
    std::string locale;
    std::vector<std::string> variants;
    bool operator==(const FailedName&) const = default;
};

// The result of execution.
struct Outcome {
    std::vector<std::string> log;
    std::vector<AppliedChange> applied;
    std::vector<FailedName> failedNames;
    std::string versionString;
    int attempted = 0;
    int failed = 0;

    int succeeded() const { return attempted - failed; }
};

// --- version choice (never fail, touch nothing)
std::optional<ASCVersion> newest(const std::vector<ASCVersion>& versions);
std::optional<ASCVersion> editableVersion(const std::vector<ASCVersion>& versions);
std::optional<ASCVersion> liveVersion(const std::vector<ASCVersion>& versions);
std::optional<ASCVersion> readVersion(const std::vector<ASCVersion>& versions);

// --- gates and listing text
std::vector<Gate> fieldGates(std::string_view locale, const ListingFields& f,
                             const std::vector<std::string>& brandWords);
// Whether the fields carry the brand (the brand rules live with the listing
// analysis, which uses them too).
inline bool containsBrand(const ListingFields& fields, std::string_view brand) {
    return Brands::contains(fields, brand);
}
bool hasLegalLinks(std::string_view description, const std::optional<std::string>& terms,
                   const std::optional<std::string>& privacy);
std::string ensureLegalLinks(std::string_view description, const std::optional<std::string>& terms,
                             const std::optional<std::string>& privacy);
std::vector<std::string> nameVariants(std::string_view name, const std::vector<std::string>& keywords);
std::map<std::string, ListingFields> proposals(const Audit& audit);

// Two locale codes match when equal ignoring case after "_" -> "-".
bool localeMatch(std::string_view a, std::string_view b);
// The first localization of the list whose locale matches; null when none.
const ASCLocalization* findLocalization(const std::vector<ASCLocalization>& list, std::string_view locale);

// --- the two steps
// Reads App Store Connect (at most four reads) and returns the plan. Throws
// RefusalError "This app is not linked to App Store Connect", or a read's error.
PublishPlan plan(const ASCClient& client, const Context& ctx,
                 const std::optional<std::string>& requestedVersion, std::stop_token stop = {});
// Carries out the plan. Throws before the first write only (a blocked plan,
// no version, a failed read); once writing begins it always returns.
Outcome execute(const ASCClient& client, const PublishPlan& plan,
                const std::vector<std::string>& keywordsForVariants, std::stop_token stop = {});

}  // namespace Publisher
}  // namespace stillbrook
