#pragma once
// The user's templates as files: one JSON file per template in the data
// folder's "templates" folder, and every operation the template screens need
// on them. The library holds nothing in memory; it keeps the UserTemplates
// registry in step with the folder (all() replaces it, save adds, remove
// drops). Several library objects may share a folder: every write is atomic
// and the last write of an id wins. Called from the main thread.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/db/DBError.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook {

class TemplateLibrary {
public:
    // A refusal of the library's own: the sentence is all the user reads.
    class Refusal : public DBError {
    public:
        explicit Refusal(const std::string& description) : DBError(description) {}
        std::string plainSentence() const override { return description(); }
    };

    // Names are 1 to 40 characters after trimming.
    static constexpr std::size_t maxName = 40;
    // A stored template file is read only up to this size.
    static constexpr std::size_t maxRecordBytes = 32u << 20;

    // The library of <dataDir>/templates; the folder is made by the first save.
    explicit TemplateLibrary(const std::filesystem::path& dataDir);

    const std::filesystem::path& dir() const { return dir_; }
    // <dir>/<id>.json for ids matching ^u-[a-z0-9-]{1,40}$; none otherwise,
    // and no operation touches a file for such an id.
    std::optional<std::filesystem::path> file(std::string_view id) const;

    // Every readable user template (id "u-...", at least one version), oldest
    // `created` first, ties by id; unreadable files are skipped silently. The
    // registry becomes exactly this list.
    std::vector<UserTemplate> all() const;
    // The stored template of that id; none when it has no file, the file does
    // not read or decode, or its history is empty.
    std::optional<UserTemplate> get(std::string_view id) const;
    // Writes the template's file atomically and registers it. Throws
    // Refusal "That template id is not valid." for an id without a file, or
    // the file system's error (registry unchanged).
    void save(const UserTemplate& t);
    // Gives a stored template a new name (trimmed). Throws Refusal "A template
    // name is 1 to 40 characters." or "That template could not be found.".
    void rename(std::string_view id, std::string_view name);
    // Stores and returns a copy: of a user template (its version in use,
    // origin kept, note "Copied from <name>"), else of a built-in template
    // other than "feature" (origin "copy:<id>", tweak Inter Tight with the
    // phone frame). Throws Refusal "That template could not be found.".
    UserTemplate duplicate(std::string_view id);
    // (delete and export are C++ words: the library's delete is `remove` and
    // its export `exportTo`.)
    // Deletes a template's file and its registry entry. A file already gone
    // is no error; a file that stays is reported (Refusal), and its registry
    // entry stays with it.
    void remove(std::string_view id);
    // Writes a stored template as an exchange file at `target`, atomically.
    // Throws Refusal "That template could not be found." or the file system's
    // error.
    void exportTo(std::string_view id, const std::filesystem::path& target) const;
    // Reads an exchange file, stores it as a new user template under a free
    // name (user and built-in names taken) and returns it. Throws
    // TemplateFile::ImportError, or an Error saying the file could not be read.
    UserTemplate importFile(const std::filesystem::path& source);

    // `base` cut to 34 characters, or with " 2", " 3"... when taken. Names
    // compare exactly.
    static std::string freeName(std::string_view base, const std::set<std::string>& taken);

private:
    std::set<std::string> userNames() const;

    std::filesystem::path dir_;
    std::mutex lock_;
};

}  // namespace stillbrook
