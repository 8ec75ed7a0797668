#pragma once
// The AI researcher's chat about one app's board: messages (rows of table
// `chat`) and the actions an answer proposes (stored with the message as a
// JSON array in `chat.actions`).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

// One proposed action. The vocabulary of kinds: "add_keyword" (label),
// "hide_keyword" (keywordId), "localize" (keywordId), "check",
// "set_term" (keywordId, storefront, text), "audit_field" (label, text).
struct ProposedAction {
    std::string kind;
    std::optional<std::string> label{};
    std::optional<std::int64_t> keywordId{};
    std::optional<std::string> storefront{};
    std::optional<std::string> text{};
    std::optional<bool> applied{};  // absent while waiting; true once applied

    bool operator==(const ProposedAction&) const = default;

    // Identity within its message: kind, label, keywordId, storefront and text
    // joined with ":" (absent fields as empty text); `applied` is not part of it.
    std::string id() const;

    nlohmann::json toJson() const;
    // Strict: only "kind" is required.
    static std::optional<ProposedAction> fromJson(const nlohmann::json& json);

    // The stored form of a message's actions: a JSON array, read whole or not
    // at all (nullopt when any element does not decode or it is no array).
    static nlohmann::json listToJson(const std::vector<ProposedAction>& actions);
    static std::optional<std::vector<ProposedAction>> listFromJson(const nlohmann::json& json);
    // The column `chat.actions` read back: null, text that is not JSON or an
    // array with any undecodable element give the empty list.
    static std::vector<ProposedAction> listFromText(const std::optional<std::string>& text);
};

struct ChatMessage {
    std::int64_t id = 0;
    std::int64_t appId = 0;
    std::string scope;
    std::string role;  // "user" or "assistant"
    std::string text;
    std::vector<ProposedAction> actions;
    std::string created;  // moment text

    bool operator==(const ChatMessage&) const = default;

    nlohmann::json toJson() const;
    // Strict: all seven keys are required.
    static std::optional<ChatMessage> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ProposedAction> {
    std::size_t operator()(const stillbrook::ProposedAction& value) const noexcept;
};
template <>
struct std::hash<stillbrook::ChatMessage> {
    std::size_t operator()(const stillbrook::ChatMessage& value) const noexcept;
};
