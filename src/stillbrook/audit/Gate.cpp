/*
 * Writes a gate as a two-key JSON object, reads it back only when both keys hold strings, and
 * hashes it for use in unordered containers.
 */
#include "stillbrook/audit/Gate.h"

#include <nlohmann/json.hpp>

namespace stillbrook {

nlohmann::json Gate::toJson() const {
    return nlohmann::json{{"level", level}, {"message", message}};
}

std::optional<Gate> Gate::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto level = j.find("level");
    auto message = j.find("message");
    // Only the types are tested: a level outside the known words is read as it stands.
    if (level == j.end() || !level->is_string() || message == j.end() || !message->is_string()) {
        return std::nullopt;
    }
    return Gate{level->get<std::string>(), message->get<std::string>()};
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::Gate>::operator()(const stillbrook::Gate& g) const noexcept {
    // Multiplication binds tighter than ^, so the level's hash is scaled before the message's is
    // mixed in. Both compared members take part, which keeps equal gates at equal hashes.
    return std::hash<std::string>{}(g.level) * 31 ^ std::hash<std::string>{}(g.message);
}
