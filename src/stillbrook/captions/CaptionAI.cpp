/*
 * Builds the text that asks an AI for screenshot captions and reads its JSON answer back into
 * ideas per shot. The two halves share a contract: shots are numbered from 1 in the text and
 * mapped back to 0-based indexes on reading, and the sample answer closing the text shows the
 * shape the reader expects. An entry of the wrong shape is passed over, so the rest of the answer
 * is still used. Captions are checked for length, store words and repeats before they are kept.
 */
#include <algorithm>
#include <charconv>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "stillbrook/ai/Prompts.h"
#include "stillbrook/captions/CaptionAI.h"
#include "stillbrook/composer/ComposerChecks.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook::CaptionAI {

namespace {

// The name wins when a phrase is in both the name and the subtitle, so a line mentions one place
// at most.
std::string phraseLine(const CaptionPhrase& p) {
    std::string line =
        "- " + p.phrase + " (rank #" + std::to_string(p.rank) + ", " + CaptionPhrase::toRaw(p.tier);
    if (p.inName) {
        line += ", in the name";
    } else if (p.inSubtitle) {
        line += ", in the subtitle";
    }
    return line + ")";
}

std::string shotLine(const ShotBrief& s) {
    // "Any phrase above" relies on the prompt placing the phrases block before the shots block.
    return "- shot " + std::to_string(s.index + 1) + ": screen \"" + (s.label.empty() ? "unnamed" : s.label) +
           "\"; carry \"" + s.phrase.value_or("any phrase above") + "\"; caption now \"" + s.current + "\"";
}

// Takes 2 as well as "2". The whole string has to be used up, so "2a", " 2" and an empty string
// give nothing, as does the fraction 2.5.
std::optional<long long> shotNumber(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        long long n = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
    }
    return std::nullopt;
}

// "Before After" is looked up as "before-after". A missing or unknown pattern falls back to
// outcome, so it never costs an otherwise usable idea.
CaptionPattern readPattern(const nlohmann::json& idea) {
    auto found = idea.find("pattern");
    if (found == idea.end() || !found->is_string()) return CaptionPattern::outcome;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(found->get<std::string>());
    u.toLower();
    std::string text;
    u.toUTF8String(text);
    std::replace(text.begin(), text.end(), ' ', '-');
    return CaptionPatterns::fromRaw(text).value_or(CaptionPattern::outcome);
}

std::string stringOr(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return (found != object.end() && found->is_string()) ? found->get<std::string>() : std::string();
}

// A word of the store's forbidden list other than the plain claim words.
bool forbidden(const std::string& caption, const std::string& subline) {
    const auto& claims = ComposerChecks::playClaimWords();
    // The space keeps the caption's last word and the subline's first from running together into
    // one word that the list would not match.
    for (const auto& hit : ComposerChecks::playWordHits(ComposerEngine::plainText(caption) + " " + subline)) {
        if (!claims.count(hit)) return true;
    }
    return false;
}

// Counts the ** marks without overlap. "Habits that **stick**" has two and stays as it is; "Habits
// that **stick" has one, an accent that never closes, so the caption falls back to its plain text.
std::string balanced(const std::string& caption) {
    std::size_t marks = 0;
    for (std::size_t at = caption.find("**"); at != std::string::npos; at = caption.find("**", at + 2))
        ++marks;
    return marks % 2 ? ComposerEngine::plainText(caption) : caption;
}

}  // namespace

