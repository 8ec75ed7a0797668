// The composer's work, each run on a worker of the pool it is handed to
// (but the save at quitting, which the GUI thread runs itself).
#include "quillmere/model/ComposerModel.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/composer/ComposerColors.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/preview/PreviewImages.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

namespace quillmere {

using namespace stillbrook;

// Nothing is read until the returned closure runs with a core; it holds copies, so the caller's
// locale may be gone by then. The result ends one of three ways: a set, a sentence in notMade when
// making one threw, or neither, as when the app has no set and create is false.
ScreenWork<ComposerModel::LoadedSet> ComposerModel::loadSet(std::int64_t appId, const std::string& locale,
                                                            bool create, std::optional<RGB> iconColor) {
    return [appId, locale, create, color = iconColor](Wrenlow& core) {
        LoadedSet loaded;
        std::vector<ShotSet> sets = core.composer().shotSets(appId);
        // An existing set is returned as stored: locale and iconColor matter only to a set made
        // below.
        if (!sets.empty()) {
            loaded.set = std::move(sets.front());
            return loaded;
        }
        if (!create) return loaded;
        try {
            auto id = core.composer().createShotSet(appId, "Main", "bold", {locale},
                                                    ComposerSizes::defaults(true), 6);
            auto made = core.composer().shotSet(id);
            // The color goes in by a second save, after the new set is read back. Only that save
            // counts in writes: a set made with a color returns 1, one made without returns 0.
            if (made && color) {
                made->options.colors["--bg"] = ComposerColors::shade(*color, 0.14).hex();
                made = core.composer().saveShotSet(*made);
                ++loaded.writes;
            }
            loaded.set = std::move(made);
        } catch (...) {
            // A throw from the color's save lands here too, after createShotSet has returned; set
            // then stays empty although the creation went through. A failure of the shotSets read
            // above is outside this try and reaches whoever runs the work.
            loaded.notMade = PlainError::describe(std::current_exception());
        }
        return loaded;
    };
}

// The set is taken by value and moved into the closure, so edits made after this call are not in
// what is saved.
ScreenWork<ShotSet> ComposerModel::saveSet(ShotSet set) {
    return [set = std::move(set)](Wrenlow& core) { return core.composer().saveShotSet(set); };
}

ScreenWork<ShotSet> ComposerModel::saveSetAtQuit(ShotSet set) {
    return [set = std::move(set)](Wrenlow& core) { return core.composer().saveShotSetAtQuit(set); };
}

ScreenWork<std::vector<std::string>> ComposerModel::listedLocales(std::int64_t appId) {
    return [appId](Wrenlow& core) {
        std::vector<std::string> listed;
        for (const auto& [code, listing] : core.keywords().listings(appId)) listed.push_back(code);
        return listed;
    };
}

ScreenWork<Board> ComposerModel::appStoreBoard(std::int64_t appId) {
    return [appId](Wrenlow& core) { return core.reports().board(appId, "ios", false); };
}

ScreenWork<nlohmann::json> ComposerModel::runAI(std::string prompt, std::string provider,
                                                std::optional<std::string> model) {
    // No catch here: a failed run reaches the caller as an exception, unlike loadSet's sentence.
    return [prompt = std::move(prompt), provider = std::move(provider), model = std::move(model)](
               Wrenlow& core) { return core.ai().runJSON(prompt, provider, model, std::nullopt); };
}

// Unlike the functions above, this builds its result at once, on the calling thread.
std::shared_ptr<SearchPreviewSource> ComposerModel::previewSource(const std::shared_ptr<Wrenlow>& core,
                                                                  const TrackedApp& app, bool snapshotMode) {
    // Documentation pictures need no network and always look the same.
    if (snapshotMode) return std::make_shared<DemoSearchPreviewSource>(core, app.id);
    // Shares ownership of the core while pointing at its store, so the store cannot go away while
    // the source holds this pointer.
    std::shared_ptr<StoreClient> store(core, &core->store());
    auto transport = std::make_shared<CurlTransport>(45);
    auto images = PreviewImageCache::inDataFolder(core->dataDir(), Clock::today());
    // Each call makes its own governor, so two sources do not share one's state.
    auto governor = std::make_shared<Governor>(Hosts::hostOf(Hosts::current().storeImages), 0.25, 4, 900,
                                               std::nullopt, 20, 300, std::make_shared<RealTime>());
    return std::make_shared<LiveSearchPreviewSource>(store, core->store().dayCache(), transport, images,
                                                     governor);
}

}  // namespace quillmere
