/*
 * Stores user templates as JSON files and carries the changes over to the UserTemplates registry.
 * Ids become paths through `file`, which turns away malformed ones before the disk is touched.
 * `rename`, `duplicate` and `importFile` prepare a template and end in `save`, which writes the
 * file first and registers it second. A failed write therefore leaves the registry as it was.
 * `all` rereads the folder and replaces the registry, and `userNames` goes through it, so
 * gathering the taken names has that effect too.
 */
#include "stillbrook/templates/TemplateLibrary.h"

#include <algorithm>
#include <system_error>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/templates/TemplateFile.h"
#include "stillbrook/templates/TemplateValidator.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

const char* notFound = "That template could not be found.";

bool isStoredId(std::string_view id) {
    // The upper limit of 42 is "u-" plus 40 characters. The check of the length also ensures that
    // something follows the prefix.
    if (!id.starts_with("u-") || id.size() < 3 || id.size() > 42) return false;
    return std::all_of(id.begin() + 2, id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// A stored record; none when it does not read or decode.
std::optional<UserTemplate> readRecord(const fs::path& file) {
    const auto bytes = ComposerAssets::readAtMost(file, TemplateLibrary::maxRecordBytes);
    if (!bytes) return std::nullopt;
    const auto json = JSON::parseOutside(*bytes);
    if (!json) return std::nullopt;
    return UserTemplate::fromJson(*json);
}

}  // namespace

TemplateLibrary::TemplateLibrary(const fs::path& dataDir) : dir_(dataDir / "templates") {}

std::optional<fs::path> TemplateLibrary::file(std::string_view id) const {
    if (!isStoredId(id)) return std::nullopt;
    return dir_ / (std::string(id) + ".json");
}

std::vector<UserTemplate> TemplateLibrary::all() const {
    std::vector<UserTemplate> found;
    std::error_code ec;
    // A folder that does not exist yet sets the error code instead of throwing, and the result is
    // an empty list.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        auto t = readRecord(it->path());
        if (t && UserTemplate::isUserId(t->id) && !t->versions.empty()) found.push_back(std::move(*t));
    }
    // The folder is read in no particular order, so sorting is what keeps the list the same from
    // call to call; the id settles equal times.
    std::stable_sort(found.begin(), found.end(), [](const UserTemplate& a, const UserTemplate& b) {
        return a.created != b.created ? a.created < b.created : a.id < b.id;
    });
    UserTemplates::replaceAll(found);
    return found;
}

std::optional<UserTemplate> TemplateLibrary::get(std::string_view id) const {
    const auto path = file(id);
    if (!path) return std::nullopt;
    auto t = readRecord(*path);
    // Only a hand-edited file has an empty history: not a template to use.
    if (!t || t->versions.empty()) return std::nullopt;
    return t;
}

void TemplateLibrary::save(const UserTemplate& t) {
    const auto path = file(t.id);
    if (!path) throw Refusal("That template id is not valid.");
    {
        // The lock covers the folder and the file, and is released before the registry is updated.
        // It belongs to this object, so between several libraries on one folder the atomic write
        // is what keeps a file whole.
        std::lock_guard guard(lock_);
        platform::makePrivateFolders(dir_);
        platform::writeFileAtomically(*path, JSON::write(t.toJson()));
    }
    UserTemplates::put(t);
}

void TemplateLibrary::rename(std::string_view id, std::string_view name) {
    const std::string trimmed = TextTools::trimWhitespace(name);
    // Counts graphemes, not bytes, so a letter with combining marks uses up one of the 40. The
    // name is judged before the id is looked up.
    if (trimmed.empty() || TextMatch::graphemes(trimmed).size() > maxName)
        throw Refusal("A template name is 1 to 40 characters.");
    auto t = get(id);
    if (!t) throw Refusal(notFound);
    t->name = trimmed;
    t->updated = Clock::nowISO();
    save(*t);
}

std::set<std::string> TemplateLibrary::userNames() const {
    std::set<std::string> names;
    for (const auto& t : all()) names.insert(t.name);
    return names;
}

