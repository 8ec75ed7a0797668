/*
 * Turns a remote JSON document into a table of providers that are switched on or off, and keeps a
 * copy for when the server gives no usable answer. refresh() checks the address, fetches, parses,
 * saves and returns the new policy, and each failure before the save falls back to the stored
 * text. Two readers exist on purpose: parse() is lenient with the remote document, while
 * fromJson() is strict with the form that toJson() writes. A provider without an entry counts as
 * enabled, so an empty policy blocks nothing.
 */
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/model/JSON.h"

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace stillbrook {

namespace {

// The maker's sentence is shown as it is: make it plain text. Control and
// format characters go (bidi overrides, zero-width marks), runs of white space
// and line breaks become one space, and anything shaped like a markup tag is
// dropped, so that a view that guesses rich text shows no markup.
std::string plainText(const std::string& text) {
    std::string spaced;
    const char* s = text.data();
    int32_t n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool lastSpace = false;
    while (i < n) {
        int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // Ill-formed UTF-8 yields a negative code point; U8_NEXT has already moved i on, so
        // skipping the bytes still makes progress.
        if (c < 0) continue;
        // White space is tested before the control type because tabs and line feeds are control
        // characters too: the other order would turn "a\nb" into "ab" instead of "a b".
        if (u_isUWhiteSpace(c) || c == 0x85) {
            if (!lastSpace) spaced.push_back(' ');
            lastSpace = true;
            continue;
        }
        int8_t type = u_charType(c);
        // lastSpace stays as it was here, so a space, a zero-width mark and another space still
        // give a single space.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) continue;
        spaced.append(s + at, static_cast<std::size_t>(i - at));
        lastSpace = false;
    }
    std::string out;
    // Working on bytes is enough in this pass: '<' and '>' are ASCII and never occur inside a
    // multi-byte UTF-8 sequence.
    for (std::size_t k = 0; k < spaced.size(); ++k) {
        char c = spaced[k];
        if (c == '<' && k + 1 < spaced.size()) {
            char d = spaced[k + 1];
            bool tagStart =
                (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || d == '/' || d == '!' || d == '?';
            auto close = spaced.find('>', k + 1);
            // "<b>hi</b>" becomes "hi". "a < b" stays because a space follows the '<', and an
            // unclosed "<b" stays because there is no '>' to skip to.
            if (tagStart && close != std::string::npos) {
                k = close;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

bool loopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// Only verified HTTPS, or plain http to this machine (tests).
bool allowedAddress(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    if (url.rfind("http://", 0) == 0) return loopbackHost(Hosts::hostOf(url));
    return false;
}

}  // namespace

std::string AIPolicy::url() {
    return Hosts::current().aiPolicy + "/config/ai.json";
}

std::optional<AIPolicy> AIPolicy::parse(const std::string& bytes) {
    // A failed parse becomes the discarded value, so one test below covers it together with
    // documents that are not objects.
    auto value = JSON::parseOutside(bytes).value_or(nlohmann::json::value_t::discarded);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    AIPolicy policy;
    for (const char* id : {"claude", "codex", "ollama"}) {
        auto it = value.find(id);
        if (it == value.end() || !it->is_object()) continue;
        auto enabled = it->find("enabled");
        // An entry without a boolean "enabled" is skipped, not fatal. {"claude": {"enabled":
        // false}, "codex": {"enabled": "no"}} gives one entry, claude off, and codex stays on by
        // default.
        if (enabled == it->end() || !enabled->is_boolean()) continue;
        Entry entry;
        entry.enabled = enabled->get<bool>();
        if (auto message = it->find("message"); message != it->end() && message->is_string()) {
            // Cleaned first and cut afterwards, so removed markup and invisible characters do not
            // use up the 300.
            entry.message = AIText::prefixCharacters(plainText(message->get<std::string>()), 300);
        }
        policy.providers[id] = entry;
    }
    return policy;
}

bool AIPolicy::enabled(const std::string& provider) const {
    auto it = providers.find(provider);
    return it == providers.end() || it->second.enabled;
}

std::optional<std::string> AIPolicy::offMessage(const std::string& provider) const {
    auto it = providers.find(provider);
    // Callers can take an empty result as leave to run: it comes back both for an unlisted
    // provider and for one that is on.
    if (it == providers.end() || it->second.enabled) return std::nullopt;
    std::string sentence;
    if (it->second.message) sentence = TextTools::trimWhitespace(*it->second.message);
    // A message of only spaces is trimmed to nothing and gets the default too, so the refusal
    // never starts with a blank.
    if (sentence.empty())
        sentence = AIRunner::displayName(provider) + " is switched off in Tessarine for now.";
    return sentence + " Pick another route in Settings \u2192 AI.";
}

nlohmann::json AIPolicy::toJson() const {
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [id, entry] : providers) {
        nlohmann::json item = {{"enabled", entry.enabled}};
        // The key is left out when there is no message; fromJson() reads a missing key and a null
        // one alike.
        if (entry.message) item["message"] = *entry.message;
        map[id] = item;
    }
    return {{"providers", map}};
}

// One malformed entry rejects the whole text, unlike in parse(), and fromStored() then answers
// with the empty policy. Ids are not limited to the known three.
std::optional<AIPolicy> AIPolicy::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto map = json.find("providers");
    if (map == json.end() || !map->is_object()) return std::nullopt;
    AIPolicy policy;
    for (const auto& [id, item] : map->items()) {
        if (!item.is_object()) return std::nullopt;
        auto enabled = item.find("enabled");
        if (enabled == item.end() || !enabled->is_boolean()) return std::nullopt;
        Entry entry;
        entry.enabled = enabled->get<bool>();
        if (auto message = item.find("message"); message != item.end() && !message->is_null()) {
            if (!message->is_string()) return std::nullopt;
            entry.message = message->get<std::string>();
        }
        policy.providers[id] = entry;
    }
    return policy;
}

AIPolicy AIPolicy::fromStored(const std::optional<std::string>& text) {
    if (!text) return {};
    auto value = JSON::parseOutside(*text).value_or(nlohmann::json::value_t::discarded);
    if (value.is_discarded()) return {};
    return fromJson(value).value_or(AIPolicy{});
}

std::string AIPolicy::storedText() const {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

AIPolicy AIPolicy::refresh(HTTPTransport& transport, const std::function<std::optional<std::string>()>& load,
                           const std::function<void(const std::string&)>& save) {
    // The stored copy is loaded only when a fallback is needed, so a successful fetch never calls
    // load.
    auto kept = [&] {
        Log::info("ai policy: not reachable, using the cached one");
        std::optional<std::string> stored;
        try {
            if (load) stored = load();
        } catch (const std::exception& error) {
            // Nothing is written from here: the built-in policy holds until
            // the next refresh reads or fetches one.
            Log::warn(std::string("ai policy: the cached one not read: ") + error.what());
        }
        return fromStored(stored);
    };
    const std::string address = url();
    // Tested before the request is built, so a refused address causes no network traffic.
    if (!allowedAddress(address)) return kept();
    HTTPRequest request;
    request.method = "GET";
    request.url = address;
    request.headers = {{"User-Agent", "Tessarine/" + std::string(AppVersion::short_)},
                       {"Accept", "application/json"}};
    request.timeout = 8.0;
    HTTPResponse response;
    try {
        response = transport.send(request);
    } catch (...) {
        // The policy server cannot be reached: the kept policy stands until the next refresh.
        return kept();
    }
    if (response.status != 200) return kept();
    auto policy = parse(response.body);
    // An unreadable body leaves the stored copy untouched. A body of {} is a valid, empty policy:
    // it replaces the copy and so switches every provider back on.
    if (!policy) return kept();
    try {
        if (save) save(policy->storedText());
    } catch (...) {
        // Only the persistence is lost; the fetched policy still holds.
    }
    // Gives for example "ai policy: claude off, codex on".
    std::string line = "ai policy: ";
    bool first = true;
    for (const auto& [id, entry] : policy->providers) {  // std::map: ascending ids
        if (!first) line += ", ";
        line += id + (entry.enabled ? " on" : " off");
        first = false;
    }
    Log::info(line);
    return *policy;
}

}  // namespace stillbrook
