/*
 * Turns recorded autocomplete answers into a demand estimate from 0 to 100. An AutocompleteWalk
 * holds a phrase and, for each step, a prefix with the hints it brought. features reads from it
 * where the phrase was offered, and anchors finds phrases of known demand ranked above and below
 * it. DemandCalibration::estimate combines both with a rating count by a weighted sum and adds a
 * readable note. The JSON readers return nullopt on a malformed record, and the only shared object
 * is the constant calibration from current.
 */
#include "stillbrook/scoring/DemandModel.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/scoring/private/Chars.h"
#include "stillbrook/scoring/private/Hash.h"
#include "stillbrook/scoring/private/JsonInt.h"

namespace stillbrook {

namespace {

using nlohmann::json;

template <typename T>
void putOptional(json& j, const char* key, const std::optional<T>& v) {
    // An absent value leaves its key out instead of writing null.
    if (v) j[key] = *v;
}

// With required set, a true result means that out holds a value, which is why callers dereference
// it unchecked. An optional key may be missing or null, but a present value of the wrong type
// still fails.
bool readInt(const json& j, const char* key, std::optional<std::int64_t>& out, bool required) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return !required;
    out = scoring_detail::integerOf(*it);
    return out.has_value();
}

bool readText(const json& j, const char* key, std::optional<std::string>& out, bool required) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return !required;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readBool(const json& j, const char* key, bool& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

bool readTexts(const json& j, const char* key, std::vector<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    out.clear();
    for (const auto& e : *it) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

bool readNumbers(const json& j, const char* key, std::vector<double>& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    out.clear();
    for (const auto& e : *it) {
        // Whole numbers pass as well, so a weight written as 5 is read as 5.0.
        if (!e.is_number()) return false;
        out.push_back(e.get<double>());
    }
    return true;
}

}  // namespace

// ---- JSON forms ----

json AutocompleteWalk::Step::toJson() const {
    return json{{"prefix", prefix}, {"hints", hints}};
}

std::optional<AutocompleteWalk::Step> AutocompleteWalk::Step::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Step s;
    std::optional<std::string> prefix;
    if (!readText(j, "prefix", prefix, true) || !readTexts(j, "hints", s.hints)) return std::nullopt;
    s.prefix = *prefix;
    return s;
}

json AutocompleteWalk::Features::toJson() const {
    json j{{"suggested", suggested}, {"partialOnly", partialOnly}, {"extensions", extensions}};
    putOptional(j, "prefixChars", prefixChars);
    putOptional(j, "position", position);
    return j;
}

std::optional<AutocompleteWalk::Features> AutocompleteWalk::Features::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Features f;
    std::optional<std::int64_t> ext;
    if (!readBool(j, "suggested", f.suggested) || !readBool(j, "partialOnly", f.partialOnly) ||
        !readInt(j, "extensions", ext, true) || !readInt(j, "prefixChars", f.prefixChars, false) ||
        !readInt(j, "position", f.position, false)) {
        return std::nullopt;
    }
    f.extensions = *ext;
    return f;
}

json AutocompleteWalk::Anchors::toJson() const {
    json j = json::object();
    putOptional(j, "upper", upper);
    putOptional(j, "upperTerm", upperTerm);
    putOptional(j, "lower", lower);
    putOptional(j, "lowerTerm", lowerTerm);
    return j;
}

std::optional<AutocompleteWalk::Anchors> AutocompleteWalk::Anchors::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Anchors a;
    // The four keys are independent: a number may come without its term, so note tests both before
    // it prints.
    if (!readInt(j, "upper", a.upper, false) || !readText(j, "upperTerm", a.upperTerm, false) ||
        !readInt(j, "lower", a.lower, false) || !readText(j, "lowerTerm", a.lowerTerm, false)) {
        return std::nullopt;
    }
    return a;
}

json AutocompleteWalk::toJson() const {
    json s = json::array();
    for (const auto& step : steps) s.push_back(step.toJson());
    return json{{"phrase", phrase}, {"steps", s}};
}

