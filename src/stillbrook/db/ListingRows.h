#pragma once
// The listing rows: an app's listing texts by locale, its indexing probes and
// its probe plan. The only writer of the listings, probes and probe_plans
// tables.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/StoredRecords.h"

namespace stillbrook {

class Database;
struct Listing;
struct ProbeReading;

class ListingRows {
public:
    explicit ListingRows(Database& db);
    ListingRows(const ListingRows&) = delete;
    ListingRows& operator=(const ListingRows&) = delete;

    std::map<std::string, Listing> listings(int64_t app);
    void saveListing(int64_t app, const Listing& listing);
    // Replaces every listing read from the store with these, in one commit.
    void replaceStoreListings(int64_t app, const std::vector<Listing>& listings);

    std::vector<ProbeReading> probes(int64_t app);
    void saveProbe(int64_t app, const ProbeReading& reading);
    // The app's probe plan as stored (JSON text), one per app.
    void saveProbePlan(int64_t app, const std::string& data, const std::string& created);
    std::optional<std::string> probePlanData(int64_t app);

private:
    Database& db_;
};

}  // namespace stillbrook
