/*
 * Builds the lines of the chat, one factory for each kind, and hashes a line over the fields that
 * equality compares.
 */
#include "quillmere/templateeditor/WrenlowLine.h"

#include <functional>

#include "stillbrook/model/Hashing.h"

namespace quillmere {

// An absent version adds 0 and a present one its hash plus one, so no version and a hash of zero
// differ. Each new line gets a fresh id, so two lines made separately from the same text are not
// equal.
std::size_t WrenlowLine::hash() const {
    std::size_t seed = qHash(id);
    stillbrook::Hashing::combine(seed, static_cast<std::size_t>(kind));
    stillbrook::Hashing::combine(seed, std::hash<std::string>{}(text));
    stillbrook::Hashing::combine(seed, version ? std::hash<int>{}(*version) + 1 : 0);
    for (const auto& reference : references)
        stillbrook::Hashing::combine(seed, std::filesystem::hash_value(reference));
    stillbrook::Hashing::combine(seed, passed ? 1 : 0);
    return seed;
}

WrenlowLine WrenlowLine::user(std::string text, std::vector<std::filesystem::path> references) {
    WrenlowLine line;
    line.kind = Kind::user;
    line.text = std::move(text);
    line.references = std::move(references);
    return line;
}

WrenlowLine WrenlowLine::ai(std::string text, int version, bool passed) {
    WrenlowLine line;
    line.kind = Kind::ai;
    line.text = std::move(text);
    line.version = version;
    line.passed = passed;
    return line;
}

WrenlowLine WrenlowLine::failure(std::string text) {
    WrenlowLine line;
    line.kind = Kind::failure;
    line.text = std::move(text);
    return line;
}

}  // namespace quillmere
