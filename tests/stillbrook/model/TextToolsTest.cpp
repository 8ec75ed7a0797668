#include "stillbrook/model/NumberText.h"
#include "stillbrook/model/TextLists.h"
#include "stillbrook/model/TextTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "BlankForms.h"
#include "Errors.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"

using namespace stillbrook;
namespace TT = stillbrook::TextTools;
using Words = std::vector<std::string>;

TEST(TextTools, Words) {
    struct Case {
        const char* text;
        Words want;
    };
    const Case cases[] = {
        {"Don't STOP 'quoted' rock\u2019n\u2019roll", {"don't", "stop", "quoted", "rock", "n", "roll"}},
        {"wi-fi under_score", {"wi", "fi", "under", "score"}},
        {"\u0301abc", {"abc"}},           // a lone leading combining mark is dropped
        {"\nx\u0301y", {"x\u0301y"}},     // marks join a word already begun
        {"\u0130stanbul", {"istanbul"}},  // capital dotted I lower-cases to a plain i
        {"Caf\u00C9 CAFE\u0301", {"caf\u00e9", "cafe\u0301"}},
        {"  ''  '' x ", {"x"}},
        {"2024 \u0661\u0662 \u00BD", {"2024", "\u0661\u0662", "\u00BD"}},
        {"Photo & Video: Editor!", {"photo", "video", "editor"}},
        {"\u5199\u771F\u7DE8\u96C6 \u30A2\u30D7\u30EA", {"\u5199\u771F\u7DE8\u96C6", "\u30A2\u30D7\u30EA"}},
        {"go go", {"go", "go"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TT::words(c.text), c.want) << c.text;
}

TEST(TextTools, Norm) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"  \uFF30hoto   Editor\n", "photo editor"},
        {"Caf\u00E9", "caf\u00e9"},
        {"cafe", "cafe"},
        {"\u0130STANBUL", "istanbul"},
        {"\uFF76\uFF92\uFF97 \u3000app", "\u30AB\u30E1\u30E9 app"},  // half-width katakana, ideographic space
        {"a\u00A0b\u2003c\td\r\ne", "a b c d e"},
        {"\t\n ", ""},
        {"ΣΑΣ", "σας"},  // final sigma
        {"Plain Words", "plain words"},
        // Marks whose base was a line break would join the space put in its
        // place; they are dropped, so the form is stable.
        {"x\n\u0301", "x"},
        {"x\n\u0301\u0302y", "x y"},
        {"\u0301x", "x"},        // a lone mark at either end holds nothing one can see
        {"a\n\u093E b", "a b"},  // a spacing mark after a line break
        {"\u0600\nx", "x"},      // a prepended sign with nothing to sign holds nothing one can see
        // A capital dotted I that already carries a dot lowers to an i with
        // two; both go in one pass, so the form is stable.
        {"\u0130\u0307", "i"},
        {"\u0130\u0307\u0307stanbul", "istanbul"},
        {"\uFF49\u0307", "i"},  // a full-width i with its dot folds to a plain i
        // One phrase typed with composed or decomposed accents is one text.
        {"E\u0301te\u0301 planner", "\u00e9t\u00e9 planner"},
        {"\uFF76\uFF9E", "\u30AC"},  // a half-width kana and its voicing mark compose
        // Invisible characters are not part of a phrase; joiners stay only
        // where they join.
        {"collage\u200b", "collage"},
        {"\u202ecol\u00adlage\u2060", "collage"},
        {"\ufeffa \u200b b", "a b"},
        {"\u200dcollage\u200d", "collage"},
        {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0645", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"},
        {"\U0001F469\u200d\U0001F4BB", "\U0001F469\u200d\U0001F4BB"},
        {"\u200b\u202e", ""},
        // Controls and DEL are dropped, on the plain ASCII road and the other.
        {"habit\u0001tracker\u001b[2J", "habittracker[2j"},
        {"gewohnheit\b\b", "gewohnheit"},
        {"x\u001b]0;pwn\u0007", "x]0;pwn"},
        {"\u00e9t\u00e9\u0001\u007f\u009b planner\u0085x", "\u00e9t\u00e9 planner x"},
        {"\u0001\u001f", ""},
        // What draws nothing at either end is no part of the phrase: a
        // lookalike with an invisible tail is the same phrase.
        {"habit tracker\u2800", "habit tracker"},
        {"\u2800 habit tracker \u2800\u2800", "habit tracker"},
        {"habit tracker\U000E0041", "habit tracker"},
        {"habit tracker\U000E0067\U000E0062\U000E007F", "habit tracker"},
        {"habit tracker\U0001D159", "habit tracker"},
        {"habit tracker\u0301", "habit tracke\u0155"},  // a mark on a letter is seen, composed
        {"\u3164habit tracker\uffa0", "habit tracker"},
        {"a \u2800 b", "a \u2800 b"},  // inside, a blank symbol stays where it was typed
        // Joiners and tags stay only inside the emoji or letters they build.
        {"habit\u200dtracker", "habittracker"},
        {"habit\u200c tracker", "habit tracker"},
        {"ha\U000E0041bit", "habit"},
        {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F flag",
         "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F flag"},
        {"\U0001F3F4\U000E0067\U000E0062", "\U0001F3F4"},  // a tag sequence without its end
        {"\U0001F468\U0001F3FD\u200d\U0001F4BB", "\U0001F468\U0001F3FD\u200d\U0001F4BB"},
        {"\U0001F3F3\uFE0F\u200d\U0001F308", "\U0001F3F3\uFE0F\u200d\U0001F308"},
        {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},  // a Devanagari half form
        // Other scripts, right-to-left text and marks come through whole.
        {"\u5199\u771F \u30A2\u30D7\u30EA", "\u5199\u771F \u30A2\u30D7\u30EA"},
        {"\u05E9\u05DC\u05D5\u05DD \u0639\u0627\u0644\u0645",
         "\u05E9\u05DC\u05D5\u05DD \u0639\u0627\u0644\u0645"},
        {"\u0928\u092E\u0938\u094D\u0924\u0947", "\u0928\u092E\u0938\u094D\u0924\u0947"},
        {"\uD55C\uAD6D\uC5B4", "\uD55C\uAD6D\uC5B4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TT::norm(c.text), c.want) << c.text;
        EXPECT_EQ(TT::norm(TT::norm(c.text)), TT::norm(c.text)) << c.text;
    }
}