std::optional<AutocompleteWalk> AutocompleteWalk::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    AutocompleteWalk w;
    std::optional<std::string> phrase;
    if (!readText(j, "phrase", phrase, true)) return std::nullopt;
    w.phrase = *phrase;
    auto it = j.find("steps");
    if (it == j.end() || !it->is_array()) return std::nullopt;
    for (const auto& e : *it) {
        auto step = Step::fromJson(e);
        // One bad step refuses the whole walk, as a gap would change what features and anchors
        // conclude.
        if (!step) return std::nullopt;
        w.steps.push_back(std::move(*step));
    }
    return w;
}

json DemandCalibration::Estimate::toJson() const {
    return json{{"value", value}, {"note", note}};
}

std::optional<DemandCalibration::Estimate> DemandCalibration::Estimate::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    std::optional<std::int64_t> value;
    std::optional<std::string> note;
    if (!readInt(j, "value", value, true) || !readText(j, "note", note, true)) return std::nullopt;
    return Estimate{*value, *note};
}

json DemandCalibration::toJson() const {
    return json{{"id", id}, {"withChart", withChart}, {"withoutChart", withoutChart}};
}

// The lengths of the weight lists are not checked here; estimate copes with lists shorter or
// longer than its inputs.
std::optional<DemandCalibration> DemandCalibration::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    DemandCalibration c;
    std::optional<std::string> id;
    if (!readText(j, "id", id, true) || !readNumbers(j, "withChart", c.withChart) ||
        !readNumbers(j, "withoutChart", c.withoutChart)) {
        return std::nullopt;
    }
    c.id = *id;
    return c;
}

// ---- Walk readings ----

std::int64_t AutocompleteWalk::raw() const {
    std::vector<Scoring::WalkStep> walks;
    walks.reserve(steps.size());
    for (const auto& s : steps) walks.emplace_back(s.prefix, s.hints);
    return Scoring::autocompleteScore(phrase, walks);
}

AutocompleteWalk::Features AutocompleteWalk::features() const {
    Features f;
    // Texts compare by canonical equivalence (NFC), as words do everywhere.
    auto keyOf = [](std::string_view text) { return scoring_detail::nfc(TextTools::matchKey(text)); };
    const std::string key = keyOf(phrase);
    // The blank demands a further word: for "run", the hint "run tracker" starts with this key and
    // "running" does not.
    const std::string keySpace = key + " ";
    std::set<std::string> prefixes;
    for (const auto& prefix : Scoring::autocompletePrefixes(phrase, 6))
        prefixes.insert(scoring_detail::nfc(prefix));

    for (const auto& step : steps) {
        // Only steps at a prefix that autocompletePrefixes gives for this phrase can mark it as
        // suggested. Other steps still count for partialOnly below.
        if (!prefixes.contains(scoring_detail::nfc(step.prefix)) || step.hints.empty()) continue;
        for (std::size_t i = 0; i < step.hints.size(); ++i) {
            // The first hit in step order decides, so prefixChars is the shortest offering prefix
            // only if the steps run from short to long. position counts from 0.
            if (keyOf(step.hints[i]) == key) {
                f.suggested = true;
                f.prefixChars = static_cast<std::int64_t>(scoring_detail::charCount(step.prefix));
                f.position = static_cast<std::int64_t>(i);
                break;
            }
        }
        if (f.suggested) break;
    }

    // Searched only when the phrase itself was not offered, so suggested and partialOnly are not
    // both true. All steps are searched here, whatever their prefix.
    if (!f.suggested) {
        for (const auto& step : steps) {
            for (const auto& hint : step.hints) {
                if (keyOf(hint).starts_with(keySpace)) f.partialOnly = true;
            }
        }
    }

    const Step* whole = nullptr;
    for (const auto& step : steps) {
        // If several steps typed the whole phrase, the last one is used.
        if (keyOf(step.prefix) == key) whole = &step;
    }
    if (whole) {
        for (const auto& hint : whole->hints) {
            const std::string k = keyOf(hint);
            // No blank is required here, unlike for partialOnly: both "running" and "run tracker"
            // extend "run". The phrase itself is left out.
            if (k.starts_with(key) && k != key) ++f.extensions;
        }
    }
    return f;
}

