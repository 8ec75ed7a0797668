/*
 * Keeps screen file names in a map of maps, language first and shot index second, and hands them
 * on either into a ShotSet or as JSON. Picking the next shot to take relies on the plain name
 * lookup, so an index counts as filled once anything is stored there, even an empty name. Reading
 * JSON is all or nothing: one malformed entry discards the whole tray.
 */
#include "stillbrook/capture/CaptureTray.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "stillbrook/composer/ComposerImageIO.h"

namespace stillbrook {

using nlohmann::json;

int CaptureTray::count(const std::string& locale) const {
    const auto it = shots.find(locale);
    return it == shots.end() ? 0 : static_cast<int>(it->second.size());
}

int CaptureTray::total() const {
    int sum = 0;
    for (const auto& [locale, files] : shots) sum += static_cast<int>(files.size());
    return sum;
}

std::optional<std::string> CaptureTray::name(const std::string& locale, int shot) const {
    const auto it = shots.find(locale);
    if (it == shots.end()) return std::nullopt;
    const auto file = it->second.find(shot);
    if (file == it->second.end()) return std::nullopt;
    return file->second;
}

void CaptureTray::put(const std::string& locale, int shot, const std::string& name) {
    shots[locale][shot] = name;
}

// Tries n indexes starting one past `after`, so `after` itself comes last. With n = 3 and after =
// 1 the order is 2, 0, 1; with after = -1 it is 0, 1, 2. The sum is taken in long long so that a
// large `after` cannot overflow int.
std::optional<int> CaptureTray::next(const std::string& locale, int n, int after) const {
    if (n < 1) return std::nullopt;
    for (int k = 1; k <= n; ++k) {
        // Truncating remainder, as written; `after` is at least -1 in use.
        const int i = static_cast<int>((static_cast<long long>(after) + k) % n);
        if (i >= 0 && !name(locale, i)) return i;
    }
    return std::nullopt;
}

int CaptureTray::apply(ShotSet& set, const ScreenFiles& files) const {
    int written = 0;
    for (const auto& [locale, held] : shots) {
        for (const auto& [index, file] : held) {
            // Nothing limits the index when a file is stored, so one outside the set is skipped
            // here and left out of the count.
            if (index < 0 || static_cast<std::size_t>(index) >= set.shots.size()) continue;
            Shot& shot = set.shots[static_cast<std::size_t>(index)];
            // Starting from the existing text keeps its other fields; only one of the two screen
            // fields is replaced below.
            ShotText text = shot.texts.count(locale) ? shot.texts.at(locale) : ShotText{};
            bool pad = false;
            if (const auto path = files.url(file)) {
                // An unknown file or unreadable picture leaves pad false and ends up as the phone
                // screen. 2048 x 2732 gives about 1.33 and counts as iPad, 1290 x 2796 gives about
                // 2.17 and does not.
                if (const auto info = ComposerImageIO::info(*path); info && info->width > 0)
                    pad = static_cast<double>(info->height) / static_cast<double>(info->width) < 1.5;
            }
            if (pad)
                text.screenIpad = file;
            else
                text.screen = file;
            shot.texts[locale] = std::move(text);
            ++written;
        }
    }
    return written;
}

json CaptureTray::toJson() const {
    json languages = json::object();
    for (const auto& [locale, held] : shots) {
        json byShot = json::object();
        for (const auto& [index, file] : held) byShot[std::to_string(index)] = file;
        languages[locale] = byShot;
    }
    return json{{"shots", languages}};
}

std::optional<CaptureTray> CaptureTray::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto languages = j.find("shots");
    if (languages == j.end() || !languages->is_object()) return std::nullopt;
    CaptureTray tray;
    for (const auto& [locale, byShot] : languages->items()) {
        if (!byShot.is_object()) return std::nullopt;
        // Creates the entry even when the language holds no shots, so an empty language survives
        // the round trip.
        auto& held = tray.shots[locale];
        for (const auto& [key, file] : byShot.items()) {
            int index = 0;
            const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
            // The number must use up the whole key: "12a", "+3" and an empty key are refused,
            // while "-1" is accepted.
            if (error != std::errc() || end != key.data() + key.size() || !file.is_string())
                return std::nullopt;
            held[index] = file.get<std::string>();
        }
    }
    return tray;
}

}  // namespace stillbrook
