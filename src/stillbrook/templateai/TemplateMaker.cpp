/*
 * Turns a request in words into a checked template with at most two AI calls. An answer is parsed
 * into a draft, judged by the rules, compiled and drawn by the checker, and stops at the first
 * stage that finds fault. The faults of the first answer go back to the AI with that answer for
 * one repair, which passes through the same stages. The AI call, the checker and the rules are
 * handed in, so the flow itself depends on no particular provider or renderer.
 */
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateDraft.h"
#include "stillbrook/templates/TemplateTweak.h"
#include "stillbrook/templates/TemplateValidator.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook {

namespace {

// The order of the keys is their rank: the first one present wins, even when its value is null.
// Returns a copy, so the result may outlive the object.
std::optional<nlohmann::json> member(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto found = object.find(key);
        if (found != object.end()) return *found;
    }
    return std::nullopt;
}

// Fits a check's message into the middle of a sentence: "The template did not draw." becomes "the
// template did not draw" inside the brackets.
std::string failureSentence(std::string line) {
    while (!line.empty() && line.front() == '.') line.erase(line.begin());
    while (!line.empty() && line.back() == '.') line.pop_back();
    if (!line.empty()) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(line);
        UChar32 first = u.char32At(0);
        // The first character may take two UTF-16 units; U16_LENGTH gives 1 or 2, so the rest
        // never starts in the middle of a pair.
        icu::UnicodeString rest(u, U16_LENGTH(first));
        icu::UnicodeString lowered;
        lowered.append(u_tolower(first));
        lowered += rest;
        line.clear();
        lowered.toUTF8String(line);
    }
    return "The AI's template failed a check twice (" + line +
           "). Your last good version stays; try asking in other words.";
}

}  // namespace

TemplateRules TemplateRules::standard() {
    TemplateRules rules;
    // The pieces read leniently into a draft (defaults added, the tweak
    // clamped or dropped), then judged by every template rule.
    rules.read = [](const std::optional<nlohmann::json>& manifest, const std::optional<nlohmann::json>& html,
                    const std::optional<nlohmann::json>& tweak,
                    const std::string& note) -> std::optional<TemplateDraftValue> {
        auto draft = TemplateDraft::from(manifest, html, tweak, note);
        // Ends up as the unreadable line in evaluate(), the same as an answer without JSON.
        if (!draft) return std::nullopt;
        // An empty tweak is stored as null, which gives "no tweak" a single form; the two rules
        // below test is_object() to tell it apart.
        return TemplateDraftValue{draft->manifest, draft->html,
                                  draft->tweak.empty() ? nlohmann::json() : draft->tweak.toJson(),
                                  draft->note};
    };
    rules.validate = [](const TemplateDraftValue& draft) {
        std::optional<TemplateTweak> tweak;
        if (draft.tweak.is_object()) tweak = TemplateTweak::fromJson(draft.tweak);
        return TemplateValidator::validate(draft.manifest, draft.html, tweak);
    };
    rules.compile = [](const TemplateDraftValue& draft) {
        TemplateVersion version;
        version.manifest = draft.manifest;
        version.html = draft.html;
        if (draft.tweak.is_object())
            if (auto tweak = TemplateTweak::fromJson(draft.tweak)) version.tweak = *tweak;
        version.note = draft.note;
        return UserTemplate::compile(version, "u-draft", draft.manifest.name);
    };
    return rules;
}

TemplateMaker::TemplateMaker(Ask ask, std::shared_ptr<const TemplateChecking> checker, TemplateRules rules)
    : ask_(std::move(ask)), checker_(std::move(checker)), rules_(std::move(rules)) {}

TemplateMaker TemplateMaker::live(Wrenlow& wrenlow, std::shared_ptr<const TemplateChecking> checker) {
    // The lambda keeps a reference, as the overload below does with the runner, so both objects
    // must outlive the maker.
    return live([&wrenlow] { return wrenlow.setup().settings(); }, wrenlow.ai(), std::move(checker));
}

TemplateMaker TemplateMaker::live(std::function<WrenlowSettings()> settingsNow, AIRunner& ai,
                                  std::shared_ptr<const TemplateChecking> checker) {
    Ask ask = [settingsNow = std::move(settingsNow), &ai](
                  const std::string& prompt, const std::vector<std::string>& pictures, std::stop_token stop) {
        // Read anew at each ask: a provider changed in the settings between the first call and the
        // repair already applies to the repair.
        auto settings = settingsNow();
        std::optional<std::string> model;
        // A provider without an entry leaves the model unset rather than being an error.
        if (auto found = settings.aiModels.find(settings.aiProvider); found != settings.aiModels.end()) {
            model = found->second;
        }
        // The runner refuses a bad model name, asks the policy and the hooks,
        // and holds a slot of its limiter for the run itself.
        return ai.run(prompt, settings.aiProvider, model, std::nullopt, 600, pictures, stop);
    };
    return TemplateMaker(std::move(ask), std::move(checker));
}

