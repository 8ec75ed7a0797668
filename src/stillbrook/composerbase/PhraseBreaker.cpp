/*
 * Splits text into phrases by scoring each position between two UTF-16 units against a table of
 * weighted character grams. forLanguage() maps a locale to a model key and keeps each decoded
 * breaker in a mutex-guarded cache. The constructor sums the weights into baseScore_, which
 * parse() uses as the threshold for a break. parse() changes no member, so threads can share one
 * breaker.
 */
#include "stillbrook/composerbase/PhraseBreaker.h"

#include <limits>
#include <mutex>

#include <unicode/unistr.h>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/private/BudouxModels.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Sums of model scores; a model file with absurd scores must not overflow.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // Overflow needs two operands of the same sign, so the sign of b alone tells which limit was
    // passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

PhraseBreaker::PhraseBreaker(Model model) : model_(std::move(model)) {
    for (const auto& [group, scores] : model_)
        for (const auto& [gram, score] : scores) baseScore_ = addSaturating(baseScore_, score);
}

std::optional<PhraseBreaker> PhraseBreaker::fromJson(std::string_view json) {
    auto model = JSON::decode<std::map<std::string, std::map<std::string, std::int64_t>>>(json);
    if (!model) return std::nullopt;
    return PhraseBreaker(Model(model->begin(), model->end()));
}

std::string PhraseBreaker::modelKey(std::string_view locale) {
    const std::string l = TextTools::asciiLower(locale);
    auto starts = [&](std::string_view p) { return l.rfind(p, 0) == 0; };
    if (starts("ja")) return "ja";
    // Tested before the plain zh prefix, which would match these too: zh-Hant-HK gives zh-hant,
    // zh-SG gives zh-hans.
    if (starts("zh-hant") || l == "zh-tw" || l == "zh-hk") return "zh-hant";
    if (starts("zh")) return "zh-hans";
    return {};
}

std::optional<std::string> PhraseBreaker::modelText(std::string_view key) {
    if (auto text = ComposerAssets::text("budoux/" + std::string(key) + ".json")) return text;
    // Reached only when the resource text is absent; one that is present but does not decode
    // leaves forLanguage() with none.
    const std::string_view builtIn = budoux::model(key);
    if (builtIn.empty()) return std::nullopt;
    return std::string(builtIn);
}

std::shared_ptr<const PhraseBreaker> PhraseBreaker::forLanguage(std::string_view locale) {
    const std::string key = modelKey(locale);
    if (key.empty()) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const PhraseBreaker>> cache;
    // Held through the load too, so threads asking at once build one breaker. Failures are not
    // cached: the next call tries again.
    std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto text = modelText(key);
    if (!text) return nullptr;
    auto breaker = fromJson(*text);
    if (!breaker) return nullptr;
    auto shared = std::make_shared<const PhraseBreaker>(std::move(*breaker));
    cache.emplace(key, shared);
    return shared;
}

namespace {

struct Group {
    std::string_view name;
    int from;
    int to;
};

// Offsets from the boundary j, end excluded: UW3 is the unit before it, UW4 the one after, BW2
// both.
constexpr Group groups[] = {
    {"UW1", -3, -2}, {"UW2", -2, -1}, {"UW3", -1, 0}, {"UW4", 0, 1}, {"UW5", 1, 2},
    {"UW6", 2, 3},   {"BW1", -2, 0},  {"BW2", -1, 1}, {"BW3", 0, 2}, {"TW1", -3, 0},
    {"TW2", -2, 1},  {"TW3", -1, 2},  {"TW4", 0, 3},
};

std::string window(const icu::UnicodeString& u, int a, int b) {
    const int n = u.length();
    if (b < 0) return {};
    // Clamping shortens a window that runs past the text: at j = 1, TW1 asks for [-2, 1) and gets
    // the single unit [0, 1).
    a = std::max(a, 0);
    a = std::min(a, n);
    b = std::min(b, n);
    if (a >= b) return {};
    std::string out;
    // toUTF8String replaces a lone surrogate by U+FFFD.
    u.tempSubStringBetween(a, b).toUTF8String(out);
    return out;
}

}  // namespace

std::vector<std::string> PhraseBreaker::parse(std::string_view text) const {
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const int n = u.length();
    if (n == 0) return {};
    if (n == 1) return {std::string(text)};
    std::vector<std::string> phrases;
    int start = 0;
    for (int j = 1; j < n; ++j) {
        std::int64_t sum = 0;
        for (const auto& g : groups) {
            auto group = model_.find(g.name);
            if (group == model_.end()) continue;
            const std::string gram = window(u, j + g.from, j + g.to);
            if (gram.empty()) continue;
            if (auto it = group->second.find(gram); it != group->second.end())
                sum = addSaturating(sum, it->second);
        }
        // Twice the matched weights minus the total of all weights: with a total of 10, a sum of 6
        // gives 2 and breaks, 5 gives 0 and does not. The lowest 64-bit value has no positive
        // counterpart, so the maximum replaces its negation.
        const std::int64_t score =
            addSaturating(addSaturating(sum, sum), baseScore_ == std::numeric_limits<std::int64_t>::min()
                                                       ? std::numeric_limits<std::int64_t>::max()
                                                       : -baseScore_);
        const char16_t unit = u.charAt(j);
        // A low surrogate at j puts the boundary inside a surrogate pair; cutting there would turn
        // one character into two U+FFFD.
        if (score > 0 && !(unit >= 0xDC00 && unit <= 0xDFFF)) {
            phrases.push_back(window(u, start, j));
            start = j;
        }
    }
    phrases.push_back(window(u, start, n));
    return phrases;
}

}  // namespace stillbrook
