/*
 * Turns failed store reads into errors whose user sentence is composed once, at construction. A
 * transport failure enters through from(), which picks a factory by its code; the factory fills
 * the fields its kind uses, and the constructor passes them to sentence(). Sentences that name a
 * service go through name(), which looks for host fragments in the text, using tests rebuilt from
 * the current host table on each call. The plain sentences of HTTPError and TransportError are
 * made here as well and reuse name() and from(), so the wording stays alike.
 */
#include "stillbrook/store/StoreError.h"

#include <algorithm>
#include <vector>

#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

namespace stillbrook {

namespace {

// The first `n` dot-separated labels of a host name.
std::string firstLabels(const std::string& host, int n) {
    // For "api.appstoreconnect.apple.com" and 2, the first pass finds the dot at 3 and steps past
    // it, the second stops on the dot at 19, giving "api.appstoreconnect". A host with fewer than
    // n dots comes back whole.
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        pos = host.find('.', pos);
        if (pos == std::string::npos) return host;
        if (i + 1 < n) ++pos;
    }
    return host.substr(0, pos);
}

// The longest dot-aligned ending two host names share ("a.x.com", "b.x.com" -> "x.com").
std::string sharedSuffix(const std::string& a, const std::string& b) {
    size_t i = a.size(), j = b.size();
    while (i > 0 && j > 0 && a[i - 1] == b[j - 1]) --i, --j;
    std::string tail = a.substr(i);
    auto dot = tail.find('.');
    // Text left before the shared part means that part may begin inside a label, so it is cut
    // through its first dot: "app.x.com" and "cap.x.com" share "p.x.com", which becomes "x.com".
    if (i > 0 && dot != std::string::npos) tail = tail.substr(dot + 1);
    // A bare top-level domain ("com") names no service.
    return tail.find('.') == std::string::npos ? std::string() : tail;
}

// One service and the pieces of text that give it away; one matching fragment is enough, and
// name() skips an empty one.
struct NameTest {
    std::vector<std::string> fragments;
    std::string service;
};

// Built from the host table in force, so a configured table names its own
// services ("Google Play" for whatever host serves Google Play). A host that
// serves two services of the table under one name (a loopback server standing
// in for several) tells nothing about which service answered: such a host is
// named as itself.
std::vector<NameTest> nameTests() {
    const Hosts table = Hosts::current();
    auto host = [](const std::string& base) { return Hosts::hostOf(base); };
    std::string connect = host(table.appStoreConnect);  // api.appstoreconnect.apple.com
    std::string connectLabel = firstLabels(connect, 2);
    // Drops the leading label: "api.appstoreconnect" becomes "appstoreconnect". A host without a
    // dot stays whole, because npos + 1 wraps to 0.
    connectLabel = connectLabel.substr(connectLabel.find('.') + 1);
    struct Served {
        std::string host;
        std::string service;
    };
    // The tests below pick rows by index, so a row added or moved here shifts them. The three
    // Apple Ads rows carry the same service name, which lets them share a host without counting as
    // a clash.
    const std::vector<Served> served{
        {host(table.searchHints), "Apple's search hints"},
        {host(table.searchAPI), "Apple's Search API"},
        {host(table.appStoreWeb), "The App Store web page"},
        {host(table.googlePlay), "Google Play"},
        {connect, "App Store Connect"},
        {host(table.searchAdsAPI), "Apple Ads"},
        {host(table.searchAdsWeb), "Apple Ads"},
        {host(table.appleAccountToken), "Apple Ads"},
    };
    auto shared = [&](const std::string& h, const std::string& service) {
        return std::any_of(served.begin(), served.end(),
                           [&](const Served& s) { return s.host == h && s.service != service; });
    };
    // A shared host yields an empty fragment instead of a missing entry, so the list keeps its
    // shape and the test matches nothing.
    auto unless = [&](const std::string& h, const std::string& service, std::string fragment) {
        return shared(h, service) ? std::string() : std::move(fragment);
    };
    // The first matching entry wins in name(), so a fragment that is part of another host must
    // come after that host's own entry.
    return std::vector<NameTest>{
        // The hints host contains the Search API host, so it is tested first.
        {{unless(served[0].host, served[0].service, firstLabels(served[0].host, 2))}, served[0].service},
        {{unless(served[1].host, served[1].service, served[1].host)}, served[1].service},
        {{unless(served[2].host, served[2].service, served[2].host)}, served[2].service},
        {{unless(served[3].host, served[3].service, firstLabels(served[3].host, 2))}, served[3].service},
        {{unless(connect, "App Store Connect", connectLabel)}, "App Store Connect"},
        {{unless(served[5].host, "Apple Ads",
                 sharedSuffix(host(table.searchAdsAPI), host(table.searchAdsWeb))),
          unless(served[7].host, "Apple Ads", firstLabels(served[7].host, 2))},
         "Apple Ads"},
    };
}

}  // namespace

// The base class is initialised before the members, so sentence() reads host and page while they
// are still full; the moves come afterwards.
StoreError::StoreError(Kind kind, std::string host, int status, std::string page, int calls)
    : Error(sentence(kind, host, status, page, calls)),
      kind_(kind),
      host_(std::move(host)),
      status_(status),
      page_(std::move(page)),
      calls_(calls) {}

