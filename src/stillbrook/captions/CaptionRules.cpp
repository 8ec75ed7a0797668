/*
 * Builds caption ideas from fixed templates by filling in a shot's phrase, label and figure. ideas
 * picks the patterns that suit the given input with order, starts at a place set by the shot
 * index, looks up each template, prepares the spellings of the values and lets fill insert them.
 * An idea is then checked with CaptionTagger, so that it names a phrase only when its finished
 * text carries it. The two tables are built on first use and never change afterwards, which lets
 * threads share them.
 */
#include <map>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "stillbrook/captions/CaptionRules.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook {

namespace CaptionPatterns {

namespace {
struct PatternText {
    const char* raw;
    const char* title;
    const char* example;
};
const PatternText& texts(CaptionPattern pattern) {
    // Rows are indexed by the enum's value, so they must stand in the order of CaptionPattern:
    // neverAgain is 1 and finds the second row. A new pattern needs its row at the same place.
    static const PatternText table[] = {
        {"outcome", "Outcome", "Inbox zero, every day"},
        {"never-again", "Never-again", "Never miss a deadline"},
        {"finally", "Finally", "Finally, meal planning that works"},
        {"number", "Number", "500+ workouts, one app"},
        {"identity", "Identity", "Built for busy parents"},
        {"verb-pair", "Verb pair", "Plan better. Achieve more."},
    };
    return table[static_cast<int>(pattern)];
}
}  // namespace

std::string toRaw(CaptionPattern pattern) {
    return texts(pattern).raw;
}
std::string title(CaptionPattern pattern) {
    return texts(pattern).title;
}
std::string example(CaptionPattern pattern) {
    return texts(pattern).example;
}

std::optional<CaptionPattern> fromRaw(std::string_view text) {
    // Reads the same table as toRaw, so each raw name leads back to its pattern. The match is
    // exact, including case.
    for (CaptionPattern pattern : allCases) {
        if (text == texts(pattern).raw) return pattern;
    }
    return std::nullopt;
}

}  // namespace CaptionPatterns

