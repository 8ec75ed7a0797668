#pragma once
// The outside services the system talks to, as base addresses (scheme, host
// and, when not the default, port). One table for the whole process: the real
// public hosts by default; tests point every entry at a loopback server.
#include <string>
#include <string_view>

namespace stillbrook {

struct Hosts {
    std::string appStoreWeb = "https://apps.apple.com";                     // App Store web pages
    std::string searchAPI = "https://itunes.apple.com";                     // Search API: search, lookup
    std::string searchHints = "https://search.itunes.apple.com";            // App Store search hints
    std::string googlePlay = "https://play.google.com";                     // Google Play web pages
    std::string appStoreConnect = "https://api.appstoreconnect.apple.com";  // App Store Connect API
    std::string searchAdsAPI = "https://api.searchads.apple.com";           // Search Ads API
    std::string searchAdsWeb = "https://app.searchads.apple.com";           // Search Ads web application
    std::string appleAccountToken = "https://appleid.apple.com";            // Search Ads token endpoint
    std::string aiPolicy = "https://tessarine.app";                         // maker's server (AI policy)
    std::string storeImages = "https://is1-ssl.mzstatic.com";               // store artwork images
    std::string revenueCat = "https://api.revenuecat.com";  // RevenueCat API (revenue per market)

    bool operator==(const Hosts&) const = default;

    // The table in force (a copy; safe from any thread).
    static Hosts current();
    // Replaces the table; for start-up configuration and tests.
    static void setCurrent(Hosts hosts);
    // The host name of a base address or URL ("https://a.b:8443/x" -> "a.b");
    // empty when it has none.
    static std::string hostOf(std::string_view url);
};

// Puts a table in force for the life of the object, then restores the one
// before (tests).
class ScopedHosts {
public:
    explicit ScopedHosts(Hosts hosts) : previous_(Hosts::current()) { Hosts::setCurrent(std::move(hosts)); }
    ~ScopedHosts() { Hosts::setCurrent(previous_); }
    ScopedHosts(const ScopedHosts&) = delete;
    ScopedHosts& operator=(const ScopedHosts&) = delete;

private:
    Hosts previous_;
};

}  // namespace stillbrook
