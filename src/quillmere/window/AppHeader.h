#pragma once
// The strip above the screens of the selected app: who it is, how fresh its
// data is, what runs for it now, and its main actions.
#include <QWidget>
#include <optional>
#include <string>

#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

class QLabel;

namespace quillmere {

class AppModel;
class Pill;

class AppHeader : public QWidget {
    Q_OBJECT

public:
    AppHeader(AppModel& model, const stillbrook::TrackedApp& app, QWidget* parent = nullptr);
    // "Never checked", "Checked <relative time>" or "Last reading 5 Mar (imported)".
    static std::string lastChecked(const stillbrook::TrackedApp& app);
    // The text of an unfinished last check.
    static std::string resumeLine(const stillbrook::Job& job);
    Pill* checkPill() const { return check_; }
    QString statusText() const;

private:
    void refresh();

    AppModel& model_;
    stillbrook::TrackedApp app_;
    QLabel* status_ = nullptr;
    QLabel* progress_ = nullptr;
    Pill* stop_ = nullptr;
    Pill* check_ = nullptr;
};

}  // namespace quillmere