// A stored phrase holds something one can see.
TEST(TextTools, APhraseHoldsAVisibleCharacter) {
    for (const char* none : {"", "   ", "\t\r\n", "\u200b", "\u202e\u200f", "\u3164", "\u0301", "\u200d",
                             "\u3000\u00a0", "\x01"})
        EXPECT_FALSE(TT::phrase(none)) << none;
    EXPECT_EQ(TT::phrase(" Sleep\u200b Sounds "), "sleep sounds");
    EXPECT_EQ(TT::phrase("-"), "-");
    EXPECT_EQ(TT::phrase("\u2764"), "\u2764");
    EXPECT_EQ(TT::phrase("\u65e5\u8a18"), "\u65e5\u8a18");
}

// Every blank form of the shared table holds nothing one can see, nor does
// it once in stored form; beside a letter it spoils nothing.
TEST(TextTools, NoBlankFormHoldsAVisibleCharacter) {
    for (const auto& blank : testsupport::blankForms()) {
        SCOPED_TRACE(nlohmann::json(blank).dump());
        EXPECT_FALSE(TT::hasVisible(blank));
        EXPECT_FALSE(TT::hasVisible(TT::norm(blank)));
        EXPECT_FALSE(TT::phrase(blank));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { Keyword::storedLabel(blank); }),
                  Keyword::blankLabel);
        EXPECT_TRUE(TT::hasVisible("a" + blank));
        EXPECT_TRUE(TT::hasVisible(blank + "\u65e5"));
    }
    // The Braille blank is a symbol by its class, yet draws nothing; the
    // patterns with dots are seen.
    EXPECT_FALSE(TT::hasVisible("\u2800"));
    EXPECT_TRUE(TT::hasVisible("\u2801"));
    EXPECT_FALSE(TT::hasVisible("\U0001D159"));  // the musical null notehead
    EXPECT_TRUE(TT::hasVisible("\U0001D15A"));
    EXPECT_EQ(Keyword::storedLabel(" Sleep\u200b Sounds "), "sleep sounds");
}

