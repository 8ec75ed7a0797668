#include "stillbrook/store/SharedPace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/PaceRows.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Paths.h"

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

// A slot up to this much after now is granted at once (the caller's clock
// and its sleep are not finer than that).
constexpr double kGrantSlack = 0.001;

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

// A host's pace as read at `t` by a reservation of pace `interval`. A
// stored next slot is the slot of whoever reserved last plus that
// reserver's own pace, which may be longer than this one's (another speed
// setting, or a pace grown after throttling): it stands, whatever this
// reserver's pace. Only a next slot further ahead than any pace reaches
// (SharedPace::longestPace, or this reserver's own when that is longer) was
// left by a clock that ran ahead or has since been set back; and a budget
// window begins at a slot granted, never ahead of now, so one begun later
// than a pace from now was too. Such a slot is brought back to one pace from
// now, such a window begun anew; `corrected` tells that one was.
std::optional<SharedPace::Slot> inReach(std::optional<SharedPace::Slot> slot, double t, double interval,
                                        bool& corrected) {
    if (!slot) return slot;
    const double reach = interval > SharedPace::longestPace ? interval : SharedPace::longestPace;
    if (slot->nextAt && !(*slot->nextAt <= t + reach + kGrantSlack) && !std::isnan(*slot->nextAt)) {
        slot->nextAt = t + std::max(interval, 0.0);
        corrected = true;
    }
    const double bound = t + std::max(interval, 0.0) + kGrantSlack;
    if (const auto window = windowOf(slot->window); window && !(window->first <= bound)) {
        slot->window.reset();
        corrected = true;
    }
    return slot;
}

// A reservation's outcome: the slot, whether it is granted (due now: the
// caller sends), and the pace to store, when any. A slot still ahead is not
// taken: the caller waits for it and asks again, so no stored slot is ever
// further ahead than one pace.
struct Pick {
    double slot = 0;
    bool granted = false;
    std::optional<SharedPace::Slot> store;
};

// The reservation at `t` over the table's row and, while the table is not
// written, the side file's and this process's own slots of the host: the
// later of now and the latest next slot any of them holds. Only a row out of
// reach (a clock's fault, never a longer pace) that the side file or this
// process already speak for is left to them to correct: the table keeps it
// until it can be written.
Pick pickSlot(std::optional<SharedPace::Slot> table, const SharedPace::Slot* side,
              const SharedPace::Slot* kept, double t, double interval, std::optional<int> windowBudget,
              double windowSeconds) {
    bool corrected = false;
    bool tableCorrected = false;
    table = inReach(std::move(table), t, interval, tableCorrected);
    if (tableCorrected && (side || kept)) table.reset();
    corrected = tableCorrected && table;
    std::optional<SharedPace::Slot> row = table;
    if (side) row = merged(row, *inReach(*side, t, interval, corrected));
    if (kept) row = merged(row, *inReach(*kept, t, interval, corrected));
    auto [slot, next] = reservation(row, t, interval, windowBudget, windowSeconds);
    Pick out;
    out.slot = slot;
    out.granted = !(slot > t + kGrantSlack);
    if (out.granted)
        out.store = next;
    else if (corrected)
        out.store = row;  // kept corrected, so the next look finds it in reach
    return out;
}

// A host's slot kept here or in the side file, written over the table's row
// at `t`: with the host's pace known, neither is kept further ahead than
// that pace from now. A row out of reach gives way to the slot written over
// it, a slot out of reach is brought back.
SharedPace::Slot mergedInReach(std::optional<SharedPace::Slot> stored, SharedPace::Slot kept, double t,
                               std::optional<double> pace) {
    if (pace) {
        bool storedOut = false;
        bool keptOut = false;
        inReach(stored, t, *pace, storedOut);
        if (storedOut) stored.reset();
        kept = *inReach(kept, t, *pace, keptOut);
    }
    return merged(stored, kept);
}

// A database file's one name: its full path with every symbolic link
// resolved, so that each spelling of the file and each link to it, in any
// process, name the same side file (and the same stand-in).
std::string resolvedDatabase(const std::string& database) {
    std::error_code ignored;
    std::filesystem::path full =
        std::filesystem::weakly_canonical(std::filesystem::absolute(database, ignored), ignored);
    return full.empty() ? database : full.string();
}

// The side file's name beside a database file (beside the file a link leads
// to); none for a database that is no file of its own (in memory, a
// temporary one, a URI).
std::optional<std::string> sidePath(const std::string& database) {
    if (database.empty() || database == ":memory:" || database.rfind("file:", 0) == 0) return std::nullopt;
    return resolvedDatabase(database) + "-pace";
}

