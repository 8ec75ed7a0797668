/*
 * Looks up apps in the store batch by batch, reading each batch from the day cache when it can and
 * fetching it otherwise. PreviewLookup supplies the id checks, the batches, the keys and the
 * parsing, and the items of all batches end up in one map.
 */
#include "stillbrook/preview/PreviewStoreLookup.h"

#include "stillbrook/model/Error.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

PreviewLookup::Result previewLookup(StoreClient& client, const std::shared_ptr<DayCache>& cache,
                                    const std::vector<std::string>& ids, const std::string& country,
                                    const std::string& day, std::stop_token stop) {
    PreviewLookup::Result result;
    std::vector<std::string> sendable;
    for (const auto& id : ids)
        if (PreviewLookup::isLookupId(id)) sendable.push_back(id);
    // Comes before the storefront check, so a list without sendable ids gives an empty result even
    // for a malformed country.
    if (sendable.empty()) return result;
    if (!PreviewLookup::isStorefront(country))
        throw Error("\"" + country + "\" is not a two-letter storefront code.");

    for (const auto& batch : PreviewLookup::batches(sendable)) {
        const std::string key = PreviewLookup::cacheKey(country, batch);
        if (cache) {
            if (auto stored = cache->get(key, day)) {
                try {
                    // parse finishes before the first item is stored, so a damaged entry adds
                    // nothing to the result.
                    for (auto& [id, item] : PreviewLookup::parse(*stored)) result[id] = std::move(item);
                    continue;
                } catch (const StoreError&) {
                    // A damaged entry is fetched again below.
                }
            }
        }
        const std::string body = client.fetch(client.hosts().searchAPI + PreviewLookup::path(country, batch),
                                              {}, client.apiGov(), key, true, 30.0, false, false, stop);
        PreviewLookup::Result items;
        try {
            items = PreviewLookup::parse(body);
        } catch (const StoreError&) {
            // The fetch was given this same key, so an unreadable answer must not stay under it
            // for later lookups that day.
            if (cache) cache->remove(key, day);
            throw;
        }
        // Stored only once it has parsed.
        if (cache) cache->put(key, day, body);
        for (auto& [id, item] : items) result[id] = std::move(item);
    }
    return result;
}

}  // namespace stillbrook
