/*
 * Supplies the search preview with ranked apps, app details and picture bytes. Apps and details
 * come through the store client, while pictures go through a disk cache first and reach the
 * network only on a miss, paced by their own governor. The cache writes into a single day's
 * folder, fixed when it is constructed, and clears out other dated folders at that moment.
 */
#include "stillbrook/preview/PreviewImages.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "stillbrook/model/Clock.h"
#include "stillbrook/preview/PreviewStoreLookup.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

// Screenshots of the largest phones run to a few megabytes.
constexpr std::size_t maxImageBytes = 16u << 20;
constexpr const char* imageFailure = "Apple's image server did not answer";

}  // namespace

// Checks the shape only, so a month of 99 passes. The length test comes first to keep the fixed
// indexes in range. The constructor deletes folders on this answer, so loosening it would widen
// what is removed.
bool isDayFolderName(std::string_view n) {
    if (n.size() != 10 || n[4] != '-' || n[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

PreviewImageCache::PreviewImageCache(fs::path root, std::string day)
    : root_(std::move(root)), day_(std::move(day)) {
    std::error_code ec;
    fs::create_directories(root_ / day_, ec);
    fs::directory_iterator it(root_, ec);
    // Without a readable root there is nothing to clear; the cache still exists, and its reads
    // simply miss.
    if (ec) return;
    // Only earlier day folders go: whatever else a user put beside them stays.
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // is_directory follows links, so the separate symlink test is what leaves a link with a
        // dated name in place.
        if (name == day_ || !isDayFolderName(name) || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        fs::remove_all(entry.path(), ec);
    }
}

std::shared_ptr<PreviewImageCache> PreviewImageCache::inDataFolder(const fs::path& dataDir, std::string day) {
    return std::make_shared<PreviewImageCache>(dataDir / folderName, std::move(day));
}

fs::path PreviewImageCache::file(const std::string& address) const {
    // The hash in hex serves as the name, so slashes and other characters of the address never
    // reach the path.
    return root_ / day_ / (fmt::format("{:x}", DayCache::hash(address)) + ".img");
}

std::optional<std::string> PreviewImageCache::get(const std::string& address) const {
    std::lock_guard guard(lock_);
    std::ifstream in(file(address), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

// A failed write is dropped silently: the cache is only a shortcut, and the picture is fetched
// again at the next request.
void PreviewImageCache::put(const std::string& address, const std::string& bytes) {
    std::lock_guard guard(lock_);
    const fs::path target = file(address);
    fs::path temp = target;
    // The bytes go to a side file that is renamed once written, so get does not find a
    // half-written picture under the final name. Its extension is ".part", which count leaves out.
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
}

int PreviewImageCache::count() const {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it(root_ / day_, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".img") ++n;
    // An error on the way gives 0 instead of a partial count.
    return ec ? 0 : n;
}

LiveSearchPreviewSource::LiveSearchPreviewSource(std::shared_ptr<StoreClient> store,
                                                 std::shared_ptr<DayCache> dayCache,
                                                 std::shared_ptr<HTTPTransport> transport,
                                                 std::shared_ptr<PreviewImageCache> images,
                                                 std::shared_ptr<Governor> imageGov)
    : store_(std::move(store)),
      dayCache_(std::move(dayCache)),
      transport_(std::move(transport)),
      images_(std::move(images)),
      imageGov_(std::move(imageGov)) {}

std::vector<StoreApp> LiveSearchPreviewSource::order(const std::string& phrase, const std::string& country,
                                                     std::stop_token stop) {
    return store_->rankedSearch(phrase, country, false, stop).apps;
}

PreviewLookup::Result LiveSearchPreviewSource::lookup(const std::vector<std::string>& ids,
                                                      const std::string& country, std::stop_token stop) {
    // The day is taken anew at each call, whereas the picture cache keeps the day it was
    // constructed with.
    return previewLookup(*store_, dayCache_, ids, country, Clock::day(Clock::now()), stop);
}

std::string LiveSearchPreviewSource::image(const std::string& address, std::stop_token stop) {
    if (auto cached = images_->get(address)) return *cached;
    // The address is checked before the wait, so a refused one takes no turn from the governor and
    // sends no request.
    if (!address.starts_with("https://") || !PreviewLookup::onArtworkHost(Hosts::hostOf(address)))
        throw StoreError::pageChanged("image address");
    imageGov_->wait(stop);
    HTTPRequest request;
    request.url = address;
    request.timeout = 30;
    request.maxBytes = maxImageBytes;
    const HTTPResponse response = transport_->send(request, stop);
    if (response.status == 200) {
        imageGov_->success();
        // Only the body of a 200 answer is stored, so an error page is never served later as a
        // picture.
        images_->put(address, response.body);
        return response.body;
    }
    // Only throttle codes are reported to the governor; other failures leave its pace alone. Both
    // end in the same error, carrying the status.
    if (StoreClient::isThrottleCode(response.status)) imageGov_->throttled(response.status);
    throw HTTPError(response.status, imageFailure);
}

}  // namespace stillbrook
