/*
 * Adds screens to the shot set, from image files or from the App Store. Both ways end alike: a
 * copy of the set takes the new screens, replaces the published one, is announced and then goes to
 * the saver. Files are stored first and placed second; a store fetch does its reading on a worker
 * and comes back to the state only in its callbacks.
 */
#include "quillmere/composer/ComposerScreens.h"

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Worker.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

using namespace stillbrook;
namespace fs = std::filesystem;

ComposerScreens::ComposerScreens(ComposerState& state) : state_(state), fetch_(state) {}

void ComposerScreens::pickImages(std::optional<std::int64_t> startAt) {
    const QString message = QStringLiteral("Plain screens of your app in ") +
                            qs(Locales::languageName(state_.locale_)) + QStringLiteral(", in order.");
    std::vector<fs::path> chosen;
    if (filePicker_) {
        chosen = filePicker_(message);
    } else {
        const QStringList files = FileChooser::openFiles(
            nullptr, message, QStringLiteral("Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)"), message);
        for (const QString& file : files) chosen.emplace_back(file.toStdString());
    }
    // An empty choice is a cancelled panel, so nothing is stored, announced or flashed.
    if (!chosen.empty()) addImages(chosen, startAt);
}

void ComposerScreens::addImages(const std::vector<fs::path>& files, std::optional<std::int64_t> startAt) {
    std::vector<std::string> stored;
    // The screens are placed in the order of the file names, whatever order they were picked or
    // dropped in.
    for (const auto& file : ShotSetEdits::sortedByName(files)) {
        try {
            stored.push_back(state_.files_.add(file));
        } catch (const std::exception& error) {
            // A file that cannot be stored is named to the user and skipped; the rest still go in.
            state_.feedback_.flash(file.filename().string() + ": " + PlainError::describe(error));
        }
    }
    if (stored.empty() || !state_.set_) return;
    // Tells a tablet screen by its shape: 2048 x 2732 gives 1.33 and counts as one, 1290 x 2796
    // gives 2.17 and does not. An image whose size cannot be read is not taken for a tablet's.
    const auto isTablet = [this](const std::string& name) {
        auto url = state_.files_.url(name);
        auto info = url ? ComposerImageIO::info(*url) : std::nullopt;
        return info && info->width > 0 &&
               static_cast<double>(info->height) / static_cast<double>(info->width) < 1.5;
    };
    ShotSet copy = *state_.set_;
    ShotSetEdits::placeScreens(copy, state_.locale_, stored, startAt, isTablet);
    state_.set_ = std::move(copy);
    state_.announce();
    state_.saver_->saveSoon();
    state_.feedback_.flash(stored.size() == 1 ? std::string("Screen added")
                                              : std::to_string(stored.size()) + " screens added");
}

void ComposerScreens::fetchStoreScreens() {
    const auto& app = state_.app_;
    if (!app.storeId || !state_.set_) {
        state_.feedback_.flash("This app has no App Store id yet.");
        return;
    }
    // A second fetch beside a running one could not be stopped: refused.
    if (fetch_.running()) {
        state_.feedback_.flash("Store screenshots are already being read.");
        return;
    }
    auto stop = fetch_.begin(0);
    state_.announce();
    auto transport = transportMaker_ ? transportMaker_() : std::make_shared<URLSessionTransport>(45.0);
    auto progress = fetch_.reporter();
    // The worker gets copies of the id, languages, markets and file store, and shares the
    // transport, so edits made on the GUI thread meanwhile do not reach into the running fetch.
    runAndPost(
        state_.workers_, &state_,
        [storeId = *app.storeId, locales = state_.set_->locales, markets = app.markets, transport,
         files = state_.files_, progress,
         stop] { return ComposerFetch::fetch(storeId, locales, markets, *transport, files, progress, stop); },
        [this](std::vector<ComposerFetch::Found> found) {
            fetch_.finish();
            auto& set = state_.set_;
            if (!set) {
                state_.announce();
                return;
            }
            // Starts from the set as it is now, not as it was when the fetch began, so edits made
            // in between are kept.
            ShotSet copy = *set;
            ComposerFetch::apply(found, copy, false);
            set = std::move(copy);
            state_.announce();
            state_.saver_->saveSoon();
            std::size_t n = 0;
            for (const auto& f : found) n += f.phone.size();
            state_.feedback_.flash(
                n > 0 ? std::to_string(n) +
                            " store screenshots added. Plain screens look best; replace any that "
                            "carry old captions."
                      : std::string("The App Store lists no screenshots for this app."));
        },
        [this](std::exception_ptr error) { fetch_.ended(error, "Store screenshots"); });
}

}  // namespace quillmere
