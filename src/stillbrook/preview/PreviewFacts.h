#pragma once
// Where the searched phrase stands in the listing and in the captions of the
// new screenshot set.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ShotSet.h"

namespace stillbrook {

struct PreviewFacts {
    std::optional<std::string> inListing;  // "Name", "Subtitle" or absent
    std::optional<int> captionShot;        // 1-based
    int captioned = 0;
    int shots = 0;
    bool hasLanguage = false;

    bool operator==(const PreviewFacts&) const = default;

    // Whether a text carries a phrase under a locale's matching rules (the
    // caption tagger's test): (text, phrase, locale).
    using PhraseTest = std::function<bool(std::string_view, std::string_view, std::string_view)>;

    // `texts`: one entry per shot of the set, in set order, absent for a shot
    // without text in `locale`. A shot carries the phrase when its caption
    // without the "**" accent markers, one space and its sub-caption do.
    static PreviewFacts compute(const std::string& phrase, const std::optional<std::string>& name,
                                const std::optional<std::string>& subtitle,
                                const std::vector<std::optional<ShotText>>& texts, const std::string& locale,
                                bool hasLanguage, const PhraseTest& carries);
};

}  // namespace stillbrook
