#pragma once
// What this process knows of Google Play rating counts: the largest count seen
// per storefront and package, the detail pages already asked for per
// storefront and day, and the storefronts whose stored readings were loaded
// that day. Lives as long as the process and only grows.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace stillbrook {

class PlayRatingsMemo final {
public:
    static PlayRatingsMemo& shared();

    // counts[key] becomes the larger of the known count and `count`.
    void set(const std::string& key, int count);
    std::optional<int> count(const std::string& key);
    // True when the key was not there before (and is now).
    bool markTried(const std::string& key);
    bool markLoaded(const std::string& key);

private:
    std::mutex lock_;
    std::map<std::string, int> counts_;
    std::set<std::string> tried_;
    std::set<std::string> loaded_;
};

}  // namespace stillbrook
