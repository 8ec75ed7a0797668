#pragma once
// Asks before starting Apple's daily analytics reports for one of the user's
// apps: the request is a write to App Store Connect, so nothing is sent until
// Confirm. The request outlives the sheet: Cancel while sending closes at
// once and the answer still arrives as a toast.
#include <QPointer>

#include "quillmere/theme/Panels.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class Feedback;
class Handover;
class SheetsModel;

class ReportsConfirmSheet : public GlassPanel {
    Q_OBJECT
public:
    ReportsConfirmSheet(SheetsModel& sheets, Feedback& feedback, Handover& handover,
                        stillbrook::TrackedApp app, QWidget* parent = nullptr);

    void confirm();
    void cancel();

    bool working() const { return working_; }
    Pill* confirmButton() const { return confirm_; }
    Pill* cancelButton() const { return cancel_; }
    // The request line: the facade's sentence for the app with a full stop.
    QString requestLine() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setWorking(bool working);

    SheetsModel& sheets_;
    Feedback& feedback_;
    Handover& handover_;
    stillbrook::TrackedApp app_;
    bool working_ = false;
    Pill* confirm_ = nullptr;
    Pill* cancel_ = nullptr;
};

}  // namespace quillmere