// A side file opened for reading and writing, or why it cannot be used. A
// link is never followed nor written through: a symbolic one is refused by
// the open itself, a file with a second name (a hard link) or anything but a
// plain file once open, as the database's own hard links are.
struct OpenedSide {
    int fd = -1;
    std::string why;
};

OpenedSide openSideFile(const std::string& path) {
    // Non-blocking, so a named pipe put there does not hold the open up.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return {-1, "it is a symbolic link"};
        return {-1, std::string("it cannot be opened for writing (") + std::strerror(error) + ")"};
    }
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = std::string("it cannot be read (") + std::strerror(errno) + ")";
    else if (!S_ISREG(info.st_mode))
        why = "it is not a plain file";
    else if (info.st_nlink > 1)
        why = "it has more than one name (a hard link), and writing it would change the other file";
    if (!why.empty()) {
        ::close(fd);
        return {-1, why};
    }
    return {fd, ""};
}

// Where the pace of a database whose own side file cannot be used is shared:
// a file of the user's cache folder named by the database's full path, so
// every process of the user over that database finds the same one.
std::filesystem::path standInPath(const std::string& database) {
    return platform::cacheHome(platform::userHome()) / "Tessarine" / "pace" /
           ("pace-" + TextTools::stableHashHex(resolvedDatabase(database)));
}

// The stand-in opened in its folder (made for the user alone when new).
OpenedSide openStandIn(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return {-1, "its folder cannot be made (" + error.message() + ")"};
    return openSideFile(file.string());
}

// Which files' warnings this process has logged: a process logs why its pace
// is not shared beside a database once, however many paces it makes over it.
bool firstTimeFor(const std::string& key) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard guard(lock);
    return told.insert(key).second;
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
    auto path = sidePath(db_->path());
    if (!path) return;
    OpenedSide side = openSideFile(*path);
    if (side.fd >= 0) {
        sideFd_ = side.fd;
        sideFile_ = *path;
        return;
    }
    // Every process of the user that cannot use the side file meets in the
    // same stand-in, so the pace is still shared while the table is locked.
    const std::filesystem::path standIn = standInPath(db_->path());
    OpenedSide other = openStandIn(standIn);
    if (other.fd >= 0) {
        sideFd_ = other.fd;
        sideFile_ = standIn.string();
        if (firstTimeFor(*path))
            Log::warn("shared pace: " + *path + " is not used, since " + side.why +
                      "; the pace is shared through " + standIn.string() + " instead");
        return;
    }
    if (firstTimeFor(*path))
        Log::warn("shared pace: " + *path + " is not used, since " + side.why + ", nor " + standIn.string() +
                  ", since " + other.why +
                  "; while another process holds the database's lock, this process keeps the pace alone");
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

std::map<std::string, SharedPace::Slot> SharedPace::readSide(bool* hadText) const {
    if (hadText) *hadText = false;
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
    if (hadText) *hadText = got > 0;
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
    const double t = now_();
    for (const auto& [host, slot] : kept_) writeOver(db, host, slot, t);
}