// The stored form of a name or a text keeps what was typed (case, accents,
// inner spacing, emoji, other scripts) and loses controls, invisible tails
// and joiners or tags that build nothing.
TEST(TextTools, CleanTextKeepsWhatWasTypedAndDropsWhatDrawsNothing) {
    struct Case {
        const char* text;
        bool multiline;
        const char* want;
    };
    const Case cases[] = {
        {"Lumen Sleep", false, "Lumen Sleep"},
        {"New\u0001name", false, "Newname"},
        {"x\u001b]0;pwn\u0007", false, "x]0;pwn"},
        {"Caf\u00C9  Noir\u007f\u009b", false, "Caf\u00C9  Noir"},
        {"  Work\t\u2800 ", false, "Work"},
        {"Work\u200b", false, "Work"},
        {"Work\U000E0041", false, "Work"},
        {"Morning\nRoutine\tlist", false, "Morning Routine list"},
        {"Line one\r\nLine\ttwo\u000b", true, "Line one\r\nLine\ttwo"},
        {"a\u0085b\u0007", true, "a\nb"},
        {"\u0001\u001f", false, ""},
        {"\u2800\u3164", false, ""},
        {"Mi\u200cHome", false, "MiHome"},
        {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0645", false, "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"},
        {"\u200f\u05E9\u05DC\u05D5\u05DD\u200f", false, "\u05E9\u05DC\u05D5\u05DD"},
        {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Team", false,
         "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F Team"},
        {"\U0001F469\u200d\U0001F4BB Dev", false, "\U0001F469\u200d\U0001F4BB Dev"},
        {"Cafe\u0301", false, "Cafe\u0301"},
        {"\u5199\u771F\u7DE8\u96C6", false, "\u5199\u771F\u7DE8\u96C6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TT::cleanText(c.text, c.multiline), c.want) << nlohmann::json(c.text).dump();
        EXPECT_EQ(TT::cleanText(TT::cleanText(c.text, c.multiline), c.multiline), c.want) << c.text;
    }
    // Every blank form has no stored form but the empty text.
    for (const auto& blank : testsupport::blankForms())
        EXPECT_EQ(TT::cleanText(blank), "") << nlohmann::json(blank).dump();
}

TEST(TextTools, NameInSentenceKeepsBothEndsOfALongName) {
    EXPECT_EQ(TT::nameInSentence("/short/path.csv"), "/short/path.csv");
    const std::string longPath = "/home/" + std::string(300, 'x') + "/export.csv";
    const std::string named = TT::nameInSentence(longPath, 40);
    EXPECT_EQ(TT::charCount(named), 40);
    EXPECT_TRUE(named.starts_with("/home/xx")) << named;
    EXPECT_TRUE(named.ends_with("x/export.csv")) << named;
    EXPECT_NE(named.find("\u2026"), std::string::npos);
    EXPECT_EQ(TT::nameInSentence(std::string(40, 'a'), 40), std::string(40, 'a'));
}

// What a reader's terminal would act on, or what would reorder or hide the
// sentence, is named as an escape; every letter one reads stays as given.
TEST(TextTools, NameInSentenceShowsControlsAndInvisiblesAsEscapes) {
    struct Case {
        std::string given;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"habit\x1b[31m", "habit\\u001B[31m"},
        {"a\x01"
         "b\x07"
         "c\x7f",
         "a\\u0001b\\u0007c\\u007F"},
        {"tab\there\nline\r", "tab\\u0009here\\u000Aline\\u000D"},
        {"evil\u202Egnp.exe", "evil\\u202Egnp.exe"},
        {"zero\u200Bwidth\u2066isolate\u00ADsoft", "zero\\u200Bwidth\\u2066isolate\\u00ADsoft"},
        {"csi\u009B2J", "csi\\u009B2J"},
        {"line\u2028para\u2029", "line\\u2028para\\u2029"},
        {"tag\U000E0041", "tag\\U000E0041"},
        {"bad\xff\xc3", "bad\\xFF\\xC3"},
        // What one reads stays: accents, other scripts, emoji, blanks.
        {"Caf\u00e9 \u6771\u4eac \U0001F600 \u3000x", "Caf\u00e9 \u6771\u4eac \U0001F600 \u3000x"},
        {"C:\\path\\a\"b\"", "C:\\path\\a\"b\""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(TT::nameInSentence(cases[i].given), cases[i].named) << "case " << i;
    // A long text is cut to its count first; the escapes of what is kept
    // stand at both ends of the ellipsis.
    const std::string named = TT::nameInSentence("\u202E" + std::string(100, 'x') + "\x1b", 11);
    EXPECT_EQ(named, "\\u202Exxxx\u2026xxxx\\u001B");
    EXPECT_EQ(TT::nameInSentence("\x1b\x1b\x1b\x1b", 2), "\\u001B\\u001B");
}

TEST(TextTools, FixDottedI) {
    EXPECT_EQ(TT::fixDottedI("i\u0307stanbul"), "istanbul");
    EXPECT_EQ(TT::fixDottedI("ai\u0307i\u0307"), "aii");
    EXPECT_EQ(TT::fixDottedI("i\u0307\u0307\u0307x"), "ix");      // every dot after an i
    EXPECT_EQ(TT::fixDottedI("i\u0301\u0307"), "i\u0301\u0307");  // another mark between keeps it
    EXPECT_EQ(TT::fixDottedI("a\u0307"), "a\u0307");              // only after an i
    EXPECT_EQ(TT::fixDottedI("plain"), "plain");
}

TEST(TextTools, MatchKey) {
    EXPECT_EQ(TT::matchKey("  Stra\u00DFe  \uFF21pp "), "strasse app");
    EXPECT_EQ(TT::matchKey("\u0130stanbul"), "istanbul");
    EXPECT_EQ(TT::matchKey("IRMAK", "tr"), "\u0131rmak");  // Turkish capital I is a dotless i
    EXPECT_EQ(TT::matchKey("IRMAK", "tr-TR"), "\u0131rmak");
    EXPECT_EQ(TT::matchKey("\u0130stanbul", "tr"), "istanbul");
    EXPECT_EQ(TT::matchKey("IRMAK", "en"), "irmak");
    EXPECT_EQ(TT::matchKey("Caf\u00C9"), "caf\u00e9");  // accents stay
}

// Plain ASCII text gives the same key as the full Unicode path, which a
// leading accented letter forces; every ASCII character is tried between two
// letters, and white space in runs and at the ends.
TEST(TextTools, MatchKeyOfASCIIAsUnicode) {
    const std::string accent = "\u00e9";
    auto unicodeKey = [&](const std::string& text, std::optional<std::string_view> language) {
        std::string key = TT::matchKey(accent + text, language);
        EXPECT_EQ(key.rfind(accent, 0), 0u) << text;
        return key.substr(accent.size());
    };
    std::vector<std::string> texts = {"Photo\r\n  EDITOR\t\v", "Inbox Zero", "x\x7f\x01Y", "MIXED case 42"};
    for (int c = 0; c < 128; ++c) texts.push_back(std::string("Q") + char(c) + "z");
    for (const auto& text : texts) {
        for (std::optional<std::string_view> language :
             {std::optional<std::string_view>(), std::optional<std::string_view>("en"),
              std::optional<std::string_view>("tr"), std::optional<std::string_view>("lt")})
            EXPECT_EQ(TT::matchKey(text, language), unicodeKey(text, language))
                << text << " " << language.value_or("-");
    }
    EXPECT_EQ(TT::matchKey("  Photo\r\n  EDITOR\t"), "photo editor");
}

TEST(TextTools, KeywordField) {
    EXPECT_EQ(TT::keywordField(std::nullopt), Words{});
    EXPECT_EQ(TT::keywordField(", ,\t, ,"), Words{});
    EXPECT_EQ(TT::keywordField("Photo ,Editor"), (Words{"Photo", "Editor"}));
    EXPECT_EQ(TT::keywordField("\u00A0a  b\u3000,\nc"), (Words{"a  b", "\nc"}));  // line breaks stay
}

TEST(TextTools, CleanKeywordField) {
    EXPECT_EQ(TT::cleanKeywordField("Photo, photo ,PHOTO  editor"), "photo,photo editor");
    EXPECT_EQ(TT::cleanKeywordField("\uFF21pp,app,Caf\u00E9,cafe\u0301"), "app,caf\u00e9");
    EXPECT_EQ(TT::cleanKeywordField(""), "");
    // A term of controls or invisible characters alone is none: the field
    // published holds only terms one can read.
    EXPECT_EQ(TT::cleanKeywordField("\u0001\u001f"), "");
    EXPECT_EQ(TT::cleanKeywordField("sleep,\u0001\u001f,\u2800,\U0001D159,\u0301, nap\u001b"), "sleep,nap");
    EXPECT_EQ(TT::cleanKeywordField("habit tracker,habit tracker\u2800"), "habit tracker");
    // A term of only a line break has no normal form: it is left out, never
    // kept as an empty term.
    EXPECT_EQ(TT::cleanKeywordField("a,\n"), "a");
    EXPECT_EQ(TT::cleanKeywordField("\n,\u2028, b"), "b");
    // A full-width comma becomes a comma: it separates, and leaves no empty term.
    EXPECT_EQ(TT::cleanKeywordField("\uFF0Cphoto\uFF0C\uFF0C Editor ,photo"), "photo,editor");
}

TEST(TextTools, Stem) {
    struct Case {
        const char* word;
        bool english;
        const char* want;
    };
    const Case cases[] = {
        {"cities", true, "city"},   {"ties", true, "tie"},     {"series", true, "sery"},
        {"matches", true, "match"}, {"boxes", true, "box"},    {"classes", true, "class"},
        {"wishes", true, "wish"},   {"glass", true, "glass"},  {"bus", true, "bus"},
        {"its", true, "its"},       {"virus", true, "virus"},  {"analysis", true, "analysis"},
        {"games", true, "game"},    {"news", true, "new"},     {"notes", true, "note"},
        {"game", true, "game"},     {"games", false, "games"}, {"\u00E9t\u00E9s", true, "\u00E9t\u00E9"},
        {"ies", true, "ies"},       {"axes", true, "ax"},
    };
    for (const auto& c : cases) EXPECT_EQ(TT::stem(c.word, c.english), c.want) << c.word;
    EXPECT_EQ(TT::stem("cities"), "city");
}

TEST(TextTools, Covers) {
    const Words listing{"photo", "editors"};
    EXPECT_TRUE(TT::covers(listing, "best photo editor app", true));
    EXPECT_FALSE(TT::covers(listing, "best photo editor app", false));
    EXPECT_FALSE(TT::covers(listing, "the best app", true));
    EXPECT_FALSE(TT::covers(Words{}, "", true));
    EXPECT_TRUE(TT::covers(Words{"editor", "photo"}, "Photo Editor", false));  // order does not matter
    EXPECT_FALSE(TT::covers(listing, "photo filter", true));
    // CJK: substrings of the joined listing; other words exactly.
    const Words cjk{"\u5199\u771F\u7DE8\u96C6\u30A2\u30D7\u30EA", "pro"};
    EXPECT_TRUE(TT::covers(cjk, "\u7DE8\u96C6 pro", true));
    EXPECT_FALSE(TT::covers(cjk, "\u7DE8\u96C6 pros", true));
    EXPECT_FALSE(TT::covers(cjk, "\u52D5\u753B", true));
}

TEST(TextTools, Has) {
    EXPECT_TRUE(TT::has(Words{"games"}, "game", true));
    EXPECT_FALSE(TT::has(Words{"games"}, "game", false));
    EXPECT_TRUE(TT::has(Words{"\uC0AC\uC9C4\uD3B8\uC9D1\uAE30"}, "\uD3B8\uC9D1", true));
    EXPECT_FALSE(TT::has(Words{}, "x", true));
}

TEST(TextTools, IsRelevantAndNameHasExact) {
    EXPECT_TRUE(TT::isRelevant("Snapseed", "Photo Editors", "photo editor"));
    EXPECT_FALSE(TT::isRelevant("Snapseed", std::nullopt, "photo editor"));
    EXPECT_TRUE(TT::isRelevant("Photo", "Editor", "editor photo"));

    EXPECT_TRUE(TT::nameHasExact("Meal Planner: Recipes", "meal plan"));
    EXPECT_FALSE(TT::nameHasExact("Meal  Planner", "planner meal"));
    EXPECT_TRUE(TT::nameHasExact("MEAL\u00A0  PLANNER", "meal planner"));
    EXPECT_TRUE(TT::nameHasExact("\uFF2D\uFF45\uFF41\uFF4C app", "meal"));
    EXPECT_TRUE(TT::nameHasExact("\u5199\u771F \u7DE8\u96C6", "\u771F\u7DE8"));  // spaces ignored for CJK
    EXPECT_FALSE(TT::nameHasExact("Meal", ""));
}

TEST(TextTools, IsFiller) {
    EXPECT_TRUE(TT::isFiller("de", "fr_FR"));
    EXPECT_TRUE(TT::isFiller("de", "pt-BR"));
    EXPECT_FALSE(TT::isFiller("de", "en-US"));
    EXPECT_TRUE(TT::isFiller("free", ""));
    EXPECT_TRUE(TT::isFiller("free", "ja"));
    EXPECT_TRUE(TT::isFiller("\u00E0", "FR"));         // "à"
    EXPECT_TRUE(TT::isFiller("a\u0300", "fr"));        // the same word, decomposed
    EXPECT_TRUE(TT::isFiller("f\u00FCr", "-_de_DE"));  // first non-empty part
    EXPECT_TRUE(TT::isFiller("uten", "no"));
    EXPECT_TRUE(TT::isFiller("uten", "nb_NO"));
    EXPECT_FALSE(TT::isFiller("De", "fr"));  // looked up without change
}

TEST(TextTools, TablesHoldTheListedWords) {
    EXPECT_EQ(TT::fillers().size(), 19u);
    std::size_t total = 0;
    for (const auto& [lang, set] : TT::functionWords()) total += set.size();
    EXPECT_EQ(TT::functionWords().size(), 11u);
    EXPECT_EQ(total, 185u);
    EXPECT_EQ(TT::functionWords().at("fr").size(), 26u);
    EXPECT_EQ(TT::functionWords().at("de").size(), 23u);
    EXPECT_FALSE(TT::functionWords().count("en"));
}

TEST(TextTools, IsCJK) {
    EXPECT_TRUE(TT::isCJK("abc \u3042"));
    EXPECT_TRUE(TT::isCJK("\uAC00"));
    EXPECT_TRUE(TT::isCJK("\uFF66"));
    EXPECT_TRUE(TT::isCJK("\U00020000"));
    EXPECT_TRUE(TT::isCJK("\U0002FA1F"));
    EXPECT_FALSE(TT::isCJK("\U0002FA20"));
    EXPECT_FALSE(TT::isCJK("\uFF65"));  // half-width middle dot, just below the katakana
    EXPECT_FALSE(TT::isCJK("caf\u00E9"));
}

TEST(TextTools, CompactCount) {
    struct Case {
        std::int64_t n;
        const char* want;
    };
    const Case cases[] = {
        {999, "999"},      {1000, "1.0K"},    {1234, "1.2K"},    {9999, "10.0K"},    {10000, "10K"},
        {999999, "1000K"}, {1000000, "1.0M"}, {2500000, "2.5M"}, {9999999, "10.0M"}, {10000000, "10M"},
        {-5, "-5"},        {0, "0"},          {1250, "1.2K"},    {25000000, "25M"},
    };
    for (const auto& c : cases) EXPECT_EQ(TT::compactCount(c.n), c.want) << c.n;
    EXPECT_EQ(TT::ratingsText(1), "1 rating");
    EXPECT_EQ(TT::ratingsText(1500), "1.5K ratings");
    EXPECT_EQ(TT::ratingsText(0), "0 ratings");
}

TEST(TextTools, ParseCount) {
    struct Case {
        std::optional<std::string_view> text;
        std::int64_t want;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"K", 0},
        {"n/a", 0},
        {" 1.2k ", 1200},
        {"2B", 2000000000},
        {"1.25K", 1250},
        {"2.9", 2},
        {"1,234", 1234},
        {"3.4M", 3400000},
        {"-2.9", -2},
        {"+5", 5},
        {"1 234", 0},
        {"\u00A012\t", 12},
        {"1e3", 1000},
        {"12KB", 0},
        {"1e30B", std::numeric_limits<std::int64_t>::max()},
        {"nan", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TT::parseCount(c.text), c.want) << c.text.value_or("(absent)");
}

TEST(TextTools, Lengths) {
    EXPECT_EQ(TT::limitCount("abc"), 3);
    EXPECT_EQ(TT::charCount("\U0001F600"), 2);       // one character, two UTF-16 units
    EXPECT_EQ(TT::limitCount("e\u0301e\u0301"), 4);  // two characters, four units
    EXPECT_EQ(TT::limitCount("\U0001F468\u200D\U0001F469"), 5);
    EXPECT_EQ(TT::graphemeCount("\U0001F468\u200D\U0001F469"), 1);
    EXPECT_EQ(TT::graphemeCount("a\r\nb"), 3);
    EXPECT_FALSE(TT::countsDiffer("plain text"));
    EXPECT_FALSE(TT::countsDiffer("caf\u00E9"));
    EXPECT_TRUE(TT::countsDiffer("cafe\u0301"));
    EXPECT_TRUE(TT::countsDiffer("\U0001F600"));
}

TEST(Counted, Plurals) {
    struct Case {
        std::int64_t n;
        const char* noun;
        std::optional<std::string_view> plural;
        const char* want;
    };
    const Case cases[] = {
        {1, "app", std::nullopt, "1 app"},
        {0, "app", std::nullopt, "0 apps"},
        {-2, "app", std::nullopt, "-2 apps"},
        {3, "person", "people", "3 people"},
        {1, "person", "people", "1 person"},
        {2, "key", std::nullopt, "2 keys"},
        {2, "category", std::nullopt, "2 categories"},
        {5, "day", std::nullopt, "5 days"},
        {2, "match", std::nullopt, "2 matches"},
        {2, "wish", std::nullopt, "2 wishes"},
        {2, "bus", std::nullopt, "2 buses"},
        {2, "box", std::nullopt, "2 boxs"},
        {2, "y", std::nullopt, "2 ys"},
        {2, "DAY", std::nullopt, "2 DAYs"},
        {12, "keyword", std::nullopt, "12 keywords"},
    };
    for (const auto& c : cases) EXPECT_EQ(counted(c.n, c.noun, c.plural), c.want) << c.n << " " << c.noun;
}

TEST(SeededRandom, GivesTheSplitMix64Sequence) {
    TT::SeededRandom zero(std::uint64_t{0});
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(zero.next(), 0x06C45D188009454FULL);

    // Text seeds hash their UTF-8 bytes from the start value 0x14650FB0739D0383.
    EXPECT_EQ(TT::SeededRandom(std::string_view("")).state, 1469598103934665603ULL);
    TT::SeededRandom demo("quillmere-demo");
    EXPECT_EQ(demo.state, 16239401354406406125ULL);
    EXPECT_EQ(demo.next(), 0x18625EE3B3921B00ULL);
    EXPECT_EQ(demo.next(), 0x631BBC5DD26871D3ULL);
    EXPECT_EQ(demo.next(), 0xD0000392E5F4652FULL);
    EXPECT_EQ(TT::SeededRandom("\u00E9").state, 11062259058118930795ULL);
}

TEST(SeededRandom, EqualSeedsGiveEqualSequences) {
    TT::SeededRandom a("vedor-speckle"), b("vedor-speckle"), c("vedor-speckles");
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        std::uint64_t x = a.next();
        EXPECT_EQ(x, b.next());
        differ += x != c.next();
    }
    EXPECT_GT(differ, 990);
    // Usable with the standard algorithms, repeatably.
    std::vector<int> v1(20), v2(20);
    std::iota(v1.begin(), v1.end(), 0);
    v2 = v1;
    TT::SeededRandom r1(std::uint64_t{7}), r2(std::uint64_t{7});
    std::shuffle(v1.begin(), v1.end(), r1);
    std::shuffle(v2.begin(), v2.end(), r2);
    EXPECT_EQ(v1, v2);
}

// The case tools differ exactly where a caller's meaning does: the ASCII ones
// leave every non-ASCII byte alone, the Unicode ones use the root locale's
// full mapping whatever the process locale is.
TEST(TextToolsSmall, CaseTools) {
    struct Case {
        const char* text;
        const char* ascii;
        const char* unicode;
    };
    const Case lowers[] = {
        {"Content-Type", "content-type", "content-type"},
        {"\u00C9T\u00C9", "\u00C9t\u00C9", "\u00E9t\u00E9"},
        {"\u0130STANBUL", "\u0130stanbul", "i\u0307stanbul"},
        {"\u039F\u0394\u039F\u03A3", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"", "", ""},
    };
    for (const auto& c : lowers) {
        EXPECT_EQ(TT::asciiLower(c.text), c.ascii) << c.text;
        EXPECT_EQ(TT::unicodeLower(c.text), c.unicode) << c.text;
    }
    EXPECT_EQ(TT::asciiUpper("gb-\u00E9"), "GB-\u00E9");
    EXPECT_EQ(TT::unicodeUpper("stra\u00DFe"), "STRASSE");
    // Bytes that are not UTF-8 pass the ASCII tools untouched.
    EXPECT_EQ(TT::asciiLower("A\xFF\x42"), "a\xFF\x62");  // "A", a stray byte, "B"
}

TEST(TextToolsSmall, TrimsDropWhatTheirNameSays) {
    const std::string nbsp = "\u00A0", ideographic = "\u3000", lineSep = "\u2028";
    struct Case {
        std::string text;
        std::string spaces;
        std::string ascii;
        std::string blanks;
        std::string white;
    };
    const Case cases[] = {
        {" \tword\t ", "word", "word", "word", "word"},
        {"\r\n word \n", "\r\n word \n", "word", "\r\n word \n", "word"},
        {nbsp + "word" + ideographic, nbsp + "word" + ideographic, nbsp + "word" + ideographic, "word",
         "word"},
        {lineSep + " word", lineSep + " word", lineSep + " word", lineSep + " word", "word"},
        {"  inner  space  ", "inner  space", "inner  space", "inner  space", "inner  space"},
        {" \t ", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TT::trimSpaces(c.text), c.spaces) << c.text;
        EXPECT_EQ(TT::trimAsciiWhitespace(c.text), c.ascii) << c.text;
        EXPECT_EQ(TT::trimBlanks(c.text), c.blanks) << c.text;
        EXPECT_EQ(TT::trimWhitespace(c.text), c.white) << c.text;
    }
    // A byte that is not UTF-8 stops the trim and is kept as it was.
    const std::string broken = " \xC3 x\xFF ";
    EXPECT_EQ(TT::trimWhitespace(broken), "\xC3 x\xFF");
    EXPECT_EQ(TT::trimBlanks(broken), "\xC3 x\xFF");
}

// The trims by a set of bytes and of punctuation, and the small tests of
// bytes that the parsers share.
TEST(TextToolsSmall, TrimsOfCharactersAndPunctuationAndTheByteTests) {
    EXPECT_EQ(TT::trimChars("\t\r\n value \r\n", " \t\r\n"), "value");
    EXPECT_EQ(TT::trimChars("..!word!..", ".!"), "word");
    EXPECT_EQ(TT::trimChars("\f value \v", " \t"), "\f value \v");
    EXPECT_EQ(TT::trimChars("   ", " "), "");
    EXPECT_EQ(TT::trimPunctuation("\u00AB \u201CPlan your week!\u201D \u00BB\u3000"), "Plan your week");
    EXPECT_EQ(TT::trimPunctuation("...?!"), "");
    EXPECT_TRUE(TT::contains("focus timer", "us ti"));
    EXPECT_FALSE(TT::contains("focus", "Focus"));
    for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(TT::isAsciiDigit(c)) << c;
    for (char c : {'/', ':', 'a', ' ', '\xD9'}) EXPECT_FALSE(TT::isAsciiDigit(c)) << int(c);
    // Hexadecimal digits in either case; the bytes next to each range are none.
    const std::pair<char, int> hex[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},   {'A', 10},
                                        {'F', 15}, {'/', -1}, {':', -1}, {'`', -1},   {'g', -1},
                                        {'@', -1}, {'G', -1}, {' ', -1}, {'\xC3', -1}};
    for (const auto& [c, value] : hex) EXPECT_EQ(TT::hexDigit(c), value) << int(c);
}

TEST(TextToolsSmall, Joined) {
    EXPECT_EQ(TT::joined({}, ", "), "");
    EXPECT_EQ(TT::joined({"a"}, ", "), "a");
    EXPECT_EQ(TT::joined({"a", "b", "c"}, ", "), "a, b, c");
    // Empty parts keep their separators, so the pieces can be told apart.
    EXPECT_EQ(TT::joined({"", "b", ""}, ","), ",b,");
}

TEST(TextToolsSmall, ListsHoldEachTextOnceInOrder) {
    Words list;
    for (const char* text : {"en-GB", "de-DE", "en-GB", "EN-gb", ""}) TT::addOnce(list, text);
    // Byte for byte: another case is another text, an empty one a text too.
    EXPECT_EQ(list, (Words{"en-GB", "de-DE", "EN-gb", ""}));
    EXPECT_TRUE(TT::listed(list, "de-DE"));
    EXPECT_TRUE(TT::listed(list, ""));
    EXPECT_FALSE(TT::listed(list, "de"));
    EXPECT_FALSE(TT::listed({}, ""));
}

TEST(TextToolsSmall, NumberOrItsStandIn) {
    EXPECT_EQ(TT::numberOr(42, "?"), "42");
    EXPECT_EQ(TT::numberOr(0, "?"), "0");
    EXPECT_EQ(TT::numberOr(-3, "?"), "-3");
    EXPECT_EQ(TT::numberOr(std::nullopt, "\u2014"), "\u2014");
    EXPECT_EQ(TT::numberOr(std::nullopt, ""), "");
}

TEST(TextToolsSmall, FirstCharactersAndCodePoints) {
    const std::string flag = "\U0001F1E8\U0001F1E6";  // one character, two code points
    const std::string accent = "e\u0301";             // one character, two code points
    struct Case {
        std::string text;
        std::size_t count;
        std::string characters;
        std::string codePoints;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", "abc"},
        {"ab", 5, "ab", "ab"},
        {"abc", 0, "", ""},
        {flag + flag + "x", 1, flag, "\U0001F1E8"},
        {accent + "z", 1, accent, "e"},
        {"a\r\nb", 2, "a\r\n", "a\r"},
        {"\u65E5\u672C\u8A9E", 2, "\u65E5\u672C", "\u65E5\u672C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TT::firstCharacters(c.text, c.count), c.characters) << c.text << " " << c.count;
        EXPECT_EQ(TT::firstCodePoints(c.text, c.count), c.codePoints) << c.text << " " << c.count;
    }
}