// In each factory the fields its kind does not use are left empty or 0, so two errors of one kind
// differ only in what matters to that kind.
StoreError StoreError::cannotResolve(std::string host) {
    return {Kind::cannotResolve, std::move(host), 0, {}, 0};
}
StoreError StoreError::timedOut(std::string host) {
    return {Kind::timedOut, std::move(host), 0, {}, 0};
}
StoreError StoreError::throttled(std::string host, int status) {
    return {Kind::throttled, std::move(host), status, {}, 0};
}
StoreError StoreError::server(std::string host, int status) {
    return {Kind::server, std::move(host), status, {}, 0};
}
StoreError StoreError::http(std::string host, int status) {
    return {Kind::http, std::move(host), status, {}, 0};
}
StoreError StoreError::pageChanged(std::string what) {
    return {Kind::pageChanged, {}, 0, std::move(what), 0};
}
StoreError StoreError::budgetSpent(int calls) {
    return {Kind::budgetSpent, {}, 0, {}, calls};
}
StoreError StoreError::offline() {
    return {Kind::offline, {}, 0, {}, 0};
}
StoreError StoreError::consentWall() {
    return {Kind::consentWall, {}, 0, {}, 0};
}

// Compares the fields, not the sentence, whose service name can vary with the host table in force
// when it was composed.
bool StoreError::operator==(const StoreError& o) const {
    return kind_ == o.kind_ && host_ == o.host_ && status_ == o.status_ && page_ == o.page_ &&
           calls_ == o.calls_;
}

bool StoreError::isConnectivity() const {
    return kind_ == Kind::cannotResolve || kind_ == Kind::offline;
}

// The search is case-sensitive and accepts a fragment anywhere, so a whole message works as well
// as a bare host. Text that matches no test comes back unchanged.
std::string StoreError::name(std::string_view text) {
    for (const auto& test : nameTests()) {
        for (const auto& fragment : test.fragments) {
            if (!fragment.empty() && text.find(fragment) != std::string_view::npos) return test.service;
        }
    }
    if (text.empty()) return "The server";
    return std::string(text);
}

std::string StoreError::sentence(Kind kind, const std::string& host, int status, const std::string& page,
                                 int calls) {
    const std::string n = std::to_string(status);
    switch (kind) {
        case Kind::cannotResolve:
            // Shows the raw host that could not be looked up; the next four kinds show the service
            // name instead.
            return "Can't find " + host + " (DNS lookup failed). Check the network; nothing was changed.";
        case Kind::timedOut:
            return name(host) +
                   " did not answer in time. Apple slows answers down after many searches; try a gentler "
                   "check "
                   "speed.";
        case Kind::throttled:
            return name(host) + " is limiting us (HTTP " + n +
                   "). Wait a few minutes or use the gentle check speed.";
        case Kind::server:
            return name(host) + " had a server error (HTTP " + n + "). Try again later.";
        case Kind::http:
            return name(host) + " answered HTTP " + n + ".";
        case Kind::pageChanged:
            // Text without "Google" counts as Apple's: "App Store app page" gives "Apple changed
            // the App Store app page".
            return std::string(page.find("Google") != std::string::npos ? "Google" : "Apple") +
                   " changed the " + page + ". Nothing was saved for this cell; the reader needs an update.";
        case Kind::budgetSpent:
            return "This run's search-hint budget is used up (" + std::to_string(calls) +
                   " calls). Autocomplete is skipped for the remaining cells.";
        case Kind::offline:
            return "No internet connection. Nothing was changed; check again when you are back online.";
        case Kind::consentWall:
            return "Google showed a consent page; could not read results. Nothing was saved for this cell.";
    }
    return {};
}

std::optional<StoreError> StoreError::from(const std::exception& error, const std::string& host) {
    // Already a StoreError: it is copied with its own host, and the host argument is ignored.
    if (auto* se = dynamic_cast<const StoreError*>(&error)) return *se;
    auto* te = dynamic_cast<const TransportError*>(&error);
    if (!te) return std::nullopt;
    using C = TransportError::Code;
    switch (te->code()) {
        case C::notConnectedToInternet:
        // A connection lost midway counts as offline too, so isConnectivity() is true for it and
        // rankedSearch() gives up when the page read ends this way.
        case C::networkConnectionLost:
        case C::dataNotAllowed:
        case C::internationalRoamingOff:
            return offline();
        case C::cannotFindHost:
        case C::dnsLookupFailed:
            return cannotResolve(host);
        case C::timedOut:
            return timedOut(host);
        // Other codes have no sentence here; TransportError::plainSentence() then falls back to
        // its "Network error" text.
        default:
            return std::nullopt;
    }
}

}  // namespace stillbrook

namespace stillbrook {

std::string HTTPError::plainSentence() const {
    const int s = status();
    const std::string& m = message();
    // Status 0 stands for no HTTP status, so the message is shown without a code.
    if (s == 0) return m;
    if (s == 401) return StoreError::name(m) + " refused the key (HTTP 401). Check the key in Settings.";
    if (s == 403) return "Access denied (HTTP 403)" + (m.empty() ? std::string() : ": " + m) + ".";
    if (s == 429) return StoreError::name(m) + " is limiting us (HTTP 429). Try again in a few minutes.";
    if (s >= 500 && s <= 599)
        return StoreError::name(m) + " had a server error (HTTP " + std::to_string(s) + "). Try again later.";
    return "HTTP " + std::to_string(s) + ": " + m;
}

std::string TransportError::plainSentence() const {
    // from() has no case for this code, so without the early return its text would get the
    // "Network error" prefix.
    if (code() == Code::dataLengthExceedsMaximum) return what();
    if (auto se = StoreError::from(*this, Hosts::hostOf(failingURL()))) return se->description();
    return std::string("Network error: ") + what();
}

}  // namespace stillbrook
