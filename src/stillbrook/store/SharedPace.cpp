#include "stillbrook/store/SharedPace.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"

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

}  // namespace

SharedPace::SharedPace(std::shared_ptr<Database> db, std::function<double()> now)
    : db_(std::move(db)), now_(now ? std::move(now) : std::function<double()>(systemSeconds)) {}

std::string SharedPace::formatStart(double start) {
    std::string s = fmt::format("{}", start);  // shortest round-trip form
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

double SharedPace::reserve(const std::string& host, double interval, std::optional<int> windowBudget,
                           double windowSeconds) {
    const double t = now_();
    double slot = t;
    try {
        db_->transaction([&] {
            auto row = Repo::paceSlot(*db_, host);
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
                window = formatStart(start) + ":" + std::to_string(count);
            }
            Repo::savePaceSlot(*db_, host, slot + interval, window);
        });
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
