#pragma once
// Where the preview reads result orders, lookup facts and images from, the
// live source over the store, and its per-day image folder.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/preview/PreviewLookup.h"

namespace stillbrook {

class DayCache;
class Governor;
class HTTPTransport;
class StoreClient;

class SearchPreviewSource {
public:
    virtual ~SearchPreviewSource() = default;
    virtual std::vector<StoreApp> order(const std::string& phrase, const std::string& country,
                                        std::stop_token stop) = 0;
    virtual PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string& country,
                                         std::stop_token stop) = 0;
    virtual std::string image(const std::string& address, std::stop_token stop) = 0;
};

// The images of one day, in root/<day>/<hash>.img. Making a cache removes
// every other day folder of its root: old images never pile up.
class PreviewImageCache {
public:
    PreviewImageCache(std::filesystem::path root, std::string day);

    // The cache's own folder in the data folder: it holds nothing but day
    // folders, so a new day clears only earlier days, never the user's files.
    static constexpr const char* folderName = "preview-day";
    static std::shared_ptr<PreviewImageCache> inDataFolder(const std::filesystem::path& dataDir,
                                                           std::string day);

    const std::filesystem::path& root() const { return root_; }
    const std::string& day() const { return day_; }
    std::filesystem::path file(const std::string& address) const;
    std::optional<std::string> get(const std::string& address) const;
    void put(const std::string& address, const std::string& bytes);  // write failures ignored
    int count() const;

private:
    std::filesystem::path root_;
    std::string day_;
    mutable std::mutex lock_;
};

// A well-formed day folder name, "yyyy-MM-dd".
bool isDayFolderName(std::string_view name);

class LiveSearchPreviewSource final : public SearchPreviewSource {
public:
    // `dayCache` is the store client's day cache (may be null); `imageGov`
    // paces the artwork host alone.
    LiveSearchPreviewSource(std::shared_ptr<StoreClient> store, std::shared_ptr<DayCache> dayCache,
                            std::shared_ptr<HTTPTransport> transport,
                            std::shared_ptr<PreviewImageCache> images, std::shared_ptr<Governor> imageGov);

    std::vector<StoreApp> order(const std::string& phrase, const std::string& country,
                                std::stop_token stop) override;
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string& country,
                                 std::stop_token stop) override;
    // From the day folder when there; else one GET of an https artwork
    // address, paced by the image governor, which only 403 and 429 slow.
    std::string image(const std::string& address, std::stop_token stop) override;

private:
    std::shared_ptr<StoreClient> store_;
    std::shared_ptr<DayCache> dayCache_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<PreviewImageCache> images_;
    std::shared_ptr<Governor> imageGov_;
};

}  // namespace stillbrook
