#pragma once
// What the search-result preview needs of the screenshot composer, as a small
// interface: the composer's app and its new shot set, the thumbnails of raw
// screens and the live renders of the set's shots. The composer page hands an
// adapter over its own state and thumbnail renderer to the preview page; the
// preview never reaches into the composer otherwise.
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

// A loaded or rendered picture; its identity keys the squint blur.
using PreviewImage = std::shared_ptr<const QImage>;

// The live render of one shot of the new set at one width: empty until the
// renderer delivers it, then `landed` fires.
class PreviewBox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const PreviewImage& image() const { return image_; }
    void setImage(QImage image) {
        image_ = std::make_shared<const QImage>(std::move(image));
        Q_EMIT landed();
    }

Q_SIGNALS:
    void landed();

private:
    PreviewImage image_;
};

class PreviewComposer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The composer's app, fixed for the composer's life.
    virtual const stillbrook::TrackedApp& app() const = 0;
    // The app's current screenshot set (the "new set"); null without one.
    virtual const stillbrook::ShotSet* set() const = 0;
    // A downsampled thumbnail of a raw screen of the screen store, by its
    // file name; none when the file is missing or unreadable, or while the
    // thumbnail is still being made (screenThumbReady follows then).
    virtual std::optional<QImage> screenThumb(const std::string& fileName) = 0;
    // The shared live render of shot `index` of the set in `locale` at the
    // 6.3-inch iPhone size, `px` pixels wide (the same box for the same page
    // and width); null when the shot cannot be planned.
    virtual std::shared_ptr<PreviewBox> box(int index, const std::string& locale, int px) = 0;

Q_SIGNALS:
    // The set or its texts changed.
    void setChanged();
    // A thumbnail render finished somewhere (the shared tick).
    void thumbTick();
    // A raw screen's thumbnail that was asked for earlier is ready now.
    void screenThumbReady();
};

}  // namespace quillmere
