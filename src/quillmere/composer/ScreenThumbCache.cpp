/*
 * Serves small pictures from a map on the calling thread and, on a miss, hands the file to a pool
 * of two workers. A worker only runs the static decode() and touches no member; the result goes
 * back as a queued call to the application object, and there the map is filled and ready() is
 * sent.
 */
#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/theme/Text.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

namespace quillmere {

ScreenThumbCache::ScreenThumbCache(QObject* parent) : QObject(parent) {
    workers_.setMaxThreadCount(2);
}

ScreenThumbCache::~ScreenThumbCache() {
    // A worker still decoding ends before the members go; a result already queued then finds its
    // QPointer empty.
    workers_.waitForDone();
}

ScreenThumbCache& ScreenThumbCache::shared() {
    static QPointer<ScreenThumbCache> one;
    if (!one) one = new ScreenThumbCache(QCoreApplication::instance());
    return *one;
}

std::optional<QImage> ScreenThumbCache::decode(const std::filesystem::path& file) {
    QImageReader reader(qs(file.string()));
    // The stored orientation tag is not applied: the screen is shown as
    // its pixels stand.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The header's size comes from the file: a picture no screen store
    // would keep is not decoded at all.
    if (!size.isValid() || size.isEmpty() || size.width() > maxSourceSide || size.height() > maxSourceSide)
        return std::nullopt;
    // Pictures are only made smaller: 1206 x 2622 gives 220 / 2622, so 101 x 220. The lower bound
    // of 1 keeps a very thin picture from rounding to nothing.
    const double scale = std::min(1.0, double(maxSide) / std::max(size.width(), size.height()));
    reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                               std::max(1, int(std::lround(size.height() * scale)))));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> ScreenThumbCache::image(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (!inflight_.insert(key).second) return std::nullopt;
    ++decodes_;
    QPointer<ScreenThumbCache> self(this);
    workers_.start([self, key] {
        auto made = decode(key);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, made] {
                if (!self) return;
                // Erased before the result is looked at, so that a failed file can be asked for
                // again.
                self->inflight_.erase(key);
                if (!made) return;
                self->cache_[key] = *made;
                Q_EMIT self->ready(qs(key));
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

}  // namespace quillmere
