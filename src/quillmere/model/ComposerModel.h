#pragma once
// The composer's part of the window's model: the work its screens hand to
// a worker for the screenshot set (the first read that makes one, the saves),
// the languages the app is listed in, and the side pages' board and AI runs.
// It alone names the facade's parts the composer's screens reach; the screens
// keep how the answers show.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/model/ScreenWork.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/RGB.h"

namespace stillbrook {
class SearchPreviewSource;
class Wrenlow;
struct TrackedApp;
}  // namespace stillbrook

namespace quillmere {

class ComposerModel {
public:
    // The set the composer's first read found or made, with how many writes
    // that took and why none could be made, in a sentence.
    struct LoadedSet {
        std::optional<stillbrook::ShotSet> set;
        int writes = 0;
        std::optional<std::string> notMade;
    };
    // The app's first screenshot set; with `create`, one made when it has
    // none, in its primary language, its background a shade of the icon's
    // colour. A failed read throws: no set is shown rather than a new one made
    // beside those that could not be read.
    static ScreenWork<LoadedSet> loadSet(std::int64_t appId, const std::string& locale, bool create,
                                         std::optional<stillbrook::RGB> iconColor);
    // Writes the set; gives it as stored (new shots with their ids).
    static ScreenWork<stillbrook::ShotSet> saveSet(stillbrook::ShotSet set);
    // The same at quitting, when the GUI thread itself writes the last edits.
    static ScreenWork<stillbrook::ShotSet> saveSetAtQuit(stillbrook::ShotSet set);
    // The languages the app's store listings are in.
    static ScreenWork<std::vector<std::string>> listedLocales(std::int64_t appId);
    // The app's App Store board, which the captions and the search preview
    // read their phrases from.
    static ScreenWork<stillbrook::Board> appStoreBoard(std::int64_t appId);
    // One AI answer as JSON, by the provider and model given (none: its default).
    static ScreenWork<nlohmann::json> runAI(std::string prompt, std::string provider,
                                            std::optional<std::string> model);
    // Where the search preview reads the store's results and pictures: the
    // demo's fixed pages in snapshot mode, else the store through the core's
    // client and its day cache.
    static std::shared_ptr<stillbrook::SearchPreviewSource> previewSource(
        const std::shared_ptr<stillbrook::Wrenlow>& core, const stillbrook::TrackedApp& app,
        bool snapshotMode);
};

}  // namespace quillmere
