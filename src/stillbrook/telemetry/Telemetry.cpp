/*
 * Keeps the sharing switch and passes usage events to an installed sink. One locked state holds
 * the store, the sink and the change hook; callers take copies under the lock and use them after
 * it is released. send asks the switch first, then lets the event produce its name and parameters.
 * Those parameters come back here to bucket and provider, whose tables also feed allowedValues.
 */
#include "stillbrook/telemetry/Telemetry.h"

#include <array>
#include <limits>
#include <mutex>
#include <utility>

#include "stillbrook/platform/UserDefaults.h"

namespace stillbrook::Telemetry {

namespace {

// One lock for the store, the sink and the hook; never held while the sink or
// the hook runs.
struct Shared {
    std::mutex lock;
    std::shared_ptr<platform::UserDefaults> store;
    Sink sink;
    ChangeHook onChange;
};

Shared& shared() {
    static Shared state;
    return state;
}

// Inclusive upper bounds. They must stay in ascending order with the largest integer last, since
// bucket takes the first that is not below the count.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 6> buckets{{
    {0, "0"},
    {10, "1-10"},
    {50, "11-50"},
    {200, "51-200"},
    {1000, "201-1000"},
    {std::numeric_limits<std::int64_t>::max(), "over_1000"},
}};

constexpr std::array<std::string_view, 3> knownProviders{"claude", "codex", "ollama"};

}  // namespace

// Picks the standard store on first use, and again after setDefaults was given null. The returned
// pointer keeps its store alive even if another replaces it meanwhile.
std::shared_ptr<platform::UserDefaults> defaults() {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    if (!s.store) s.store = platform::UserDefaults::standard();
    return s.store;
}

void setDefaults(std::shared_ptr<platform::UserDefaults> store) {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    s.store = std::move(store);
}

bool enabled() {
    auto stored = defaults()->object(enabledKey);
    if (stored) {
        // Only a real bool counts: a stored integer 0 does not switch sharing off.
        if (const bool* flag = std::get_if<bool>(&*stored)) return *flag;
    }
    return true;
}

void setEnabled(bool on) {
    defaults()->set(enabledKey, on);
    ChangeHook hook;
    {
        // The hook is copied out because the mutex is not recursive: a hook calling enabled or
        // setSink would otherwise lock it twice.
        Shared& s = shared();
        std::lock_guard guard(s.lock);
        hook = s.onChange;
    }
    if (hook) hook(on);
}

Sink sink() {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    return s.sink;
}

void setSink(Sink sink) {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    s.sink = std::move(sink);
}

void setOnChange(ChangeHook hook) {
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    s.onChange = std::move(hook);
}

// The switch is read anew for each event. An exception leaving a noexcept function would end the
// program, so the try also covers reading the store and building the parameters.
void send(const TelemetryEvent& event) noexcept {
    try {
        if (!enabled()) return;
        Sink deliver = sink();
        if (!deliver) return;
        deliver(std::string(event.name()), event.parameters());
    } catch (...) {
        // A usage event is never worth failing the action that sent it.
    }
}

// With 10 stored, build 11 is written and gives true; asking again gives false, so the answer
// comes once per update. A first start, or a step down from 11 to 9, writes the number and gives
// false.
bool noteBuild(std::int64_t build) {
    auto store = defaults();
    std::optional<std::int64_t> previous;
    if (auto stored = store->object(lastBuildKey)) {
        if (const std::int64_t* number = std::get_if<std::int64_t>(&*stored)) previous = *number;
    }
    // Every start asks; only a different build is written, so that a start
    // of the same build does not wait for the settings file to be synced.
    if (previous != build) store->set(lastBuildKey, build);
    return previous && *previous < build;
}

// 10 gives "1-10", 11 gives "11-50".
std::string bucket(std::int64_t count) {
    for (const auto& [bound, label] : buckets) {
        if (count <= bound) return std::string(label);
    }
    return std::string(buckets.back().second);
}

// The key flag wins over the name. Names match exactly, so "Claude" gives "other".
std::string provider(std::string_view provider, bool apiKey) {
    if (apiKey) return "apikey";
    for (std::string_view known : knownProviders) {
        if (provider == known) return std::string(known);
    }
    return "other";
}

// Built once, on the first call. The keys, "apikey" and "other" are spelled out here and must
// match what TelemetryEvent::parameters and provider return.
const std::map<std::string, std::set<std::string>>& allowedValues() {
    static const auto table = [] {
        std::map<std::string, std::set<std::string>> values;
        for (auto step : allCases<TelemetryEvent::FirstRunStep>())
            values["step"].insert(std::string(toRaw(step)));
        for (auto kind : allCases<AppKind>()) values["kind"].insert(std::string(toRaw(kind)));
        for (const auto& entry : buckets) values["cells"].insert(std::string(entry.second));
        auto& providers = values["provider"];
        for (std::string_view known : knownProviders) providers.insert(std::string(known));
        providers.insert({"apikey", "other"});
        return values;
    }();
    return table;
}

}  // namespace stillbrook::Telemetry
