/*
 * Decides whether words are ordinary, picks the brand words out of an app name, and grades a brand
 * found in a listing as "block" or "warn". Ordinary means listed in a built-in set or in one
 * process-wide dictionary, which is filled from the system word list at first need unless a caller
 * has installed another set before. isDistinctive rests on isCommonWord, level on isDistinctive
 * and usedAsBrand, and fromAppName on isCommonWord and the hard list. So the dictionary in use
 * changes the outcome of all of these.
 */
#include "stillbrook/scoring/Brands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/private/Chars.h"

namespace stillbrook::Brands {

namespace {

// The words of the list, or nothing and one warning when it cannot be read.
std::optional<WordSet> readOrWarn(const std::filesystem::path& path) {
    auto words = readWordList(path);
    if (!words) {
        Log::warn([path] {
            return "brands: the word list " + path.string() +
                   " could not be read; only the built-in word lists tell ordinary words from brands";
        });
    }
    return words;
}

// The dictionary in use, read from the system word list on first use. A
// replacement keeps the earlier sets alive so a reader never sees a freed set.
struct Dictionary {
    // Shared by get and replace: whichever comes first spends it, and the system list is then not
    // loaded again.
    std::once_flag loaded;
    std::atomic<const WordSet*> current{nullptr};
    std::mutex keepLock;
    // Grows by one set per install and is not trimmed, because get hands out plain references that
    // may be held past a later replacement.
    std::vector<std::unique_ptr<const WordSet>> kept;

    const WordSet& get() {
        std::call_once(loaded, [this] {
            // A failed read installs an empty set, so the pointer is set either way. The flag is
            // spent as well, so later calls do not try the file again or repeat the warning.
            auto words = readOrWarn(std::filesystem::path(wordListPath));
            install(words ? std::move(*words) : WordSet{});
        });
        // Pairs with the release store in install: a reader that sees the new pointer also sees
        // the filled set behind it.
        return *current.load(std::memory_order_acquire);
    }

    // Installs words in place of the first-use load (or after it).
    void replace(WordSet words) {
        // The empty call spends the flag, so a later get does not put the system list over these
        // words. If another thread is in the middle of the first load, this waits for it and the
        // replacement still lands last.
        std::call_once(loaded, [] {});
        install(std::move(words));
    }

