#pragma once
// The strip above the screens of the selected app: who it is, how fresh its
// data is, what runs for it now, what can be continued, and its main
// actions.
#include <QWidget>
#include <optional>
#include <string>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

class QBoxLayout;
class QHBoxLayout;

class QLabel;
class QTimer;
class QVBoxLayout;

namespace quillmere {

class ChecksModel;
class Feedback;
class HeaderButton;
class Pill;
class SheetsModel;

class AppHeader : public QWidget {
    Q_OBJECT

public:
    AppHeader(SheetsModel& sheets, ChecksModel& checks, Feedback& feedback, const stillbrook::TrackedApp& app,
              QWidget* parent = nullptr);
    // "Never checked", "Checked <relative time>" or "Last reading 5 Mar (imported)".
    static std::string lastChecked(const stillbrook::TrackedApp& app);
    // The text of an unfinished last check.
    static std::string resumeLine(const stillbrook::Job& job);
    // The second identity line's items in order (subtitle, rating count,
    // category, brief), as shown.
    static QStringList detailItems(const stillbrook::TrackedApp& app);
    // The flags of the first six markets, and the help listing them all.
    static QString flagsText(const stillbrook::TrackedApp& app);
    static QString flagsHelp(const stillbrook::TrackedApp& app);

    Pill* checkPill() const { return check_; }
    Pill* stopPill() const { return stop_; }
    Pill* resumePill() const { return resume_; }
    // The status column's lines; an empty text is a line not shown.
    QString statusText() const;
    QString progressText() const;
    QString warningText() const;
    QString resumeText() const;
    bool flagsShown() const;
    int statusWidthLimit() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void refresh();
    void fitToWidth();
    void stop();

    SheetsModel& sheets_;
    ChecksModel& checks_;
    Feedback& feedback_;
    stillbrook::TrackedApp app_;
    QWidget* flags_ = nullptr;
    // The identity beside or above the controls' row.
    QBoxLayout* main_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    QWidget* statusColumn_ = nullptr;
    // The app's name and its kind tag: the first claim on the row's width.
    QLabel* name_ = nullptr;
    QLabel* kindTag_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* resumeLine_ = nullptr;
    Pill* stop_ = nullptr;
    Pill* resume_ = nullptr;
    Pill* check_ = nullptr;
    HeaderButton* researcher_ = nullptr;
    QTimer* minuteTick_ = nullptr;
    // When, on the system's clock, the header last read its status: a show
    // within a second of that has nothing newer to read.
    std::optional<stillbrook::Moment> refreshedAt_;
};

}  // namespace quillmere
