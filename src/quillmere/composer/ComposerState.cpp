#include "quillmere/composer/ComposerState.h"

#include <QPointer>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/templates/TemplateLibrary.h"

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
    const std::size_t pixels = bitmap->rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += bitmap->rgb[i * 3 + static_cast<std::size_t>(c)];
    auto channel = [&](int c) { return std::round(sum[c] / static_cast<double>(pixels)) / 255.0; };
    return RGB(channel(0), channel(1), channel(2), 1);
}

}  // namespace

ComposerState::ComposerState(SettingsModel& settings, Feedback& feedback, Handover& handover, TrackedApp app,
                             QObject* parent)
    : QObject(parent),
      settings_(settings),
      feedback_(feedback),
      handover_(handover),
      app_(std::move(app)),
      files_(handover.dataDir()) {
    workers_.setMaxThreadCount(2);
    // The user's own templates join the gallery: reading the library makes
    // the registry exactly what is stored (unreadable files are skipped).
    TemplateLibrary(handover.dataDir()).all();
    load();
    languages_->readListedLocales();
}

ComposerState::~ComposerState() {
    exports_->stopExport();
    screens_->stopFetch();
    saver_->finish();
    workers_.waitForDone();
}

void ComposerState::announce() {
    Q_EMIT changed();
}

void ComposerState::load() {
    if (auto icon = findings_->iconImage()) iconColor_ = averageColor(icon->file);
    // The set is read (or, the first time, made) on a worker; the screen
    // says it is opening the set until it is back.
    loadingSet_ = true;
    const bool create = !(handover_.snapshotMode() && !ComposerHooks::createIfMissing);
    QPointer<ComposerState> self(this);
    handover_.inBackground(
        ComposerModel::loadSet(app_.id, app_.primaryLocale, create, iconColor_),
        [self](Outcome<ComposerModel::LoadedSet>& outcome) {
            if (!self) return;
            self->loadingSet_ = false;
            if (outcome.index() == 0) {
                const std::string why = PlainError::describe(std::get<0>(outcome));
                Log::warn("composer: the screenshot sets could not be read: " + why);
                self->feedback_.flash(why);
            } else {
                ComposerModel::LoadedSet& loaded = std::get<1>(outcome);
                self->saver_->addWrites(loaded.writes);
                if (loaded.notMade) {
                    Log::warn("composer: a screenshot set could not be made: " + *loaded.notMade);
                    self->feedback_.flash(*loaded.notMade);
                }
                self->adoptLoaded(std::move(loaded.set));
            }
            self->announce();
        });
}

void ComposerState::adoptLoaded(std::optional<ShotSet> set) {
    set_ = std::move(set);
    if (!set_) return;
    const auto& locales = set_->locales;
    if (std::find(locales.begin(), locales.end(), locale_) == locales.end())
        locale_ = locales.empty() ? app_.primaryLocale : locales.front();
    if (!selected_ || !shotIndex())
        selected_ = set_->shots.empty() ? std::nullopt : std::optional(set_->shots.front().id);
    exports_->takeSizes(set_->sizes);
}

void ComposerState::publish(ShotSet set) {
    set_ = std::move(set);
    announce();
}

void ComposerState::setLocale(const std::string& locale) {
    locale_ = locale;
    announce();
}

void ComposerState::setSelected(std::optional<std::int64_t> id) {
    selected_ = id;
    announce();
}

void ComposerState::setEditorOpen(bool open) {
    editorOpen_ = open;
    announce();
}

void ComposerState::setPage(const ComposerPage& page) {
    page_ = page;
    announce();
}

void ComposerState::setEditorSize(const std::string& size) {
    editorSize_ = size;
    announce();
}

void ComposerState::setLibrarySelection(const std::optional<std::string>& id) {
    librarySelection_ = id;
    announce();
}

std::optional<std::size_t> ComposerState::shotIndex() const {
    if (!set_ || !selected_) return std::nullopt;
    for (std::size_t i = 0; i < set_->shots.size(); ++i)
        if (set_->shots[i].id == *selected_) return i;
    return std::nullopt;
}

std::optional<Shot> ComposerState::shot() const {
    auto index = shotIndex();
    if (!index) return std::nullopt;
    return set_->shots[*index];
}

void ComposerState::edit(const std::function<void(ShotSet&)>& change) {
    if (!set_) return;
    ShotSet copy = *set_;
    change(copy);
    set_ = std::move(copy);
    announce();
    saver_->scheduleSave();
}

void ComposerState::adopt(const ShotSet& before, ShotSet stored) {
    bool selectionGone = false;
    if (selected_) {
        selectionGone = std::none_of(stored.shots.begin(), stored.shots.end(),
                                     [&](const Shot& s) { return s.id == *selected_; });
        if (selectionGone)
            for (std::size_t i = 0; i < before.shots.size(); ++i)
                if (before.shots[i].id == *selected_ && i < stored.shots.size()) {
                    selected_ = stored.shots[i].id;
                    break;
                }
    }
    const bool hadNew =
        std::any_of(before.shots.begin(), before.shots.end(), [](const Shot& s) { return s.id < 1; });
    if (hadNew) set_ = std::move(stored);
    Q_EMIT saved();
    if (hadNew || selectionGone) announce();
}

ComposerThumbs& ComposerState::thumbs() const {
    return thumbs_ ? *thumbs_ : ComposerThumbs::shared();
}

}  // namespace quillmere
