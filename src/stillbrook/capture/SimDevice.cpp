/*
 * Sorts simulator devices by words in their names, carries them to and from JSON, and finds a
 * store size by exact pixel dimensions. Name matching runs from the specific to the general, so
 * the order of the tests matters.
 */
#include "stillbrook/capture/SimDevice.h"
#include "stillbrook/model/TextTools.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace stillbrook {

using nlohmann::json;

bool SimDevice::isPad() const {
    return TextTools::contains(TextTools::asciiLower(name), "ipad") ||
           TextTools::contains(TextTools::asciiLower(deviceType), "ipad");
}

std::optional<std::string> SimDevice::exportSize() const {
    const std::string n = TextTools::asciiLower(name);
    if (TextTools::contains(n, "ipad")) {
        if (TextTools::contains(n, "13-inch") || TextTools::contains(n, "12.9")) return "ipad-13";
        return std::nullopt;
    }
    if (!TextTools::contains(n, "iphone") || TextTools::contains(n, "duo")) return std::nullopt;
    // Has to precede the "pro max" test, which an 11 Pro Max would also pass and so come out as
    // iphone-69.
    if (TextTools::contains(n, "11 pro max") || TextTools::contains(n, "xs max")) return "iphone-65";
    // The space before "air" makes it match only at the start of a word.
    if (TextTools::contains(n, "pro max") || TextTools::contains(n, "plus") || TextTools::contains(n, " air"))
        return "iphone-69";
    if (TextTools::contains(n, "pro")) return "iphone-63";
    // The end anchor refuses any trailing text. "iphone 17" and "iphone 16e" match, "iphone 15"
    // does not.
    static const std::regex numbered("iphone (1[6-9]|2\\d)e?$");
    if (std::regex_search(n, numbered)) return "iphone-63";
    return std::nullopt;
}

json SimDevice::toJson() const {
    return json{{"udid", udid},
                {"name", name},
                {"state", state},
                {"runtime", runtime},
                {"deviceType", deviceType},
                {"available", available}};
}

std::optional<SimDevice> SimDevice::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    // Checked first because the const operator[] used below must not be given a missing key.
    for (const char* key : {"udid", "name", "state", "runtime", "deviceType"}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
    }
    const auto available = j.find("available");
    if (available == j.end() || !available->is_boolean()) return std::nullopt;
    return SimDevice{j["udid"].get<std::string>(),       j["name"].get<std::string>(),
                     j["state"].get<std::string>(),      j["runtime"].get<std::string>(),
                     j["deviceType"].get<std::string>(), available->get<bool>()};
}

namespace SimSizes {

// The first fitting size in list order wins. Width and height are not swapped, so a landscape
// picture matches only where a size lists those dimensions.
std::optional<ComposerSize> match(std::int64_t width, std::int64_t height) {
    for (const ComposerSize& size : ComposerSizes::all()) {
        if (size.store != ComposerStore::appStore || size.single) continue;
        if (size.width == width && size.height == height) return size;
        for (const auto& accepted : size.accepts)
            if (accepted.size() == 2 && accepted[0] == width && accepted[1] == height) return size;
    }
    return std::nullopt;
}

}  // namespace SimSizes

}  // namespace stillbrook
