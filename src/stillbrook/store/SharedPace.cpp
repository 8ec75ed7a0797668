#include "stillbrook/store/SharedPace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/PaceRows.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

namespace {

double systemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> splitNonEmpty(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A whole decimal number text as a double, read the same whatever the
// process's locale: no leading blanks, an optional sign, then the number.
std::optional<double> readDouble(const std::string& s) {
    std::string_view text(s);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<long long> readInt(const std::string& s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    }
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

// The reservation at `t` over a host's stored pace: the slot it is given
// and the pace to store for the next one.
std::pair<double, SharedPace::Slot> reservation(const std::optional<SharedPace::Slot>& row, double t,
                                                double interval, std::optional<int> windowBudget,
                                                double windowSeconds) {
    double slot = t;
    std::optional<std::string> window;
    if (row) {
        slot = std::max(t, row->nextAt.value_or(0.0));
        window = row->window;
    } else {
        slot = std::max(t, 0.0);
    }
    if (windowBudget) {
        auto pieces = splitNonEmpty(window.value_or(""), ':');
        double start = slot;
        long long count = 0;
        if (pieces.size() == 2) {
            start = readDouble(pieces[0]).value_or(slot);
            count = readInt(pieces[1]).value_or(0);
        }
        if (slot - start >= windowSeconds) {
            start = slot;
            count = 0;
        }
        if (count >= *windowBudget) {
            slot = std::max(slot, start + windowSeconds);
            start = slot;
            count = 0;
        }
        count += 1;
        window = SharedPace::formatStart(start) + ":" + std::to_string(count);
    }
    return {slot, SharedPace::Slot{slot + interval, window}};
}

// A budget window's start and count, when its text reads as both.
std::optional<std::pair<double, long long>> windowOf(const std::optional<std::string>& text) {
    auto pieces = splitNonEmpty(text.value_or(""), ':');
    if (pieces.size() != 2) return std::nullopt;
    auto start = readDouble(pieces[0]);
    auto count = readInt(pieces[1]);
    if (!start || !count) return std::nullopt;
    return std::pair{*start, *count};
}

// A host's pace kept by this process over the one stored meanwhile by
// others: the later next slot, and the window begun later (or, begun at
// the same moment, the one that counted more), so neither pace is undercut.
SharedPace::Slot merged(const std::optional<SharedPace::Slot>& stored, const SharedPace::Slot& kept) {
    if (!stored) return kept;
    SharedPace::Slot out = *stored;
    out.nextAt = std::max(stored->nextAt.value_or(0.0), kept.nextAt.value_or(0.0));
    const auto ours = windowOf(kept.window);
    const auto theirs = windowOf(stored->window);
    if (ours && (!theirs || *ours > *theirs)) out.window = kept.window;
    return out;
}

// The side file's name beside a database file; none for a database that is
// no file of its own (in memory, a temporary one, a URI).
std::optional<std::string> sidePath(const std::string& database) {
    if (database.empty() || database == ":memory:" || database.rfind("file:", 0) == 0) return std::nullopt;
    return database + "-pace";
}

// The side file's advisory lock for one reservation: processes take turns
// for the moment of reading, working out and writing a slot. Never an
// SQLite lock, so no database writer holds it up.
class SideHold {
public:
    explicit SideHold(int fd) : fd_(fd) {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                fd_ = -1;  // unlocked, the file is left alone
                break;
            }
        }
    }
    ~SideHold() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    SideHold(const SideHold&) = delete;
    SideHold& operator=(const SideHold&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::optional<SharedPace::Slot> storedSlot(Database& db, const std::string& host) {
    auto row = PaceRows::paceSlot(db, host);
    if (!row) return std::nullopt;
    return SharedPace::Slot{row->nextAt, row->window};
}

}  // namespace

SharedPace::SharedPace(std::shared_ptr<Database> db, std::function<double()> now)
    : db_(std::move(db)), now_(now ? std::move(now) : std::function<double()>(systemSeconds)) {
    if (auto path = sidePath(db_->path())) {
        sideFd_ = ::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (sideFd_ < 0)
            Log::warn("shared pace: " + *path + " cannot be opened (" + std::strerror(errno) +
                      "); the pace goes through the database alone");
    }
}

SharedPace::~SharedPace() {
    std::lock_guard guard(mutex_);
    if (!kept_.empty()) {
        try {
            // What the table cannot take now is in the side file, where
            // every process's next reservation finds it.
            if (!db_->transactionWithin(std::chrono::milliseconds(0), [&] { writeKept(*db_); }))
                Log::info("shared pace: " + std::to_string(kept_.size()) +
                          " kept reservations left to the side file, the database being busy");
        } catch (const std::exception& error) {
            Log::warn(std::string("shared pace: kept reservations not written: ") + error.what());
        }
    }
    if (sideFd_ >= 0) ::close(sideFd_);
}

std::map<std::string, SharedPace::Slot> SharedPace::readSideFile(std::string_view text) {
    std::map<std::string, Slot> out;
    text = text.substr(0, std::min(text.size(), sideFileLimit));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its line feed was cut short: left out.
        if (end == std::string_view::npos) break;
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        const auto second = line.find('\t', tab + 1);
        if (second == std::string::npos) continue;
        auto next = readDouble(line.substr(tab + 1, second - tab - 1));
        if (!next || !std::isfinite(*next)) continue;
        std::string window = line.substr(second + 1);
        if (window.find('\t') != std::string::npos) continue;
        out[line.substr(0, tab)] = Slot{*next, window.empty() ? std::nullopt : std::optional(window)};
    }
    return out;
}

std::string SharedPace::sideFileText(const std::map<std::string, Slot>& slots) {
    std::string text;
    for (const auto& [host, slot] : slots) {
        if (host.empty() || host.find_first_of("\t\n") != std::string::npos) continue;
        const std::string window = slot.window.value_or("");
        if (window.find_first_of("\t\n") != std::string::npos) continue;
        text += host + "\t" + fmt::format("{}", slot.nextAt.value_or(0.0)) + "\t" + window + "\n";
    }
    return text;
}

std::map<std::string, SharedPace::Slot> SharedPace::readSide() const {
    if (sideFd_ < 0) return {};
    std::string text(sideFileLimit, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(sideFd_, text.data() + got, text.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    text.resize(got);
    return readSideFile(text);
}

void SharedPace::writeSide(const std::map<std::string, Slot>& slots) const {
    if (sideFd_ < 0) return;
    const std::string text = sideFileText(slots);
    std::size_t put = 0;
    while (put < text.size()) {
        const ssize_t n = ::pwrite(sideFd_, text.data() + put, text.size() - put, off_t(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A file cut short reads without its last line; the table still paces.
            Log::warn(std::string("shared pace: the side file not written: ") + std::strerror(errno));
            return;
        }
        put += std::size_t(n);
    }
    if (::ftruncate(sideFd_, off_t(text.size())) != 0)
        Log::warn(std::string("shared pace: the side file not cut to size: ") + std::strerror(errno));
}

std::string SharedPace::formatStart(double start) {
    std::string s = fmt::format("{}", start);  // shortest round-trip form
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::size_t SharedPace::keptHosts() const {
    std::lock_guard guard(mutex_);
    return kept_.size();
}

void SharedPace::writeKept(Database& db) {
    for (const auto& [host, slot] : kept_) {
        const Slot next = merged(storedSlot(db, host), slot);
        PaceRows::savePaceSlot(db, host, next.nextAt.value_or(0.0), next.window);
    }
}

SharedPace::Batch::Batch(std::shared_ptr<SharedPace> pace) : pace_(std::move(pace)) {
    std::lock_guard guard(pace_->mutex_);
    pace_->batches_ += 1;
}

SharedPace::Batch::~Batch() {
    {
        std::lock_guard guard(pace_->mutex_);
        pace_->batches_ -= 1;
        if (pace_->batches_ > 0) return;
    }
    pace_->settle();
}

void SharedPace::writeBatched(Database& db) {
    if (&db != db_.get() && db.path() != db_->path()) return;
    // A reservation under way may hold the lock while it waits for the
    // table, which this caller's transaction holds: never wait for it.
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock() || kept_.empty()) return;
    try {
        writeKept(db);
        kept_.clear();
    } catch (const std::exception& error) {
        // The caller's own writes go on; the side file still holds the slots.
        Log::warn(std::string("shared pace: the batched reservations not written: ") + error.what());
    }
}

void SharedPace::settle() {
    std::lock_guard guard(mutex_);
    if (batches_ > 0) return;
    try {
        SideHold hold(sideFd_);
        std::map<std::string, Slot> side;
        if (hold.fd() >= 0) side = readSide();
        if (kept_.empty() && side.empty()) return;
        const bool written = db_->transactionWithin(lockBound, [&] {
            writeKept(*db_);
            for (const auto& [other, kept] : side) {
                const Slot next = merged(storedSlot(*db_, other), kept);
                PaceRows::savePaceSlot(*db_, other, next.nextAt.value_or(0.0), next.window);
            }
        });
        if (!written) return;  // the next reservation that gets the lock writes them
        kept_.clear();
        if (!side.empty()) writeSide({});
    } catch (...) {
        // Every slot is still in the side file or kept here.
        Log::warn("shared pace: the batched reservations not written: " +
                  PlainError::describe(std::current_exception()));
    }
}

double SharedPace::reserve(const std::string& host, double interval, std::optional<int> windowBudget,
                           double windowSeconds) {
    std::lock_guard guard(mutex_);
    const double t = now_();
    double slot = t;
    try {
        // The side file's lock is held for the whole reservation, through the
        // table's commit: the processes take turns, and none reads the file
        // emptied before the table holds what it held.
        SideHold hold(sideFd_);
        std::map<std::string, Slot> side;
        if (hold.fd() >= 0) side = readSide();
        if (batches_ > 0 && hold.fd() >= 0) {
            // Batched: the side file carries the slot to every process; the
            // table, read as last committed, is written by the cell's commit.
            auto row = storedSlot(*db_, host);
            if (auto there = side.find(host); there != side.end()) row = merged(row, there->second);
            if (auto own = kept_.find(host); own != kept_.end()) row = merged(row, own->second);
            auto [granted, next] = reservation(row, t, interval, windowBudget, windowSeconds);
            kept_[host] = next;
            side[host] = next;
            writeSide(side);
            const double wait = granted - t;
            return std::isnan(wait) || wait < 0 ? 0 : wait;
        }
        // Once the lock could not be had (here or, as the side file tells, in
        // another process), no reservation waits for it again until one has
        // written what was kept.
        const auto bound = kept_.empty() && side.empty() ? lockBound : std::chrono::milliseconds(0);
        const bool written = db_->transactionWithin(bound, [&] {
            writeKept(*db_);
            for (const auto& [other, kept] : side) {
                const Slot next = merged(storedSlot(*db_, other), kept);
                PaceRows::savePaceSlot(*db_, other, next.nextAt.value_or(0.0), next.window);
            }
            auto [granted, next] =
                reservation(storedSlot(*db_, host), t, interval, windowBudget, windowSeconds);
            slot = granted;
            PaceRows::savePaceSlot(*db_, host, next.nextAt.value_or(0.0), next.window);
        });
        if (written) {
            kept_.clear();
            if (!side.empty()) writeSide({});
        } else {
            // Another writer holds the lock: the pace as last committed (a
            // read, which does not wait for it), with the slots given under
            // the lock by every process (the side file) and by this one.
            auto row = storedSlot(*db_, host);
            if (auto there = side.find(host); there != side.end()) row = merged(row, there->second);
            if (auto own = kept_.find(host); own != kept_.end()) row = merged(row, own->second);
            auto [granted, next] = reservation(row, t, interval, windowBudget, windowSeconds);
            slot = granted;
            kept_[host] = next;
            if (hold.fd() >= 0) {
                side[host] = next;
                writeSide(side);
            }
        }
    } catch (...) {
        // The shared pace cannot be read or kept: this process goes on without waiting, paced by its own
        // limits.
        return 0;
    }
    const double wait = slot - t;
    if (std::isnan(wait) || wait < 0) return 0;
    return wait;
}

}  // namespace stillbrook
