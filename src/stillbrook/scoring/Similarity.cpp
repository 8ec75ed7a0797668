/*
 * Measures how alike two listings are on four signals and gathers them in a Report. compare()
 * drives the work: it gives both descriptions to sharedRuns() and skeleton(), the names with their
 * subtitles to mould(), and turns the keyword fields into sets of terms. Missing text never counts
 * as likeness. alarming() and summary() read only the finished Report and apply the same limits,
 * which must be changed together.
 */
#include "stillbrook/scoring/Similarity.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/private/Chars.h"

namespace stillbrook::Similarity {

namespace {

std::string utf8(char32_t c) {
    std::string out;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
    return out;
}

bool isMark(char32_t c) {
    return c == U':' || c == U'&' || c == U'|' || c == U'+' || c == U'\u2013' || c == U'-';
}

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
        if (k > from) out += ' ';
        out += words[k];
    }
    return out;
}

std::size_t tokenCount(std::string_view mould) {
    std::size_t n = 0;
    std::size_t start = 0;
    while (start <= mould.size()) {
        std::size_t end = mould.find(' ', start);
        if (end == std::string_view::npos) end = mould.size();
        if (end > start) ++n;
        start = end + 1;
    }
    return n;
}

}  // namespace

const std::set<std::string, std::less<>>& joiners() {
    static const std::set<std::string, std::less<>> words{
        "&",  "and", "for", "with", "to", "-",    "\u2013", ":",     "|",       "+",
        "of", "the", "a",   "your", "my", "quit", "stop",   "track", "tracker", "counter"};
    return words;
}

// A table of common run lengths is kept one row at a time: row[j] is the length of the run that
// ends at word i of a and word j of b. With a floor of 4, "x one two three four" against "one two
// three four y" reaches 4 at i = 5, j = 4, and the record {5, 4} gives back words 1 to 4 of a,
// counted from 0.
std::vector<std::vector<std::string>> sharedRuns(std::string_view a, std::string_view b, std::int64_t floor) {
    const auto wa = TextTools::words(a);
    const auto wb = TextTools::words(b);
    if (wa.empty() || wb.empty()) return {};
    // Words compare by canonical equivalence (NFC); runs keep wa's own words.
    std::vector<std::string> sameA;
    std::vector<std::string> sameB;
    for (const auto& w : wa) sameA.push_back(scoring_detail::nfc(w));
    for (const auto& w : wb) sameB.push_back(scoring_detail::nfc(w));
    const std::size_t nb = wb.size();
    std::vector<std::int64_t> row(nb + 1, 0);
    struct Record {
        std::size_t end;
        std::int64_t length;
    };
    std::vector<Record> records;
    for (std::size_t i = 1; i <= wa.size(); ++i) {
        // Right to left, so row[j - 1] still holds the previous row's value.
        for (std::size_t j = nb; j >= 1; --j) {
            row[j] = sameA[i - 1] == sameB[j - 1] ? row[j - 1] + 1 : 0;
        }
        for (std::size_t j = 1; j <= nb; ++j) {
            const std::int64_t L = row[j];
            if (L < floor) continue;
            // A run is recorded only where it cannot grow by one more word in both texts;
            // otherwise a six-word run would also yield its first four and first five words.
            const bool goesOn = i < wa.size() && j < nb && sameA[i] == sameB[j];
            if (!goesOn) records.push_back({i, L});
        }
    }
    // Stable, so runs of equal length stay in the order in which they end in a, and compare() gets
    // the first of the longest.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& x, const Record& y) { return x.length > y.length; });
    std::vector<std::vector<std::string>> out;
    std::unordered_set<std::string> seen;
    for (const Record& r : records) {
        const std::size_t from = r.end - static_cast<std::size_t>(r.length);
        if (!seen.insert(joinWords(sameA, from, r.end)).second) continue;
        out.emplace_back(wa.begin() + static_cast<std::ptrdiff_t>(from),
                         wa.begin() + static_cast<std::ptrdiff_t>(r.end));
    }
    return out;
}

// Reduces a name to its shape: the first word becomes the B token, later words become A tokens,
// neighbouring A tokens merge, and joiners and marks stay as they are. "Lumo: Daily Water Log for
// Kids" gives B, colon, A, "for", A.
std::string mould(std::string_view name) {
    std::vector<std::string> tokens;
    std::string current;
    bool first = true;
    auto finish = [&] {
        if (current.empty()) return;
        const std::string w = scoring_detail::lowerCased(current);
        if (first) {
            tokens.emplace_back("<B>");
            first = false;
        } else if (joiners().contains(w)) {
            tokens.push_back(w);
        } else if (tokens.empty() || tokens.back() != "<A>") {
            tokens.emplace_back("<A>");
        }
        current.clear();
    };
    // Character by character (a letter with its combining marks is one).
    const auto bounds = scoring_detail::charBoundaries(name);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::string_view ch = name.substr(bounds[k], bounds[k + 1] - bounds[k]);
        const char32_t c = scoring_detail::scalars(ch).front();
        const auto u = static_cast<UChar32>(c);
        // Digits and other numeric characters belong to words; anything else, an apostrophe too,
        // ends the word.
        if (u_isalpha(u) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            current += ch;
            continue;
        }
        finish();
        if (ch.size() == utf8(c).size() && isMark(c)) tokens.push_back(utf8(c));
    }
    finish();
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

