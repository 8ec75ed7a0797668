/*
 * Turns import counts into a sentence or JSON, reads them back, and adds summaries together.
 * countsOf is the shared list behind merge, toJson and fromJson, so these handle the same counts
 * under the same keys. text and the hash name their fields themselves, so a new count has to be
 * considered there separately.
 */
#include "stillbrook/imports/ImportSummary.h"

#include <array>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// The counts in their order, with their JSON keys.
template <typename Summary>
auto countsOf(Summary& s) {
    using Count = std::conditional_t<std::is_const_v<Summary>, const std::int64_t, std::int64_t>;
    // The pointers lead into the summary passed in, which must outlive the array; merge and
    // fromJson write through them. The keys are the stored form: after renaming one, fromJson
    // refuses JSON written with the old name.
    return std::array<std::pair<const char*, Count*>, 7>{{{"rows", &s.rows},
                                                          {"apps", &s.apps},
                                                          {"keywords", &s.keywords},
                                                          {"checks", &s.checks},
                                                          {"instruments", &s.instruments},
                                                          {"changes", &s.changes},
                                                          {"skipped", &s.skipped}}};
}

}  // namespace

std::string ImportSummary::text() const {
    std::vector<std::string> parts;
    // The order here is the order in the sentence.
    const std::pair<std::int64_t, const char*> nouns[] = {{apps, "app"},
                                                          {keywords, "keyword"},
                                                          {checks, "check"},
                                                          {instruments, "reading"},
                                                          {changes, "listing change"}};
    for (const auto& [count, noun] : nouns) {
        if (count >= 1) parts.push_back(counted(count, noun));
    }
    if (parts.empty())
        return skipped >= 1 ? "Nothing imported; " + counted(skipped, "row") + " skipped"
                            : std::string("Nothing imported");
    // Added only after the test for an empty list, so skipped rows alone never produce a sentence
    // starting with "Imported". With 3 keywords and 2 skipped, the parts are "3 keywords" and "2
    // skipped".
    if (skipped >= 1) parts.push_back(std::to_string(skipped) + " skipped");
    std::string out = "Imported ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

void ImportSummary::merge(const ImportSummary& other) {
    auto mine = countsOf(*this);
    auto theirs = countsOf(other);
    // Both arrays come from the same list, so index i stands for the same count on each side.
    for (std::size_t i = 0; i < mine.size(); ++i) *mine[i].second += *theirs[i].second;
    notes.insert(notes.end(), other.notes.begin(), other.notes.end());
}

nlohmann::json ImportSummary::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, count] : countsOf(*this)) json[key] = *count;
    json["notes"] = notes;
    return json;
}

std::optional<ImportSummary> ImportSummary::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    ImportSummary summary;
    for (const auto& [key, count] : countsOf(summary)) {
        auto it = json.find(key);
        // A missing count is not taken as zero, and a number written as 3.0 is refused because the
        // parser holds it as a double.
        if (it == json.end() || !it->is_number_integer()) return std::nullopt;
        *count = it->get<std::int64_t>();
    }
    auto notes = json.find("notes");
    if (notes == json.end() || !notes->is_array()) return std::nullopt;
    for (const auto& note : *notes) {
        // One note that is not text refuses the whole object. The summary is local until the end,
        // so a caller never sees a half-read one.
        if (!note.is_string()) return std::nullopt;
        summary.notes.push_back(note.get<std::string>());
    }
    return summary;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::ImportSummary>::operator()(
    const stillbrook::ImportSummary& value) const noexcept {
    // Covers the same eight fields that the defaulted equality compares, so equal summaries hash
    // alike.
    return stillbrook::Hashing::hashFields(value.rows, value.apps, value.keywords, value.checks,
                                           value.instruments, value.changes, value.skipped, value.notes);
}
