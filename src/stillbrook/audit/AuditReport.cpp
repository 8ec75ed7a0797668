// The audit as a Markdown document, and the outcome line of localisation.
#include <algorithm>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/NumberText.h"
#include "stillbrook/model/RawEnum.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

std::string number(std::optional<int> value, std::string_view none) {
    return TextTools::numberOr(value, none);
}

// Writes one option with its field lengths against the limits and its reach. The limits in the
// text are literals, and ListingFields::overLimit holds the same numbers, so a change has to be
// made in both places.
void optionBlock(std::string& out, const Audit& audit, const AuditOption& option) {
    const auto counts = option.fields.counts();
    out += "### " + option.title;
    if (audit.chosenOptionId && *audit.chosenOptionId == option.id) out += " (chosen)";
    out += "\n\n";
    out += "- Name (" + std::to_string(counts[0]) + "/30): " + option.fields.name + "\n";
    out += "- Subtitle (" + std::to_string(counts[1]) + "/30): " + option.fields.subtitle + "\n";
    out += "- Keywords (" + std::to_string(counts[2]) + "/100): " + option.fields.keywords + "\n";
    // Reach is worked out afresh from the current measures; the reach stored in the option is not
    // used, and the two can differ once measures change.
    const auto split = audit.reachSplit(option.fields);
    out += "- Reach: " + std::to_string(split.total()) + " across " +
           counted(static_cast<std::int64_t>(split.phrases.size()), "measured phrase") + " (name " +
           std::to_string(split.name) + ", subtitle " + std::to_string(split.subtitle) +
           ", name + subtitle " + std::to_string(split.combined) + ", keyword field " +
           std::to_string(split.keywordField) + ")\n";
    if (!option.why.empty()) out += "- Why: " + option.why + "\n";
    out += "\n";
}

void measureTable(std::string& out, const Audit& audit) {
    // Pointers spare copying the measures; they stay valid because the audit is const here and
    // outlives the rows.
    std::vector<const PhraseMeasure*> rows;
    for (const auto& [key, m] : audit.measures) rows.push_back(&m);
    std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) {
        // A missing demand sorts with the zeros though it prints as "?". Equal demands keep the
        // map's key order thanks to the stable sort.
        return a->demand.value_or(0) > b->demand.value_or(0);
    });
    out += "## Measured phrases\n\n| Phrase | Market | Rank | Demand | Difficulty |\n|---|---|---|---|---|\n";
    for (const auto* m : rows) {
        out += "| " + m->phrase + " | " + m->storefront + " | " + number(m->rank, "\u2014") + " | " +
               number(m->demand, "?") + " (" + m->demandSource + ") | " + std::to_string(m->difficulty) +
               " |\n";
    }
    out += "\n";
}

}  // namespace

// Builds the document from top to bottom. The title, stage, main locale and Options heading are
// written even for an empty audit; the later sections appear only when they have content.
std::string Audit::markdown(const std::string& appName) const {
    std::string out = "# Listing audit: " + appName + "\n\n";
    // The two spaces before the line break are Markdown for a hard break; without them stage and
    // locale would run together in one paragraph.
    out += "Stage: " + std::string(toRaw(stage)) + "  \n";
    out += "Main locale: " + mainLocale + "\n\n## Options\n\n";
    for (const auto& option : options) optionBlock(out, *this, option);
    if (!measures.empty()) measureTable(out, *this);
    if (chosen) {
        out += "## Chosen\n\n- Name: " + chosen->name + "\n- Subtitle: " + chosen->subtitle +
               "\n- Keywords: " + chosen->keywords + "\n\n";
    }
    if (!locales.empty()) {
        out += "## Localizations\n\n| Locale | Name | Subtitle | Keywords |\n|---|---|---|---|\n";
        for (const auto& [code, proposal] : locales) {
            // Only a hold-out decided as true is marked; an undecided one looks like an ordinary
            // locale.
            out += "| " + code + (proposal.heldOut.value_or(false) ? " (held out)" : "") + " | " +
                   proposal.fields.name + " | " + proposal.fields.subtitle + " | " +
                   proposal.fields.keywords + " |\n";
        }
    }
    if (!publishLog.empty()) {
        // The leading line break gives a blank line after the localizations table, whose last row
        // ends with a single break.
        out += "\n## Publish log\n\n";
        for (const auto& line : publishLog) out += "- " + line + "\n";
    }
    return out;
}

// Sums up the run from localizeFailed: absent and empty both mean that nothing failed and give the
// short sentence.
std::string Audit::localizeOutcome() const {
    const auto failed = localizeFailed.value_or(std::vector<std::string>{});
    if (failed.empty()) return "Localized listing ready";
    std::string names;
    for (const auto& code : failed) {
        // The separator goes in before each name but the first, so no comma is left at the end.
        if (!names.empty()) names += ", ";
        names += Locales::languageName(code);
    }
    // The number is the count of proposals held in locales, while the failed codes only supply the
    // names and the choice between "it" for one and "them" for more.
    return "Localized " + counted(static_cast<std::int64_t>(locales.size()), "language") +
           "; no proposal for " + names + ". Run Step 2 again for " + (failed.size() == 1 ? "it" : "them") +
           ".";
}

}  // namespace stillbrook
