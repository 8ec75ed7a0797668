/*
 * Holds what the composer's pages show and passes each change on through changed(). The setters
 * and publish() only announce, while edit() also schedules a save. The parts work on this object's
 * private state as friends and share its one thread pool, which is why the destructor has to end
 * their work in order.
 */
#include "quillmere/composer/ComposerState.h"

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/templates/TemplateLibrary.h"

namespace quillmere {

using namespace stillbrook;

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
    // The parts exist by now: their member initializers ran before this body.
    loading_->load();
    languages_->readListedLocales();
}

// Both stops come first so that the final wait is not for whole runs. That wait must stay: members
// go in reverse order of declaration, so the parts would be destroyed before the pool, with jobs
// still running.
ComposerState::~ComposerState() {
    exports_->stopExport();
    screens_->stopFetch();
    saver_->finish();
    workers_.waitForDone();
}

void ComposerState::announce() {
    Q_EMIT changed();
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

// Looks the selected id up afresh each time, so a selection whose shot has been removed gives none
// rather than a wrong index.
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

// The change works on a copy: if it throws, the published set stays as it was and nothing is
// announced or saved. Without a set it is not called.
void ComposerState::edit(const std::function<void(ShotSet&)>& change) {
    if (!set_) return;
    ShotSet copy = *set_;
    change(copy);
    set_ = std::move(copy);
    announce();
    saver_->scheduleSave();
}

ComposerThumbs& ComposerState::thumbs() const {
    return thumbs_ ? *thumbs_ : ComposerThumbs::shared();
}

}  // namespace quillmere
