#pragma once
// Raw bodies of store answers kept on disk for the day they were read, so that
// a second reader of the same question on the same day (in this or another
// process) gets the stored answer instead of calling the store again. Every
// file-system failure is swallowed: a failed read is a miss, a failed write
// leaves the entry absent.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook {

class DayCache {
public:
    // Creates the folder with its parents (errors ignored).
    explicit DayCache(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    // <dir>/<day>-<hash of day|key>.bin; the key itself never appears in the name.
    std::filesystem::path file(std::string_view key, std::string_view day) const;
    // The entry's bytes; a miss for a file larger than the largest answer the
    // store client reads (BodyLimit::largestStored).
    std::optional<std::string> get(std::string_view key, std::string_view day) const;
    // Atomic: written to a temporary file of its own, then renamed onto the
    // entry. An entry that already holds the same bytes is left as it is.
    void put(std::string_view key, std::string_view day, std::string_view data);
    void remove(std::string_view key, std::string_view day);
    // Deletes entries of days before today minus `olderThanDays`, and the
    // cache's own temporary files older than an hour. Files of any other name
    // are never touched.
    void prune(int olderThanDays);

    // The 64-bit name hash of `text` (FNV-1a shape, fixed start value).
    static std::uint64_t hash(std::string_view text);

private:
    std::filesystem::path dir_;
};

}  // namespace stillbrook
