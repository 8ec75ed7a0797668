/*
 * Resolves each language to a storefront, asks the store's lookup for that storefront's screenshot
 * addresses, downloads the pictures into the screen store and writes the stored names into the
 * shots of a set. fetch works in two passes: it first plans the addresses of all languages, so the
 * progress total is known before the first picture is requested, then downloads them. Languages
 * with the same storefront share one lookup, and equal addresses share one stored picture. fetch
 * never sees the set; apply changes it afterwards from the finished result, so an exception out of
 * fetch leaves the set as it was.
 */
#include "stillbrook/composer/ComposerFetch.h"

#include <algorithm>
#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook::ComposerFetch {

namespace {

// Applied to phone and iPad lists separately, so one language asks for at most 20 pictures.
constexpr std::size_t perDevice = 10;

// The host of an absolute http(s) address and its last path component.
struct Parts {
    std::string host;
    std::string path;  // from the first "/" after the host, query and fragment cut off
};

// The scheme must be in lower case. "host:8080/a/b.png?x=1" behind the scheme gives the host
// "host" and the path "/a/b.png"; an address that ends after the host gives an empty path.
std::optional<Parts> split(std::string_view address) {
    std::string_view rest;
    if (address.rfind("https://", 0) == 0)
        rest = address.substr(8);
    else if (address.rfind("http://", 0) == 0)
        rest = address.substr(7);
    else
        return std::nullopt;
    const auto slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    // With a user part, the text before the first colon would be the user and not the host, and
    // the host check would compare the wrong name.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    const std::string host(authority.substr(0, authority.find(':')));
    if (host.empty()) return std::nullopt;
    std::string path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
    path = path.substr(0, path.find_first_of("?#"));
    return Parts{host, path};
}

// Accepts the domain itself or a name that ends in a dot and the domain: for mzstatic.com,
// a.mzstatic.com passes and amzstatic.com does not.
bool onArtworkHost(const std::string& host) {
    std::string domain = Hosts::hostOf(Hosts::current().storeImages);
    // The artwork domain: the image host without its first label
    // (is1-ssl.mzstatic.com -> mzstatic.com); a bare host stands as it is.
    const auto dot = domain.find('.');
    // The first label goes only when a second dot follows; otherwise a two-label host would be cut
    // down to its top-level domain and match far too much.
    if (dot != std::string::npos && domain.find('.', dot + 1) != std::string::npos)
        domain = domain.substr(dot + 1);
    if (host == domain) return true;
    // The size test asks for at least one character before the dot and keeps the unsigned
    // subtraction in compare from wrapping on short hosts.
    return host.size() > domain.size() + 1 &&
           host.compare(host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0;
}

bool isDigits(std::string_view s) {
    return !s.empty() && s.size() <= 20 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A missing key or a value that is no array gives an empty list. One entry that is not a string
// drops the whole list, not just that entry.
std::vector<std::string> strings(const nlohmann::json& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        if (!v.is_string()) return {};
        out.push_back(v.get<std::string>());
    }
    return out;
}

// Reads the last path component only, so a dot in a folder name does not count. No dot, a trailing
// dot or an address split refuses all fall back to png.
std::string extensionOf(const std::string& url) {
    const auto parts = split(url);
    if (!parts) return "png";
    const auto slash = parts->path.rfind('/');
    const std::string last = slash == std::string::npos ? parts->path : parts->path.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string::npos || dot + 1 == last.size()) return "png";
    return last.substr(dot + 1);
}

}  // namespace

// The order of markets decides first: the earliest market that serves the language wins, whatever
// order the storefronts have. Without such a market it is the storefront whose primary language
// this is, then the first one listed. Empty only when no storefront knows the language.
std::optional<std::string> country(const std::string& locale, const std::vector<std::string>& markets) {
    const auto fronts = Markets::storefronts(locale);
    for (const auto& code : markets)
        for (const auto& f : fronts)
            if (f.code == code) return code;
    if (fronts.empty()) return std::nullopt;
    for (const auto& f : fronts)
        if (f.primaryLocale() == locale) return f.code;
    return fronts.front().code;
}

// Reads the first result only. An answer of another shape gives two empty lists instead of an
// error, so fetch still returns an entry for that language, without screens.
Addresses parse(std::string_view body) {
    auto tree = JSON::parseOutside(body);
    if (!tree || !tree->is_object()) return {};
    auto results = tree->find("results");
    if (results == tree->end() || !results->is_array() || results->empty() || !(*results)[0].is_object())
        return {};
    const auto& first = (*results)[0];
    return {strings(first, "screenshotUrls"), strings(first, "ipadScreenshotUrls")};
}

// Swaps the last path component when it is a rendition name: ".../392x696bb.jpg?x=1" becomes
// ".../9999x0w.png?x=1". Any other last component stays, and a query or fragment is put back
// unchanged.
std::optional<std::string> fullSize(std::string_view address) {
    const auto parts = split(address);
    if (!parts || !onArtworkHost(parts->host)) return std::nullopt;
    std::string url(address);
    const auto cut = url.find_first_of("?#", url.find("//") + 2);
    std::string tail = cut == std::string::npos ? "" : url.substr(cut);
    std::string head = cut == std::string::npos ? url : url.substr(0, cut);
    const auto slash = head.rfind('/');
    const std::string last = head.substr(slash + 1);
    static const std::regex rendition("^\\d+x\\d+[a-z]*\\.(jpg|png|jpeg|webp)$");
    // In an address without a path the last slash is the second one of "//"; for https that is
    // index 7, and 7 > 6 + 1 fails, so the host is never taken for a file name.
    if (slash > head.find("//") + 1 && std::regex_match(last, rendition))
        head = head.substr(0, slash + 1) + "9999x0w.png";
    return head + tail;
}

