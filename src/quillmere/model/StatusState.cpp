#include "quillmere/model/StatusState.h"

namespace quillmere {

void StatusState::setJobs(const std::vector<stillbrook::Job>& jobs) {
    if (jobs == jobs_) return;
    jobs_ = jobs;
    emit jobsChanged();
}

void StatusState::setToast(const std::optional<std::string>& toast) {
    if (toast == toast_) return;
    toast_ = toast;
    emit toastChanged();
}

void LandedState::setCells(const Cells& cells) {
    if (cells == cells_) return;
    cells_ = cells;
    emit cellsChanged();
}

void HoverState::setId(std::optional<std::int64_t> id) {
    if (id == id_) return;
    id_ = id;
    emit idChanged();
}

}  // namespace quillmere
