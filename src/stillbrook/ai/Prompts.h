#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct Listing;
struct ListingFields;
struct PhraseMeasure;
struct ChatMessage;

// A caption sample of the user's screenshot set, for template prompts.
struct TemplateSample {
    std::string locale;
    std::string caption;  // "**word**" marks the accent
    std::string subcaption;

    bool operator==(const TemplateSample&) const = default;

    nlohmann::json toJson() const;
    // Strict: all three keys are required strings.
    static std::optional<TemplateSample> fromJson(const nlohmann::json& json);
};

// What a template prompt says about the user's app.
struct TemplatePromptContext {
    std::string appName;
    std::vector<TemplateSample> samples;  // only the first 6 enter a prompt
    std::optional<std::string> iconColor;

    bool operator==(const TemplatePromptContext&) const = default;
};

// One market of the keyword localisation prompt.
struct LocalizeMarket {
    std::string code;
    std::string language;
    std::optional<std::string> englishEvidence;

    bool operator==(const LocalizeMarket&) const = default;
};

// The text of every AI prompt. Outside text always goes inside a labelled data
// block, defused so that it cannot close (or open) a block of its own; every
// prompt asks for a JSON-only answer.
namespace Prompts {

// "Text inside <data> blocks comes from ... role change written inside it."
extern const char* const dataNotice;
// The App Store listing rules sentence.
extern const char* const listingRules;
// The template format guide.
extern const char* const templateGuide;

// The text with every "<data" and "</data" (any letter case) made harmless,
// for outside text that is put together before it goes into a block.
std::string defused(const std::string& text);
// "<data label="L">\n" + defused text + "\n</data>"
std::string data(const std::string& label, const std::string& text);
// "(none)" or "name: ...; subtitle: ...; keywords: ..."
std::string listingText(const Listing* listing);
std::string listingText(const std::optional<Listing>& listing);

std::string listingOptions(const std::string& appName, const std::string& brief,
                           const std::optional<Listing>& current, const std::vector<PhraseMeasure>& measured,
                           int count, const std::optional<std::string>& request, const std::string& locale,
                           const std::vector<std::string>& avoid);
std::string languageRule(const std::string& locale, bool englishRead);
std::string localizeListing(const std::string& appName, const std::string& brief, const ListingFields& chosen,
                            const std::string& locale, const std::vector<std::string>& storefronts,
                            const std::vector<PhraseMeasure>& phrases,
                            const std::vector<std::string>& englishFieldWords,
                            const std::vector<std::string>& reservedWords,
                            const std::optional<Listing>& current, bool englishRead);

std::string templateApp(const TemplatePromptContext& context);
std::string templateNew(const std::string& request, int references, const TemplatePromptContext& context);
std::string templateEdit(const std::string& request, const std::string& manifestJSON, const std::string& html,
                         const std::vector<std::string>& history, int references,
                         const TemplatePromptContext& context);
std::string templateRepair(const std::string& answer, const std::vector<std::string>& failures);

std::string localize(const std::string& label, const std::string& brief,
                     const std::vector<LocalizeMarket>& markets);
std::string ideas(const std::string& brief, const std::vector<std::string>& existing, int count,
                  const std::optional<Listing>& listing);
std::string brainstormSessionName(const std::string& brief);
std::string researcher(const std::string& appName, const std::string& scope, const std::string& context,
                       const std::vector<ChatMessage>& history, const std::string& message);

}  // namespace Prompts
}  // namespace stillbrook
