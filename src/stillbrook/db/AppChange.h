#pragma once
// A change of an app row: each field that is set is written, each that is not
// is left as stored, all in one statement. A column that may be empty keeps
// "leave it" (not named) and "empty it" (set to none) apart:
//     AppChange{.lastChecked = Clock::nowISO()}   // stamps it
//     AppChange{.lastChecked = std::nullopt}      // empties it
// The fields run in the table's order, so designated initialisers name them
// in that order; each has an initialiser so that a change names only what it
// sets.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/model/Enums.h"

namespace stillbrook {

// A field of a column that may hold nothing: not set leaves the column as
// it is; set to a value or to none (std::nullopt, an empty optional) writes
// that.
template <typename T>
struct Clearable {
    Clearable() = default;
    template <typename U>
    requires std::convertible_to<U, T> Clearable(U&& v) : set(true), value(std::forward<U>(v)) {}
    Clearable(std::optional<T> v) : set(true), value(std::move(v)) {}
    Clearable(std::nullopt_t) : set(true) {}

    bool set = false;
    std::optional<T> value;

    bool operator==(const Clearable&) const = default;
};

struct AppChange {
    Clearable<std::string> storeId{};
    std::optional<std::string> name{};
    Clearable<std::string> subtitle{};
    Clearable<std::string> developer{};
    Clearable<std::string> iconURL{};
    std::optional<std::int64_t> ratingCount{};
    Clearable<double> rating{};
    Clearable<std::string> category{};
    Clearable<std::int64_t> genreId{};
    std::optional<AppKind> kind{};
    Clearable<std::int64_t> folderId{};
    std::optional<std::vector<std::string>> markets{};
    std::optional<std::string> brief{};
    std::optional<AutoCheck> autoCheck{};
    std::optional<std::int64_t> sort{};
    Clearable<std::string> lastChecked{};
    Clearable<std::string> lastFetched{};
    Clearable<std::string> bundleId{};
    Clearable<std::string> playPackage{};
    Clearable<std::int64_t> ascAccountId{};
    Clearable<std::string> ascAppId{};
    std::optional<bool> allowMCPPublish{};
    Clearable<std::string> revenueCatKey{};
    std::optional<std::string> primaryLocale{};
    Clearable<std::string> supportURL{};
    Clearable<std::string> privacyURL{};
    Clearable<std::string> termsURL{};

    // Whether no field is set.
    bool empty() const;
    bool operator==(const AppChange&) const = default;
};

}  // namespace stillbrook