// Picks out the section headings: lines with at least four letters, none of them changed by
// upper-casing, and under 60 characters. "KEY FEATURES" passes, "FAQ" has too few letters and "Key
// Features" changes. Letters of a script without case pass the upper-case test.
std::vector<std::string> skeleton(std::string_view description) {
    std::vector<std::string> lines;
    const auto cps = scoring_detail::scalars(description);
    std::u32string line;
    auto flush = [&] {
        if (!line.empty()) {
            std::string s;
            for (char32_t c : line) s += utf8(c);
            lines.push_back(std::move(s));
        }
        line.clear();
    };
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const char32_t c = cps[k];
        if (c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' ||
            c == U'\u2029') {
            flush();
            continue;
        }
        line.push_back(c);
    }
    flush();

    std::vector<std::string> out;
    for (const std::string& raw : lines) {
        const std::string trimmed = TextTools::trimSpaces(raw);
        if (trimmed.empty()) continue;
        // Letters are characters whose first scalar is alphabetic, each
        // taken whole with its marks.
        std::size_t letterCount = 0;
        std::string lettersText;
        for (std::string_view ch : scoring_detail::characters(trimmed)) {
            if (!u_isalpha(static_cast<UChar32>(scoring_detail::scalars(ch).front()))) continue;
            ++letterCount;
            lettersText += ch;
        }
        if (letterCount <= 3) continue;
        // The root locale keeps the result the same whatever language the machine is set to.
        auto upper = icu::UnicodeString::fromUTF8(lettersText);
        upper.toUpper(icu::Locale::getRoot());
        std::string upperText;
        upper.toUTF8String(upperText);
        if (scoring_detail::nfc(upperText) != scoring_detail::nfc(lettersText)) continue;
        if (scoring_detail::charCount(trimmed) >= 60) continue;
        out.push_back(trimmed);
    }
    return out;
}

Report compare(const ListingFields& a, const ListingFields& b) {
    Report r;
    const std::string da = a.description.value_or("");
    const std::string db = b.description.value_or("");
    const auto runs = sharedRuns(da, db, 4);
    if (!runs.empty()) r.longestRun = runs.front();
    r.sharedRuns = static_cast<std::int64_t>(runs.size());

    auto nameText = [](const ListingFields& f) {
        return f.subtitle.empty() ? f.name : f.name + " | " + f.subtitle;
    };
    r.nameMould = std::pair{mould(nameText(a)), mould(nameText(b))};
    // A one-word name with a plain subtitle already gives B, bar, A, so a shape needs at least
    // four tokens before a match means anything.
    r.sameMould = r.nameMould->first == r.nameMould->second && tokenCount(r.nameMould->first) > 3;

    const auto sa = skeleton(da);
    const auto sb = skeleton(db);
    // Headings are compared by position and word count, not by their words. Word counts 2, 1, 3
    // against 2, 2, 3, 1 agree at two places, and dividing by the longer list gives 2/4 = 0.5, so
    // extra headings lower the score. With fewer than three headings on either side it stays 0.
    if (sa.size() >= 3 && sb.size() >= 3) {
        std::size_t same = 0;
        const std::size_t n = std::min(sa.size(), sb.size());
        for (std::size_t p = 0; p < n; ++p) {
            if (TextTools::words(sa[p]).size() == TextTools::words(sb[p]).size()) ++same;
        }
        r.skeletonOverlap = static_cast<double>(same) / static_cast<double>(std::max(sa.size(), sb.size()));
    }

    auto terms = [](const std::string& field) {
        std::set<std::string> out;
        for (const auto& t : TextTools::keywordField(field))
            out.insert(scoring_detail::nfc(TextTools::norm(t)));
        return out;
    };
    const auto ka = terms(a.keywords);
    const auto kb = terms(b.keywords);
    // Dividing by the smaller set lets a short field that is mostly contained in a long one score
    // high: 3 common terms out of 5 and 20 give 3/5 = 0.6. The check for empty sets also prevents
    // a division by zero.
    if (!ka.empty() && !kb.empty()) {
        std::size_t common = 0;
        for (const auto& t : ka) common += kb.count(t);
        r.keywordOverlap = static_cast<double>(common) / static_cast<double>(std::min(ka.size(), kb.size()));
    }
    return r;
}

bool Report::alarming() const {
    return longestRun.size() > 5 || sameMould || skeletonOverlap >= 0.6 || keywordOverlap >= 0.5;
}

// Equality and the hash of a Report rest on this text, so a change of wording or rounding changes
// which reports count as the same. Skeleton overlaps of 0.661 and 0.668 both print 66%, because
// the percentage is cut, not rounded.
std::string Report::summary() const {
    std::vector<std::string> parts;
    if (longestRun.size() >= 6) {
        std::string run;
        for (const auto& w : longestRun) {
            if (!run.empty()) run += ' ';
            run += w;
        }
        parts.push_back(fmt::format("shares the {}-word run \"{}\"", longestRun.size(), run));
    }
    if (sameMould && nameMould) parts.push_back("same name shape (" + nameMould->first + ")");
    if (skeletonOverlap >= 0.6) {
        parts.push_back(fmt::format("description sections line up {}%",
                                    static_cast<std::int64_t>(std::trunc(skeletonOverlap * 100))));
    }
    if (keywordOverlap >= 0.5) {
        parts.push_back(fmt::format("keyword fields overlap {}%",
                                    static_cast<std::int64_t>(std::trunc(keywordOverlap * 100))));
    }
    if (parts.empty()) return "no strong likeness";
    return fmt::format("{}", fmt::join(parts, "; "));
}

}  // namespace stillbrook::Similarity
