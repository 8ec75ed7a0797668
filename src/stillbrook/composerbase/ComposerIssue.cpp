/*
 * Writes a finding as a JSON object and reads it back under the same four keys, so a key renamed
 * on one side must be renamed on the other; a failed read gives no issue rather than a half-filled
 * one.
 */
#include "stillbrook/composerbase/ComposerIssue.h"

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

nlohmann::json ComposerIssue::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "level", level);
    JSON::put(j, "code", code);
    JSON::put(j, "message", message);
    JSON::put(j, "slot", slot);
    return j;
}

std::optional<ComposerIssue> ComposerIssue::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ComposerIssue i;
    i.level = r.required<Level>("level");
    i.code = r.required<std::string>("code");
    i.message = r.required<std::string>("message");
    i.slot = r.optional<std::string>("slot");
    if (!r.ok()) return std::nullopt;
    return i;
}

}  // namespace stillbrook
