#pragma once
// The left column: title with the add button, the tracked entries in three
// sections with their folders, and the Settings row. It keeps nothing of its
// own: every redraw is built from the app model.
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "quillmere/theme/Panels.h"
#include "stillbrook/model/TrackedApp.h"

class QMessageBox;
class QVBoxLayout;

namespace quillmere {

class ChecksModel;
class Feedback;
class SelectionState;
class SheetsModel;
class SidebarModel;

// A plain navigation row (the Settings row is one).
class SidebarRow : public PressButton {
public:
    SidebarRow(const QString& title, const QString& icon, bool selected, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 34}; }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString title_;
    QString icon_;
    bool selected_;
};

class Sidebar : public QWidget {
    Q_OBJECT

public:
    Sidebar(SheetsModel& sheets, ChecksModel& checks, SidebarModel& sidebar, SelectionState& selection,
            Feedback& feedback, QWidget* parent = nullptr);
    // The display form of a long app name: the part before its first
    // separator, when at least three characters stand before it.
    static QString shortName(const QString& name);
    // The question "Stop tracking" asks before it deletes an entry.
    static std::unique_ptr<QMessageBox> stopTrackingQuestion(const QString& name, QWidget* parent);
    // The app rows shown, in order (for tests).
    std::vector<std::int64_t> shownRows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void addSection(const QString& title, stillbrook::AppKind kind, const QString& note,
                    std::map<std::int64_t, PressButton*>& kept);
    void placeRow(QVBoxLayout* stack, const stillbrook::TrackedApp& app, int indent,
                  std::map<std::int64_t, PressButton*>& kept);
    void showMenu(const stillbrook::TrackedApp& app, const QPoint& at);

    SheetsModel& sheets_;
    ChecksModel& checks_;
    SidebarModel& sidebar_;
    SelectionState& selection_;
    Feedback& feedback_;
    QVBoxLayout* list_ = nullptr;
    SidebarRow* settingsRow_ = nullptr;
    std::vector<std::int64_t> rows_;
    // The row of each entry listed, by its id.
    std::map<std::int64_t, PressButton*> appRows_;
};

}  // namespace quillmere
