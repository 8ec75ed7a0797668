#pragma once
// What the composer's renders draw from (the app's name, its icon, the screen
// files) and what they find, and the renders it plans: a shot in a language
// at a size, drawn from the set as shown.
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/ComposerIssue.h"
#include "stillbrook/templates/ComposerImage.h"

namespace quillmere {

class ComposerState;

class ComposerFindings {
public:
    explicit ComposerFindings(ComposerState& state);

    // The app's icon as the renders draw it, read once; none when it has no
    // icon or its file is not kept.
    std::optional<stillbrook::ComposerImage> iconImage() const;
    stillbrook::ComposerContext context() const;

    // Planning notes then the render's findings of a shot at the 6.3" size.
    std::vector<stillbrook::ComposerIssue> issues(const stillbrook::Shot& shot, const std::string& locale);
    // One render of a shot (the set's shot of the same id replaced by it) in
    // a language at a size; none without a set, for an unknown size or when
    // no template can be used.
    std::optional<stillbrook::PlannedRender> plan(const stillbrook::Shot& shot, const std::string& locale,
                                                  const std::string& sizeId) const;

private:
    ComposerState& state_;
    mutable std::optional<std::optional<stillbrook::ComposerImage>> icon_;
};

}  // namespace quillmere
