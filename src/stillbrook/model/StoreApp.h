#pragma once
// One app as a store search result or a lookup shows it (App Store or Google
// Play). A list of them is the stored content of `checks.top_apps`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct StoreApp {
    std::string id;  // App Store numeric id as decimal text, or Google Play package
    std::string name;
    std::optional<std::string> subtitle{};
    std::optional<std::string> developer{};
    int ratingCount = 0;
    std::optional<double> rating{};
    std::optional<std::string> iconURL{};
    std::optional<std::string> genre{};
    std::optional<std::string> bundleId{};
    std::optional<std::string> url{};
    std::optional<std::string> installs{};  // Google Play's install-count text

    bool operator==(const StoreApp&) const = default;

    nlohmann::json toJson() const;
    // Strict: "id", "name" and "ratingCount" are required.
    static std::optional<StoreApp> fromJson(const nlohmann::json& json);

    // The top-apps form: a JSON array in result order, read whole or not at all.
    static nlohmann::json listToJson(const std::vector<StoreApp>& apps);
    static std::optional<std::vector<StoreApp>> listFromJson(const nlohmann::json& json);
    // JSON::write(listToJson(apps)), written straight into text without the
    // tree: the write path of every check reading. "null" when a text is not
    // UTF-8 or a rating not finite, as JSON::write gives.
    static std::string listText(const std::vector<StoreApp>& apps);
    // JSON::decode of a list text: absent when it is not JSON or does not
    // decode strictly. The read path of every stored reading.
    static std::optional<std::vector<StoreApp>> listFromText(std::string_view text);
};

// The apps of many list texts, each distinct app held once: a board in
// every market holds a hundred thousand lists of mostly the same rivals, and
// their apps whole were half a gigabyte.
class StoreAppPool {
public:
    // The list as listFromText reads it, each app an index into the pool
    // (equal apps, one index); absent where listFromText gives none. Only
    // the first `first` apps are taken (the list is still read whole).
    std::optional<std::vector<std::uint32_t>> list(std::string_view text, std::size_t first = SIZE_MAX);
    const StoreApp& operator[](std::uint32_t i) const { return apps_[i]; }
    // How many distinct apps it holds.
    std::size_t size() const { return apps_.size(); }

private:
    std::vector<StoreApp> apps_;
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> byId_;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::StoreApp> {
    std::size_t operator()(const stillbrook::StoreApp& value) const noexcept;
};
