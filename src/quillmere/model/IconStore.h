#pragma once
// The process-wide cache of app icons. Asked for an icon address, it answers
// at once with a box that every view of that app shares; the box fills when
// the icon is found on disk or, failing that, downloaded. Each address is
// looked up and downloaded at most once per process. Disk reads, downloads
// and the decoding of their bytes run on the cache's own workers, never on the
// GUI thread; the box and the cache's lists are touched only on the GUI thread.
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook {
class HTTPTransport;
}

namespace quillmere {

// A number in [0, 1) from the text, in steps of 0.0001; the same text gives
// the same number on every run and machine (the monogram's hue).
double stableUnit(std::string_view text);

// One icon address's image, empty until it arrives.
class IconBox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QImage& image() const { return image_; }
    void setImage(QImage image);

Q_SIGNALS:
    void imageChanged();

private:
    QImage image_;
};

class IconStore : public QObject {
    Q_OBJECT
public:
    using IconBox = quillmere::IconBox;

    // Icons are small: a larger answer is cut off unread and dropped.
    static constexpr std::size_t maxDownloadBytes = 2u << 20;
    // The largest side in pixels a decoded icon may have.
    static constexpr int maxSide = 2048;
    // The image reader's allocation limit, process-wide, in megabytes.
    static constexpr int allocationLimitMB = 64;
    // Longest wait for more data of one download; the transport bounds the
    // whole transfer too.
    static constexpr double requestTimeout = 15.0;

    explicit IconStore(QObject* parent = nullptr);
    ~IconStore() override;
    // The one cache of the window process, made on first use.
    static IconStore& shared();

    // $XDG_CACHE_HOME/Tessarine/icons (default ~/.cache/Tessarine/icons):
    // where icons are written until configure() names another folder.
    static std::filesystem::path defaultDir();
    // The cached file's name of an icon address: a 64-bit hash of its UTF-8
    // bytes in lower-case hex without leading zeros, then ".png".
    static std::string name(std::string_view address);
    // The image in the bytes, or nothing when they are not an image, are
    // larger than maxDownloadBytes or describe more than maxSide pixels a
    // side. The bytes come from outside: the reader is bounded.
    static std::optional<QImage> decode(std::string_view bytes);

    const std::filesystem::path& dir() const { return dir_; }
    // Sets the folder icons are written to and first looked up in, and makes
    // it (owner only) with any missing parents; a failure is ignored.
    void configure(const std::filesystem::path& dir);
    const std::vector<std::filesystem::path>& readOnlyDirs() const { return readOnlyDirs_; }
    // Folders looked up after dir(), in order; never written.
    void setReadOnlyDirs(std::vector<std::filesystem::path> dirs) { readOnlyDirs_ = std::move(dirs); }
    bool offline() const { return offline_; }
    // When on, nothing is ever downloaded.
    void setOffline(bool offline) { offline_ = offline; }
    // The transport downloads go through; a real one is made on first need.
    void setTransport(std::shared_ptr<stillbrook::HTTPTransport> transport);

    // The box of an address, made on first ask and kept for the life of the
    // store; nothing for a missing or empty address. A new box is filled in
    // the background.
    IconBox* box(const std::optional<std::string>& address);
    // Whether a disk lookup or a download is still running.
    bool busy() const { return pending_ > 0; }

Q_SIGNALS:
    // A disk lookup or a download finished.
    void settled();

private:
    void lookUp(const std::string& address);
    void fetch(const std::string& address);
    void fill(const std::string& address, const std::optional<QImage>& image);
    // Runs work on a worker; done gets its result on the GUI thread while
    // the store is alive.
    template <typename Work, typename Done>
    void onWorker(Work work, Done done);
    std::shared_ptr<stillbrook::HTTPTransport> transport();

    std::filesystem::path dir_;
    std::vector<std::filesystem::path> readOnlyDirs_;
    std::map<std::string, std::unique_ptr<IconBox>> boxes_;
    std::set<std::string> inflight_;
    bool offline_ = false;
    std::shared_ptr<stillbrook::HTTPTransport> transport_;
    int pending_ = 0;
    std::stop_source stop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QThreadPool workers_;
};

}  // namespace quillmere
