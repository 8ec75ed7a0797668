/*
 * Checks the listing first and then each shot's texts for the phrase, leaving the matching rule
 * itself to the carries function passed in.
 */
#include "stillbrook/preview/PreviewFacts.h"

namespace stillbrook {

namespace {

std::string withoutAccents(std::string caption) {
    // Erasing pulls the rest of the text back, so the search resumes at the same position:
    // "**Fast** notes" becomes "Fast notes".
    for (auto at = caption.find("**"); at != std::string::npos; at = caption.find("**", at))
        caption.erase(at, 2);
    return caption;
}

bool blank(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos;
}

}  // namespace

PreviewFacts PreviewFacts::compute(const std::string& phrase, const std::optional<std::string>& name,
                                   const std::optional<std::string>& subtitle,
                                   const std::vector<std::optional<ShotText>>& texts,
                                   const std::string& locale, bool hasLanguage, const PhraseTest& carries) {
    PreviewFacts facts;
    if (name && carries(*name, phrase, locale))
        facts.inListing = "Name";
    else if (subtitle && carries(*subtitle, phrase, locale))
        facts.inListing = "Subtitle";
    facts.shots = static_cast<int>(texts.size());
    facts.hasLanguage = hasLanguage;
    // The listing result and the shot count are already set here, so they hold even without a
    // language.
    if (texts.empty() || !hasLanguage) return facts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i]) continue;
        if (!blank(texts[i]->caption)) ++facts.captioned;
        // Only the first matching shot is kept, but the loop runs on to count the remaining
        // captions.
        if (!facts.captionShot &&
            carries(withoutAccents(texts[i]->caption) + " " + texts[i]->subcaption, phrase, locale))
            facts.captionShot = static_cast<int>(i) + 1;
    }
    return facts;
}

}  // namespace stillbrook
