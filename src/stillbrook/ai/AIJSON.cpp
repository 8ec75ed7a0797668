#include <array>
#include <deque>
#include <optional>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Finding the first JSON object or array in an answer.
//
// The rule: every "{" or "[" is a start; from each start, walk on counting only
// that kind of bracket (brackets inside strings do not count, a string being
// read from the start on) until the depth returns to 0; the text between is a
// candidate; the first candidate that parses as an object or array wins.
//
// Walking from every start is quadratic. Instead one left-to-right pass keeps
// a "lane" per string state (outside, inside, inside after a backslash): every
// start's walk is in exactly one lane at each position, and walks in the same
// state from then on see the same characters the same way, so they move
// together. Per lane and bracket kind, the pending starts form a stack of
// levels (starts that close at the same character share a level). Lanes that
// reach the same state merge (there are at most three lanes, and a merge zips
// the shorter stack into the longer), so the pass stays linear in practice;
// parsing the candidates is held to a budget.
enum State { outside = 0, inside = 1, escaped = 2 };

// Levels of pending starts (indexes into the list of starts); back() is the
// innermost level.
using Levels = std::deque<std::vector<std::size_t>>;

struct Lane {
    Levels curly;
    Levels square;
    bool empty() const { return curly.empty() && square.empty(); }
};

// Zips two stacks aligned at their innermost levels. The longer stack takes
// the shorter one's levels, so the cost is the shorter stack's size.
void mergeLevels(Levels& into, Levels& from) {
    if (into.size() < from.size()) std::swap(into, from);
    const std::size_t intoSize = into.size();
    for (std::size_t k = 0; k < from.size(); ++k) {
        auto& level = from[from.size() - 1 - k];
        auto& target = into[intoSize - 1 - k];
        if (target.size() < level.size()) std::swap(target, level);
        target.insert(target.end(), level.begin(), level.end());
    }
    from.clear();
}

std::vector<std::optional<std::size_t>> candidateEnds(std::string_view text,
                                                      std::vector<std::size_t>& starts) {
    std::vector<std::optional<std::size_t>> ends;
    // Lanes live in a pool; each state names the lane in it (or -1).
    std::vector<Lane> pool;
    std::vector<int> spare;
    std::array<int, 3> slot = {-1, -1, -1};
    auto newLane = [&] {
        if (!spare.empty()) {
            int index = spare.back();
            spare.pop_back();
            return index;
        }
        pool.emplace_back();
        return static_cast<int>(pool.size() - 1);
    };
    for (std::size_t p = 0; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '{' || c == '[') {
            starts.push_back(p);
            ends.emplace_back();
            if (slot[outside] < 0) slot[outside] = newLane();
        }
        // Brackets count only in the lane outside strings.
        if (slot[outside] >= 0 && (c == '{' || c == '[' || c == '}' || c == ']')) {
            Lane& lane = pool[static_cast<std::size_t>(slot[outside])];
            if (c == '{' || c == '[') {
                (c == '{' ? lane.curly : lane.square).push_back({starts.size() - 1});
            } else {
                Levels& levels = c == '}' ? lane.curly : lane.square;
                if (!levels.empty()) {
                    for (std::size_t index : levels.back()) ends[index] = p;
                    levels.pop_back();
                }
            }
        }
        // State changes: most characters move no lane at all.
        const bool quote = c == '"', backslash = c == '\\';
        if (!quote && !backslash && slot[escaped] < 0) continue;
        std::array<int, 3> next = {-1, -1, -1};
        auto put = [&](State to, int index) {
            if (index < 0) return;
            Lane& lane = pool[static_cast<std::size_t>(index)];
            if (lane.empty()) {
                spare.push_back(index);
            } else if (next[to] < 0) {
                next[to] = index;
            } else {
                Lane& into = pool[static_cast<std::size_t>(next[to])];
                mergeLevels(into.curly, lane.curly);
                mergeLevels(into.square, lane.square);
                spare.push_back(index);
            }
        };
        put(quote ? inside : outside, slot[outside]);
        put(quote ? outside : backslash ? escaped : inside, slot[inside]);
        put(inside, slot[escaped]);
        slot = next;
    }
    return ends;
}

std::optional<nlohmann::json> objectOrArray(std::string_view text) {
    auto value = JSON::parseOutside(text).value_or(nlohmann::json::value_t::discarded);
    if (value.is_discarded()) return std::nullopt;
    if (value.is_object() || value.is_array()) return value;
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> AIRunner::extractJSON(std::string_view text) {
    if (auto whole = objectOrArray(TextTools::trimWhitespace(text))) return whole;
    // A bound on what a reply can make us do: no answer a model writes for us
    // comes near this size.
    if (text.size() > maxJSONAnswerBytes) return std::nullopt;
    std::vector<std::size_t> starts;
    auto ends = candidateEnds(text, starts);
    // Candidates that fail to parse can overlap; their parsing is held to a
    // budget proportional to the answer.
    std::size_t budget = 16 * text.size() + (1u << 20);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (!ends[k]) continue;
        std::size_t length = *ends[k] - starts[k] + 1;
        if (length > budget) break;
        budget -= length;
        if (auto value = objectOrArray(text.substr(starts[k], length))) return value;
    }
    return std::nullopt;
}

nlohmann::json AIRunner::runJSON(const std::string& prompt, const std::string& provider,
                                 const std::optional<std::string>& model, std::optional<std::int64_t> jobId,
                                 std::stop_token stop) {
    std::string first = run(prompt, provider, model, jobId, 600, {}, stop);
    if (auto value = extractJSON(first)) return *value;
    std::string second = run(prompt + "\n\nReturn ONLY the JSON value. No prose, no code fences.", provider,
                             model, jobId, 600, {}, stop);
    if (auto value = extractJSON(second)) return *value;
    throw AIError(
        "The AI answered, but not in the expected format (twice). Nothing was changed; try again or pick "
        "another "
        "model. It said: " +
        AIText::prefixCharacters(first, 160));
}

}  // namespace stillbrook
