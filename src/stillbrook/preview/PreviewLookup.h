#pragma once
// The store lookup answer as the preview reads it: each app's icon, rating and
// screenshots, laid over the search order's facts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/preview/PreviewPlacement.h"

namespace stillbrook {

namespace PreviewLookup {

struct Item {
    std::string id;
    std::string name;
    std::optional<std::string> developer;
    int ratingCount = 0;
    std::optional<double> rating;
    std::optional<std::string> iconURL;
    std::vector<std::string> screenshots;

    bool operator==(const Item&) const = default;

    nlohmann::json toJson() const;
    static Item fromJson(const nlohmann::json& j);  // throws on a wrong shape
};

using Result = std::map<std::string, Item>;

// Answers above this size are refused unread.
inline constexpr std::size_t maxAnswerBytes = 8 * 1024 * 1024;
// Ids per lookup request.
inline constexpr std::size_t batchSize = 50;

// Throws StoreError::pageChanged("App Store lookup") when the bytes are not a
// lookup answer.
Result parse(std::string_view bytes);

// Whether a host is the store's artwork domain or one of its subdomains.
bool onArtworkHost(std::string_view host);

// The same artwork at `width` pixels, or the address unchanged.
std::string thumb(std::string_view address, int width);

std::map<std::string, PreviewApp> merge(const std::vector<StoreApp>& order, const Result& lookup,
                                        const std::optional<PreviewApp>& me);

// What may go into a lookup address: store ids are decimal digits, storefronts
// two lower-case letters. Anything else would change the request.
bool isLookupId(std::string_view id);
bool isStorefront(std::string_view code);

// The day-cache key of one batch: "preview-lookup|us|1,2".
std::string cacheKey(std::string_view country, const std::vector<std::string>& ids);
// The batch's address below the lookup host: "/lookup?id=1,2&country=us&entity=software".
std::string path(std::string_view country, const std::vector<std::string>& ids);
// The ids cut, in order, into batches of `batchSize`.
std::vector<std::vector<std::string>> batches(const std::vector<std::string>& ids);

}  // namespace PreviewLookup

}  // namespace stillbrook
