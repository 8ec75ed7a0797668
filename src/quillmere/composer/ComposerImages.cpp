// The composer state's work with files and the store: screens from files and
// from the App Store, and a shot's findings. Fetches run on the state's
// workers and report back on the GUI thread; one at a time, so the running
// one can always be stopped.
#include <QCoreApplication>
#include <QMetaObject>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Worker.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

using namespace stillbrook;
namespace fs = std::filesystem;

// Builds the callback a worker calls with its counts. The member pointer selects which progress
// field it updates, so the same code can serve any run that keeps its progress in such a field.
std::function<void(int, int)> ComposerState::reporter(std::optional<Progress> ComposerState::*progress) {
    // Reports may come from any thread; they land on the GUI thread while
    // the run is still shown.
    QPointer<ComposerState> self(this);
    return [self, progress](int done, int total) {
        // Queuing on the application object moves the update to the GUI thread and returns at
        // once, so the worker does not wait for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, progress, done, total] {
                // A queued report can arrive after the state is destroyed or the run has ended.
                // The first leaves the guarded pointer null, the second an empty field; writing
                // anyway would bring finished progress back.
                if (self && (self.data()->*progress)) {
                    self.data()->*progress = Progress{done, total};
                    self->announce();
                }
            },
            Qt::QueuedConnection);
    };
}

void ComposerState::ended(std::optional<Progress> ComposerState::*progress, std::exception_ptr error,
                          const std::string& context) {
    // Progress is cleared before announcing, so listeners already see the run as over, whether it
    // was stopped or failed.
    this->*progress = std::nullopt;
    announce();
    // A stop ends quietly; anything else is one toast.
    try {
        // An exception_ptr can't be inspected directly; rethrowing it lets the catch clauses sort
        // a cancellation from other errors.
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        // A stop ends quietly.
        return;
    } catch (...) {
        // Any other failure is the toast below.
    }
    model_.fail(error, context);
}

void ComposerState::pickImages(std::optional<std::int64_t> startAt) {
    const QString message = QStringLiteral("Plain screens of your app in ") +
                            qs(Locales::languageName(locale_)) + QStringLiteral(", in order.");
    std::vector<fs::path> chosen;
    if (filePicker_) {
        chosen = filePicker_(message);
    } else {
        const QStringList files = FileChooser::openFiles(
            nullptr, message, QStringLiteral("Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)"), message);
        for (const QString& file : files) chosen.emplace_back(file.toStdString());
    }
    if (!chosen.empty()) addImages(chosen, startAt);
}

// Stores the files in name order, then places the stored ones in the current language. A file that
// fails gets its own message and is skipped: with three files and one failure, two are placed and
// the last message says "2 screens added".
void ComposerState::addImages(const std::vector<fs::path>& files, std::optional<std::int64_t> startAt) {
    std::vector<std::string> stored;
    for (const auto& file : ShotSetEdits::sortedByName(files)) {
        try {
            stored.push_back(files_.add(file));
        } catch (const std::exception& error) {
            model_.flash(file.filename().string() + ": " + PlainError::describe(error));
        }
    }
    if (stored.empty() || !set_) return;
    // Judges by shape: 2048 by 2732 gives about 1.33 and counts as a tablet, 1290 by 2796 gives
    // about 2.17 and does not. The casts matter, since whole-number division would turn 1600 by
    // 1000 into 1. An unreadable image or a zero width counts as not a tablet.
    const auto isTablet = [this](const std::string& name) {
        auto url = files_.url(name);
        auto info = url ? ComposerImageIO::info(*url) : std::nullopt;
        return info && info->width > 0 &&
               static_cast<double>(info->height) / static_cast<double>(info->width) < 1.5;
    };
    // Placing works on a copy that replaces the set in one step, so an exception midway leaves the
    // shown set as it was.
    ShotSet copy = *set_;
    ShotSetEdits::placeScreens(copy, locale_, stored, startAt, isTablet);
    set_ = std::move(copy);
    announce();
    saveSoon();
    model_.flash(stored.size() == 1 ? std::string("Screen added")
                                    : std::to_string(stored.size()) + " screens added");
}

void ComposerState::fetchStoreScreens() {
    if (!app_.storeId || !set_) {
        model_.flash("This app has no App Store id yet.");
        return;
    }
    // A second fetch beside a running one could not be stopped: refused.
    if (fetching_) {
        model_.flash("Store screenshots are already being read.");
        return;
    }
    // A filled field, even at 0 of 0, marks the fetch as running: it refuses a second one and lets
    // the reporter's updates through.
    fetching_ = Progress{0, 0};
    announce();
    // A stop source stays stopped once asked, so each fetch needs a new one or it would start
    // already cancelled.
    fetchStop_ = std::stop_source();
    auto transport = transportMaker_ ? transportMaker_() : std::make_shared<URLSessionTransport>(45.0);
    auto progress = reporter(&ComposerState::fetching_);
    runAndPost(
        workers_, this,
        [storeId = *app_.storeId, locales = set_->locales, markets = app_.markets, transport, files = files_,
         progress, stop = fetchStop_.get_token()] {
            return ComposerFetch::fetch(storeId, locales, markets, *transport, files, progress, stop);
        },
        [this](std::vector<ComposerFetch::Found> found) {
            fetching_.reset();
            // The set was present at the start but may be gone by now; the cleared progress still
            // has to be announced.
            if (!set_) {
                announce();
                return;
            }
            // The results go into the set as it is now, not as it was when the fetch began, so
            // edits made while waiting are kept.
            ShotSet copy = *set_;
            ComposerFetch::apply(found, copy, false);
            set_ = std::move(copy);
            announce();
            saveSoon();
            std::size_t n = 0;
            for (const auto& f : found) n += f.phone.size();
            model_.flash(n > 0 ? std::to_string(n) +
                                     " store screenshots added. Plain screens look best; replace any that "
                                     "carry old captions."
                               : std::string("The App Store lists no screenshots for this app."));
        },
        [this](std::exception_ptr error) { ended(&ComposerState::fetching_, error, "Store screenshots"); });
}

// Combines the planning notes with the findings of the thumbnail box for the required size. An
// unplannable shot gives an empty list, and a box without findings adds nothing to the notes.
std::vector<ComposerIssue> ComposerState::issues(const Shot& shot, const std::string& locale) {
    auto planned = plan(shot, locale, std::string(ComposerSize::requiredId));
    if (!planned) return {};
    auto out = planned->notes;
    auto box = thumbs().box(*planned, 296);
    if (box->issues()) out.insert(out.end(), box->issues()->begin(), box->issues()->end());
    return out;
}

}  // namespace quillmere