std::string prompt(const std::string& appName, const std::string& brief, const std::string& locale,
                   const std::vector<ShotBrief>& shots, const std::vector<CaptionPhrase>& phrases,
                   bool play) {
    std::string language = Locales::languageName(locale);
    std::string out =
        "You write App Store screenshot captions in " + language + " (" + locale + "). Native, natural " +
        language +
        ": never a word-for-word translation.\nEach caption is a headline of 2 to 6 words that names an "
        "outcome the user gets, never just a feature name; mark exactly one accent word or short run "
        "with **double stars**. An optional subline of at most 12 words carries the search phrase when "
        "the headline does not. Write the phrase as people search it, so a reader and a search engine "
        "both find it. No claims you cannot see in the material (no numbers, awards or rankings that "
        "are not given), no other apps' names, no \"best\", \"#1\", \"free\", prices or \"download "
        "now\"";
    if (play) out += " (Google Play forbids them)";
    out += ".\n";
    out += Prompts::dataNotice;
    out += "\n\nApp:\n" + Prompts::data("app", appName + "\n" + brief);
    std::vector<std::string> lines;
    for (const auto& p : phrases) lines.push_back(phraseLine(p));
    out += "\nPhrases (from the user's rank checks):\n" +
           Prompts::data("phrases", lines.empty() ? "(none)" : TextTools::joined(lines, "\n"));
    lines.clear();
    for (const auto& s : shots) lines.push_back(shotLine(s));
    out += "\nShots:\n" + Prompts::data("shots", TextTools::joined(lines, "\n"));
    out += "\n\nFor every shot give 3 ideas, each built on one pattern from: ";
    std::string list;
    for (CaptionPattern pattern : CaptionPatterns::allCases) {
        if (!list.empty()) list += ", ";
        list += CaptionPatterns::toRaw(pattern) + " (e.g. \"" + CaptionPatterns::example(pattern) + "\")";
    }
    out += list;
    // The sample's keys have to stay in step with parse: renaming shots, shot, ideas or caption
    // here alone would make it skip what the AI sends back.
    out +=
        ". Use different patterns within a shot.\n\nReturn JSON only:\n"
        "{\"shots\":[{\"shot\":1,\"ideas\":[{\"caption\":\"Habits that **stick**\",\"subline\":\"The habit "
        "tracker that takes one tap a day\",\"phrase\":\"habit tracker\",\"pattern\":\"outcome\"}]}]}";
    return out;
}

std::map<int, std::vector<CaptionIdea>> parse(const nlohmann::json& answer,
                                              const std::vector<std::string>& phrases,
                                              const std::string& locale, int shots) {
    std::map<int, std::vector<CaptionIdea>> out;
    if (!answer.is_object()) return out;
    auto list = answer.find("shots");
    if (list == answer.end() || !list->is_array()) return out;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto number = entry.find("shot");
        if (number == entry.end()) continue;
        auto n = shotNumber(*number);
        // Compared while still a long long, so the cast to int below cannot cut a huge number down
        // to a valid shot.
        if (!n || *n < 1 || *n > shots) continue;
        auto ideas = entry.find("ideas");
        if (ideas == entry.end() || !ideas->is_array()) continue;
        int index = static_cast<int>(*n - 1);
        // Starts from what an earlier entry for the same shot left, so the limit of three and the
        // check for repeats hold across both. The lookup also creates the entry: a shot whose
        // ideas are all turned down is in the result with an empty list.
        std::vector<CaptionIdea> kept = out[index];
        for (const auto& item : *ideas) {
            if (kept.size() >= 3) break;
            if (!item.is_object()) continue;
            auto caption = item.find("caption");
            if (caption == item.end() || !caption->is_string()) continue;
            std::string text = TextTools::trimWhitespace(caption->get<std::string>());
            // The accent marks count towards the limit, as the markup is still in the text here.
            if (text.empty() || TextTools::graphemeCount(text) > static_cast<std::int64_t>(maxCaption))
                continue;
            std::string subline = TextTools::trimWhitespace(stringOr(item, "subline"));
            if (forbidden(text, subline)) continue;
            // Done before the comparison below, so that repeats are judged on the form that gets
            // stored.
            text = balanced(text);
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const CaptionIdea& i) { return i.caption == text; }))
                continue;
            CaptionIdea idea;
            idea.caption = text;
            idea.subline = subline;
            // Worked out from the caption and subline themselves; the phrase named in the answer
            // is not read.
            idea.phrase = CaptionTagger::carried(phrases, text, subline, locale);
            idea.pattern = readPattern(item);
            idea.source = CaptionIdea::Source::ai;
            kept.push_back(std::move(idea));
        }
        out[index] = std::move(kept);
    }
    return out;
}

}  // namespace stillbrook::CaptionAI
