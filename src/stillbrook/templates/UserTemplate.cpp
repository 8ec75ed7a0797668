/*
 * Keeps the version history of a user's template, compiles the version in use into the form the
 * page builder takes, and holds such templates in a process-wide registry. The history is a list
 * plus an index into it: undo and redo only move the index, while a new design goes through push,
 * which drops the versions ahead of the index. Code that reads the version in use goes through
 * index(), so a stored index outside the list does no harm. The registry stores and hands out
 * copies, so a changed template is seen by others only after it is put back.
 */
#include "stillbrook/templates/UserTemplate.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

// ---- TemplateVersion

nlohmann::json TemplateVersion::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "manifest", manifest);
    JSON::put(j, "html", html);
    JSON::put(j, "tweak", tweak);
    JSON::put(j, "request", request);
    JSON::put(j, "note", note);
    JSON::put(j, "author", author);
    JSON::put(j, "at", at);
    JSON::put(j, "failure", failure);
    return j;
}

// The reader notes a missing key or a wrong type and the code goes on, so v may be half filled
// until the single ok() test near the end. Nothing may act on its fields before that test.
std::optional<TemplateVersion> TemplateVersion::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    TemplateVersion v;
    v.manifest = r.required<TemplateManifest>("manifest");
    v.html = r.required<std::string>("html");
    v.tweak = r.required<TemplateTweak>("tweak");
    v.request = r.optional<std::string>("request");
    v.note = r.required<std::string>("note");
    v.author = r.required<std::string>("author");
    v.at = r.required<std::string>("at");
    v.failure = r.optional<std::string>("failure");
    if (!r.ok()) return std::nullopt;
    return v;
}

// ---- UserTemplate

UserTemplate::UserTemplate(std::string id, std::string name, std::string origin, TemplateVersion first)
    : id(std::move(id)),
      name(std::move(name)),
      origin(std::move(origin)),
      created(Clock::nowISO()),
      updated(created),
      versions{std::move(first)},
      current(0) {}

std::string UserTemplate::newId() {
    // A version-4 UUID's first ten hex digits are all random.
    static std::mutex lock;
    // Drawing a number changes the engine's state, so the draw happens under the lock; formatting
    // needs only the local copy.
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t bits;
    {
        std::lock_guard guard(lock);
        bits = random();
    }
    // The mask keeps the low 40 bits, which is ten hex digits, and the padding keeps the length
    // fixed: a value of 0xab gives "u-00000000ab".
    return "u-" + fmt::format("{:010x}", bits & 0xFFFFFFFFFFULL);
}

bool UserTemplate::isUserId(std::string_view id) {
    return id.starts_with("u-");
}

// With five versions, a current of -3 gives 0 and one of 99 gives 4. An empty history also gives
// 0, which is no valid position, so callers test for emptiness before they use the result as a
// subscript.
std::size_t UserTemplate::index() const {
    if (versions.empty() || current < 0) return 0;
    return std::min(static_cast<std::size_t>(current), versions.size() - 1);
}

const TemplateVersion* UserTemplate::version() const {
    return versions.empty() ? nullptr : &versions[index()];
}

TemplateTweak UserTemplate::tweak() const {
    const auto* v = version();
    return v ? v->tweak : TemplateTweak{};
}

std::optional<ComposerTemplate> UserTemplate::composerTemplate() const {
    const auto* v = version();
    if (!v) return std::nullopt;
    return compile(*v, id, name);
}

ComposerTemplate UserTemplate::compile(const TemplateVersion& version, const std::string& id,
                                       const std::string& name) {
    // Works on a copy, because the stored version keeps its own manifest and unclamped tweak.
    TemplateManifest manifest = version.manifest;
    manifest.id = id;
    manifest.name = name;
    const TemplateTweak tweak = version.tweak.clamped();
    // Mirroring takes each edge from 1 and swaps the two, so the smaller one stays first: {0.1,
    // 0.7, 0.9, 0.95} becomes {0.1, 0.05, 0.9, 0.3}. An area without exactly four numbers is left
    // alone.
    if (tweak.captionAt == "bottom")
        for (auto& [slot, area] : manifest.safe)
            if ((slot == "caption" || slot == "subcaption") && area.size() == 4)
                area = {area[0], 1 - area[3], area[2], 1 - area[1]};
    const std::string style = tweak.css();
    // The tweak's style stands first, so at equal specificity and importance a rule in the
    // markup's own style elements comes later and wins.
    std::string html = style.empty() ? version.html : "<style>" + style + "</style>\n" + version.html;
    return ComposerTemplate{std::move(manifest), std::move(html), false};
}

// With five versions and current at 2, the versions at 3 and 4 are erased, the new one lands at 3
// and current becomes 3.
void UserTemplate::push(TemplateVersion version) {
    // A hand-edited index below 0 is read as the first version, so nothing
    // of the history is lost by the drop below.
    if (!versions.empty())
        versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(index()) + 1, versions.end());
    versions.push_back(std::move(version));
    if (versions.size() > maxVersions)
        versions.erase(versions.begin(),
                       versions.begin() + static_cast<std::ptrdiff_t>(versions.size() - maxVersions));
    // Set only after the trim, since erasing from the front shifts the position of every version
    // left.
    current = static_cast<std::int64_t>(versions.size()) - 1;
    updated = Clock::nowISO();
}

