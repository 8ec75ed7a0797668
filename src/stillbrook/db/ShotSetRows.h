#pragma once
// The rows of the screenshot sets (tables shot_sets, shots, shot_texts), as
// stored: the composer turns them into its sets and back. Options, locales,
// sizes and a text's extra fields are JSON texts here; what they mean is the
// composer's business.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook {

class Database;

// One language's texts of a shot (table shot_texts).
struct ShotTextRow {
    std::string locale;
    std::optional<std::string> caption;
    std::optional<std::string> subcaption;
    std::optional<std::string> screen;
    std::optional<std::string> screenIpad;
    std::optional<std::string> extra;

    bool operator==(const ShotTextRow&) const = default;
};

// One shot (table shots) with its texts.
struct ShotRow {
    std::int64_t id = 0;  // below 1: not stored yet
    std::int64_t position = 0;
    std::optional<std::string> template_;
    std::optional<std::string> options;
    std::vector<ShotTextRow> texts;

    bool operator==(const ShotRow&) const = default;
};

// One set (table shot_sets) with its shots in their order.
struct ShotSetRow {
    std::int64_t id = 0;
    std::int64_t appId = 0;
    std::optional<std::string> name;
    std::optional<std::string> template_;
    std::optional<std::string> options;
    std::optional<std::string> locales;
    std::optional<std::string> sizes;
    std::optional<std::string> updated;
    std::vector<ShotRow> shots;

    bool operator==(const ShotSetRow&) const = default;
};

class ShotSetRows {
public:
    explicit ShotSetRows(Database& db) : db_(db) {}

    // The ids of the app's sets, oldest first.
    std::vector<std::int64_t> setIds(std::int64_t app);
    // The set with its shots (by position, then id) and their texts.
    std::optional<ShotSetRow> set(std::int64_t id);
    // A set row stamped `stamp` with `shots` empty shots, in one transaction;
    // its id.
    std::int64_t create(std::int64_t app, const std::string& name, const std::string& templateId,
                        const std::string& locales, const std::string& sizes, const std::string& stamp,
                        int shots);
    // Writes the set's row (stamped with its `updated`), removes its shots
    // that are not given, adds the new ones (id below 1), rewrites the others
    // at their `position` and replaces every shot's texts, in one
    // transaction. False, with nothing written, when the set's row or one of
    // its stored shots is gone (or belongs to another set).
    bool save(const ShotSetRow& set);
    void remove(std::int64_t id);

private:
    Database& db_;
};

}  // namespace stillbrook
