#pragma once
// Small readings that the tests of several areas make of what the program
// gives back: how often a text stands in another, the ids of a list of apps,
// a phrase for the captions, a stored store answer.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "stillbrook/captions/CaptionPhrases.h"
#include "stillbrook/model/StoreApp.h"

namespace testsupport {

// How many times `part` stands in the text, overlapping runs counted.
inline std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The stand-in for the program's check of whether a text carries a phrase,
// in any language: the phrase stands in it whole; an empty one never does.
inline bool carriesPhrase(std::string_view text, std::string_view phrase, std::string_view /*locale*/) {
    return !phrase.empty() && text.find(phrase) != std::string_view::npos;
}

// The apps' ids, in order.
inline std::vector<std::string> ids(const std::vector<stillbrook::StoreApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
}

// A caption phrase with nothing but its text.
inline stillbrook::CaptionPhrase captionPhrase(const std::string& text) {
    stillbrook::CaptionPhrase p;
    p.phrase = text;
    return p;
}

#ifdef TESSARINE_FIXTURES
// A stored answer of a store, from the fixtures' store folder.
inline std::string storeFixture(const std::string& name) {
    return readFile(std::string(TESSARINE_FIXTURES) + "/store/" + name);
}
#endif

}  // namespace testsupport