// Treats the order of the hints as a ranking: those before the phrase bound it from above, those
// after it from below. The tightest known bound over all steps wins. If the hints before it are
// known at 70 and 62 and one after it at 40, the result is upper 62 and lower 40. known may be
// asked about the same term more than once.
AutocompleteWalk::Anchors AutocompleteWalk::anchors(
    const std::function<std::optional<std::int64_t>(const std::string&)>& known) const {
    Anchors a;
    // Norm forms compare by canonical equivalence (NFC); `known` gets the norm
    // form itself.
    const std::string key = scoring_detail::nfc(TextTools::norm(phrase));
    for (const auto& step : steps) {
        std::vector<std::string> H;
        // Runs parallel to H, so an index found in one is used in the other; both must get one
        // entry per hint.
        std::vector<std::string> same;  // H in NFC, for comparing
        H.reserve(step.hints.size());
        same.reserve(step.hints.size());
        for (const auto& hint : step.hints) {
            H.push_back(TextTools::norm(hint));
            same.push_back(scoring_detail::nfc(H.back()));
        }

        std::vector<const std::string*> uppers;
        std::vector<const std::string*> lowers;
        // Equals the list's size when the phrase is not among the hints.
        const auto p = static_cast<std::size_t>(std::find(same.begin(), same.end(), key) - same.begin());
        if (p < H.size()) {
            for (std::size_t k = 0; k < p; ++k) uppers.push_back(&H[k]);
            for (std::size_t k = p + 1; k < H.size(); ++k) {
                if (same[k] != key) lowers.push_back(&H[k]);
            }
        } else if (key.starts_with(scoring_detail::nfc(step.prefix)) && H.size() >= 10) {
            for (const auto& h : H) uppers.push_back(&h);
        }

        for (const std::string* term : uppers) {
            // The strict comparison keeps the term found first when two have the same value; the
            // lower bound below works the same way.
            if (auto k = known(*term); k && (!a.upper || *k < *a.upper)) {
                a.upper = *k;
                a.upperTerm = *term;
            }
        }
        for (const std::string* term : lowers) {
            if (auto k = known(*term); k && (!a.lower || *k > *a.lower)) {
                a.lower = *k;
                a.lowerTerm = *term;
            }
        }
    }
    return a;
}

// ---- Calibration ----

const DemandCalibration& DemandCalibration::current() {
    // The weights are matched by position with the inputs that estimate pushes, the first being
    // the constant. The ten-weight list is for calls with anchors, the seven-weight list for calls
    // without. Moving an input means moving its weight in both.
    static const DemandCalibration calibration{
        "2026-10-26",
        {-8.392, 53.945, -20.946, -17.711, 12.574, 6.268, 26.05, 3.242, 13.842, 4.538},
        {-13.415, 65.647, -26.157, -25.021, 11.61, 7.456, 35.35},
    };
    return calibration;
}

// Worked case without anchors: offered first after 3 characters, 5 extensions, 99999 ratings. That
// is -13.415 + 65.647 - 26.157 x ln 3 + 7.456 x 0.5 + 35.35 x 5/7, about 52.47, so the value is
// 52.
DemandCalibration::Estimate DemandCalibration::estimate(
    const AutocompleteWalk::Features& f, std::int64_t top10Ratings,
    const std::optional<AutocompleteWalk::Anchors>& anchors) const {
    // Also multiplies the prefix and position inputs, so both vanish for a phrase that was not
    // offered.
    const double s = f.suggested ? 1.0 : 0.0;
    std::vector<double> x;
    x.reserve(10);
    x.push_back(1.0);
    x.push_back(s);
    // ln 1 is 0, so a single character adds nothing in either branch; the test also keeps 0 away
    // from the logarithm.
    x.push_back(f.prefixChars && *f.prefixChars >= 2 ? s * std::log(static_cast<double>(*f.prefixChars))
                                                     : 0.0);
    // Capped at 9 so that the input stays within 1 for long hint lists.
    const double position = static_cast<double>(std::min<std::int64_t>(f.position.value_or(0), 9));
    x.push_back(s * position / 9.0);
    x.push_back(f.partialOnly ? 1.0 : 0.0);
    x.push_back(static_cast<double>(std::min<std::int64_t>(f.extensions, 10)) / 10.0);
    // The added 1 makes zero ratings come out as 0, and max keeps a negative count from reaching
    // the logarithm. Just under ten million ratings give 1.
    x.push_back(std::log10(static_cast<double>(std::max<std::int64_t>(top10Ratings, 0)) + 1.0) / 7.0);

    double score = 0;
    // Anchors that are present but empty still select the ten-weight list, with zeros for the last
    // three inputs.
    if (anchors) {
        // Anchor values enter as tens away from 50, so 62 becomes 1.2. An absent lower bound would
        // look like one of exactly 50, which is why it also has a 0 or 1 input of its own.
        x.push_back(anchors->upper ? (static_cast<double>(*anchors->upper) - 50.0) / 10.0 : 0.0);
        x.push_back(anchors->lower ? 1.0 : 0.0);
        x.push_back(anchors->lower ? (static_cast<double>(*anchors->lower) - 50.0) / 10.0 : 0.0);
        // The shorter length is used because a calibration read from JSON may have any number of
        // weights; surplus weights or inputs are ignored.
        const std::size_t n = std::min(withChart.size(), x.size());
        for (std::size_t i = 0; i < n; ++i) score += withChart[i] * x[i];
        // Holds the sum within the known neighbours: 71 with an upper bound of 62 becomes 62. The
        // lower bound is applied afterwards, so it wins if bounds from different steps cross.
        if (anchors->upper && score > static_cast<double>(*anchors->upper)) {
            score = static_cast<double>(*anchors->upper);
        }
        if (anchors->lower && score <= static_cast<double>(*anchors->lower)) {
            score = static_cast<double>(*anchors->lower);
        }
    } else {
        const std::size_t n = std::min(withoutChart.size(), x.size());
        for (std::size_t i = 0; i < n; ++i) score += withoutChart[i] * x[i];
    }

    Estimate out;
    // Written as a negation so that NaN also ends up as 0; converting NaN to an integer is
    // undefined. The cap at 100 comes before rounding.
    out.value = !(score >= 0) ? 0 : static_cast<std::int64_t>(std::round(std::min(score, 100.0)));
    out.note = note(f, anchors);
    return out;
}

