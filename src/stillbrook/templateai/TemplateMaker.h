#pragma once
// A screenshot template written by the user's AI from a request in words:
// the prompt, reading the answer, the template rules, a render check at every
// size and, when anything failed, one repair round. Stores nothing; the
// editor keeps versions. Holds no mutable state: requests may run at once.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/templateai/TemplateChecker.h"
#include "stillbrook/templates/TemplateManifest.h"

namespace stillbrook {

class AIRunner;
class Wrenlow;

// A template as an answer gives it: manifest, markup, tweak and a note.
struct TemplateDraftValue {
    TemplateManifest manifest;
    std::string html;
    nlohmann::json tweak;  // null, or the tweak object
    std::string note;
    bool operator==(const TemplateDraftValue&) const = default;
};

// What the maker asks of the template rules: reading the pieces of an
// answer into a draft, the rules a draft must pass, and the draft compiled
// into the template the checker draws. The standard rules read the draft
// leniently, judge it by every template rule and compile it under the id
// "u-draft".
struct TemplateRules {
    std::function<std::optional<TemplateDraftValue>(
        const std::optional<nlohmann::json>& manifest, const std::optional<nlohmann::json>& html,
        const std::optional<nlohmann::json>& tweak, const std::string& note)>
        read;
    std::function<std::vector<std::string>(const TemplateDraftValue&)> validate;
    std::function<ComposerTemplate(const TemplateDraftValue&)> compile;

    static TemplateRules standard();
};

struct TemplateAIResult {
    std::optional<TemplateDraftValue> draft;
    std::optional<TemplateCheckReport> report;
    bool repaired = false;
    std::optional<std::string> failure;
    std::vector<std::string> lastFailures;
    int calls = 0;
    bool operator==(const TemplateAIResult&) const = default;
};

class TemplateMaker {
public:
    // One AI round; a stop request ends the round itself (the AI tool's
    // process with it) by throwing CancellationError.
    using Ask = std::function<std::string(const std::string& prompt, const std::vector<std::string>& pictures,
                                          std::stop_token stop)>;

    struct Evaluation {
        std::optional<TemplateDraftValue> draft;
        std::vector<std::string> failures;
        std::optional<TemplateCheckReport> report;
    };

    TemplateMaker(Ask ask, std::shared_ptr<const TemplateChecking> checker,
                  TemplateRules rules = TemplateRules::standard());

    // `ask` goes to the AI provider and model of the settings, through the
    // runner's checks, hooks and limiter (600 s).
    static TemplateMaker live(Wrenlow& wrenlow, std::shared_ptr<const TemplateChecking> checker);
    // The same with the settings read by `settings` at each ask.
    static TemplateMaker live(std::function<WrenlowSettings()> settings, AIRunner& ai,
                              std::shared_ptr<const TemplateChecking> checker);

    // Throws only what the AI call throws, or CancellationError when `stop`
    // is requested during either call or before the repair call.
    TemplateAIResult make(const std::string& request, const std::vector<std::string>& references,
                          const std::optional<TemplateDraftValue>& current,
                          const std::vector<std::string>& history, const TemplatePromptContext& context,
                          std::stop_token stop = {}) const;

    std::optional<TemplateDraftValue> parse(const std::string& answer) const;
    Evaluation evaluate(const std::string& answer) const;

    // The manifest without its id, with the tweak under "tweak" when it holds
    // a setting, as pretty JSON with sorted keys.
    static std::string manifestJSON(const TemplateManifest& manifest, const nlohmann::json& tweak);

    // The answer-shape line sent back when an answer could not be read.
    static const std::string& unreadableLine();
    static constexpr std::size_t maxNote = 300;

private:
    Ask ask_;
    std::shared_ptr<const TemplateChecking> checker_;
    TemplateRules rules_;
};

}  // namespace stillbrook
