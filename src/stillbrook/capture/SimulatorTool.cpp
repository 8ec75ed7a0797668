/*
 * Carries out each simulator operation as a command given to the runner and turns the outcome into
 * a value or an error. Apart from the availability probe, operations go through call, which makes
 * a non-zero exit status a SimError; Simctl supplies the arguments and reads the lists that come
 * back. No device state is remembered, so callers choose the order, such as booting before taking
 * a picture. Appearance queries and clearing the status bar absorb their failures.
 */
#include "stillbrook/capture/SimulatorTool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <unicode/unistr.h>

#include <cstdlib>
#include <fstream>

#include "stillbrook/capture/SimError.h"
#include "stillbrook/capture/Simctl.h"
#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composerbase/CaptionMarkup.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// The lines of a text, split at every line break (LF, VT, FF, CR, CR LF,
// NEL, LS, PS), empty ones dropped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    auto flush = [&] {
        // Dropping empty lines also makes CR LF count as one break, and lets call take the last
        // entry as the last line with text.
        if (!line.empty()) out.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            flush();
        } else if (text.compare(i, 2, "\xC2\x85") == 0) {
            flush();
            // The loop itself steps over one byte of the mark, so only the remainder is skipped
            // here.
            i += 1;
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            flush();
            i += 2;
        } else {
            line += c;
        }
    }
    // Picks up a last line that has no break after it.
    flush();
    return out;
}

// A private folder made for one screenshot, removed with its file at the end.
class ShotFolder {
public:
    ShotFolder() {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
        std::string pattern = (SimulatorTool::temporaryFolder() / "tessarine-capture-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw SimError::failed("Could not make a private folder for the screenshot.");
        folder_ = pattern;
        std::string file = (folder_ / "shot-XXXXXX.png").string();
        // The 4 is the length of ".png", which has to stay behind the replaced X's. The descriptor
        // is closed at once because the tool writes to the file by its path.
        const int fd = mkstemps(file.data(), 4);
        if (fd < 0) {
            // A constructor that throws gets no destructor call, so the folder must be removed
            // here.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            throw SimError::failed("Could not make a private folder for the screenshot.");
        }
        ::close(fd);
        file_ = file;
    }
    ~ShotFolder() {
        // The error-code form keeps the destructor from throwing, which could end the program
        // during another exception.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    ShotFolder(const ShotFolder&) = delete;
    ShotFolder& operator=(const ShotFolder&) = delete;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

constexpr const char* noPicture = "The Simulator gave no picture. Is the device still running?";

}  // namespace

std::filesystem::path SimulatorTool::temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmp && *tmp) return tmp;
    return "/tmp";
}

std::string SimulatorTool::call(const std::vector<std::string>& args, double timeout) const {
    const SimOutput result = runner_->run(args, timeout);
    if (result.status == 0) return result.out;
    // The error output is preferred, and standard output is used when it is empty. With no text at
    // all, status 5 reads "Simulator said: exit 5". Errors thrown by the runner itself, such as
    // SimError::noXcode, pass through unchanged.
    const auto remaining = lines(result.err.empty() ? result.out : result.err);
    const std::string detail = remaining.empty() ? "exit " + std::to_string(result.status) : remaining.back();
    throw SimError::failed("Simulator said: " + TextTools::firstCharacters(detail, 200));
}

bool SimulatorTool::available() const {
    try {
        const SimOutput result = runner_->run(Simctl::findSimctl(), 15);
        // Success with blank output still means no tool was found.
        return result.status == 0 && !TextTools::trimAsciiWhitespace(result.out).empty();
    } catch (...) {
        // A simulator tool that does not answer is not available.
        return false;
    }
}

std::vector<SimDevice> SimulatorTool::devices() const {
    return Simctl::parseDevices(call(Simctl::list(), 30));
}

std::vector<SimApp> SimulatorTool::apps(const std::string& udid) const {
    return Simctl::parseApps(call(Simctl::listApps(udid), 30));
}

void SimulatorTool::boot(const std::string& udid) const {
    // The longest limit of all the operations: 120 seconds, against 15 to 60 for the others.
    call(Simctl::boot(udid), 120);
}

void SimulatorTool::setStatusBar(const std::string& udid) const {
    call(Simctl::statusBar(udid), 30);
}

void SimulatorTool::clearStatusBar(const std::string& udid) const {
    // The failure is only logged, so clean-up after a failed capture does not replace the error
    // that came first.
    try {
        call(Simctl::clearStatusBar(udid), 30);
    } catch (...) {
        Log::warn("simulator: the status bar of " + udid +
                  " was not given back: " + PlainError::describe(std::current_exception()));
    }
}

std::optional<std::string> SimulatorTool::appearance(const std::string& udid) const {
    try {
        // The answer ends in a line break; trimmed and lower-cased, "Dark" and a break become
        // "dark".
        return TextTools::unicodeLower(
            TextTools::trimAsciiWhitespace(call(Simctl::appearance(udid, std::nullopt), 30)));
    } catch (...) {
        // An appearance the simulator does not give is unknown.
        return std::nullopt;
    }
}

void SimulatorTool::setAppearance(const std::string& udid, bool dark) const {
    call(Simctl::appearance(udid, dark), 30);
}

void SimulatorTool::launch(const std::string& udid, const std::string& bundle,
                           const std::string& locale) const {
    call(Simctl::launch(udid, bundle, locale), 60);
}

std::string SimulatorTool::screenshot(const std::string& udid) const {
    // Declared first so that the folder lasts until the bytes are read and is removed on every way
    // out, exceptions included.
    ShotFolder folder;
    call(Simctl::screenshot(udid, folder.file().string()), 30);
    std::ifstream in(folder.file(), std::ios::binary);
    if (!in) throw SimError::failed(noPicture);
    // One byte past the screen store's limit is enough for its refusal.
    std::string bytes(static_cast<std::size_t>(ScreenFiles::maxBytes) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A picture below the limit ends the read early; gcount gives its real size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The file already exists, empty, before the tool runs, so opening it proves nothing; only its
    // content shows that a picture was written.
    if (bytes.empty()) throw SimError::failed(noPicture);
    return bytes;
}

std::optional<SimApp> SimulatorTool::prefill(const std::vector<SimApp>& apps,
                                             const std::optional<std::string>& trackedBundleId,
                                             const std::string& trackedName) {
    // A matching bundle id wins over any name. If that app is not installed, the name is tried.
    if (trackedBundleId) {
        for (const SimApp& app : apps)
            if (app.bundleId == *trackedBundleId) return app;
    }
    // Only the tracked name is shortened; both sides are lower-cased, and the first match in list
    // order is returned.
    const std::string key = TextTools::unicodeLower(ComposerJobs::shortName(trackedName));
    for (const SimApp& app : apps)
        if (TextTools::unicodeLower(app.name) == key) return app;
    return std::nullopt;
}

}  // namespace stillbrook