void UserTemplate::applyTweak(const TweakChange& change, const std::string& note) {
    // This points into versions, so it must not be used once push has changed the list.
    const auto* inUse = version();
    if (!inUse) return;
    TemplateVersion copy = *inUse;
    // The callback sees only the manifest and tweak of a copy. If it throws, the history is
    // unchanged.
    change(copy.manifest, copy.tweak);
    copy.tweak = copy.tweak.clamped();
    copy.note = note;
    copy.at = Clock::nowISO();
    // Merging needs the newest version to be in use. After an undo the versions ahead still exist,
    // so the tweak goes through push, which drops them.
    if (inUse->author == "tweak" && current == static_cast<std::int64_t>(versions.size()) - 1) {
        versions[index()] = std::move(copy);
        updated = Clock::nowISO();
        return;
    }
    // The request and failure describe the version this was copied from, not the adjustment, so
    // they are cleared.
    copy.author = "tweak";
    copy.request.reset();
    copy.failure.reset();
    push(std::move(copy));
}

bool UserTemplate::canUndo() const {
    return current > 0;
}
bool UserTemplate::canRedo() const {
    // The cast to a signed type comes before the subtraction, so an empty history gives -1 and not
    // a huge unsigned number.
    return current < static_cast<std::int64_t>(versions.size()) - 1;
}
void UserTemplate::undo() {
    if (current >= 1) --current;
}
void UserTemplate::redo() {
    if (canRedo()) ++current;
}

std::string UserTemplate::originLine() const {
    if (origin.starts_with("ai:")) return "Made with " + AIRunner::displayName(origin.substr(3));
    if (origin.starts_with("copy:")) {
        // The name is looked up at each call, so a source that can no longer be found reads "Copy
        // of a template".
        const auto source = ComposerTemplates::get(std::string_view(origin).substr(5));
        return "Copy of " + (source ? source->manifest.name : std::string("a template"));
    }
    return "Imported";
}

std::string UserTemplate::badge() const {
    if (origin.starts_with("ai:")) return "AI";
    if (origin.starts_with("copy:")) return "copy";
    return "file";
}

nlohmann::json UserTemplate::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "name", name);
    JSON::put(j, "origin", origin);
    JSON::put(j, "created", created);
    JSON::put(j, "updated", updated);
    JSON::put(j, "versions", versions);
    JSON::put(j, "current", current);
    return j;
}

std::optional<UserTemplate> UserTemplate::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    UserTemplate t;
    t.id = r.required<std::string>("id");
    t.name = r.required<std::string>("name");
    t.origin = r.required<std::string>("origin");
    t.created = r.required<std::string>("created");
    t.updated = r.required<std::string>("updated");
    t.versions = r.required<std::vector<TemplateVersion>>("versions");
    // The index is taken as stored, without a range test; index() limits it on use.
    t.current = r.required<std::int64_t>("current");
    if (!r.ok()) return std::nullopt;
    return t;
}

// ---- UserTemplates

namespace UserTemplates {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

// Callers hold lock() while they use the map. The transparent std::less<> lets find take a
// string_view without building a string.
std::map<std::string, UserTemplate, std::less<>>& byId() {
    static std::map<std::string, UserTemplate, std::less<>> map;
    return map;
}

}  // namespace

std::optional<ComposerTemplate> lookup(std::string_view id) {
    std::optional<UserTemplate> found;
    {
        std::lock_guard guard(lock());
        const auto it = byId().find(id);
        if (it == byId().end()) return std::nullopt;
        // Copied out so that compiling runs after the lock is released.
        found = it->second;
    }
    return found->composerTemplate();
}

std::vector<UserTemplate> list() {
    std::vector<UserTemplate> all;
    {
        std::lock_guard guard(lock());
        for (const auto& [id, t] : byId()) all.push_back(t);
    }
    std::stable_sort(all.begin(), all.end(), [](const UserTemplate& a, const UserTemplate& b) {
        // Comparing the times as text gives time order because they are ISO-8601 UTC in one
        // format.
        return a.created != b.created ? a.created < b.created : a.id < b.id;
    });
    return all;
}

void replaceAll(const std::vector<UserTemplate>& templates) {
    // Filled before the lock is taken. After the swap it holds the old entries, and as it is
    // declared before the guard, they are destroyed after the lock is released.
    std::map<std::string, UserTemplate, std::less<>> fresh;
    for (const auto& t : templates) fresh.emplace(t.id, t);
    std::lock_guard guard(lock());
    byId().swap(fresh);
}

void put(const UserTemplate& t) {
    std::lock_guard guard(lock());
    byId().insert_or_assign(t.id, t);
}

void remove(std::string_view id) {
    std::lock_guard guard(lock());
    if (const auto it = byId().find(id); it != byId().end()) byId().erase(it);
}

}  // namespace UserTemplates

}  // namespace stillbrook
