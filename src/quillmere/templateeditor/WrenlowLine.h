#pragma once
// One line of the template editor's chat: a request the user typed, a
// version the AI wrote, or a request that produced no version.
#include <QUuid>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

struct WrenlowLine {
    enum class Kind { user, ai, failure };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::user;
    // The user's request, the note of a version, or the failure's sentence.
    std::string text;
    // ai lines: the one-based number of the version the line produced.
    std::optional<int> version;
    // user lines of a request sent in this editor: the user's own pictures.
    std::vector<std::filesystem::path> references;
    // ai lines: whether the version passed the checks.
    bool passed = false;

    bool operator==(const WrenlowLine&) const = default;
    std::size_t hash() const;

    static WrenlowLine user(std::string text, std::vector<std::filesystem::path> references = {});
    static WrenlowLine ai(std::string text, int version, bool passed);
    static WrenlowLine failure(std::string text);
};

}  // namespace quillmere
