#pragma once
// The user's small preferences that live outside any database (whether usage
// is shared, the build that ran last ...): a flat table of keys to a flag, a
// whole number or a text, kept in one file of the user's configuration
// folder. Every read sees the file as it is now, so a value changed by another
// process of the program is seen at once.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace stillbrook::platform {

class UserDefaults {
public:
    using Value = std::variant<bool, std::int64_t, std::string>;
    using Table = std::map<std::string, Value, std::less<>>;

    // The largest file: a larger one is not the program's own, so only its
    // whole lines within the cap are read and it is never written over.
    static constexpr std::size_t maxFileBytes = 256 * 1024;

    // Kept in the given file; an empty path keeps the values in memory only.
    explicit UserDefaults(std::filesystem::path file = {});

    // The user's own store: "defaults" in the program's folder of the user's
    // configuration folder (XDG_CONFIG_HOME/Tessarine).
    static std::shared_ptr<UserDefaults> standard();
    static std::filesystem::path standardFile(const std::filesystem::path& home);

    std::optional<Value> object(std::string_view key) const;
    // Stores the value; when the file cannot be written (or is over the cap)
    // the value still holds for this process, and the answer is false. A
    // value that would take the file past the cap is refused: nothing
    // changes, and the answer is false.
    bool set(std::string_view key, Value value);
    bool remove(std::string_view key);

    // The file's text and back. Reading skips lines it does not understand.
    static std::string encode(const Table& table);
    static Table decode(std::string_view text);

private:
    // The file's table with this process's unsaved changes applied.
    Table current() const;
    Table withUnsaved(Table table) const;
    bool change(std::string_view key, std::optional<Value> value);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    // Changes of this process that are not in the file (absent: removed):
    // every change of a store in memory, else those whose writing failed.
    std::map<std::string, std::optional<Value>, std::less<>> unsaved_;
};

}  // namespace stillbrook::platform
