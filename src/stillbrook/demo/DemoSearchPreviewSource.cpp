/*
 * Serves search results, app details and pictures for the preview screens from the demo data
 * instead of a live store. order() ranks the apps for a phrase, lookup() turns app ids into
 * details with picture addresses, and image() turns such an address back into a file in the demo
 * folder. Ratings, styles and subtitles are computed from the app id, so repeated calls agree
 * without storing anything.
 */
#include <algorithm>
#include <limits>
#include <set>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

namespace {

// The demo pictures are a few kilobytes; anything larger is not ours.
constexpr std::size_t maxImageBytes = 8 * 1024 * 1024;

// The id as a number for the subtitle pick: none past a signed 64-bit value.
std::uint64_t subtitleNumber(std::string_view id) {
    const std::uint64_t n = DemoPreview::number(id).value_or(0);
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : n;
}

// image() strips this same prefix again, so the two must change together.
std::string demoAddress(const std::string& name) {
    return std::string(DemoPreview::scheme) + name;
}

}  // namespace

// The pointer parameter is moved from first, so the folder is read through the member. That needs
// wrenlow_ to be declared before dir_ in the class, as members are initialised in declaration
// order.
DemoSearchPreviewSource::DemoSearchPreviewSource(std::shared_ptr<Wrenlow> wrenlow, std::int64_t appId)
    : wrenlow_(std::move(wrenlow)), dir_(wrenlow_->dataDir() / DemoPreview::folder), appId_(appId) {}

std::vector<StoreApp> DemoSearchPreviewSource::order(const std::string& phrase, const std::string& country,
                                                     std::stop_token) {
    // Declared outside the try block so that a failed read leaves it empty and the pool alone
    // makes up the answer.
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latest;
    try {
        latest = wrenlow_->checks().latestChecks(appId_, "ios");
    } catch (const std::exception&) {
        // An unreadable check table reads as no checks.
    }
    std::vector<StoreApp> result;
    for (const auto& [keyword, byCountry] : latest) {
        auto it = byCountry.find(country);
        // The phrase must equal the stored term exactly; the first match in ascending key order
        // wins.
        if (it != byCountry.end() && it->second.term == phrase) {
            result = it->second.topApps;
            break;
        }
    }
    // The stored results keep their places and the rest of the pool follows. A pool app that
    // topApps() pushed off the first page therefore comes back after it.
    std::set<std::string> inHead;
    for (const auto& app : result) inHead.insert(app.id);
    const auto& pool = country == "jp" ? DemoPreview::jpPool() : DemoSeed::neutralPool();
    for (const auto& app : pool)
        if (!inHead.count(app.id)) result.push_back(app);

    const auto& subtitles = DemoPreview::subtitles().at(DemoPreview::previewLanguage(country));
    for (std::size_t p = 0; p < result.size(); ++p) {
        StoreApp& app = result[p];
        if (app.subtitle) continue;
        // Adding the position varies the pick: 1900000301 in first place takes index 1 of the ten
        // Japanese subtitles. The cap in subtitleNumber() keeps the sum from wrapping.
        app.subtitle = subtitles[(subtitleNumber(app.id) + p) % subtitles.size()];
    }
    return result;
}

// Ids found in neither pool are left out of the result, and a repeated id yields one item.
PreviewLookup::Result DemoSearchPreviewSource::lookup(const std::vector<std::string>& ids,
                                                      const std::string& country, std::stop_token) {
    const std::string lang = DemoPreview::previewLanguage(country);
    std::vector<const StoreApp*> pool;
    for (const auto& app : DemoSeed::neutralPool()) pool.push_back(&app);
    for (const auto& app : DemoPreview::jpPool()) pool.push_back(&app);

    PreviewLookup::Result items;
    for (const auto& id : ids) {
        auto found =
            std::find_if(pool.begin(), pool.end(), [&](const StoreApp* app) { return app->id == id; });
        if (found == pool.end()) continue;
        const int style = DemoPreview::styleIndex(id);
        const std::uint64_t n = DemoPreview::number(id).value_or(0);
        PreviewLookup::Item item;
        item.id = id;
        item.name = (*found)->name;
        item.ratingCount = (*found)->ratingCount;
        // Gives 4.1 to 4.8: 1900000301 leaves 5 when divided by 8, so it is rated 4.6.
        item.rating = 4.1 + static_cast<double>(n % 8) / 10;
        item.iconURL = demoAddress(DemoPreview::iconName(style));
        for (int variant = 0; variant < 3; ++variant)
            item.screenshots.push_back(demoAddress(DemoPreview::shotName(style, variant, lang)));
        items[id] = std::move(item);
    }
    return items;
}

std::string DemoSearchPreviewSource::image(const std::string& address, std::stop_token) {
    if (!address.starts_with(DemoPreview::scheme)) throw StoreError::pageChanged("demo image");
    const std::string name = address.substr(DemoPreview::scheme.size());
    // Nothing outside the demo folder is ever read; a folder ("", ".", "..")
    // is no picture and reads as missing.
    if (name.find('/') != std::string::npos) throw StoreError::pageChanged("demo image " + name);
    // A missing or unreadable picture ends in the same kind of error as a malformed address.
    auto bytes = ComposerAssets::readAtMost(dir_ / name, maxImageBytes);
    if (!bytes) throw StoreError::pageChanged("demo image " + name);
    return *bytes;
}

}  // namespace stillbrook