void SharedPace::writeOver(Database& db, const std::string& host, const Slot& slot, double t) const {
    const auto pace = paces_.find(host);
    const Slot next = mergedInReach(storedSlot(db, host), slot, t,
                                    pace == paces_.end() ? std::nullopt : std::optional(pace->second));
    PaceRows::savePaceSlot(db, host, next.nextAt.value_or(0.0), next.window);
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
            for (const auto& [other, kept] : side) writeOver(*db_, other, kept, now_());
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
                           double windowSeconds, Grant* grant) {
    std::lock_guard guard(mutex_);
    paces_[host] = interval;
    Pick pick;
    Grant::Where where = Grant::Where::nowhere;
    if (grant) *grant = Grant{};
    try {
        // The side file's lock is held for the whole reservation, through the
        // table's commit: the processes take turns, and none reads the file
        // emptied before the table holds what it held. The time is read once
        // the locks are held, as the slot is worked out: waiting for them
        // never counts as time already waited.
        SideHold hold(sideFd_);
        std::map<std::string, Slot> side;
        // Text that holds no slot (lines that do not read) is emptied with
        // the slots once the table has them.
        bool sideText = false;
        if (hold.fd() >= 0) side = readSide(&sideText);
        auto sideOf = [&]() -> const Slot* {
            auto there = side.find(host);
            return there == side.end() ? nullptr : &there->second;
        };
        auto keptOf = [&]() -> const Slot* {
            auto own = kept_.find(host);
            return own == kept_.end() ? nullptr : &own->second;
        };
        // Without the table: the pace as last committed (a read, which does
        // not wait for the write lock), with the slots given under the lock
        // by every process (the side file) and by this one, and what is
        // stored kept here and in the side file.
        auto withoutTable = [&] {
            pick = pickSlot(storedSlot(*db_, host), sideOf(), keptOf(), now_(), interval, windowBudget,
                            windowSeconds);
            if (!pick.store) return;
            kept_[host] = *pick.store;
            where = Grant::Where::kept;
            if (hold.fd() >= 0) {
                side[host] = *pick.store;
                writeSide(side);
                where = Grant::Where::sideFile;
            }
        };
        if (batches_ > 0 && hold.fd() >= 0) {
            // Batched: the side file carries the slot to every process; the
            // table is written by the cell's commit.
            withoutTable();
        } else {
            // Once the lock could not be had (here or, as the side file tells,
            // in another process), no reservation waits for it again until one
            // has written what was kept.
            const auto bound =
                kept_.empty() && side.empty() && !lockMissed_ ? lockBound : std::chrono::milliseconds(0);
            const bool written = db_->transactionWithin(bound, [&] {
                writeKept(*db_);
                for (const auto& [other, kept] : side) writeOver(*db_, other, kept, now_());
                pick = pickSlot(storedSlot(*db_, host), nullptr, nullptr, now_(), interval, windowBudget,
                                windowSeconds);
                if (pick.store)
                    PaceRows::savePaceSlot(*db_, host, pick.store->nextAt.value_or(0.0), pick.store->window);
            });
            lockMissed_ = !written;
            if (written) {
                where = Grant::Where::table;
                kept_.clear();
                if (sideText) writeSide({});
            } else {
                withoutTable();
            }
        }
    } catch (...) {
        // The shared pace cannot be read or kept: this process goes on without waiting, paced by its own
        // limits.
        Log::warn("shared pace: a slot of " + host +
                  " not reserved: " + PlainError::describe(std::current_exception()));
        return 0;
    }
    if (pick.granted) {
        if (grant) *grant = Grant{pick.slot, interval, where};
        return 0;
    }
    // Measured from now, after the commit: the caller sleeps it from here.
    const double wait = pick.slot - now_();
    return std::isnan(wait) || !(wait > kGrantSlack) ? kGrantSlack : wait;
}

void SharedPace::started(const std::string& host, const Grant& grant) {
    if (grant.where == Grant::Where::nowhere || !(grant.interval > 0)) return;
    if (!(now_() > grant.slot + std::max(kGrantSlack, lateSlack * grant.interval))) return;
    std::lock_guard guard(mutex_);
    try {
        // In turn with every reservation, as a reservation takes its turn;
        // the start is read once the locks are held, as late as the request
        // can go.
        SideHold hold(sideFd_);
        auto raise = [&](std::map<std::string, Slot>& slots, double next) {
            Slot& slot = slots[host];
            if (!(slot.nextAt && *slot.nextAt >= next)) slot.nextAt = next;
        };
        if (hold.fd() >= 0) {
            // Every reservation of every process reads the side file (or its
            // stand-in) before the table, so the start goes there whichever
            // the slot came from: a commit waits for the disk, which on a
            // loaded machine is what made the request late, and the request
            // would go later still than the start it recorded.
            auto side = readSide();
            raise(side, now_() + grant.interval);
            writeSide(side);
            if (kept_.count(host)) raise(kept_, now_() + grant.interval);
            return;
        }
        // Nothing but the table to share through: written when its lock is
        // free now (the request is not held up to wait for it), else kept
        // here for the next reservation that writes; a start past the commit
        // is kept too.
        double next = 0;
        const bool written =
            grant.where == Grant::Where::table && db_->transactionWithin(std::chrono::milliseconds(0), [&] {
                next = now_() + grant.interval;
                const auto row = storedSlot(*db_, host);
                if (row && row->nextAt && *row->nextAt >= next) return;
                PaceRows::savePaceSlot(*db_, host, next, row ? row->window : std::nullopt);
            });
        const double after = now_() + grant.interval;
        if (!written || after > next + std::max(kGrantSlack, lateSlack * grant.interval)) raise(kept_, after);
    } catch (...) {
        Log::warn("shared pace: a late start of " + host +
                  " not recorded: " + PlainError::describe(std::current_exception()));
    }
}

}  // namespace stillbrook