// Builds a text such as "offered after 3 characters, #1; below “run” (62)". The rank is the
// zero-based position plus 1, and bounds appear only when number and term are both known.
std::string DemandCalibration::note(const AutocompleteWalk::Features& f,
                                    const std::optional<AutocompleteWalk::Anchors>& anchors) {
    std::vector<std::string> parts;
    if (f.suggested && f.prefixChars) {
        parts.push_back(fmt::format("offered after {} {}, #{}", *f.prefixChars,
                                    *f.prefixChars == 1 ? "character" : "characters",
                                    f.position.value_or(0) + 1));
    } else {
        parts.emplace_back(f.partialOnly ? "offered only inside longer phrases" : "never offered");
    }
    if (anchors && anchors->upper && anchors->upperTerm) {
        parts.push_back(fmt::format("below \u201c{}\u201d ({})", *anchors->upperTerm, *anchors->upper));
    }
    if (anchors && anchors->lower && anchors->lowerTerm) {
        parts.push_back(fmt::format("above \u201c{}\u201d ({})", *anchors->lowerTerm, *anchors->lower));
    }
    return fmt::format("{}", fmt::join(parts, "; "));
}

}  // namespace stillbrook

// A member hashed here must also be one that equality compares, or equal values could land in
// different buckets. The same holds for the specialisations below.
std::size_t std::hash<stillbrook::AutocompleteWalk::Step>::operator()(
    const stillbrook::AutocompleteWalk::Step& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.prefix, value.hints);
}

std::size_t std::hash<stillbrook::AutocompleteWalk::Features>::operator()(
    const stillbrook::AutocompleteWalk::Features& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.suggested, value.prefixChars, value.position,
                                                  value.partialOnly, value.extensions);
}

std::size_t std::hash<stillbrook::AutocompleteWalk::Anchors>::operator()(
    const stillbrook::AutocompleteWalk::Anchors& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.upper, value.upperTerm, value.lower, value.lowerTerm);
}

std::size_t std::hash<stillbrook::AutocompleteWalk>::operator()(
    const stillbrook::AutocompleteWalk& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.phrase, value.steps);
}

// The weights are hashed along with the id, so calibrations that share an id but differ in weights
// can still hash differently.
std::size_t std::hash<stillbrook::DemandCalibration>::operator()(
    const stillbrook::DemandCalibration& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.id, value.withChart, value.withoutChart);
}

std::size_t std::hash<stillbrook::DemandCalibration::Estimate>::operator()(
    const stillbrook::DemandCalibration::Estimate& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.value, value.note);
}
