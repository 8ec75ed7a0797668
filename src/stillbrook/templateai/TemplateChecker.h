#pragma once
// Proof that a template draws before anybody may use it: sample pages filled
// with the user's own captions, drawn at every size the template supports,
// with the renderer's store-rule findings plus slow and failed drawing, in
// one report. Keeps no state, never throws, writes nothing.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/templates/ComposerTemplate.h"

namespace stillbrook {

struct TemplateCheckSample {
    std::string locale;
    SlotFill fill;
    bool operator==(const TemplateCheckSample&) const = default;
};

struct TemplateCheckReport {
    std::vector<ComposerIssue> issues;
    std::vector<std::string> sizes;      // checked size ids, catalogue order
    std::vector<std::string> languages;  // sample locales that drew, sample order
    std::optional<double> worstContrast;
    double slowest = 0;

    bool operator==(const TemplateCheckReport&) const = default;

    std::vector<ComposerIssue> failures() const;
    std::vector<ComposerIssue> warnings() const;
    // The failure messages in order, each once: shown to the user and sent
    // back to the AI for repair.
    std::vector<std::string> failureLines() const;
    bool failed(std::string_view code) const;
    bool failed(const std::set<std::string>& codes) const;
};

class TemplateChecking {
public:
    virtual ~TemplateChecking() = default;
    virtual TemplateCheckReport check(const ComposerTemplate& tpl) const = 0;
};

class RenderTemplateChecker : public TemplateChecking {
public:
    using Render = std::function<ComposerRenderer::Output(const ComposerRenderer::Job&)>;

    static constexpr double timeLimit = 2.0;
    static const std::vector<std::string>& previewSizes();  // "iphone-63", "ipad-13", "play-phone"

    // `render` defaults to the shared renderer.
    explicit RenderTemplateChecker(std::vector<TemplateCheckSample> samples, Render render = {});

    // One sample per locale of the set at most: the shot with the longest
    // caption there (earliest on a tie), when its planned caption is not empty.
    static std::vector<TemplateCheckSample> samples(const ShotSet& set, const ComposerContext& ctx);

    TemplateCheckReport check(const ComposerTemplate& tpl) const override;
    static TemplateCheckReport run(const ComposerTemplate& tpl,
                                   const std::vector<TemplateCheckSample>& samples,
                                   const Render& render = {});

    const std::vector<TemplateCheckSample>& sampleList() const { return samples_; }

private:
    std::vector<TemplateCheckSample> samples_;
    Render render_;
};

}  // namespace stillbrook
