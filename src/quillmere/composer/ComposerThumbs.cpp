/*
 * Renders planned pages on worker threads and hands them out in shared boxes. A request puts an
 * empty box in the cache and its job in the queue; the pump moves jobs to the pool, and each
 * result is posted back to the GUI thread, where it fills its box and the pump runs again. The
 * cache, queue and counters have no lock, so they must be touched on the GUI thread only.
 */
#include "quillmere/composer/ComposerThumbs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace stillbrook;

void ThumbBox::fill(QImage image, std::vector<ComposerIssue> issues) {
    image_ = std::move(image);
    issues_ = std::move(issues);
    Q_EMIT filled();
}

// Setting the findings is what makes done() true, so a failed box counts as done too, with a null
// picture.
void ThumbBox::fail(const std::string& sentence) {
    failed_ = sentence;
    issues_ = std::vector<ComposerIssue>{
        ComposerIssue(ComposerIssue::Level::fail, "template", "This shot could not be drawn: " + sentence)};
    Q_EMIT filled();
}

ComposerThumbs::ComposerThumbs(Render render, QObject* parent) : QObject(parent), render_(std::move(render)) {
    workers_.setMaxThreadCount(parallel);
}

// Results already posted when the wait ends are dropped: their QPointer is null by the time they
// run.
ComposerThumbs::~ComposerThumbs() {
    workers_.waitForDone();
}

ComposerThumbs& ComposerThumbs::shared() {
    // Made on first use on the GUI thread and parented to the application,
    // so it goes (waiting for its workers) before the application does.
    static QPointer<ComposerThumbs> one;
    if (!one) one = new ComposerThumbs({}, QCoreApplication::instance());
    return *one;
}

std::string ComposerThumbs::key(const PlannedRender& planned, std::int64_t px) {
    return TextTools::stableHashHex(planned.job.page()) + "-" + planned.job.size.id + "-" +
           std::to_string(px);
}

// A hit does not move the box up in order_, so age counts from making, not from last use. The
// entry must be in boxes_ before pump() runs, which skips keys it does not find there.
std::shared_ptr<ThumbBox> ComposerThumbs::box(const PlannedRender& planned, std::int64_t px) {
    const std::string k = key(planned, px);
    if (auto it = boxes_.find(k); it != boxes_.end()) return it->second.box;
    if (order_.size() >= maxBoxes) drop(order_.front());
    auto made = std::make_shared<ThumbBox>();
    boxes_[k] = Entry{made, 0};
    order_.push_back(k);
    auto job = planned.job;
    job.pixelWidth = px;
    queue_.emplace_back(k, std::move(job));
    pump();
    return made;
}

// Leaves a waiting job in the queue; pump() passes over it later.
void ComposerThumbs::drop(const std::string& key) {
    auto it = boxes_.find(key);
    if (it == boxes_.end()) return;
    pixelBytes_ -= it->second.bytes;
    boxes_.erase(it);
    std::erase(order_, key);
}

void ComposerThumbs::trim() {
    // The oldest go first; the newest box always stays, however large.
    while (pixelBytes_ > maxPixelBytes && order_.size() > 1) drop(order_.front());
}

void ComposerThumbs::pump() {
    while (running_ < parallel && !queue_.empty()) {
        // Taken from the back: with both slots busy and A, B, C waiting, C starts first.
        auto [k, job] = std::move(queue_.back());
        queue_.pop_back();
        auto it = boxes_.find(k);
        if (it == boxes_.end()) continue;  // dropped while it waited
        ++running_;
        started_.push_back(k);
        std::weak_ptr<ThumbBox> target = it->second.box;
        QPointer<ComposerThumbs> self(this);
        // Copied per job, so setRender() affects only renders started after it.
        Render render = render_;
        // k is copied by name: a structured binding cannot be captured as
        // it stands by every compiler this builds with.
        workers_.start([self, k = k, target, job = std::move(job), render]() {
            Result result;
            try {
                auto output = render ? render(job) : ComposerRenderer::shared().render(job);
                // The row length is given because the rows are packed: at 101 pixels a row has 303
                // bytes, where QImage would otherwise expect 304. The image only borrows the
                // renderer's buffer; the conversion below makes the copy that outlives it.
                QImage image(reinterpret_cast<const uchar*>(output.image.rgb.data()), int(output.image.width),
                             int(output.image.height), int(output.image.width * 3), QImage::Format_RGB888);
                result.image = image.convertToFormat(QImage::Format_RGB32);
                result.image.setDevicePixelRatio(2.0);
                result.issues = std::move(output.issues);
            } catch (const std::exception& error) {
                result.failure = PlainError::describe(error);
            } catch (...) {
                // Not a std::exception: it has no words of its own.
                result.failure = "The renderer stopped.";
            }
            // Posted to the application, not to this object, which may be gone by then; self is
            // checked on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, k, target, result = std::move(result)]() mutable {
                    if (self) self->landed(k, target, std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
}

// Frees the slot even when the box is gone, or the queue would stall after two such renders.
void ComposerThumbs::landed(const std::string& key, const std::weak_ptr<ThumbBox>& target, Result result) {
    --running_;
    ++tick_;
    if (auto box = target.lock()) {
        if (result.failure) {
            box->fail(*result.failure);
        } else {
            // Read before the image is moved away. At four bytes a pixel, 400 x 800 counts
            // 1,280,000.
            const std::int64_t bytes = result.image.sizeInBytes();
            box->fill(std::move(result.image), std::move(result.issues));
            // Only a box still in the cache counts against its bound.
            if (auto it = boxes_.find(key); it != boxes_.end() && it->second.box == box) {
                it->second.bytes = bytes;
                pixelBytes_ += bytes;
                trim();
            }
        }
    }
    Q_EMIT ticked();
    pump();
}

bool ComposerThumbs::settle(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (running_ > 0 || !queue_.empty()) {
        if (deadline.hasExpired()) return false;
        // Results land through the event loop, so sleeping alone would never bring running_ down.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (running_ > 0) QThread::msleep(1);
    }
    return true;
}

}  // namespace quillmere
