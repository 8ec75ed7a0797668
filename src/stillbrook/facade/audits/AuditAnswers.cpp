/*
 * Turns the parsed JSON of an AI answer into option drafts, a locale's proposal, a reply text and
 * proposed actions. A missing or wrongly shaped part yields a default, an empty list or no value
 * instead of an error. Keyword fields take two routes: options run through cleanKeywords, which
 * removes indexed words and blocked brands and then shortens, while a locale's proposal keeps the
 * AI's terms and gains allocated ones in toppedUp. Both routes compare words by stem, so the
 * english flag has to match the locale being read. The functions share no state, and blockedBrands
 * builds a list of the kind that options takes as blocked.
 */
#include "stillbrook/facade/audits/AuditAnswers.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "stillbrook/facade/audits/private/AuditSupport.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Brands.h"

namespace stillbrook::AuditAnswers {

namespace {

using auditsupport::text;

// Bounds the topping up of a field; cleanKeywords holds the same bound as a literal, so the two
// have to change together.
constexpr std::int64_t keywordLimit = 100;

// The option objects of an answer; none unless "options" is a list of objects.
std::vector<nlohmann::json> optionObjects(const nlohmann::json& answer) {
    if (!answer.is_object()) return {};
    auto it = answer.find("options");
    if (it == answer.end() || !it->is_array()) return {};
    for (const auto& entry : *it)
        if (!entry.is_object()) return {};
    return std::vector<nlohmann::json>(it->begin(), it->end());
}

// An integer, or a text of decimal digits with at most one sign that fits.
std::optional<std::int64_t> keywordIdOf(const nlohmann::json& object) {
    auto it = object.find("keywordId");
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // The JSON library keeps large positive numbers as unsigned; without this test, one above
        // INT64_MAX would come out of the signed read as a different id.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return it->get<std::int64_t>();
    }
    if (!it->is_string()) return std::nullopt;
    std::string digits = it->get<std::string>();
    std::size_t start = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    // A sign alone, or an empty text, has no digits. This also makes digits[0] below valid to
    // read.
    if (digits.size() == start) return std::nullopt;
    for (std::size_t i = start; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    // from_chars accepts a leading minus but no plus, so "+42" is parsed as "42" and "-42" as it
    // stands.
    if (digits[0] == '+') digits.erase(0, 1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still overflow: "9223372036854775808" is one above the largest value and
    // gives no id.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::vector<ProposedAction> actionsOfAnswer(const nlohmann::json& answer) {
    std::vector<ProposedAction> out;
    if (!answer.is_object()) return out;
    auto it = answer.find("actions");
    if (it == answer.end() || !it->is_array()) return out;
    // One entry that is no object drops the whole list, whereas an object without a kind is
    // skipped on its own below.
    for (const auto& entry : *it)
        if (!entry.is_object()) return out;
    for (const auto& entry : *it) {
        auto kind = text(entry, "kind");
        if (!kind) continue;
        out.push_back(ProposedAction{*kind, text(entry, "label"), keywordIdOf(entry),
                                     text(entry, "storefront"), text(entry, "text"), std::nullopt});
    }
    return out;
}

// The keyword field of an answer, topped up with allocated terms whose words
// the listing does not hold yet, as long as the store's length allows.
std::string toppedUp(std::string field, const std::set<std::string>& inUse, const Allocator::Field* allocated,
                     const std::vector<std::string>& reserved, bool english) {
    if (!allocated) return field;
    for (const auto& term : TextTools::keywordField(allocated->keywords)) {
        // The set holds stems, so the term is stemmed the same way before the lookup; the reserved
        // terms below are compared as written.
        if (inUse.count(TextTools::stem(term, english))) continue;
        if (std::find(reserved.begin(), reserved.end(), term) != reserved.end()) continue;
        std::string candidate = field.empty() ? term : field + "," + term;
        // A term that does not fit is passed over, not the end of the loop: at length 95, a term
        // of 5 would make 101 with its comma, but a later one of 4 still fits at exactly 100.
        if (ListingFields::length(candidate) > keywordLimit) continue;
        field = std::move(candidate);
    }
    return field;
}

}  // namespace

// Competitor brand words that an AI keyword field may not hold: one-word
// brands that are no ordinary word, and the ordinary words that are brands.
std::vector<std::string> blockedBrands(const std::vector<std::string>& brandWords) {
    std::vector<std::string> out;
    for (const auto& brand : brandWords) {
        if (brand.find(' ') != std::string::npos) continue;
        bool distinctive = false;
        // One word of at least four graphemes that is not common is enough to block the brand; a
        // shorter or common one is blocked only if Brands::hard lists it.
        for (const auto& word : TextTools::words(brand))
            if (TextTools::graphemeCount(word) >= 4 && !Brands::isCommonWord(word)) distinctive = true;
        if (distinctive || Brands::hard().count(brand)) out.push_back(brand);
    }
    return out;
}

// The AI's keyword field without words the name or subtitle already index,
// without competitor brands, cut at whole terms to the store's 100.
std::string cleanKeywords(const std::string& answered, const std::string& name, const std::string& subtitle,
                          bool english, const std::vector<std::string>& blocked) {
    // Stems of the name and subtitle, so that another form of a word they hold is dropped too when
    // it has the same stem.
    std::vector<std::string> used;
    for (const auto* field : {&name, &subtitle})
        for (const auto& word : TextTools::words(*field)) used.push_back(TextTools::stem(word, english));
    std::string out;
    for (const auto& term : TextTools::keywordField(TextTools::cleanKeywordField(answered))) {
        std::string normal = TextTools::norm(term);
        if (std::find(used.begin(), used.end(), TextTools::stem(normal, english)) != used.end()) continue;
        if (std::find(blocked.begin(), blocked.end(), normal) != blocked.end()) continue;
        if (!out.empty()) out += ",";
        out += term;
    }
    // Terms go from the end, so the earlier ones survive: terms of 60, 30 and 20 make 112 with two
    // commas, and dropping the last leaves 91.
    while (ListingFields::length(out) > 100) {
        auto comma = out.rfind(',');
        if (comma == std::string::npos) break;
        out.erase(comma);
    }
    return out;
}

std::vector<OptionDraft> options(const nlohmann::json& answer, bool english,
                                 const std::vector<std::string>& blocked) {
    std::vector<OptionDraft> out;
    for (const auto& object : optionObjects(answer)) {
        OptionDraft draft{
            text(object, "title").value_or("Option"), text(object, "why").value_or(""),
            text(object, "explain"),
            ListingFields{text(object, "name").value_or(""), text(object, "subtitle").value_or(""), "",
                          std::nullopt, std::nullopt}};
        // Filled in after the draft is built, because the cleaning needs the draft's own name and
        // subtitle.
        draft.fields.keywords = cleanKeywords(text(object, "keywords").value_or(""), draft.fields.name,
                                              draft.fields.subtitle, english, blocked);
        out.push_back(std::move(draft));
    }
    return out;
}

LocaleProposal localeProposal(const std::string& locale, const nlohmann::json& answer,
                              const ListingFields& chosen, const Allocator::Field* allocated,
                              const std::vector<std::string>& reserved,
                              const std::optional<ListingFields>& current) {
    const bool english = locale.starts_with("en");
    // Only the name falls back to the chosen listing; a missing subtitle or keyword field stays
    // empty.
    ListingFields f{text(answer, "name").value_or(chosen.name), text(answer, "subtitle").value_or(""),
                    TextTools::cleanKeywordField(text(answer, "keywords").value_or("")), std::nullopt,
                    std::nullopt};
    std::set<std::string> inUse;
    // Gathered from the AI's own fields before the topping up, which uses them to pass over
    // allocated terms already covered.
    for (const auto& w : f.indexedWords()) inUse.insert(TextTools::stem(w, english));
    f.keywords = toppedUp(f.keywords, inUse, allocated, reserved, english);

    std::vector<std::string> picks;
    // A single entry that is no text leaves the picks empty, since get would throw on it.
    if (auto it = answer.find("picks");
        it != answer.end() && it->is_array() &&
        std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_string(); }))
        for (const auto& v : *it) picks.push_back(v.get<std::string>());

    std::vector<std::string> notes;
    if (auto note = text(answer, "notes"); note && !note->empty()) notes.push_back(*note);
    if (allocated) {
        std::string joined;
        // Allocator notes are joined with semicolons into one note, which the dot below then sets
        // apart from the AI's: "A", "B" and "C" become "A · B; C" when A is the AI's.
        for (const auto& n : allocated->notes) joined += (joined.empty() ? "" : "; ") + n;
        if (!joined.empty()) notes.push_back(joined);
    }
    std::string noteText;
    for (const auto& n : notes) noteText += (noteText.empty() ? "" : " \u00b7 ") + n;
    return LocaleProposal{locale, std::move(f), std::move(picks), noteText, current, std::nullopt};
}

std::string reply(const nlohmann::json& answer) {
    return text(answer, "reply").value_or("(no reply)");
}

std::vector<ProposedAction> actions(const nlohmann::json& answer) {
    return actionsOfAnswer(answer);
}

}  // namespace stillbrook::AuditAnswers
