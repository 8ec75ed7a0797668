#pragma once
// An app's current App Store screenshots as the screens of a set: storefront
// per language, the store's lookup answer, the largest artwork rendition,
// the screen image store, and placing the stored files into the shots.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"

namespace stillbrook {

class HTTPTransport;

namespace ComposerFetch {

struct Found {
    std::string locale;
    std::string country;
    std::vector<std::string> phone;
    std::vector<std::string> ipad;
    // Store addresses of this language whose image was larger than
    // ScreenFiles::maxBytes: left out (and counted done), the rest fetched.
    std::vector<std::string> tooLarge;
    bool operator==(const Found&) const = default;
};

struct Addresses {
    std::vector<std::string> phone;
    std::vector<std::string> ipad;
    bool operator==(const Addresses&) const = default;
};

// Lookup answers and images larger than this are refused unread.
inline constexpr std::size_t maxLookupBytes = 8u * 1024 * 1024;

std::optional<std::string> country(const std::string& locale, const std::vector<std::string>& markets);
Addresses parse(std::string_view body);
// The 9999x0w.png rendition of an artwork address; none for addresses off
// the artwork host.
std::optional<std::string> fullSize(std::string_view address);
// Throws ComposerError for a store id that is not all digits, the
// transport's errors, HTTPError for a lookup that does not answer 200, and
// CancellationError on a stop request (checked before each image).
std::vector<Found> fetch(const std::string& storeId, const std::vector<std::string>& locales,
                         const std::vector<std::string>& markets, HTTPTransport& transport,
                         const ScreenFiles& files, const std::function<void(int, int)>& progress,
                         std::stop_token stop = {});
void apply(const std::vector<Found>& found, ShotSet& set, bool replace);

}  // namespace ComposerFetch

}  // namespace stillbrook
