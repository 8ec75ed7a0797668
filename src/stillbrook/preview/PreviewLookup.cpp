/*
 * Turns a store lookup answer into a map of items by app id, builds the pieces of the request that
 * asks for it, and lays the items over a search order. Ids go through isLookupId and batches, and
 * each batch then gets its key from cacheKey and its address from path. The answer comes back
 * through parse, and merge joins it with the ranked apps and the `me` app. thumb stands beside
 * that path and rewrites artwork addresses to a wanted width. Nothing here keeps state between
 * calls.
 */
#include "stillbrook/preview/PreviewLookup.h"

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSONMembers.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook::PreviewLookup {

using nlohmann::json;

namespace {

constexpr std::string_view subject = "App Store lookup";

std::optional<std::string> text(const json& o, const char* key) {
    return JSON::stringMember(o, key);
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// digits "x" digits [a-z]* "." (jpg|png|jpeg|webp), the whole component.
bool isSizedArtwork(std::string_view c) {
    // `i` is shared with the lambda, which moves it past a run of digits and fails on an empty
    // run. "392x696bb.png" passes: 392, x, 696, the letters bb, then the dot. "392x696bb-60.png"
    // fails, because a hyphen stands where the dot must be.
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < c.size() && TextTools::isAsciiDigit(c[i])) ++i;
        return i > from;
    };
    if (!digits() || i >= c.size() || c[i] != 'x') return false;
    ++i;
    if (!digits()) return false;
    while (i < c.size() && isLower(c[i])) ++i;
    if (i >= c.size() || c[i] != '.') return false;
    // The extension is all that follows the first dot, so "10x10.tar.png" is not accepted.
    const std::string_view ext = c.substr(i + 1);
    return ext == "jpg" || ext == "png" || ext == "jpeg" || ext == "webp";
}

}  // namespace

