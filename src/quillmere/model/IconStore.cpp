#include "quillmere/model/IconStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QUrl>
#include <cstdio>
#include <mutex>
#include <utility>

#include "quillmere/theme/Text.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

namespace fs = std::filesystem;

namespace {

// The same 64-bit hash the text seeds of the core use.
std::uint64_t hashOf(std::string_view text) {
    return stillbrook::TextTools::SeededRandom(text).state;
}

// The reader's limit is process-wide: lower it once, never raise it.
void boundImageReader() {
    static std::once_flag once;
    std::call_once(once, [] {
        const int limit = QImageReader::allocationLimit();
        if (limit <= 0 || limit > IconStore::allocationLimitMB)
            QImageReader::setAllocationLimit(IconStore::allocationLimitMB);
    });
}

// The bytes of a file no larger than an icon may be; nothing otherwise.
std::optional<std::string> readIconFile(const fs::path& path) {
    QFile file(qs(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(static_cast<qint64>(IconStore::maxDownloadBytes) + 1);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > IconStore::maxDownloadBytes)
        return std::nullopt;
    return bytes.toStdString();
}

std::optional<QImage> lookOnDisk(const std::vector<fs::path>& folders, const std::string& file) {
    for (const auto& folder : folders) {
        if (auto bytes = readIconFile(folder / file)) {
            if (auto image = IconStore::decode(*bytes)) return image;
        }
    }
    return std::nullopt;
}

// Downloads one icon; keeps its bytes at the target only when they are an
// image. Every failure (network, status, bytes) gives nothing.
std::optional<QImage> download(stillbrook::HTTPTransport& transport, const std::string& address,
                               const fs::path& target, std::stop_token stop) {
    stillbrook::HTTPRequest request;
    request.url = address;
    request.timeout = IconStore::requestTimeout;
    request.maxBytes = IconStore::maxDownloadBytes;
    stillbrook::HTTPResponse answer;
    try {
        answer = transport.send(request, stop);
    } catch (...) {
        // No icon from the network: the placeholder stays, and a later load tries again.
        return std::nullopt;
    }
    if (answer.status != 200) return std::nullopt;
    auto image = IconStore::decode(answer.body);
    if (!image) return std::nullopt;
    try {
        stillbrook::platform::makePrivateFolders(target.parent_path());
        stillbrook::platform::writeFileAtomically(target, answer.body);
    } catch (...) {
        // Not kept on disk: the icon still shows in this run.
    }
    return image;
}

}  // namespace

double stableUnit(std::string_view text) {
    return static_cast<double>(hashOf(text) % 10000) / 10000.0;
}

void IconBox::setImage(QImage image) {
    image_ = std::move(image);
    Q_EMIT imageChanged();
}

IconStore::IconStore(QObject* parent) : QObject(parent), dir_(defaultDir()) {
    // Downloads wait on the network: a pool of their own keeps them from
    // holding the workers the rest of the window needs.
    workers_.setMaxThreadCount(4);
}

IconStore::~IconStore() {
    *alive_ = false;
    stop_.request_stop();
    workers_.waitForDone();
}

IconStore& IconStore::shared() {
    // Never destroyed: views may ask for icons until the process ends.
    static IconStore* store = new IconStore;
    return *store;
}

fs::path IconStore::defaultDir() {
    return stillbrook::platform::cacheHome(stillbrook::platform::userHome()) / "Tessarine" / "icons";
}

std::string IconStore::name(std::string_view address) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(hashOf(address)));
    return std::string(hex) + ".png";
}

std::optional<QImage> IconStore::decode(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > maxDownloadBytes) return std::nullopt;
    boundImageReader();
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size the header claims, checked before any pixel is decoded.
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > maxSide || claimed.height() > maxSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    if (image.width() > maxSide || image.height() > maxSide) return std::nullopt;
    return image;
}

void IconStore::configure(const fs::path& dir) {
    dir_ = dir;
    try {
        stillbrook::platform::makePrivateFolders(dir_);
    } catch (...) {
        // Downloads then fail to be kept; icons still show in this run.
    }
}

void IconStore::setTransport(std::shared_ptr<stillbrook::HTTPTransport> transport) {
    transport_ = std::move(transport);
}

std::shared_ptr<stillbrook::HTTPTransport> IconStore::transport() {
    // 45 s gives the transport's shortest whole-transfer limit (90 s).
    if (!transport_) transport_ = std::make_shared<stillbrook::CurlTransport>(45.0);
    return transport_;
}

IconBox* IconStore::box(const std::optional<std::string>& address) {
    if (!address || address->empty()) return nullptr;
    if (auto found = boxes_.find(*address); found != boxes_.end()) return found->second.get();
    auto* made = boxes_.emplace(*address, std::make_unique<IconBox>()).first->second.get();
    lookUp(*address);
    return made;
}

template <typename Work, typename Done>
void IconStore::onWorker(Work work, Done done) {
    ++pending_;
    std::shared_ptr<bool> alive = alive_;
    workers_.start(
        [this, alive, stop = stop_.get_token(), work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<std::optional<QImage>>(work(stop));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, result, done = std::move(done)]() mutable {
                    if (!*alive) return;
                    --pending_;
                    done(*result);
                    Q_EMIT settled();
                },
                Qt::QueuedConnection);
        });
}

void IconStore::lookUp(const std::string& address) {
    std::vector<fs::path> folders{dir_};
    folders.insert(folders.end(), readOnlyDirs_.begin(), readOnlyDirs_.end());
    onWorker([folders = std::move(folders),
              file = name(address)](std::stop_token) { return lookOnDisk(folders, file); },
             [this, address](const std::optional<QImage>& image) {
                 if (image) {
                     fill(address, image);
                 } else {
                     fetch(address);
                 }
             });
}

void IconStore::fetch(const std::string& address) {
    if (offline_ || inflight_.contains(address)) return;
    // Only https (written so, in lower case): anything else is refused
    // before a request is made.
    const QUrl url(qs(address), QUrl::StrictMode);
    if (!address.starts_with("https://") || !url.isValid() || url.host().isEmpty()) return;
    inflight_.insert(address);
    onWorker([transport = transport(), address, target = dir_ / name(address)](
                 std::stop_token stop) { return download(*transport, address, target, stop); },
             [this, address](const std::optional<QImage>& image) {
                 inflight_.erase(address);
                 fill(address, image);
             });
}

void IconStore::fill(const std::string& address, const std::optional<QImage>& image) {
    if (!image) return;
    if (auto found = boxes_.find(address); found != boxes_.end()) found->second->setImage(*image);
}

}  // namespace quillmere