std::vector<Found> fetch(const std::string& storeId, const std::vector<std::string>& locales,
                         const std::vector<std::string>& markets, HTTPTransport& transport,
                         const ScreenFiles& files, const std::function<void(int, int)>& progress,
                         std::stop_token stop) {
    if (!isDigits(storeId)) throw ComposerError("That App Store id is not a number; nothing was fetched.");
    struct Plan {
        std::string locale, country;
        Addresses addresses;
    };
    // Keyed by storefront code; an empty answer is kept too and not asked for again.
    std::map<std::string, Addresses> listings;
    std::vector<Plan> plans;
    for (const auto& locale : locales) {
        const auto code = country(locale, markets);
        if (!code) continue;
        if (!listings.count(*code)) {
            HTTPRequest request;
            request.url = Hosts::current().searchAPI + "/lookup?id=" + URLValues::encode(storeId) +
                          "&country=" + URLValues::encode(*code) + "&entity=software";
            request.timeout = 30;
            request.maxBytes = maxLookupBytes;
            const auto response = transport.send(request, stop);
            // All lookups run before the first picture, so a failed one ends the run with nothing
            // downloaded. A picture's own bad status below only leaves that picture out.
            if (response.status != 200) throw HTTPError(response.status, "Apple's lookup did not answer");
            listings[*code] = parse(response.body);
        }
        // A copy, because it is moved into the plan while the cached answer may serve further
        // languages.
        Addresses a = listings[*code];
        if (a.phone.size() > perDevice) a.phone.resize(perDevice);
        if (a.ipad.size() > perDevice) a.ipad.resize(perDevice);
        plans.push_back({locale, *code, std::move(a)});
    }
    // Repeated addresses count each time, as the branch for stored pictures reports progress for
    // them as well.
    int total = 0, done = 0;
    for (const auto& p : plans) total += static_cast<int>(p.addresses.phone.size() + p.addresses.ipad.size());
    // From the listed address, not the full-size one, to the stored name. Only successes are
    // entered, so an address that failed is tried again for the next language.
    std::map<std::string, std::string> stored;
    std::vector<Found> found;
    for (const auto& p : plans) {
        Found f{p.locale, p.country, {}, {}, {}};
        for (int device = 0; device < 2; ++device) {
            const auto& addresses = device == 0 ? p.addresses.phone : p.addresses.ipad;
            auto& names = device == 0 ? f.phone : f.ipad;
            for (const auto& address : addresses) {
                if (stop.stop_requested()) throw CancellationError();
                if (auto it = stored.find(address); it != stored.end()) {
                    names.push_back(it->second);
                    if (progress) progress(++done, total);
                    continue;
                }
                const auto url = fullSize(address);
                if (!url) continue;
                HTTPRequest request;
                request.url = *url;
                request.timeout = 60;
                request.maxBytes = static_cast<std::size_t>(ScreenFiles::maxBytes);
                HTTPResponse response;
                try {
                    response = transport.send(request, stop);
                } catch (const TransportError& error) {
                    // One oversized picture costs only itself.
                    if (error.code() != TransportError::Code::dataLengthExceedsMaximum) throw;
                    f.tooLarge.push_back(address);
                    if (progress) progress(++done, total);
                    continue;
                }
                if (response.status == 200) {
                    try {
                        // The extension comes from the rewritten address: a listed 392x696bb.jpg
                        // is requested, and stored, as png.
                        const std::string name = files.add(response.body, extensionOf(*url));
                        stored[address] = name;
                        names.push_back(name);
                    } catch (const std::exception&) {
                        // The store refused these bytes; the shot keeps no screen.
                    }
                }
                if (progress) progress(++done, total);
            }
        }
        found.push_back(std::move(f));
    }
    return found;
}

// The longest phone list, capped at maxShots, decides how many shots there must be: with 3 shots
// and phone lists of 5 and 4, two are added if the cap allows. Existing shots are never removed.
// Without replace, a screen that is already set stays.
void apply(const std::vector<Found>& found, ShotSet& set, bool replace) {
    std::size_t n = 0;
    for (const auto& f : found) n = std::max(n, f.phone.size());
    n = std::min<std::size_t>(n, ShotSet::maxShots);
    while (set.shots.size() < n) {
        Shot shot;
        shot.id = set.newShotId();
        shot.position = static_cast<std::int64_t>(set.shots.size());
        set.shots.push_back(std::move(shot));
    }
    for (const auto& f : found) {
        // The language joins the set even when none of its pictures could be stored.
        if (std::find(set.locales.begin(), set.locales.end(), f.locale) == set.locales.end())
            set.locales.push_back(f.locale);
        auto place = [&](const std::vector<std::string>& names, bool ipad) {
            // iPad lists do not add shots, so names beyond the last shot are passed over here.
            for (std::size_t i = 0; i < names.size() && i < set.shots.size(); ++i) {
                // Starts from the text the shot already has in this language, so that writing it
                // back changes nothing but the one screen field.
                ShotText t = set.shots[i].texts.count(f.locale) ? set.shots[i].texts[f.locale] : ShotText{};
                auto& field = ipad ? t.screenIpad : t.screen;
                if (replace || !field) field = names[i];
                set.shots[i].texts[f.locale] = t;
            }
        };
        place(f.phone, false);
        place(f.ipad, true);
    }
}

}  // namespace stillbrook::ComposerFetch
