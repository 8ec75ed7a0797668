/*
 * Loads the built-in templates from the resource folder on first use and joins them with the
 * user's templates for listing and lookup. `load` reads one folder; `builtIn` runs it over the ids
 * and keeps the result for the life of the process. `gallery`, `choices` and `get` draw on that
 * kept list, so they read no resource files once it exists. The user's side comes from the
 * UserTemplates registry at the time of the call.
 */
#include <algorithm>

#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook::ComposerTemplates {

namespace {

// Folder names of the resource folder: lower-case letters, digits and "-".
bool isFolderName(std::string_view id) {
    // The id becomes part of a path, so "/" and "." must not pass: "../x" is refused at its first
    // character.
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

const std::vector<std::string>& builtInIds() {
    static const std::vector<std::string> ids{"bold", "edge", "paper", "split", "number", "card"};
    return ids;
}

std::optional<ComposerTemplate> load(std::string_view id) {
    if (!isFolderName(id)) return std::nullopt;
    const std::string folder = "templates/" + std::string(id) + "/";
    // Nothing larger than a template may be is read whole.
    auto manifestText = ComposerAssets::text(folder + "manifest.json", maxBytes);
    if (!manifestText) return std::nullopt;
    auto manifest = JSON::decode<TemplateManifest>(*manifestText);
    if (!manifest) return std::nullopt;
    auto html = ComposerAssets::text(folder + "template.html", maxBytes);
    // Both parts must be there: a manifest with missing or badly encoded markup gives no template
    // at all.
    if (!html || !UTF8::valid(*html)) return std::nullopt;
    return ComposerTemplate{std::move(*manifest), std::move(*html), true};
}

const std::vector<ComposerTemplate>& builtIn() {
    // The resource folder does not change while the program runs.
    static const std::vector<ComposerTemplate> list = [] {
        std::vector<ComposerTemplate> out;
        std::vector<std::string> ids = builtInIds();
        // `builtInIds` leaves this one out, so it is added here; it can be fetched with `get`,
        // while `gallery` drops it again.
        ids.emplace_back(featureId);
        // A folder that does not load is passed over, so the list can be shorter than the ids; the
        // order stays theirs.
        for (const auto& id : ids)
            if (auto t = load(id)) out.push_back(std::move(*t));
        return out;
    }();
    return list;
}

std::vector<ComposerTemplate> gallery() {
    std::vector<ComposerTemplate> out;
    for (const auto& t : builtIn())
        if (t.manifest.id != featureId) out.push_back(t);
    return out;
}

std::vector<ComposerTemplate> choices() {
    std::vector<ComposerTemplate> out = gallery();
    for (const auto& user : UserTemplates::list())
        if (auto t = user.composerTemplate()) out.push_back(std::move(*t));
    return out;
}

std::optional<ComposerTemplate> get(std::string_view id) {
    // The built-in templates are searched first, so one of them wins over a user template with the
    // same id.
    for (const auto& t : builtIn())
        if (t.manifest.id == id) return t;
    return UserTemplates::lookup(id);
}

}  // namespace stillbrook::ComposerTemplates