namespace CaptionRules {

namespace {

using P = CaptionPattern;
using Table = std::map<std::string, std::map<CaptionPattern, Templates>, std::less<>>;

const Table& table() {
    // In the templates {p} is the phrase as given and {P} its capitalised form, {l} and {L} are
    // the same for the label, {n} is the figure and {f} the figure's label. The German rows use
    // just {P} and {L}, since nouns are capitalised there. A new language must also be added to
    // languages().
    static const Table t = {
        {"en",
         {{P::outcome, {"{L} **at a glance**", "The {p} that keeps it simple"}},
          {P::neverAgain, {"Never lose **your {l}**", "A {p} that keeps you on track"}},
          {P::finally, {"Finally, a **{p}** that works", "{L}, without the fuss"}},
          {P::number, {"**{n} {f}**, and counting", "{P} that shows your progress"}},
          {P::verbPair, {"Open it. **Keep going.**", "{P}, all in one place"}}}},
        {"de",
         {{P::outcome, {"{L}, **jeden Tag**", "{P}, ganz einfach"}},
          {P::neverAgain, {"Nie mehr **{L}** verpassen", "{P} mit klarem \u00DCberblick"}},
          {P::finally, {"**{P}**, endlich einfach", "{L} ohne Aufwand"}},
          {P::number, {"**{n} {f}** und mehr", "{P} zeigt deinen Fortschritt"}},
          {P::verbPair, {"\u00D6ffnen. Abhaken. **Weitermachen.**", "{P} an einem Ort"}}}},
        {"fr",
         {{P::outcome, {"Votre **{l}**, chaque jour", "{P}, tout simplement"}},
          {P::neverAgain, {"Ne perdez plus **votre {l}**", "{P}, sans effort"}},
          {P::finally, {"**{P}**, enfin simple", "{L}, sans prise de t\u00EAte"}},
          {P::number, {"**{n} {f}** et \u00E7a continue", "{P} qui montre vos progr\u00E8s"}},
          {P::verbPair, {"Ouvrez. Cochez. **Avancez.**", "{P} au m\u00EAme endroit"}}}},
        {"es",
         {{P::outcome, {"Tu **{l}**, cada d\u00EDa", "{P}, as\u00ED de simple"}},
          {P::neverAgain, {"No pierdas **tu {l}**", "{P} sin esfuerzo"}},
          {P::finally, {"**{P}**, por fin simple", "{L} sin complicaciones"}},
          {P::number, {"**{n} {f}** y sumando", "{P} que muestra tu progreso"}},
          {P::verbPair, {"Abre. Marca. **Avanza.**", "{P} en un solo lugar"}}}},
        {"pt",
         {{P::outcome, {"**{L}** todo dia", "{P}, simples assim"}},
          {P::neverAgain, {"N\u00E3o perca mais **{l}**", "{P} sem esfor\u00E7o"}},
          {P::finally, {"**{P}**, enfim simples", "{L} sem complica\u00E7\u00E3o"}},
          {P::number, {"**{n} {f}** e contando", "{P} que mostra seu progresso"}},
          {P::verbPair, {"Abra. Marque. **Avance.**", "{P} num s\u00F3 lugar"}}}},
        {"it",
         {{P::outcome, {"**{L}**, ogni giorno", "{P}, semplice"}},
          {P::neverAgain, {"Non perdere pi\u00F9 **{l}**", "{P} senza fatica"}},
          {P::finally, {"**{P}**, finalmente semplice", "{L} senza complicazioni"}},
          {P::number, {"**{n} {f}** e oltre", "{P} che mostra i tuoi progressi"}},
          {P::verbPair, {"Apri. Segna. **Vai avanti.**", "{P} in un unico posto"}}}},
        {"ja",
         {{P::outcome,
           {"\u6BCE\u65E5\u306E**{L}**", "{P}\u3092\u3082\u3063\u3068\u30B7\u30F3\u30D7\u30EB\u306B"}},
          {P::neverAgain,
           {"{L}\u3092**\u3082\u3046\u9003\u3055\u306A\u3044**", "\u7D9A\u3051\u3089\u308C\u308B{P}"}},
          {P::finally, {"\u3064\u3044\u306B\u898B\u3064\u3051\u305F**{P}**", "{L}\u3092\u624B\u8EFD\u306B"}},
          {P::number,
           {"**{n}{f}**\u9054\u6210", "{P}\u3067\u9032\u307F\u5177\u5408\u304C\u3072\u3068\u76EE\u3067"}},
          {P::verbPair,
           {"\u958B\u304F\u3002\u8A18\u9332\u3059\u308B\u3002**\u7D9A\u3051\u308B\u3002**",
            "{P}\u3092\u3072\u3068\u3064\u306B"}}}},
    };
    return t;
}

std::string lowered(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(std::string(text));
    // The root locale keeps the result the same on every machine; under a Turkish default, "I"
    // would become a dotless letter.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The spellings of one idea's values, each field named after the placeholder it fills. ideas sets
// them by position, so the order of the fields matters.
struct Values {
    std::string p, P, l, L, n, f;
};

// One pass over the template: text put in for a placeholder is never read
// again, so a phrase or label that itself holds "{L}" stays as typed.
std::string fill(std::string_view tpl, const Values& v) {
    std::string out;
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        // A placeholder is exactly three bytes, and the length test keeps the look-ahead inside
        // the template. An unknown letter such as "{x}" falls through and is copied as it stands.
        if (tpl[i] == '{' && i + 2 < tpl.size() && tpl[i + 2] == '}') {
            const std::string* value = nullptr;
            switch (tpl[i + 1]) {
                case 'p':
                    value = &v.p;
                    break;
                case 'P':
                    value = &v.P;
                    break;
                case 'l':
                    value = &v.l;
                    break;
                case 'L':
                    value = &v.L;
                    break;
                case 'n':
                    value = &v.n;
                    break;
                case 'f':
                    value = &v.f;
                    break;
                default:
                    break;
            }
            if (value) {
                out += *value;
                // Skips the letter and the closing brace with the loop's own step: at "{p}"
                // starting at 4, the next byte read is 7.
                i += 2;
                continue;
            }
        }
        out += tpl[i];
    }
    return out;
}

// Chooses the patterns and their order of preference. Without a label only those remain whose
// captions do not use one, even if a figure is given. With a label, a figure puts the number
// pattern in front.
std::vector<CaptionPattern> order(bool hasLabel, bool hasFigure) {
    if (!hasLabel) return {P::finally, P::verbPair};
    if (hasFigure) return {P::number, P::outcome, P::finally, P::neverAgain, P::verbPair};
    return {P::outcome, P::finally, P::neverAgain, P::verbPair};
}

}  // namespace

const std::vector<std::string>& languages() {
    // Holds the same codes as the keys of table(), which is what covers and ideas test against.
    static const std::vector<std::string> list = {"en", "de", "fr", "es", "pt", "it", "ja"};
    return list;
}

bool covers(std::string_view locale) {
    return table().count(ComposerEngine::language(locale)) > 0;
}

std::optional<Templates> templates(std::string_view language, CaptionPattern pattern) {
    // The table's transparent comparator lets a string_view be looked up without making a string.
    auto lang = table().find(language);
    if (lang == table().end()) return std::nullopt;
    auto found = lang->second.find(pattern);
    if (found == lang->second.end()) return std::nullopt;
    return found->second;
}

std::string capital(std::string_view text, bool everyWord) {
    if (everyWord) {
        std::string out;
        std::size_t start = 0;
        // The loop also runs with start at the end of the text, where the piece is empty and
        // skipped; the next start is past the end and stops it. "habit  tracker" gives "Habit
        // Tracker".
        while (start <= text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string_view::npos) end = text.size();
            if (end > start) {
                if (!out.empty()) out += ' ';
                out += capital(text.substr(start, end - start), false);
            }
            start = end + 1;
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(std::string(text));
    if (u.isEmpty()) return {};
    // The first character with the marks that belong to it.
    int32_t end = U16_LENGTH(u.char32At(0));
    // Keeps a letter together with its combining marks, so that "e" followed by a separate accent
    // is upper-cased as one unit.
    while (end < u.length()) {
        UChar32 c = u.char32At(end);
        auto type = u_charType(c);
        if (type != U_NON_SPACING_MARK && type != U_ENCLOSING_MARK && type != U_COMBINING_SPACING_MARK) break;
        end += U16_LENGTH(c);
    }
    icu::UnicodeString first(u, 0, end);
    // Upper-casing can change the length, as "ß" becomes "SS", so the head is converted on its own
    // and the untouched rest is appended from the original.
    first.toUpper(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    icu::UnicodeString(u, end).toUTF8String(out);
    return out;
}

std::vector<CaptionIdea> ideas(const std::optional<CaptionPhrase>& main,
                               const std::optional<CaptionPhrase>& alt, std::string_view label,
                               std::string_view figure, std::string_view figureLabel, std::size_t shotIndex,
                               std::string_view locale) {
    std::vector<CaptionIdea> out;
    std::string language = ComposerEngine::language(locale);
    // Without a main phrase there are no ideas, even when alt is given.
    if (!table().count(language) || !main) return out;
    std::string cleanLabel = TextTools::trimSpaces(label);
    // A figure counts only together with its label, because the number templates print both.
    bool hasFigure = !TextTools::trimSpaces(figure).empty() && !TextTools::trimSpaces(figureLabel).empty();
    std::vector<CaptionPattern> patterns = order(!cleanLabel.empty(), hasFigure);
    bool german = language == "de";
    std::size_t n = patterns.size();
    // Starting at shotIndex makes neighbouring shots lead with different patterns: with four
    // patterns, shot 3 tries verbPair, outcome, finally. Two rounds are allowed because a short
    // list may need its patterns again. With no label there are two, so a third idea can only come
    // from the second round.
    for (std::size_t k = shotIndex; k < shotIndex + 2 * n && out.size() < 3; ++k) {
        CaptionPattern pattern = patterns[k % n];
        auto tpl = templates(language, pattern);
        if (!tpl) continue;
        // The first two ideas use the main phrase and the third the alternative, if there is one.
        // That lets a pattern used in the first round yield a new caption in the second.
        const CaptionPhrase& phrase = (out.size() < 2 || !alt) ? *main : *alt;
        // Some sublines need {L} even where the caption does not, so the phrase stands in for a
        // missing label: "habit tracker" gives "Habit tracker, without the fuss".
        std::string usedLabel = cleanLabel.empty() ? phrase.phrase : cleanLabel;
        Values v{phrase.phrase,
                 capital(phrase.phrase, german),
                 german ? usedLabel : lowered(usedLabel),
                 capital(usedLabel, false),
                 std::string(figure),
                 std::string(figureLabel)};
        CaptionIdea idea;
        idea.caption = fill(tpl->caption, v);
        idea.subline = fill(tpl->subline, v);
        bool repeated = false;
        // Only captions are compared, so an idea differing just in its subline is dropped. Without
        // alt, the second round therefore repeats the first and adds nothing.
        for (const auto& earlier : out) repeated = repeated || earlier.caption == idea.caption;
        if (repeated) continue;
        // The joined text has the same form as in CaptionTagger::carried, so both judge an idea
        // alike.
        if (CaptionTagger::contains(ComposerEngine::plainText(idea.caption) + " \u00B7 " + idea.subline,
                                    phrase.phrase, locale)) {
            idea.phrase = phrase.phrase;
        }
        idea.pattern = pattern;
        idea.source = CaptionIdea::Source::rules;
        out.push_back(std::move(idea));
    }
    return out;
}

}  // namespace CaptionRules

}  // namespace stillbrook
