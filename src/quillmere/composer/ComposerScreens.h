#pragma once
// The screens the composer's shots are made from: image files the user
// picks or drops, and the app's screenshots read from the App Store. A
// store fetch runs on the state's workers and reports back on the GUI
// thread; one at a time, so the running one can always be stopped. The file
// panel and the fetch's transport are seams that tests replace.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/composer/ComposerRun.h"

class QString;

namespace stillbrook {
class HTTPTransport;
}

namespace quillmere {

class ComposerState;

class ComposerScreens {
public:
    using Progress = ComposerRun::Progress;
    // The chosen files; none when cancelled.
    using FilePicker = std::function<std::vector<std::filesystem::path>(const QString& message)>;
    using TransportMaker = std::function<std::shared_ptr<stillbrook::HTTPTransport>()>;

    explicit ComposerScreens(ComposerState& state);

    void pickImages(std::optional<std::int64_t> startAt = std::nullopt);
    void addImages(const std::vector<std::filesystem::path>& files, std::optional<std::int64_t> startAt);
    void fetchStoreScreens();
    const std::optional<Progress>& fetching() const { return fetch_.progress(); }
    // Asks a running fetch to stop; it ends silently.
    void stopFetch() { fetch_.stop(); }

    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
    void setTransportMaker(TransportMaker maker) { transportMaker_ = std::move(maker); }

private:
    ComposerState& state_;
    ComposerRun fetch_;
    FilePicker filePicker_;
    TransportMaker transportMaker_;
};

}  // namespace quillmere
