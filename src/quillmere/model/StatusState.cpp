/*
 * Stores the state handed in and signals only when it differs from what is held; the new value is
 * stored before the signal, so a slot that reads it back gets the new one.
 */
#include "quillmere/model/StatusState.h"

#include <algorithm>

namespace quillmere {

void StatusState::setJobs(const std::vector<stillbrook::Job>& jobs) {
    if (jobs == jobs_) return;
    jobs_ = jobs;
    Q_EMIT jobsChanged();
}

// 25 words give 1000 + 7500 = 8500 ms; up to 7 words the 3200 floor holds, from 64 on the 20000
// cap.
int StatusState::toastMillis(const std::string& text) {
    int words = 0;
    bool inWord = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    // About 200 words a minute after a second to notice it; at most 20 s.
    return std::clamp(1000 + 300 * words, 3200, 20000);
}

void StatusState::setToast(const std::optional<std::string>& toast) {
    if (toast == toast_) return;
    toast_ = toast;
    Q_EMIT toastChanged();
}

void LandedState::setCells(const Cells& cells) {
    if (cells == cells_) return;
    cells_ = cells;
    Q_EMIT cellsChanged();
}

void HoverState::setId(std::optional<std::int64_t> id) {
    if (id == id_) return;
    id_ = id;
    Q_EMIT idChanged();
}

}  // namespace quillmere