    void install(WordSet words) {
        auto owned = std::make_unique<const WordSet>(std::move(words));
        std::lock_guard lock(keepLock);
        // The address is taken before the next line moves the owner away. Moving a unique_ptr
        // leaves the set where it is, so the address also holds when kept reallocates.
        current.store(owned.get(), std::memory_order_release);
        kept.push_back(std::move(owned));
    }
};

Dictionary& dictionary() {
    static Dictionary d;
    return d;
}

// The probe is in NFC (see isCommonWord); the list's own lines are kept as
// written, which for a system word list is NFC too.
bool inDictionary(const std::string& word) {
    return dictionary().get().contains(word);
}

// Segments of a listing text cut at ":", "-", "–", "|", "," and "·" (only the
// first four for an app name's head). A separator that carries a combining
// mark is another character and does not cut.
std::vector<std::string> segments(std::string_view text, bool headSeparatorsOnly) {
    std::vector<std::string> out;
    std::string current;
    // Empty pieces are dropped, blanks are kept: "Flo: Period-Tracker" gives "Flo", " Period" and
    // "Tracker". The clear is needed because a moved-from string has no specified content.
    auto flush = [&] {
        if (!current.empty()) out.push_back(std::move(current));
        current.clear();
    };
    for (std::string_view ch : scoring_detail::characters(text)) {
        const bool head = ch == ":" || ch == "-" || ch == "\u2013" || ch == "|";
        const bool more = ch == "," || ch == "\u00b7";
        if (head || (!headSeparatorsOnly && more)) {
            flush();
            continue;
        }
        current += ch;
    }
    flush();
    return out;
}

// The word and otherwise only generic words.
bool aloneAsName(const std::vector<std::string>& words, std::string_view word) {
    // For "flo", the words "flo app" pass, "flo dance" fails on "dance", and "app pro" fails
    // because "flo" itself is absent.
    bool found = false;
    const std::string same = scoring_detail::nfc(word);
    for (const auto& w : words) {
        if (scoring_detail::nfc(w) == same) {
            found = true;
        } else if (!generic().contains(w)) {
            return false;
        }
    }
    return found;
}

std::size_t chars(std::string_view w) {
    return scoring_detail::charCount(w);
}

}  // namespace

// Used for two tests: isCommonWord calls these words ordinary, and aloneAsName looks past them. A
// change to the list shifts both.
const WordSet& generic() {
    static const WordSet words{"app",   "apps",    "ai",      "pro",     "plus",       "lite",   "max",
                               "go",    "hq",      "tracker", "track",   "timer",      "coach",  "log",
                               "diary", "journal", "planner", "counter", "calculator", "guide",  "studio",
                               "daily", "fit",     "fitness", "health",  "free",       "premium"};
    return words;
}

// A word under four characters such as "flo" does not count as distinctive, so this list is what
// lets level block it and lets fromAppName find it in a longer name.
const WordSet& hard() {
    static const WordSet words{"flo", "clue", "hinge", "bumble", "tinder", "headspace", "noom"};
    return words;
}

std::optional<WordSet> readWordList(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file passes: copying nothing marks only the buffer stream as failed, so the result
    // is an empty set, not nullopt.
    if (in.bad()) return std::nullopt;
    const std::string text = buffer.str();
    // The list is read as UTF-8 text: a file that is not valid UTF-8 cannot be
    // read as a whole, like a missing one.
    {
        // The ICU macros below index with int32_t, so a longer text could not be walked.
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto n = static_cast<int32_t>(text.size());
        for (int32_t i = 0; i < n;) {
            if (bytes[i] < 0x80) {
                ++i;
                continue;
            }
            UChar32 c;
            // U8_NEXT moves i past the sequence and yields a negative value when it is ill-formed.
            U8_NEXT(bytes, i, n, c);
            if (c < 0) return std::nullopt;
        }
    }
    WordSet words;
    words.reserve(240000);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a line feed; start then moves past the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // "apple" is kept and "Apple" is not, so a word the list knows only with a capital can
        // still count as distinctive.
        const auto first = static_cast<unsigned char>(line.front());
        bool lower = false;
        if (first < 0x80) {
            lower = first >= 'a' && first <= 'z';
        } else {
            int32_t i = 0;
            UChar32 c;
            U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), i, static_cast<int32_t>(line.size()), c);
            // The lower-case property also covers signs that are not letters, such as the circled
            // ⓐ, hence the second test.
            lower = c >= 0 && u_isULowercase(c) && u_isalpha(c);
        }
        if (lower) words.emplace(line);
    }
    return words;
}

bool loadDictionary(const std::filesystem::path& path) {
    auto words = readOrWarn(path);
    const bool read = words.has_value();
    // A failed read empties the dictionary; the words of an earlier load do not stay in use.
    dictionary().replace(words ? std::move(*words) : WordSet{});
    return read;
}

void useDictionary(WordSet words) {
    dictionary().replace(std::move(words));
}

bool isCommonWord(std::string_view word) {
    // Texts compare by canonical equivalence: the probe is taken in NFC.
    const std::string w = scoring_detail::nfc(TextTools::norm(word));
    // Text without a word counts as common, so it cannot become a brand.
    if (w.empty()) return true;
    if (generic().contains(w) || TextTools::fillers().contains(w) || inDictionary(w)) return true;
    // Looks for a listed stem, with and without a final "e": "making" gives "mak", then "make". At
    // least three characters must remain, so "red" is not cut to "r". Stems are sought in the
    // dictionary only, not in the built-in sets.
    for (std::string_view ending : {"ing", "ed", "es", "s", "er", "ers"}) {
        if (!w.ends_with(ending)) continue;
        if (chars(w) <= chars(ending) + 2) continue;
        const std::string stem = w.substr(0, w.size() - ending.size());
        if (inDictionary(stem) || inDictionary(stem + "e")) return true;
    }
    return false;
}

