/*
 * Registers the functions that build the composer's side pages, each made from the ComposerState
 * passed in when a page is opened. The preview page reads the state through an adapter object,
 * while the captions and simulator pages get a struct of callbacks. Reads go from the page through
 * these to the state, and edits return by publish followed by a save request. Callbacks that touch
 * the state hold it in a QPointer and do nothing, or answer with an empty value, once it is gone.
 * The state's signals tell the preview and captions pages when to read again.
 */
#include "quillmere/window/ComposerSidePages.h"

#include <QDate>
#include <QPointer>

#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/captions/CaptionsPage.h"
#include "quillmere/capture/SimulatorCapturePage.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/preview/PreviewComposer.h"
#include "quillmere/preview/SearchPreviewPage.h"
#include "quillmere/templateeditor/ColumnsInstall.h"
#include "quillmere/templateeditor/TemplateWrenlowPage.h"
#include "quillmere/templatelibrary/TemplateLibraryPage.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/captions/CaptionPhrases.h"
#include "stillbrook/composerbase/ComposerSize.h"

namespace quillmere {

namespace {

// The pixel width of the captions page's shot pictures: the same render the
// composer's strip shows, so a shot drawn there is drawn here too.
constexpr int captionPicturePixels = 296;

// The preview's view of the composer: its app and set, raw screen thumbnails
// and the shared live renders at the required iPhone size.
class ComposerPreviewSource : public PreviewComposer {
public:
    // The app is copied once, so app() still answers after the state is destroyed; the rest goes
    // through the QPointer. The connections join signal to signal, so the page hears of a change
    // and then asks this source for the new values.
    ComposerPreviewSource(ComposerState& state, QObject* parent)
        : PreviewComposer(parent), state_(&state), app_(state.app()) {
        connect(&state, &ComposerState::changed, this, &PreviewComposer::setChanged);
        connect(&state.thumbs(), &ComposerThumbs::ticked, this, &PreviewComposer::thumbTick);
        connect(&ScreenThumbCache::shared(), &ScreenThumbCache::ready, this,
                &PreviewComposer::screenThumbReady);
    }

    const stillbrook::TrackedApp& app() const override { return app_; }

    // The pointer leads into the set the state holds, not to a copy, so read it again after
    // setChanged instead of keeping it.
    const stillbrook::ShotSet* set() const override {
        if (!state_ || !state_->set()) return nullptr;
        return &*state_->set();
    }

    // None covers three cases: the state is gone, the file name has no location, or the cache has
    // no image to give. The screenThumbReady signal is the cue to ask again.
    std::optional<QImage> screenThumb(const std::string& fileName) override {
        if (!state_) return std::nullopt;
        auto file = state_->files().url(fileName);
        if (!file) return std::nullopt;
        return ScreenThumbCache::shared().image(*file);
    }

