/*
 * Keeps the catalogue of screenshot sizes and answers questions about it. The first call of all()
 * loads sizes.json from the resource folder, or falls back to the built-in table, and keeps the
 * result for the life of the process; byId, requiredSize and defaults all read that one list. A
 * record read from JSON must pass the range checks of sane before it becomes a ComposerSize.
 * storeAccepts stands apart: it judges the pixel size of an image against one given slot.
 */
#include "stillbrook/composerbase/ComposerSize.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

// The limits are exclusive and tested from widest to narrowest: 512 by 250 gives 2.05, "wide"; 688
// by 917.3 gives 0.75, "pad"; 400 by 640 gives 0.625, "duo"; 402 by 874 gives 0.46, "phone". The
// height must not be zero, which fromJson sees to for records it reads.
std::string ComposerSize::canvasClass() const {
    const double r = logicalWidth / logicalHeight;
    if (r > 1.2) return "wide";
    if (r > 0.72) return "pad";
    if (r > 0.6) return "duo";
    return "phone";
}

nlohmann::json ComposerSize::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "name", name);
    JSON::put(j, "group", group);
    JSON::put(j, "store", store);
    JSON::put(j, "width", width);
    JSON::put(j, "height", height);
    JSON::put(j, "logicalWidth", logicalWidth);
    JSON::put(j, "logicalHeight", logicalHeight);
    JSON::put(j, "scale", scale);
    JSON::put(j, "format", format);
    JSON::put(j, "required", required);
    JSON::put(j, "defaultOn", defaultOn);
    JSON::put(j, "note", note);
    JSON::put(j, "accepts", accepts);
    JSON::put(j, "fileTag", fileTag);
    JSON::put(j, "maxShots", maxShots);
    JSON::put(j, "single", single);
    return j;
}

namespace {

// Pixel sides beyond this cannot be a store slot, and a page that large
// would only make the renderer allocate without end.
constexpr std::int64_t maxSide = 10000;

// Sides, logical sides and scale must all be above zero and at most maxSide, which also rules out
// infinities and NaN. maxShots may be 0 to 100, and the file tag must have the form isSafeTag
// allows.
bool sane(const ComposerSize& s) {
    auto positive = [](double v) { return std::isfinite(v) && v > 0 && v <= maxSide; };
    return s.width >= 1 && s.width <= maxSide && s.height >= 1 && s.height <= maxSide &&
           positive(s.logicalWidth) && positive(s.logicalHeight) && positive(s.scale) && s.maxShots >= 0 &&
           s.maxShots <= 100 && ComposerSizes::isSafeTag(s.fileTag);
}

}  // namespace

std::optional<ComposerSize> ComposerSize::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ComposerSize s;
    s.id = r.required<std::string>("id");
    s.name = r.required<std::string>("name");
    s.group = r.required<std::string>("group");
    s.store = r.required<Store>("store");
    s.width = r.required<std::int64_t>("width");
    s.height = r.required<std::int64_t>("height");
    s.logicalWidth = r.required<double>("logicalWidth");
    s.logicalHeight = r.required<double>("logicalHeight");
    s.scale = r.required<double>("scale");
    s.format = r.required<Format>("format");
    s.required = r.required<bool>("required");
    s.defaultOn = r.required<bool>("defaultOn");
    s.note = r.optional<std::string>("note");
    s.accepts = r.required<std::vector<std::vector<std::int64_t>>>("accepts");
    s.fileTag = r.required<std::string>("fileTag");
    s.maxShots = r.required<std::int64_t>("maxShots");
    s.single = r.required<bool>("single");
    // All keys are read first and judged once here; the ranges are tested only when the reader
    // reports no error, so defaults left by a failed read are never judged.
    if (!r.ok() || !sane(s)) return std::nullopt;
    return s;
}

