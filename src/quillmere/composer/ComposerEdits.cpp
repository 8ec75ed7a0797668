/*
 * Changes to the set go through the state's edit(), with ShotSetEdits doing the work on the set it
 * is handed. Adding and removing also settle the selection afterwards, which those set edits never
 * see.
 */
#include "quillmere/composer/ComposerEdits.h"

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"

namespace quillmere {

using namespace stillbrook;

ComposerEdits::ComposerEdits(ComposerState& state) : state_(state) {}

ShotText ComposerEdits::text(std::optional<std::int64_t> shotId) const {
    // With no set there is nothing to read, so the caller gets a default ShotText.
    if (!state_.set_) return {};
    return ShotSetEdits::text(*state_.set_, shotId ? shotId : state_.selected_, state_.locale_);
}

void ComposerEdits::setText(std::optional<std::int64_t> shotId, const std::function<void(ShotText&)>& edit) {
    const auto id = shotId ? shotId : state_.selected_;
    state_.edit([&](ShotSet& set) { ShotSetEdits::setText(set, id, state_.locale_, edit); });
}

void ComposerEdits::setTemplate(const std::string& templateId, bool forShot) {
    state_.edit([&](ShotSet& set) { ShotSetEdits::setTemplate(set, state_.selected_, templateId, forShot); });
}

void ComposerEdits::setBackground(const std::string& colour, bool forShot) {
    state_.edit([&](ShotSet& set) { ShotSetEdits::setBackground(set, state_.selected_, colour, forShot); });
}

void ComposerEdits::addShot() {
    // A set already holding maxShots is left alone, selection included.
    if (!state_.set_ || state_.set_->shots.size() >= static_cast<std::size_t>(ShotSet::maxShots)) return;
    state_.edit([](ShotSet& set) { ShotSetEdits::addShot(set); });
    // Read only after the edit, since the new shot's id does not exist before it; relies on the
    // shot being appended last.
    state_.selected_ = state_.set_ && !state_.set_->shots.empty()
                           ? std::optional(state_.set_->shots.back().id)
                           : std::nullopt;
    state_.announce();
    state_.saver_->saveSoon();
}

void ComposerEdits::removeShot(std::int64_t shotId) {
    if (!state_.set_) return;
    state_.edit([&](ShotSet& set) { ShotSetEdits::removeShot(set, shotId); });
    // With shots 4, 7, 9 and 7 selected, removing 7 selects 4, while removing 9 leaves 7 selected.
    // Removing the last one left clears the selection.
    if (state_.selected_ == shotId)
        state_.selected_ =
            state_.set_->shots.empty() ? std::nullopt : std::optional(state_.set_->shots.front().id);
    state_.announce();
    state_.saver_->saveSoon();
}

void ComposerEdits::move(std::int64_t shotId, std::optional<std::int64_t> before) {
    state_.edit([&](ShotSet& set) { ShotSetEdits::move(set, shotId, before); });
}

}  // namespace quillmere
