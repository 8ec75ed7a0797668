#pragma once
// Small pictures of stored screen files, shared by every screen that shows
// them. The first request of a file starts its decoding on a worker (at most
// 220 pixels on the longer side, through QImageReader's scaled reading) and
// answers nothing yet; ready() tells when it is there. Each file is decoded
// once while its picture is cached; a file that cannot be read leaves no
// entry and is tried again on a later request. Files are named by their
// content, so an entry never goes stale.
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quillmere {

class ScreenThumbCache : public QObject {
    Q_OBJECT
public:
    static constexpr int maxSide = 220;
    // Larger pictures are refused unread.
    static constexpr int maxSourceSide = 16384;

    explicit ScreenThumbCache(QObject* parent = nullptr);
    ~ScreenThumbCache() override;
    static ScreenThumbCache& shared();

    // The picture when it has been made; otherwise starts making it.
    std::optional<QImage> image(const std::filesystem::path& file);
    // Decodings started so far (tests: once per file).
    int decodes() const { return decodes_; }
    bool busy() const { return !inflight_.empty(); }
    // The scaled reading on the calling thread; none when unreadable.
    static std::optional<QImage> decode(const std::filesystem::path& file);

Q_SIGNALS:
    void ready(const QString& file);

private:
    std::map<std::string, QImage> cache_;
    std::set<std::string> inflight_;
    int decodes_ = 0;
    QThreadPool workers_;
};

}  // namespace quillmere
