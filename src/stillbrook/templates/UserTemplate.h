#pragma once
// A template that belongs to the user (made by their AI tool, copied, or
// imported), with a history of up to 40 versions they can step through, and
// the process-wide registry through which the composer finds user
// templates (ComposerTemplates::get and choices read it; TemplateLibrary
// fills it from its folder and keeps it current).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateTweak.h"

namespace stillbrook {

// One version of a user template's design.
struct TemplateVersion {
    TemplateManifest manifest;
    std::string html;
    TemplateTweak tweak;
    std::optional<std::string> request;  // the user's request to the AI, if an AI made it
    std::string note;                    // what this version is
    std::string author;                  // "tweak", "import", "copy:<id>", or the AI maker's own
    std::string at;                      // ISO-8601 UTC, whole seconds
    std::optional<std::string> failure;  // a failure recorded with it

    bool operator==(const TemplateVersion&) const = default;
    // Every key required but "request" and "failure" (missing or null: none).
    nlohmann::json toJson() const;
    static std::optional<TemplateVersion> fromJson(const nlohmann::json& json);
};

struct UserTemplate {
    static constexpr std::size_t maxVersions = 40;

    std::string id;  // "u-" and more; see newId
    std::string name;
    std::string origin;   // "ai:<provider>", "copy:<built-in id>", or e.g. "import"
    std::string created;  // ISO-8601 UTC
    std::string updated;
    std::vector<TemplateVersion> versions;  // oldest first; never empty in a stored template
    std::int64_t current = 0;               // the version in use

    bool operator==(const UserTemplate&) const = default;

    UserTemplate() = default;
    // A new template whose history is `first`; created and updated now.
    UserTemplate(std::string id, std::string name, std::string origin, TemplateVersion first);

    // "u-" and ten lower-case hex digits of a fresh random UUID.
    static std::string newId();
    // Whether the id begins with "u-" (built-in ids never do).
    static bool isUserId(std::string_view id);

    // The index of the version in use: `current` limited to the history.
    std::size_t index() const;
    // The version in use; none only for a hand-edited record whose history is
    // empty, which every caller treats as not found.
    const TemplateVersion* version() const;
    // The version in use's tweak as stored (not clamped); empty without one.
    TemplateTweak tweak() const;
    // The version in use compiled under this template's id and name (the
    // record's `template`, a C++ word); none for an empty history.
    std::optional<ComposerTemplate> composerTemplate() const;

    // The version as a template for the page builder: the manifest takes the
    // id and name; with the clamped tweak putting the caption at the bottom,
    // the caption and subcaption safe areas are mirrored top to bottom; a
    // tweak with CSS goes in front of the markup as a <style> element.
    static ComposerTemplate compile(const TemplateVersion& version, const std::string& id,
                                    const std::string& name);

    // Adds a version and makes it the one in use: the versions after the one
    // in use (those redo would return to) are dropped, the oldest go beyond
    // 40, and `updated` becomes now.
    void push(TemplateVersion version);
    // An adjustment that is not a code edit: `change` may change the manifest
    // and the tweak of a copy of the version in use; the tweak is clamped.
    // A run of tweaks on the newest version merges into one "tweak" version.
    using TweakChange = std::function<void(TemplateManifest&, TemplateTweak&)>;
    void applyTweak(const TweakChange& change, const std::string& note);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // "Made with Claude Code", "Copy of <built-in name>" or "Imported".
    std::string originLine() const;
    // "AI", "copy" or "file".
    std::string badge() const;

    // All seven keys required; a missing key or a wrong type anywhere fails.
    nlohmann::json toJson() const;
    static std::optional<UserTemplate> fromJson(const nlohmann::json& json);
};

// The process-wide registry of user templates, guarded by its own lock;
// nothing else is called while the lock is held. Safe from any thread.
namespace UserTemplates {

// The registered template of that id, compiled from its version in use.
std::optional<ComposerTemplate> lookup(std::string_view id);
// Every registered template, oldest `created` first, ties by id.
std::vector<UserTemplate> list();
// The registry becomes exactly these templates (the first of an id wins).
void replaceAll(const std::vector<UserTemplate>& templates);
void put(const UserTemplate& t);
void remove(std::string_view id);

}  // namespace UserTemplates

}  // namespace stillbrook
