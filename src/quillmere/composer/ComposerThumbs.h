#pragma once
// Small pictures of planned composer pages. One box per page and pixel width
// (the page text's stable hash, the size id and the width), filled once by a
// render on a worker: at most two at a time, the newest request first. The
// cache keeps at most 600 boxes and at most 256 MB of pixels, dropping the
// oldest made first; a dropped box that a view holds keeps its picture.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/composer/ComposerCore.h"

namespace quillmere {

// One page at one width: empty until its render ends, then a picture and
// the findings, or the failure as one finding.
class ThumbBox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Point size is half the pixel size (device pixel ratio 2).
    const QImage& image() const { return image_; }
    const std::optional<std::vector<stillbrook::ComposerIssue>>& issues() const { return issues_; }
    const std::optional<std::string>& failed() const { return failed_; }
    bool done() const { return issues_.has_value(); }

    void fill(QImage image, std::vector<stillbrook::ComposerIssue> issues);
    void fail(const std::string& sentence);

Q_SIGNALS:
    void filled();

private:
    QImage image_;
    std::optional<std::vector<stillbrook::ComposerIssue>> issues_;
    std::optional<std::string> failed_;
};

class ComposerThumbs : public QObject {
    Q_OBJECT
public:
    using Box = ThumbBox;
    using Render =
        std::function<stillbrook::ComposerRenderer::Output(const stillbrook::ComposerRenderer::Job&)>;

    static constexpr std::size_t maxBoxes = 600;
    static constexpr std::int64_t maxPixelBytes = 256LL * 1024 * 1024;
    static constexpr int parallel = 2;

    // Renders through the process's one renderer unless given another way.
    explicit ComposerThumbs(Render render = {}, QObject* parent = nullptr);
    ~ComposerThumbs() override;
    static ComposerThumbs& shared();

    void setRender(Render render) { render_ = std::move(render); }
    // The box of the page at that width; a new one queues its render.
    std::shared_ptr<Box> box(const stillbrook::PlannedRender& planned, std::int64_t px);
    static std::string key(const stillbrook::PlannedRender& planned, std::int64_t px);
    // Renders that ended, successful or not.
    std::int64_t tick() const { return tick_; }
    int running() const { return running_; }
    // Renders running or waiting in the queue.
    bool busy() const { return running_ > 0 || !queue_.empty(); }
    std::size_t size() const { return boxes_.size(); }
    std::int64_t pixelBytes() const { return pixelBytes_; }
    bool holds(const std::string& key) const { return boxes_.count(key) > 0; }
    // The keys of renders started so far, in start order (tests).
    const std::vector<std::string>& started() const { return started_; }
    // Waits (bounded) until nothing runs or waits; tests and the bench.
    bool settle(int timeoutMs = 20000);

Q_SIGNALS:
    // One render ended; views that summarise many boxes redraw.
    void ticked();

private:
    struct Entry {
        std::shared_ptr<Box> box;
        std::int64_t bytes = 0;
    };
    struct Result {
        QImage image;
        std::vector<stillbrook::ComposerIssue> issues;
        std::optional<std::string> failure;
    };
    void pump();
    void landed(const std::string& key, const std::weak_ptr<Box>& box, Result result);
    void trim();
    void drop(const std::string& key);

    Render render_;
    std::map<std::string, Entry> boxes_;
    std::deque<std::string> order_;
    std::vector<std::pair<std::string, stillbrook::ComposerRenderer::Job>> queue_;
    std::vector<std::string> started_;
    int running_ = 0;
    std::int64_t tick_ = 0;
    std::int64_t pixelBytes_ = 0;
    QThreadPool workers_;
};

}  // namespace quillmere
