#include "quillmere/templateeditor/WrenlowLine.h"

#include <functional>

namespace quillmere {

namespace {

void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t WrenlowLine::hash() const {
    std::size_t seed = qHash(id);
    mix(seed, static_cast<std::size_t>(kind));
    mix(seed, std::hash<std::string>{}(text));
    mix(seed, version ? std::hash<int>{}(*version) + 1 : 0);
    for (const auto& reference : references) mix(seed, std::filesystem::hash_value(reference));
    mix(seed, passed ? 1 : 0);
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