UserTemplate TemplateLibrary::duplicate(std::string_view id) {
    // Gathered before the copy exists, so the copy does not compete with its own name.
    const std::set<std::string> taken = userNames();
    UserTemplate copy;
    if (const auto source = get(id)) {
        // `get` refuses an empty history, which this dereference relies on. The copy starts with
        // this one version; the rest of the source's history is not taken along.
        TemplateVersion v = *source->version();
        v.note = "Copied from " + source->name;
        copy = UserTemplate(UserTemplate::newId(), freeName(source->name + " copy", taken), source->origin,
                            std::move(v));
    } else {
        const auto builtIn = ComposerTemplates::get(id);
        // The lookup can also return a user template from the registry, for instance one whose
        // file is gone. The flag refuses it, since only built-in templates may be copied by this
        // branch.
        if (!builtIn || !builtIn->builtIn || id == ComposerTemplates::featureId) throw Refusal(notFound);
        TemplateManifest manifest = builtIn->manifest;
        manifest.author = "user";
        TemplateTweak tweak;
        tweak.font = "Inter Tight";
        tweak.device = "phone";
        const std::string origin = "copy:" + std::string(id);
        TemplateVersion v{std::move(manifest),
                          builtIn->html,
                          std::move(tweak),
                          std::nullopt,
                          "Copied from " + builtIn->manifest.name,
                          origin,
                          Clock::nowISO(),
                          std::nullopt};
        copy = UserTemplate(UserTemplate::newId(), freeName(builtIn->manifest.name + " copy", taken), origin,
                            std::move(v));
    }
    save(copy);
    return copy;
}

void TemplateLibrary::remove(std::string_view id) {
    // An id that has no path skips the disk and just has its registry entry dropped.
    if (const auto path = file(id)) {
        std::error_code ec;
        fs::remove(*path, ec);
        // A file that is already gone is what was asked for; one that stays
        // would come back at the next listing, so the user must hear of it.
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw Refusal("That template could not be deleted (" + ec.message() + "). Nothing was changed.");
    }
    UserTemplates::remove(id);
}

void TemplateLibrary::exportTo(std::string_view id, const fs::path& target) const {
    const auto t = get(id);
    if (!t) throw Refusal(notFound);
    platform::writeFileAtomically(target, TemplateFile::encode(*t));
}

UserTemplate TemplateLibrary::importFile(const fs::path& source) {
    const auto unreadable = [](const std::error_code& ec) {
        return Error("Tessarine could not read that file (" + ec.message() + "). Nothing was imported.");
    };
    // Stands before the file is read, so a source that is refused here is not opened by the import
    // below.
    if (platform::DatabaseFiles::holds(source))
        throw TemplateFile::ImportError(platform::DatabaseFiles::refusal);
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec) throw unreadable(ec);
    // Turns away folders and pipes before the read, which on a pipe could wait without end.
    if (!fs::is_regular_file(status))
        throw TemplateFile::ImportError("That file is not a Tessarine template. Nothing was imported.");
    // Refuses by the real size without reading the content. If the size cannot be had, the limited
    // read below and the size check in `decode` still apply.
    if (const auto size = fs::file_size(source, ec); !ec && size > TemplateValidator::maxFileBytes)
        throw TemplateFile::tooLarge(size);
    // At most one byte past the limit is read, so a file that grows meanwhile
    // is still refused by size.
    const auto bytes = ComposerAssets::readAtMost(source, TemplateValidator::maxFileBytes + 1);
    if (!bytes) throw unreadable(std::make_error_code(std::errc::io_error));
    UserTemplate t = TemplateFile::decode(*bytes);
    std::set<std::string> taken = userNames();
    // Built-in names count as taken as well, so an imported template called like a built-in one
    // gets a number.
    for (const auto& g : ComposerTemplates::gallery()) taken.insert(g.manifest.name);
    // Must come before `save`, which writes and registers the name the template has at that
    // moment. A name over 34 characters is shortened here even when it is free.
    t.name = freeName(t.name, taken);
    save(t);
    return t;
}

std::string TemplateLibrary::freeName(std::string_view base, const std::set<std::string>& taken) {
    // Cutting to 34 leaves six characters for the number, so names up to " 99999" stay within
    // maxName. With "Bold copy" taken the result is "Bold copy 2". If a name of exactly 34
    // characters is duplicated, the cut removes " copy" again, the source's own name is found
    // taken, and the copy gets " 2".
    const std::string cut = TextMatch::prefix(base, 34);
    if (!taken.count(cut)) return cut;
    // Ends because `taken` is finite, so some number is free.
    for (std::size_t n = 2;; ++n) {
        std::string candidate = cut + " " + std::to_string(n);
        if (!taken.count(candidate)) return candidate;
    }
}

}  // namespace stillbrook
