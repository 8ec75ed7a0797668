#pragma once
// The listing audit of one app: the whole state of its optimize workflow,
// stored as one JSON document per app (table audits) and read back whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/audit/PhraseMeasure.h"
#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

// One proposed main listing; identified by its id.
struct AuditOption {
    std::string id;
    std::string title;
    std::string why;
    std::optional<std::string> explain;
    ListingFields fields;
    std::string source;                               // "manual" for a hand-made option
    std::optional<std::int64_t> reach;                // absent until computed
    std::optional<std::vector<std::string>> covered;  // absent until computed

    bool operator==(const AuditOption&) const = default;

    nlohmann::json toJson() const;
    static std::optional<AuditOption> fromJson(const nlohmann::json& json);
};

// The proposed listing of one locale.
struct LocaleProposal {
    std::string locale;
    ListingFields fields;
    std::vector<std::string> picks;
    std::optional<std::string> notes;
    std::optional<ListingFields> current;
    std::optional<bool> heldOut;  // absent when not decided

    bool operator==(const LocaleProposal&) const = default;

    nlohmann::json toJson() const;
    static std::optional<LocaleProposal> fromJson(const nlohmann::json& json);
};

struct Audit {
    enum class Stage { empty, options, chosen, localized, published };

    // Where a measured phrase is reached in a listing; the earlier the
    // placement, the more of its demand the listing earns.
    enum class Placement { name, subtitle, combined, keywordField };
    static constexpr std::array<Placement, 4> allPlacements{Placement::name, Placement::subtitle,
                                                            Placement::combined, Placement::keywordField};
    static double weight(Placement placement);
    static std::string_view label(Placement placement);

    // The reach of one listing over the audit's measured phrases.
    struct ReachSplit {
        struct Phrase {
            std::string phrase;
            Placement placement = Placement::name;
            std::int64_t points = 0;
        };

        std::int64_t name = 0;
        std::int64_t subtitle = 0;
        std::int64_t combined = 0;
        std::int64_t keywordField = 0;
        std::vector<Phrase> phrases;  // highest points first, then by phrase

        std::int64_t total() const { return name + subtitle + combined + keywordField; }
        std::vector<std::string> covered() const;
        std::int64_t points(Placement placement) const;
        // The four numbers and the covered phrases in order; per-phrase
        // placements and points take no part.
        bool operator==(const ReachSplit& other) const;
    };

    Stage stage = Stage::empty;
    std::string mainLocale = "en-US";
    std::optional<std::string> request;
    std::vector<AuditOption> options;
    std::map<std::string, PhraseMeasure> measures;  // keyed by the normalised phrase
    std::optional<ListingFields> chosen;
    std::optional<std::string> chosenOptionId;
    std::vector<std::string> core;
    std::map<std::string, LocaleProposal> locales;  // keyed by locale code
    std::optional<std::map<std::string, std::vector<std::string>>> allocation;
    std::vector<std::string> publishLog;
    std::optional<std::string> publishedVersion;
    bool holdout = false;
    std::optional<std::vector<std::string>> localizeFailed;

    bool operator==(const Audit&) const = default;

    // The placement of a phrase in the fields: name, subtitle, both together,
    // or anywhere the store indexes (keyword field included); none when some
    // word of it is not indexed.
    static std::optional<Placement> placement(std::string_view phrase, const ListingFields& fields,
                                              bool english);
    // English word rules when the main locale begins with "en".
    bool english() const;
    ReachSplit reachSplit(const ListingFields& fields) const;
    // (total, covered) of the option's fields.
    std::pair<std::int64_t, std::vector<std::string>> reach(const AuditOption& option) const;

    // The whole audit as one Markdown document.
    std::string markdown(const std::string& appName) const;
    // The one-line outcome of the last localisation run.
    std::string localizeOutcome() const;

    // Strict JSON: a required key missing, null or mistyped, or an unknown
    // stage, makes the whole audit unreadable; unknown keys are ignored.
    nlohmann::json toJson() const;
    static std::optional<Audit> fromJson(const nlohmann::json& json);
};

template <>
struct RawCases<Audit::Stage> {
    static constexpr std::array<std::pair<Audit::Stage, std::string_view>, 5> list{{
        {Audit::Stage::empty, "empty"},
        {Audit::Stage::options, "options"},
        {Audit::Stage::chosen, "chosen"},
        {Audit::Stage::localized, "localized"},
        {Audit::Stage::published, "published"},
    }};
};

}  // namespace stillbrook
