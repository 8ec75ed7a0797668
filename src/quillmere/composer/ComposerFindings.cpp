#include "quillmere/composer/ComposerFindings.h"

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"

namespace quillmere {

using namespace stillbrook;

ComposerFindings::ComposerFindings(ComposerState& state) : state_(state) {}

std::optional<PlannedRender> ComposerFindings::plan(const Shot& shot, const std::string& locale,
                                                    const std::string& sizeId) const {
    if (!state_.set_) return std::nullopt;
    auto size = ComposerSizes::byId(sizeId);
    if (!size) return std::nullopt;
    ShotSet copy = *state_.set_;
    for (auto& s : copy.shots)
        if (s.id == shot.id) {
            s = shot;
            break;
        }
    return ComposerJobs::plan(copy, shot, locale, *size, state_.context(), std::nullopt, true);
}

std::vector<ComposerIssue> ComposerFindings::issues(const Shot& shot, const std::string& locale) {
    auto planned = plan(shot, locale, std::string(ComposerSize::requiredId));
    if (!planned) return {};
    auto out = planned->notes;
    auto box = state_.thumbs().box(*planned, 296);
    if (box->issues()) out.insert(out.end(), box->issues()->begin(), box->issues()->end());
    return out;
}

}  // namespace quillmere