bool isDistinctive(std::string_view text) {
    for (const auto& w : TextTools::words(text)) {
        if (chars(w) >= 4 && !isCommonWord(w)) return true;
    }
    return false;
}

bool usedAsBrand(std::string_view word, const ListingFields& fields) {
    // A word is used as a brand when one segment or keyword term holds nothing else but generic
    // words. "Clue: Period Tracker" uses "clue" as one; "Find the clue" does not.
    std::vector<std::string> parts = segments(fields.name, false);
    for (auto& s : segments(fields.subtitle, false)) parts.push_back(std::move(s));
    for (const auto& entry : TextTools::keywordField(fields.keywords)) {
        if (aloneAsName(TextTools::words(entry), word)) return true;
    }
    for (const auto& segment : parts) {
        if (aloneAsName(TextTools::words(segment), word)) return true;
    }
    return false;
}

std::string level(std::string_view text, const ListingFields& fields) {
    const auto ws = TextTools::words(text);
    if (isDistinctive(text)) return "block";
    // Several ordinary words block only when the listing has them written as one: "head space"
    // blocks if "headspace" is indexed, and otherwise warns.
    if (ws.size() >= 2) {
        std::string joined;
        for (const auto& w : ws) joined += w;
        joined = scoring_detail::nfc(joined);
        for (const auto& w : fields.indexedWords()) {
            if (scoring_detail::nfc(w) == joined) return "block";
        }
        return "warn";
    }
    if (ws.size() == 1) {
        // A single word that gets here is ordinary or short, so it must be on the hard list and
        // also stand alone in the listing.
        return hard().contains(scoring_detail::nfc(ws.front())) && usedAsBrand(ws.front(), fields) ? "block"
                                                                                                   : "warn";
    }
    return "warn";
}

std::vector<std::string> fromAppName(std::string_view name) {
    const auto pieces = segments(name, true);
    if (pieces.empty()) return {};
    const std::string& head = pieces.front();
    const auto ws = TextTools::words(head);
    std::vector<std::string> out;
    // A single word needs four characters. Two or three words need six together, so "My Fit" with
    // five yields nothing, while a longer pair yields the whole phrase and then its distinctive
    // words. Four or more words yield nothing here and are left to the scan below.
    if (ws.size() == 1) {
        if (chars(ws.front()) >= 4) out.push_back(ws.front());
    } else if (ws.size() == 2 || ws.size() == 3) {
        std::string joined;
        std::string spaced;
        for (const auto& w : ws) {
            joined += w;
            if (!spaced.empty()) spaced += ' ';
            spaced += w;
        }
        if (chars(joined) >= 6) {
            out.push_back(spaced);
            for (const auto& w : ws) {
                if (chars(w) >= 4 && !isCommonWord(w)) out.push_back(w);
            }
        }
    }
    // Runs of letters of the head that start with a capital.
    std::string run;
    // Finds hard brands in a head of any length: "Flo Health Period Tracker" yields "flo", while a
    // lower-case "flo" in running text is passed over.
    bool capital = false;
    auto finish = [&] {
        if (!run.empty() && capital) {
            std::string t = TextTools::norm(run);
            const std::string same = scoring_detail::nfc(t);
            const bool present = std::any_of(
                out.begin(), out.end(), [&](const std::string& o) { return scoring_detail::nfc(o) == same; });
            if (hard().contains(same) && !present) out.push_back(t);
        }
        run.clear();
        capital = false;
    };
    for (char32_t c : scoring_detail::scalars(head)) {
        const auto category = u_charType(static_cast<UChar32>(c));
        const bool mark = category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK;
        // A combining mark continues a run but cannot start one, so a letter written as base plus
        // accent does not split its word.
        if (!u_isalpha(static_cast<UChar32>(c)) && !(mark && !run.empty())) {
            finish();
            continue;
        }
        if (run.empty()) capital = u_isUUppercase(static_cast<UChar32>(c));
        icu::UnicodeString u(static_cast<UChar32>(c));
        u.toUTF8String(run);
    }
    // The last run has no character after it to end it.
    finish();
    return out;
}

}  // namespace stillbrook::Brands
