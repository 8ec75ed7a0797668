#pragma once
// The parts of the app model that change far more often than the rest: the
// job list and the toast, the board cells whose check just landed and the
// map node under the pointer. Views
// that show them watch these objects alone, so such a change repaints only
// them. Every setter announces only a real change.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/Navigation.h"
#include "stillbrook/model/Job.h"

namespace quillmere {

class StatusState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::vector<stillbrook::Job>& jobs() const { return jobs_; }
    const std::optional<std::string>& toast() const { return toast_; }
    void setJobs(const std::vector<stillbrook::Job>& jobs);
    void setToast(const std::optional<std::string>& toast);
    // How long a toast of this sentence stays: long enough to read it at an
    // unhurried pace (a failure with what to do next runs to 25 words), and
    // never less than a short one's 3.2 s.
    static int toastMillis(const std::string& text);

Q_SIGNALS:
    void jobsChanged();
    void toastChanged();

private:
    std::vector<stillbrook::Job> jobs_;
    std::optional<std::string> toast_;
};

class LandedState : public QObject {
    Q_OBJECT
public:
    using Cells = std::map<CellRef, std::chrono::steady_clock::time_point>;
    using QObject::QObject;
    const Cells& cells() const { return cells_; }
    void setCells(const Cells& cells);

Q_SIGNALS:
    void cellsChanged();

private:
    Cells cells_;
};

class HoverState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<std::int64_t> id() const { return id_; }
    void setId(std::optional<std::int64_t> id);

Q_SIGNALS:
    void idChanged();

private:
    std::optional<std::int64_t> id_;
};

}  // namespace quillmere