    // Plans the shot for the locale, takes the composer's shared render of that plan and wraps it
    // in a PreviewBox that gets the image when it is there. Null means there is nothing to show:
    // no set, an index out of range, no plan or no render box.
    std::shared_ptr<PreviewBox> box(int index, const std::string& locale, int px) override {
        if (!state_ || !state_->set() || index < 0) return nullptr;
        const auto& shots = state_->set()->shots;
        // The sign was tested above, before this cast to an unsigned type. With three shots, 0 to
        // 2 pass and 3 stops here, ahead of the indexing below.
        if (static_cast<std::size_t>(index) >= shots.size()) return nullptr;
        auto planned = state_->findings().plan(shots[static_cast<std::size_t>(index)], locale,
                                               std::string(stillbrook::ComposerSize::requiredId));
        if (!planned) return nullptr;
        auto thumb = state_->thumbs().box(*planned, px);
        if (!thumb) return nullptr;
        // The plan and width make the key, so equal requests share one PreviewBox while someone
        // holds it. An expired entry fails the lock and is overwritten with a new box further
        // down.
        const std::string key = ComposerThumbs::key(*planned, px);
        if (auto found = boxes_.find(key); found != boxes_.end())
            if (auto kept = found->second.lock()) return kept;
        auto shown = std::make_shared<PreviewBox>();
        // Weak because the connection below stores this lambda: a strong pointer would let the box
        // keep itself alive through its own connection, which ends only when the box or the render
        // box is destroyed.
        std::weak_ptr<PreviewBox> weak = shown;
        auto deliver = [weak, thumb] {
            if (auto target = weak.lock(); target && !thumb->image().isNull())
                target->setImage(thumb->image());
        };
        // A render finished before this call is delivered at once; the connection covers one that
        // lands later. With the PreviewBox as context object, the connection goes when the box
        // does.
        if (thumb->done()) deliver();
        QObject::connect(thumb.get(), &ThumbBox::filled, shown.get(), deliver);
        // The preview box keeps the composer's box alive while it is shown.
        holders_[key] = thumb;
        boxes_[key] = shown;
        return shown;
    }

private:
    QPointer<ComposerState> state_;
    stillbrook::TrackedApp app_;
    std::map<std::string, std::weak_ptr<PreviewBox>> boxes_;
    std::map<std::string, std::shared_ptr<ThumbBox>> holders_;
};

// The preview page with its source, which lives as long as the page.
QWidget* makePreview(ComposerState& state, QWidget* parent) {
    // The page's constructor needs the source, so the source is made first without a parent and
    // handed to the page afterwards. A QObject deletes its children in its base destructor, so the
    // source is still there while the page's own destructor runs.
    auto* source = new ComposerPreviewSource(state, nullptr);
    auto* page =
        new SearchPreviewPage(*source, state.handover().sharedWrenlow(), state.handover().snapshotMode(),
                              &stillbrook::CaptionTagger::contains, parent);
    source->setParent(page);
    return page;
}

QWidget* makeCaptions(ComposerState& state, QWidget* parent) {
    Handover& handover = state.handover();
    Feedback& feedback = state.feedback();
    QPointer<ComposerState> guarded(&state);
    CaptionsHost host;
    host.app = state.app();
    // Always the App Store board: the Google Play view replaces the model's
    // own board with its ranks.
    host.loadBoard = [core = handover.sharedWrenlow(), read = ComposerModel::appStoreBoard(state.app().id)] {
        return read(*core);
    };
    host.history = handover.sharedWrenlow();
    // Read once while the page is built; the changed handler below refreshes only the set and the
    // locale.
    host.context = state.findings().context();
    // The provider, its model and its readiness are read from the settings model
    // at each use, so a change in Settings reaches the next request.
    QPointer<SettingsModel> shownSettings(&state.settingsModel());
    host.ai = [shownSettings]() -> CaptionsAI {
        CaptionsAI choice;
        if (!shownSettings) return choice;
        const auto& settings = shownSettings->shownSettings();
        choice.provider = settings.aiProvider;
        // With no entry for the provider, or an empty name, the model keeps the default of
        // CaptionsAI.
        if (auto chosen = settings.aiModels.find(settings.aiProvider);
            chosen != settings.aiModels.end() && !chosen->second.empty())
            choice.model = chosen->second;
        // Only the chosen provider's status counts; if none is listed, ready keeps its default.
        for (const auto& status : shownSettings->aiStatus())
            if (status.provider == settings.aiProvider) {
                choice.ready = status.ready();
                break;
            }
        return choice;
    };
    auto core = handover.sharedWrenlow();
    // Provider and model come from the caller's argument, not from a second look at the settings,
    // so a request runs with the choice it was started with.
    host.runAI = [core](const std::string& prompt, const CaptionsAI& ai) {
        return ComposerModel::runAI(prompt, ai.provider, ai.model)(*core);
    };
    host.setChanged = [guarded](const stillbrook::ShotSet& set) {
        if (!guarded) return;
        guarded->publish(set);
        guarded->saver().scheduleSave();
    };
    host.saveSoon = [guarded] {
        if (guarded) guarded->saver().saveSoon();
    };
    // Capturing a reference by reference binds the Feedback object itself, not the local name, so
    // the callback works after this function returns. It has no guard: the Feedback must outlive
    // the page.
    host.flash = [&feedback](const QString& text) { feedback.flash(text.toStdString()); };
    // Each shot's picture is the shared render at the required size, 296
    // pixels wide; the page asks again whenever a render lands. The boxes
    // asked for last are held so a full cache cannot drop them while shown.
    auto held = std::make_shared<std::map<std::int64_t, std::shared_ptr<ThumbBox>>>();
    // The map sits behind a shared_ptr so that copies of this callback share it and the
    // non-mutable lambda can write to it. It is keyed by shot id: asking for a shot in another
    // locale replaces the box held for it before.
    host.picture = [guarded, held](const stillbrook::ShotSet&, const stillbrook::Shot& shot,
                                   const std::string& locale) -> std::optional<QImage> {
        if (!guarded) return std::nullopt;
        auto planned =
            guarded->findings().plan(shot, locale, std::string(stillbrook::ComposerSize::requiredId));
        if (!planned) return std::nullopt;
        auto box = guarded->thumbs().box(*planned, captionPicturePixels);
        if (!box) return std::nullopt;
        (*held)[shot.id] = box;
        // The box was stored before this test, so a render still under way stays held. The page
        // gets none for now and asks again on the ticked signal connected below.
        if (!box->done() || box->image().isNull()) return std::nullopt;
        return box->image();
    };
    host.aiAnswer = PreviewHooks::aiAnswer;
    host.today = [] { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString(); };
    auto* page = new CaptionsPage(std::move(host), parent);
    // Filled by hand first, because the changed signal reports only what happens after the
    // connection is made.
    page->setSet(state.set());
    page->setLocale(qs(state.locale()));
    // The page is the context object, so its raw pointer is never used after its deletion; the
    // state needs the guard.
    QObject::connect(&state, &ComposerState::changed, page, [page, guarded] {
        if (!guarded) return;
        page->setSet(guarded->set());
        page->setLocale(qs(guarded->locale()));
    });
    // The ai callback reads the settings only when asked, so the model must be told that the
    // answer may differ. Both the choice of provider and its readiness feed that answer, hence two
    // connections.
    QObject::connect(&state.settingsModel(), &SettingsModel::settingsChanged, page,
                     [page] { page->model()->aiChanged(); });
    QObject::connect(&state.settingsModel(), &SettingsModel::aiStatusChanged, page,
                     [page] { page->model()->aiChanged(); });
    QObject::connect(&state.thumbs(), &ComposerThumbs::ticked, page, [page] { page->refreshPictures(); });
    // The locale belongs to the state: the page's request goes there, and the handler above brings
    // the state's locale back to the page.
    QObject::connect(page, &CaptionsPage::localeRequested, &state, [guarded](const QString& locale) {
        if (guarded) guarded->setLocale(locale.toStdString());
    });
    return page;
}

QWidget* makeSimulator(ComposerState& state, QWidget* parent) {
    QPointer<ComposerState> guarded(&state);
    CaptureComposer composer;
    composer.app = state.app();
    composer.files = state.files();
    // Set and locale are fetched at each call, so the page sees later edits; the app and files are
    // taken once, above.
    composer.set = [guarded]() -> std::optional<stillbrook::ShotSet> {
        return guarded ? guarded->set() : std::nullopt;
    };
    composer.locale = [guarded] { return guarded ? guarded->locale() : std::string(); };
    // A missing set is ignored, so it can't replace the one in the state.
    composer.addImages = [guarded](const std::optional<stillbrook::ShotSet>& set) {
        if (!guarded || !set) return;
        guarded->publish(*set);
        guarded->saver().saveSoon();
    };
    composer.showSetPage = [guarded] {
        if (guarded) guarded->setPage(ComposerPage::set());
    };
    composer.flash = [&feedback = state.feedback()](const QString& text) {
        feedback.flash(text.toStdString());
    };
    return new SimulatorCapturePage(std::move(composer), parent);
}

}  // namespace

// Only registers the factories; no page is built until one of them is called with a state and a
// parent.
void installComposerSidePages() {
    using Kind = ComposerPage::Kind;
    ComposerPages::install(Kind::preview, [](ComposerState& state, const ComposerPage&, QWidget* parent) {
        return makePreview(state, parent);
    });
    ComposerPages::install(Kind::captions, [](ComposerState& state, const ComposerPage&, QWidget* parent) {
        return makeCaptions(state, parent);
    });
    ComposerPages::install(Kind::library, [](ComposerState& state, const ComposerPage&, QWidget* parent) {
        return new TemplateLibraryPage(state, parent);
    });
    // The one factory here that reads its ComposerPage, since it needs the id of the template to
    // open.
    ComposerPages::install(Kind::wrenlow,
                           [](ComposerState& state, const ComposerPage& page, QWidget* parent) {
                               return new TemplateWrenlowPage(state, page.templateId, parent);
                           });
    installWrenlowColumns();
    ComposerPages::install(Kind::simulator, [](ComposerState& state, const ComposerPage&, QWidget* parent) {
        return makeSimulator(state, parent);
    });
}

}  // namespace quillmere
