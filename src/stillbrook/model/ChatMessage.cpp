/*
 * Gives proposed actions and chat messages their JSON form, strict JSON reading and hashes, and
 * gives an action a text identity. Lists of actions go through the shared JSON helpers, and the
 * reading from column text turns every failure into an empty list.
 */
#include "stillbrook/model/ChatMessage.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::json;
using codec::put;

// The separators are written even for absent fields, so each value keeps its position: kind
// "hide_keyword" with keywordId 42 gives "hide_keyword::42::". Leaving out `applied` keeps the
// identity the same before and after the action is applied.
std::string ProposedAction::id() const {
    std::string joined = kind;
    joined += ':';
    joined += label.value_or("");
    joined += ':';
    if (keywordId) joined += std::to_string(*keywordId);
    joined += ':';
    joined += storefront.value_or("");
    joined += ':';
    joined += text.value_or("");
    return joined;
}

json ProposedAction::toJson() const {
    json j = json::object();
    put(j, "kind", kind);
    put(j, "label", label);
    put(j, "keywordId", keywordId);
    put(j, "storefront", storefront);
    put(j, "text", text);
    put(j, "applied", applied);
    return j;
}

std::optional<ProposedAction> ProposedAction::fromJson(const json& j) {
    codec::FieldReader r(j);
    ProposedAction action;
    r.required("kind", action.kind);
    r.optional("label", action.label);
    r.optional("keywordId", action.keywordId);
    r.optional("storefront", action.storefront);
    r.optional("text", action.text);
    r.optional("applied", action.applied);
    if (!r.ok()) return std::nullopt;
    return action;
}

json ProposedAction::listToJson(const std::vector<ProposedAction>& actions) {
    return JSON::toTree(actions);
}

std::optional<std::vector<ProposedAction>> ProposedAction::listFromJson(const json& j) {
    return JSON::fromTree<std::vector<ProposedAction>>(j);
}

// Callers cannot tell a null column from a malformed one, since both come back empty. Use
// listFromJson where that difference matters.
std::vector<ProposedAction> ProposedAction::listFromText(const std::optional<std::string>& text) {
    if (!text) return {};
    return JSON::decode<std::vector<ProposedAction>>(std::string_view(*text))
        .value_or(std::vector<ProposedAction>{});
}

json ChatMessage::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "appId", appId);
    put(j, "scope", scope);
    put(j, "role", role);
    put(j, "text", text);
    put(j, "actions", actions);
    put(j, "created", created);
    return j;
}

// `actions` is required even when there are none, so a message without proposals must still carry
// the key.
std::optional<ChatMessage> ChatMessage::fromJson(const json& j) {
    codec::FieldReader r(j);
    ChatMessage message;
    r.required("id", message.id);
    r.required("appId", message.appId);
    r.required("scope", message.scope);
    r.required("role", message.role);
    r.required("text", message.text);
    r.required("actions", message.actions);
    r.required("created", message.created);
    if (!r.ok()) return std::nullopt;
    return message;
}

}  // namespace stillbrook

// Unlike id(), the hash includes `applied`, as equality does. Marking an action applied therefore
// changes its hash, so it must not be done to a key held in a hashed container.
std::size_t std::hash<stillbrook::ProposedAction>::operator()(
    const stillbrook::ProposedAction& a) const noexcept {
    return stillbrook::codec::hashFields(a.kind, a.label, a.keywordId, a.storefront, a.text, a.applied);
}

std::size_t std::hash<stillbrook::ChatMessage>::operator()(const stillbrook::ChatMessage& m) const noexcept {
    return stillbrook::codec::hashFields(m.id, m.appId, m.scope, m.role, m.text, m.actions, m.created);
}
