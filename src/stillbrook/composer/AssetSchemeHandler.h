#pragma once
// Answers the requests of composer pages for their own files: resources of
// the composer folder (res/<path>) and the images registered by the renders
// in progress (img/<token>). Safe from any thread.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/templates/ComposerImage.h"

namespace stillbrook {

class AssetSchemeHandler {
public:
    struct Answer {
        std::string body;
        std::string mimeType;
        bool operator==(const Answer&) const = default;
    };

    // Counted: an image registered by two renders stays until both ended.
    void registerImages(const std::vector<ComposerImage>& images);
    void unregisterImages(const std::vector<ComposerImage>& images);

    // The answer for an address of the private scheme ("tess-asset://res/...",
    // "tess-asset://img/...") or of the reserved origin that stands for it;
    // none when nothing is served there (the request then fails).
    std::optional<Answer> answer(std::string_view url) const;

    // "text/css" and the like by extension; "application/octet-stream" when unknown.
    static std::string mimeType(const std::filesystem::path& file);

private:
    mutable std::mutex lock_;
    std::map<std::string, std::pair<std::filesystem::path, int>, std::less<>> images_;
};

}  // namespace stillbrook
