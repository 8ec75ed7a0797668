#pragma once
// The raw screen images of screenshot sets, stored in the data folder's
// "screens" folder under names made from their content.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "stillbrook/templates/ComposerImage.h"

namespace stillbrook {

struct ScreenFiles {
    std::filesystem::path dir;

    static constexpr std::int64_t maxBytes = 41943040;

    explicit ScreenFiles(const std::filesystem::path& dataDir) : dir(dataDir / "screens") {}

    // Stores the picture and returns its name; throws ComposerError with the
    // refusal's sentence, file-system errors as they come.
    std::string add(std::string_view data, std::string_view ext) const;
    std::string add(const std::filesystem::path& file) const;
    // The file of a stored name; none for any other name or a missing file.
    std::optional<std::filesystem::path> url(std::string_view name) const;
    std::optional<ComposerImage> image(const std::optional<std::string>& name) const;

    // A name this store makes: 24 lower-case hex digits, ".png" or ".jpg".
    static bool isStoredName(std::string_view name);
};

}  // namespace stillbrook
