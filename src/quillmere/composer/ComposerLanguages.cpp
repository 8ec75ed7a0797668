/*
 * Works out which languages a screenshot set can be offered and changes the set's own list, acting
 * on the shared ComposerState. A worker fills listedLocales_, and languageChoices combines it with
 * the markets and the loaded set on each call. Adding and removing both go through state_.edit and
 * do nothing while no set is loaded.
 */
#include "quillmere/composer/ComposerLanguages.h"

#include <algorithm>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using namespace stillbrook;

ComposerLanguages::ComposerLanguages(ComposerState& state) : state_(state) {}

void ComposerLanguages::readListedLocales() {
    runAndPost(
        state_.workers_, &state_,
        [core = state_.handover_.sharedWrenlow(), read = ComposerModel::listedLocales(state_.app_.id)] {
            return read(*core);
        },
        [this](std::vector<std::string> listed) {
            listedLocales_ = std::move(listed);
            Q_EMIT state_.changed();
        },
        [](std::exception_ptr error) {
            // The language menu offers the markets' languages and the set's
            // own without the listings; the next composer reads them again.
            Log::warn("composer: the app's listings could not be read: " + PlainError::describe(error));
        });
}

std::vector<std::string> ComposerLanguages::languageChoices() const {
    // The listings' languages as the worker read them (none until then).
    const auto& set = state_.set_;
    return ShotSetEdits::languageChoices(state_.app_.markets, listedLocales_, set ? &*set : nullptr);
}

void ComposerLanguages::addLanguage(const std::string& code) {
    const auto& current = state_.set_;
    // A code the set already has leaves even the shown language as it was.
    if (!current ||
        std::find(current->locales.begin(), current->locales.end(), code) != current->locales.end())
        return;
    // Switched before the edit, so whatever the edit sets off already finds the new language.
    state_.locale_ = code;
    state_.edit([&](ShotSet& set) { ShotSetEdits::addLanguage(set, code); });
}

void ComposerLanguages::removeLanguage(const std::string& code) {
    // With two languages one may go; with one, the call ends here.
    if (!state_.set_ || state_.set_->locales.size() < 2) return;
    state_.edit([&](ShotSet& set) {
        ShotSetEdits::removeLanguage(set, code, state_.locale_, state_.app_.primaryLocale);
    });
}

}  // namespace quillmere
