/*
 * Brings the screenshot set into the shared ComposerState, first from a background read and later
 * from the result of each save. load starts the read, and its callback hands the set to
 * takeLoaded, which settles the shown language and the selected shot before the state announces.
 * takeStored then carries the selection over to stored ids.
 */
#include "quillmere/composer/ComposerLoading.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// The mean colour of a picture (the app's icon).
std::optional<RGB> averageColor(const std::filesystem::path& image) {
    auto bitmap = ComposerImageIO::load(image);
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return std::nullopt;
    // The mean of every pixel: what drawing the picture into one pixel with
    // smooth scaling gives.
    double sum[3] = {0, 0, 0};
    // The count comes from the buffer, at three values a pixel, so the loop stays inside it.
    const std::size_t pixels = bitmap->rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += bitmap->rgb[i * 3 + static_cast<std::size_t>(c)];
    // Rounds the mean to a whole step of 255 before scaling to 0…1: two pixels summing to 301 give
    // 150.5, then 151, then about 0.592.
    auto channel = [&](int c) { return std::round(sum[c] / static_cast<double>(pixels)) / 255.0; };
    return RGB(channel(0), channel(1), channel(2), 1);
}

}  // namespace

ComposerLoading::ComposerLoading(ComposerState& state) : state_(state) {}

void ComposerLoading::load() {
    // Done before the read starts, because loadSet takes the colour as an argument.
    if (auto icon = state_.findings_->iconImage()) iconColor_ = averageColor(icon->file);
    // The set is read (or, the first time, made) on a worker; the screen
    // says it is opening the set until it is back.
    loading_ = true;
    // False only in snapshot mode with the createIfMissing hook off; otherwise a missing set may
    // be made.
    const bool create = !(state_.handover_.snapshotMode() && !ComposerHooks::createIfMissing);
    // The state can be destroyed while the worker runs. The guard turns null then, and this object
    // is reached through it, so one check covers both.
    QPointer<ComposerState> self(&state_);
    state_.handover_.inBackground(
        ComposerModel::loadSet(state_.app_.id, state_.app_.primaryLocale, create, iconColor_),
        [self](Outcome<ComposerModel::LoadedSet>& outcome) {
            if (!self) return;
            ComposerLoading& loading = *self->loading_;
            loading.loading_ = false;
            // Index 0 holds the error and index 1 the loaded set.
            if (outcome.index() == 0) {
                const std::string why = PlainError::describe(std::get<0>(outcome));
                Log::warn("composer: the screenshot sets could not be read: " + why);
                self->feedback_.flash(why);
            } else {
                ComposerModel::LoadedSet& loaded = std::get<1>(outcome);
                self->saver_->addWrites(loaded.writes);
                // This can come with a read that otherwise succeeded, so the result is still taken
                // in below.
                if (loaded.notMade) {
                    Log::warn("composer: a screenshot set could not be made: " + *loaded.notMade);
                    self->feedback_.flash(*loaded.notMade);
                }
                loading.takeLoaded(std::move(loaded.set));
            }
            // Announced after a failure too, since loading_ has changed either way.
            self->announce();
        });
}

// Replaces the shown set, even with none. The language stays if the new set has it, else the set's
// first one is taken, or the app's primary language when the set lists none. The selection stays
// while shotIndex() finds it, else it moves to the first shot, or to none in an empty set.
void ComposerLoading::takeLoaded(std::optional<ShotSet> set) {
    auto& shown = state_.set_;
    shown = std::move(set);
    if (!shown) return;
    const auto& locales = shown->locales;
    if (std::find(locales.begin(), locales.end(), state_.locale_) == locales.end())
        state_.locale_ = locales.empty() ? state_.app_.primaryLocale : locales.front();
    if (!state_.selected_ || !state_.shotIndex())
        state_.selected_ = shown->shots.empty() ? std::nullopt : std::optional(shown->shots.front().id);
    state_.exports_->takeSizes(shown->sizes);
}

// Shots are matched by position, because a new shot's id changes when it is stored. With ids 5, -1
// before and 5, 9 stored, a selected -1 is missing from the stored list; it stood at index 1, so
// the selection becomes 9. This must run before stored is moved away below.
void ComposerLoading::takeStored(const ShotSet& before, ShotSet stored) {
    auto& selected = state_.selected_;
    bool selectionGone = false;
    if (selected) {
        selectionGone = std::none_of(stored.shots.begin(), stored.shots.end(),
                                     [&](const Shot& s) { return s.id == *selected; });
        if (selectionGone)
            for (std::size_t i = 0; i < before.shots.size(); ++i)
                if (before.shots[i].id == *selected && i < stored.shots.size()) {
                    selected = stored.shots[i].id;
                    break;
                }
    }
    // Ids below 1 mark shots that had not been stored yet. Only then does the stored set replace
    // the shown one; otherwise the shown set stays as it is.
    const bool hadNew =
        std::any_of(before.shots.begin(), before.shots.end(), [](const Shot& s) { return s.id < 1; });
    if (hadNew) state_.set_ = std::move(stored);
    Q_EMIT state_.saved();
    if (hadNew || selectionGone) state_.announce();
}

}  // namespace quillmere
