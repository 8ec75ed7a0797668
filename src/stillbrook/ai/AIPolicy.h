#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

class HTTPTransport;

// The maker's remote AI policy: it can switch a provider off for every
// installation and give the user a sentence about it. Empty = all enabled.
struct AIPolicy {
    struct Entry {
        bool enabled = true;
        std::optional<std::string> message;
        bool operator==(const Entry&) const = default;
    };

    std::map<std::string, Entry> providers;

    bool operator==(const AIPolicy&) const = default;

    // The settings key of the kept copy.
    static constexpr const char* settingsKey = "ai.policy";

    // The document's address: the hosts table's AI policy base + "/config/ai.json".
    static std::string url();
    // Reads the remote document (top-level object keyed by provider id); only
    // "claude", "codex" and "ollama" are read. Nothing when it is no JSON object.
    static std::optional<AIPolicy> parse(const std::string& bytes);
    bool enabled(const std::string& provider) const;
    // The refusal sentence, or nothing when the provider may run.
    std::optional<std::string> offMessage(const std::string& provider) const;

    // The kept copy's form: {"providers": {id: {"enabled": b, "message": s}}}.
    nlohmann::json toJson() const;
    static std::optional<AIPolicy> fromJson(const nlohmann::json& json);
    // The kept copy from its settings text; an empty policy when absent or unreadable.
    static AIPolicy fromStored(const std::optional<std::string>& text);
    // The kept copy as settings text (sorted keys, slashes unescaped).
    std::string storedText() const;

    // Fetches the document and keeps it: `load` reads the kept copy's text,
    // `save` writes new text (its failure is ignored). Returns the policy in
    // force; never throws. Fetched only over verified HTTPS, or plain http on
    // the loopback interface (tests point the hosts table there).
    static AIPolicy refresh(HTTPTransport& transport, const std::function<std::optional<std::string>()>& load,
                            const std::function<void(const std::string&)>& save);
};

}  // namespace stillbrook
