#pragma once
// What the capture page shows while a session runs: the languages and slots
// on the left, the live picture with Capture and Skip in the centre, the
// captured screens with "Use these" on the right. Reads the page's state and
// calls its operations; keeps nothing of its own between redraws.
#include <QWidget>

#include "quillmere/capture/SimulatorCaptureState.h"
#include "quillmere/parts/CaptureParts.h"

class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class Pill;
class Segments;
class ThemedLabel;

class CaptureWorkspace : public QWidget {
    Q_OBJECT
public:
    CaptureWorkspace(SimulatorCaptureState& state, QWidget* parent = nullptr);
    void refresh();

    Pill* captureButton() const { return capture_; }
    Pill* skipButton() const { return skip_; }
    Pill* useButton() const { return use_; }
    Segments* lookControl() const { return look_; }
    PhoneFrame* frame() const { return frame_; }
    QString captureTitle() const;
    QString trayHeading() const;
    QString sizeSentence() const;

private:
    SimulatorCaptureState& state_;
    QVBoxLayout* languageRows_ = nullptr;
    SectionHeading* screensHeading_ = nullptr;
    QVBoxLayout* shotRows_ = nullptr;
    ThemedLabel* caption_ = nullptr;
    PhoneFrame* frame_ = nullptr;
    Pill* capture_ = nullptr;
    Pill* skip_ = nullptr;
    ThemedLabel* instruction_ = nullptr;
    ThemedLabel* note_ = nullptr;
    SectionHeading* trayHeading_ = nullptr;
    Segments* look_ = nullptr;
    QScrollArea* trayScroll_ = nullptr;
    ThemedLabel* sizeSentence_ = nullptr;
    Pill* use_ = nullptr;
    ThumbCache thumbs_;
};

}  // namespace quillmere
