/*
 * Plans single renders from the set as it stands and gathers what is wrong with them. Both plan
 * and issues depend on context, which bundles the app's name, the lazily read icon and the screen
 * files.
 */
#include "quillmere/composer/ComposerFindings.h"

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/IconStore.h"

namespace quillmere {

using namespace stillbrook;

ComposerFindings::ComposerFindings(ComposerState& state) : state_(state) {}

std::optional<ComposerImage> ComposerFindings::iconImage() const {
    // The outer optional says whether the icon was looked up, the inner one whether it was found.
    // Filling the outer first makes a miss stick too, so the disk is searched once per object.
    if (icon_) return *icon_;
    icon_.emplace();
    if (!state_.app_.iconURL) return std::nullopt;
    const auto name = IconStore::name(*state_.app_.iconURL);
    // The store's own folder comes before the read-only ones, and the first file whose image info
    // can be read wins.
    std::vector<std::filesystem::path> dirs{IconStore::shared().dir()};
    for (const auto& dir : IconStore::shared().readOnlyDirs()) dirs.push_back(dir);
    for (const auto& dir : dirs) {
        const auto file = dir / name;
        if (auto info = ComposerImageIO::info(file)) {
            icon_ = ComposerImage{file, info->width, info->height};
            break;
        }
    }
    return *icon_;
}

ComposerContext ComposerFindings::context() const {
    return ComposerContext{state_.app_.name, iconImage(), state_.files_};
}

std::optional<PlannedRender> ComposerFindings::plan(const Shot& shot, const std::string& locale,
                                                    const std::string& sizeId) const {
    if (!state_.set_) return std::nullopt;
    auto size = ComposerSizes::byId(sizeId);
    if (!size) return std::nullopt;
    // The caller's shot may differ from the stored one, so it is swapped into a copy and the live
    // set stays unchanged.
    ShotSet copy = *state_.set_;
    for (auto& s : copy.shots)
        if (s.id == shot.id) {
            s = shot;
            break;
        }
    return ComposerJobs::plan(copy, shot, locale, *size, context(), std::nullopt, true);
}

std::vector<ComposerIssue> ComposerFindings::issues(const Shot& shot, const std::string& locale) {
    auto planned = plan(shot, locale, std::string(ComposerSize::requiredId));
    if (!planned) return {};
    auto out = planned->notes;
    auto box = state_.thumbs().box(*planned, 296);
    // Without findings from the box, the planning notes are returned alone.
    if (box->issues()) out.insert(out.end(), box->issues()->begin(), box->issues()->end());
    return out;
}

}  // namespace quillmere
