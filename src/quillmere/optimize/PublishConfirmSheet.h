#pragma once
// The window-modal sheet that shows a publish plan before anything is sent:
// every field change, locale by locale, the checks the planner raised, and
// the pill that writes the plan into an App Store Connect version that is
// never submitted for review. Escape closes it; Return starts nothing.
#include <QWidget>

#include "stillbrook/asc/PublishPlan.h"

namespace quillmere {

class Feedback;
class OptimizeModel;
class SheetsModel;
class WholeReload;
class Pill;

class PublishConfirmSheet : public QWidget {
    Q_OBJECT

public:
    PublishConfirmSheet(SheetsModel& sheets, OptimizeModel& optimize, Feedback& feedback, WholeReload& reload,
                        const stillbrook::PublishPlan& plan, QWidget* parent = nullptr);

    bool working() const { return working_; }
    Pill* writePill() const { return write_; }
    Pill* cancelPill() const { return cancel_; }
    // The texts as shown (tests read them).
    QStringList headerLines() const;
    QStringList gateTexts() const;
    QStringList writeTitles() const;
    QString emptyNote() const;

    void go();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshWrite();

    SheetsModel& sheets_;
    OptimizeModel& optimize_;
    Feedback& feedback_;
    WholeReload& reload_;
    stillbrook::PublishPlan plan_;
    bool working_ = false;
    QWidget* header_;
    QWidget* gates_;
    QWidget* writes_;
    QWidget* empty_ = nullptr;
    Pill* cancel_;
    Pill* write_;
};

}  // namespace quillmere
