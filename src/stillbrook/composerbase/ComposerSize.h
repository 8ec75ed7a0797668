#pragma once
// The store screenshot slots the composer draws for, and the catalogue of
// them (resource file sizes.json, else the built-in table).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

enum class ComposerStore { appStore, play };
enum class ComposerFormat { png, jpeg };

template <>
struct RawCases<ComposerStore> {
    static constexpr std::array<std::pair<ComposerStore, std::string_view>, 2> list{{
        {ComposerStore::appStore, "appstore"},
        {ComposerStore::play, "play"},
    }};
};

template <>
struct RawCases<ComposerFormat> {
    static constexpr std::array<std::pair<ComposerFormat, std::string_view>, 2> list{{
        {ComposerFormat::png, "png"},
        {ComposerFormat::jpeg, "jpeg"},
    }};
};

struct ComposerSize {
    using Store = ComposerStore;
    using Format = ComposerFormat;

    std::string id;
    std::string name;
    std::string group;
    Store store = Store::appStore;
    std::int64_t width = 0;
    std::int64_t height = 0;
    double logicalWidth = 0;
    double logicalHeight = 0;
    double scale = 1;
    Format format = Format::png;
    bool required = false;
    bool defaultOn = false;
    std::optional<std::string> note;
    std::vector<std::vector<std::int64_t>> accepts;
    std::string fileTag;
    std::int64_t maxShots = 0;
    bool single = false;

    bool operator==(const ComposerSize&) const = default;

    static constexpr std::string_view requiredId = "iphone-63";

    // "wide", "pad", "duo" or "phone" by the canvas's width-to-height ratio.
    std::string canvasClass() const;

    nlohmann::json toJson() const;
    // Strict: every key but "note" required. A file tag that is not of the
    // safe form (it names export files and folders) also fails the record.
    static std::optional<ComposerSize> fromJson(const nlohmann::json& json);
};

namespace ComposerSizes {

// The ten built-in rows, in catalogue order.
const std::vector<ComposerSize>& builtIn();
// The catalogue in use: sizes.json of the resource folder, read once per
// process, else the built-in table.
const std::vector<ComposerSize>& all();
// A catalogue file's sizes; the built-in table when the file is absent,
// unreadable, malformed, has one bad record, or is empty.
std::vector<ComposerSize> load(const std::optional<std::filesystem::path>& file);

std::optional<ComposerSize> byId(std::string_view id);
// iphone-63 of the catalogue, else the first built-in row.
ComposerSize requiredSize();
std::vector<std::string> defaults(bool runsOnIPad);
bool storeAccepts(std::int64_t width, std::int64_t height, const ComposerSize& size);

// Whether a text may stand in a file or folder name: 1 to 40 of letters,
// digits, ".", "_" and "-", starting with a letter or digit, without "..".
bool isSafeTag(std::string_view tag);

}  // namespace ComposerSizes

}  // namespace stillbrook