bool onArtworkHost(std::string_view host) {
    // The artwork domain is the image host without its first label
    // (is1-ssl.mzstatic.com -> mzstatic.com); a two-label host stands as it is.
    std::string domain = Hosts::hostOf(Hosts::current().storeImages);
    const auto dot = domain.find('.');
    if (dot != std::string::npos && domain.find('.', dot + 1) != std::string::npos)
        domain = domain.substr(dot + 1);
    if (domain.empty()) return false;
    if (host == domain) return true;
    // A subdomain must end in the domain with a dot right before it. Without the dot test, a
    // longer name that merely ends in the same letters would match.
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

json Item::toJson() const {
    // Unset optionals are left out rather than written as null, because fromJson takes a present
    // key to hold a value and throws on null.
    json j{{"id", id}, {"name", name}, {"ratingCount", ratingCount}, {"screenshots", screenshots}};
    if (developer) j["developer"] = *developer;
    if (rating) j["rating"] = *rating;
    if (iconURL) j["iconURL"] = *iconURL;
    return j;
}

Item Item::fromJson(const json& j) {
    Item item;
    item.id = j.at("id").get<std::string>();
    item.name = j.at("name").get<std::string>();
    if (j.contains("developer")) item.developer = j.at("developer").get<std::string>();
    item.ratingCount = j.at("ratingCount").get<int>();
    if (j.contains("rating")) item.rating = j.at("rating").get<double>();
    if (j.contains("iconURL")) item.iconURL = j.at("iconURL").get<std::string>();
    item.screenshots = j.at("screenshots").get<std::vector<std::string>>();
    return item;
}

Result parse(std::string_view bytes) {
    if (bytes.size() > maxAnswerBytes) throw StoreError::pageChanged(std::string(subject));
    // Depth is bounded by the parser's own limit; a bad answer is one error.
    const json doc = json::parse(bytes, nullptr, false);
    // With exceptions off, broken text parses to a discarded value, which is not an object either,
    // so this test covers both cases.
    if (!doc.is_object()) throw StoreError::pageChanged(std::string(subject));
    auto results = doc.find("results");
    if (results == doc.end() || !results->is_array()) throw StoreError::pageChanged(std::string(subject));
    // All entries are checked before any is read: one that is not an object fails the whole
    // answer, while an object without an id or name is only skipped below.
    for (const auto& o : *results)
        if (!o.is_object()) throw StoreError::pageChanged(std::string(subject));

    Result out;
    for (const auto& o : *results) {
        auto track = o.find("trackId");
        auto name = text(o, "trackName");
        if (track == o.end() || !name) continue;
        Item item;
        // The id becomes text whichever way the answer writes it, so 42 and "42" give the same map
        // key and match the ids of the search order.
        if (track->is_string())
            item.id = track->get<std::string>();
        else if (track->is_number_unsigned())
            item.id = std::to_string(track->get<std::uint64_t>());
        else if (track->is_number_integer())
            item.id = std::to_string(track->get<std::int64_t>());
        else
            item.id = track->dump();
        item.name = *name;
        item.developer = text(o, "sellerName");
        if (!item.developer) item.developer = text(o, "artistName");
        if (auto c = o.find("userRatingCount"); c != o.end() && c->is_number_integer()) {
            const auto v = c->get<std::int64_t>();
            // Clamped before the narrowing cast: -5 becomes 0 and 3000000000 becomes 2147483647.
            item.ratingCount = v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
        }
        if (auto r = o.find("averageUserRating"); r != o.end() && r->is_number())
            item.rating = r->get<double>();
        item.iconURL = text(o, "artworkUrl512");
        if (!item.iconURL) item.iconURL = text(o, "artworkUrl100");
        if (auto s = o.find("screenshotUrls"); s != o.end() && s->is_array()) {
            // Screenshots are taken whole or not at all: a single entry that is not text leaves
            // the list empty.
            bool allText = true;
            for (const auto& e : *s) allText = allText && e.is_string();
            if (allText)
                for (const auto& e : *s) item.screenshots.push_back(e.get<std::string>());
        }
        // When an id comes twice, the later entry replaces the earlier one.
        out[item.id] = std::move(item);
    }
    return out;
}

std::string thumb(std::string_view address, int width) {
    const std::string host = Hosts::hostOf(address);
    const auto scheme = address.find("://");
    if (host.empty() || scheme == std::string_view::npos || !onArtworkHost(host)) return std::string(address);
    // The path ends where a query or fragment starts, so a slash inside those is never taken for
    // the last path separator.
    std::size_t end = address.find_first_of("?#", scheme + 3);
    if (end == std::string_view::npos) end = address.size();
    const std::size_t slash = address.rfind('/', end == 0 ? 0 : end - 1);
    // A slash before scheme + 3 belongs to "://", which means the address has no path to rewrite.
    if (slash == std::string_view::npos || slash < scheme + 3) return std::string(address);
    const std::string_view last = address.substr(slash + 1, end - slash - 1);
    if (!isSizedArtwork(last)) return std::string(address);
    std::string out(address.substr(0, slash + 1));
    // Only the last component changes and the query stays: at width 300, "/392x696bb.png?a=1"
    // becomes "/300x0w.jpg?a=1".
    out += std::to_string(width) + "x0w.jpg";
    out += address.substr(end);
    return out;
}

std::map<std::string, PreviewApp> merge(const std::vector<StoreApp>& order, const Result& lookup,
                                        const std::optional<PreviewApp>& me) {
    std::map<std::string, PreviewApp> out;
    for (const auto& a : order) out[a.id] = PreviewApp::from(a);
    // Looked-up apps missing from the order are added too. The order's name, subtitle and
    // developer win, the lookup's rating and icon win, and the larger rating count is kept, so 120
    // against 95 gives 120.
    for (const auto& [key, item] : lookup) {
        auto found = out.find(key);
        const PreviewApp base =
            found != out.end() ? found->second : PreviewApp{key, item.name, {}, {}, 0, {}, {}, {}};
        PreviewApp m;
        m.id = base.id;
        m.name = base.name.empty() ? item.name : base.name;
        m.subtitle = base.subtitle;
        m.developer = base.developer ? base.developer : item.developer;
        m.ratingCount = std::max(base.ratingCount, item.ratingCount);
        m.rating = item.rating ? item.rating : base.rating;
        m.iconURL = item.iconURL ? item.iconURL : base.iconURL;
        m.screenshots = item.screenshots;
        out[key] = std::move(m);
    }
    // `me` is laid on last, over whatever order and lookup gave for its id. Its own name and
    // subtitle win here, while rating, icon and screenshots come from `me` only where the entry
    // has none.
    if (me) {
        auto found = out.find(me->id);
        const PreviewApp entry = found != out.end() ? found->second : *me;
        PreviewApp m;
        m.id = me->id;
        m.name = me->name;
        m.subtitle = me->subtitle ? me->subtitle : entry.subtitle;
        m.developer = entry.developer;
        m.ratingCount = std::max(entry.ratingCount, me->ratingCount);
        m.rating = entry.rating ? entry.rating : me->rating;
        m.iconURL = entry.iconURL ? entry.iconURL : me->iconURL;
        m.screenshots = entry.screenshots.empty() ? me->screenshots : entry.screenshots;
        out[me->id] = std::move(m);
    }
    return out;
}

bool isLookupId(std::string_view id) {
    // Twenty digits leave room for the largest unsigned 64-bit id that parse can write out.
    if (id.empty() || id.size() > 20) return false;
    for (char c : id)
        if (!TextTools::isAsciiDigit(c)) return false;
    return true;
}

bool isStorefront(std::string_view code) {
    return code.size() == 2 && isLower(code[0]) && isLower(code[1]);
}

std::string cacheKey(std::string_view country, const std::vector<std::string>& ids) {
    return "preview-lookup|" + std::string(country) + "|" + TextTools::joined(ids, ",");
}

// Nothing is escaped here, so the ids must have passed isLookupId and the country isStorefront
// before the call.
std::string path(std::string_view country, const std::vector<std::string>& ids) {
    return "/lookup?id=" + TextTools::joined(ids, ",") + "&country=" + std::string(country) +
           "&entity=software";
}

std::vector<std::vector<std::string>> batches(const std::vector<std::string>& ids) {
    std::vector<std::vector<std::string>> out;
    // The end of each batch is capped at the list's size: 120 ids give 50, 50 and 20, and an empty
    // list gives no batch.
    for (std::size_t i = 0; i < ids.size(); i += batchSize)
        out.emplace_back(ids.begin() + static_cast<long>(i),
                         ids.begin() + static_cast<long>(std::min(ids.size(), i + batchSize)));
    return out;
}

}  // namespace stillbrook::PreviewLookup