namespace ComposerSizes {

namespace {

using Store = ComposerStore;
using Format = ComposerFormat;
using Accepts = std::vector<std::vector<std::int64_t>>;
using Note = std::optional<std::string>;

ComposerSize row(std::string id, std::string name, std::string group, Store store, std::int64_t w,
                 std::int64_t h, double lw, double lh, double scale, Format format, bool required,
                 bool defaultOn, Note note, Accepts accepts, std::string tag, std::int64_t maxShots,
                 bool single) {
    // The values fill the members by position, so their order must follow the declarations in
    // ComposerSize. Swapping neighbours of one type, such as required and defaultOn, would still
    // compile.
    return ComposerSize{std::move(id),
                        std::move(name),
                        std::move(group),
                        store,
                        w,
                        h,
                        lw,
                        lh,
                        scale,
                        format,
                        required,
                        defaultOn,
                        std::move(note),
                        std::move(accepts),
                        std::move(tag),
                        maxShots,
                        single};
}

std::vector<ComposerSize> makeBuiltIn() {
    const std::string iphone = "App Store \u00B7 iPhone";
    const std::string duo = "App Store \u00B7 iPhone Duo";
    const std::string ipad = "App Store \u00B7 iPad";
    const std::string play = "Google Play";
    const auto A = Store::appStore;
    const auto P = Store::play;
    const auto png = Format::png;
    const auto jpeg = Format::jpeg;
    // In each row the pixel size is the logical size times the scale, as in 402 x 3 = 1206 and 874
    // x 3 = 2622. Sides that do not divide evenly are written as floating-point quotients, since
    // 2752 / 3 in integers would give 917 and lose a pixel. The first row must stay "iphone-63",
    // because requiredSize falls back to it.
    return {
        row("iphone-63", "6.3\" display", iphone, A, 1206, 2622, 402, 874, 3, png, true, true, "Required",
            {{1179, 2556}}, "iphone-6.3", 10, false),
        row("iphone-69", "6.9\" display", iphone, A, 1320, 2868, 440, 956, 3, png, false, true, std::nullopt,
            {{1290, 2796}, {1260, 2736}}, "iphone-6.9", 10, false),
        row("iphone-65", "6.5\" display", iphone, A, 1242, 2688, 414, 896, 3, png, false, true,
            "Older listings", {{1284, 2778}}, "iphone-6.5", 10, false),
        row("duo-outer", "Outer display", duo, A, 1398, 2034, 466, 678, 3, png, false, false,
            "Required from April 2027", {}, "iphone-duo-outer", 10, false),
        row("duo-inner", "Inner display", duo, A, 2007, 2853, 669, 951, 3, png, false, false,
            "Required from April 2027", {}, "iphone-duo-inner", 10, false),
        row("ipad-13", "13\" display", ipad, A, 2064, 2752, 688, 2752.0 / 3.0, 3, png, false, true,
            "If your app runs on iPad", {{2048, 2732}}, "ipad-13", 10, false),
        row("play-phone", "Phone", play, P, 1080, 1920, 360, 640, 3, jpeg, false, true, std::nullopt, {},
            "phone", 8, false),
        row("play-tablet7", "7\" tablet", play, P, 1200, 1920, 400, 640, 3, jpeg, false, false, std::nullopt,
            {}, "tablet-7", 8, false),
        row("play-tablet10", "10\" tablet", play, P, 1600, 2560, 1600.0 / 3.0, 2560.0 / 3.0, 3, jpeg, false,
            false, std::nullopt, {}, "tablet-10", 8, false),
        row("play-feature", "Feature graphic", play, P, 1024, 500, 512, 250, 2, png, false, true,
            "Required on Play", {}, "feature-graphic", 1, true),
    };
}

}  // namespace

const std::vector<ComposerSize>& builtIn() {
    static const std::vector<ComposerSize> table = makeBuiltIn();
    return table;
}

std::vector<ComposerSize> load(const std::optional<std::filesystem::path>& file) {
    if (!file) return builtIn();
    std::ifstream in(*file, std::ios::binary);
    if (!in) return builtIn();
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return builtIn();
    auto sizes = JSON::decode<std::vector<ComposerSize>>(text.str());
    // A usable file replaces the table as a whole: nothing is merged, so a file with two sizes
    // gives a catalogue of two.
    if (!sizes || sizes->empty()) return builtIn();
    return std::move(*sizes);
}

const std::vector<ComposerSize>& all() {
    // Loaded on first use and then kept, so a later change to sizes.json shows only in a new
    // process.
    static const std::vector<ComposerSize> catalogue = load(ComposerAssets::url("sizes.json"));
    return catalogue;
}

std::optional<ComposerSize> byId(std::string_view id) {
    // Should an id occur twice, the first entry in catalogue order wins. The caller gets a copy.
    for (const auto& s : all())
        if (s.id == id) return s;
    return std::nullopt;
}

ComposerSize requiredSize() {
    // A catalogue file may leave this id out; the size returned then comes from the built-in table
    // and is not among those of all().
    if (auto s = byId(ComposerSize::requiredId)) return *s;
    return builtIn().front();
}

std::vector<std::string> defaults(bool runsOnIPad) {
    std::vector<std::string> ids;
    for (const auto& s : all()) {
        if (!s.defaultOn) continue;
        // The iPad slot is on by default only for an app that runs there. With the built-in table,
        // false gives iphone-63, iphone-69, iphone-65, play-phone and play-feature; true adds
        // ipad-13 before the two Play sizes.
        if (s.id == "ipad-13" && !runsOnIPad) continue;
        ids.push_back(s.id);
    }
    return ids;
}

bool storeAccepts(std::int64_t width, std::int64_t height, const ComposerSize& size) {
    if (width == size.width && height == size.height) return true;
    // Listed pairs match only in the orientation given: iphone-63 takes 1179 by 2556 but not 2556
    // by 1179. An entry that does not hold exactly two numbers is passed over.
    for (const auto& pair : size.accepts)
        if (pair.size() == 2 && pair[0] == width && pair[1] == height) return true;
    // Only Play slots with several shots go on to the looser rule below. A single one, such as the
    // 1024 by 500 feature graphic, needs an exact or listed size.
    if (size.store != Store::play || size.single) return false;
    const std::int64_t shortSide = std::min(width, height);
    const std::int64_t longSide = std::max(width, height);
    if (shortSide < 320 || longSide > 3840) return false;
    // The long side may be at most twice the short one: 1080 by 2160 passes, 1080 by 2400 does
    // not, as 2160 is less than 2400. The limits above keep the product small, and either
    // orientation will do.
    return 2 * shortSide >= longSide;
}

bool isSafeTag(std::string_view tag) {
    // The empty case must go first, since front() below needs a character.
    if (tag.empty() || tag.size() > 40) return false;
    if (tag.find("..") != std::string_view::npos) return false;
    // Compares plain ASCII ranges, so the result does not depend on the locale and the bytes of
    // non-ASCII letters are refused.
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // The stricter rule for the first character refuses ".hidden" and "-x", while "iphone-6.3"
    // passes.
    if (!alnum(tag.front())) return false;
    return std::all_of(tag.begin(), tag.end(),
                       [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

}  // namespace ComposerSizes

}  // namespace stillbrook