const std::string& TemplateMaker::unreadableLine() {
    static const std::string line =
        "The answer was not the JSON asked for: "
        "{\"files\":{\"manifest.json\":{...},\"template.html\":\"...\"},\"note\":\"...\"}.";
    return line;
}

// Returns nothing when the answer holds no JSON object or the rules cannot read the pieces.
std::optional<TemplateDraftValue> TemplateMaker::parse(const std::string& answer) const {
    auto value = AIRunner::extractJSON(answer);
    if (!value || !value->is_object()) return std::nullopt;
    const nlohmann::json& root = *value;
    auto files = root.find("files");
    // The pieces may sit under "files" or directly in the root, so {"manifest":{...},"html":"..."}
    // is read as well. The note and the tweak are looked up in the root in both cases.
    const nlohmann::json& holder = (files != root.end() && files->is_object()) ? *files : root;
    std::string note;
    // A note of another type is ignored instead of spoiling the draft; a long one is cut by code
    // points, so no UTF-8 sequence is split.
    if (auto found = root.find("note"); found != root.end() && found->is_string()) {
        note = TextTools::firstCodePoints(found->get<std::string>(), maxNote);
    }
    return rules_.read(member(holder, {"manifest.json", "manifest"}),
                       member(holder, {"template.html", "html", "template"}), member(root, {"tweak"}), note);
}

// The order matters: compiling and drawing are reached only by a draft that broke no rule. A
// result passes when it has a draft and no failures; warnings stay in the report and do not count.
// A missing report means that nothing was drawn.
TemplateMaker::Evaluation TemplateMaker::evaluate(const std::string& answer) const {
    auto draft = parse(answer);
    if (!draft) return {std::nullopt, {unreadableLine()}, std::nullopt};
    auto problems = rules_.validate(*draft);
    if (!problems.empty()) return {draft, problems, std::nullopt};
    TemplateCheckReport report = checker_->check(rules_.compile(*draft));
    return {draft, report.failureLines(), report};
}

TemplateAIResult TemplateMaker::make(const std::string& request, const std::vector<std::string>& references,
                                     const std::optional<TemplateDraftValue>& current,
                                     const std::vector<std::string>& history,
                                     const TemplatePromptContext& context, std::stop_token stop) const {
    int pictures = static_cast<int>(references.size());
    // The current draft decides between editing and starting anew; the history goes into the edit
    // prompt alone.
    std::string prompt = current
                             ? Prompts::templateEdit(request, manifestJSON(current->manifest, current->tweak),
                                                     current->html, history, pictures, context)
                             : Prompts::templateNew(request, pictures, context);
    std::string first = ask_(prompt, references, stop);
    Evaluation one = evaluate(first);
    if (one.draft && one.failures.empty()) return {one.draft, one.report, false, std::nullopt, {}, 1};
    // Checking the first answer may have taken many drawings, so a stop requested meanwhile is
    // honoured before another call is spent.
    if (stop.stop_requested()) throw CancellationError();
    // The repair gets the first answer and its failures but not the reference pictures.
    std::string second = ask_(Prompts::templateRepair(first, one.failures), {}, stop);
    Evaluation two = evaluate(second);
    if (two.draft && two.failures.empty()) return {two.draft, two.report, true, std::nullopt, {}, 2};
    // The draft stays unset, so the caller gets no failed template to store by mistake.
    TemplateAIResult result;
    // The two can come from different rounds: if the first answer drew with failures and the
    // second was unreadable, the report is the first one's while lastFailures holds the second's
    // line.
    result.report = two.report ? two.report : one.report;
    // evaluate() gives a line whenever it has no draft, so failures are present here; the test
    // guards front() against an empty list.
    result.failure = failureSentence(two.failures.empty() ? std::string() : two.failures.front());
    result.lastFailures = two.failures;
    result.calls = 2;
    return result;
}

std::string TemplateMaker::manifestJSON(const TemplateManifest& manifest, const nlohmann::json& tweak) {
    nlohmann::json object = manifest.toJson();
    // Erasing a key and adding one below need an object; on other JSON types they would throw.
    if (!object.is_object()) object = nlohmann::json::object();
    object.erase("id");
    if (tweak.is_object() && !tweak.empty()) object["tweak"] = tweak;
    return JSON::string(object, true);
}

}  // namespace stillbrook
