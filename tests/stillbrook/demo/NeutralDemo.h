#pragma once
// A real SQLite file in a fresh folder, filled by the neutral demo seed, and
// a renderer that cannot draw.
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

struct NeutralDemo {
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;

    NeutralDemo() {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seedNeutral(*core);
    }
    ~NeutralDemo() { stillbrook::Clock::fixedNow.reset(); }

    std::int64_t main() const { return keys.at("main"); }
    std::int64_t count(const std::string& sql) const {
        return rowsOf(*core).db().scalar(sql).int_().value_or(-1);
    }
};

// Fails on its first page, having no browser to start: handed to code that
// must draw nothing, it proves that nothing was drawn.
inline stillbrook::ComposerRenderer& brokenRenderer() {
    static stillbrook::ComposerRenderer renderer([] {
        stillbrook::ComposerRenderer::Options options;
        options.browser = "/nonexistent/browser";
        return options;
    }());
    return renderer;
}

// Entries of a folder; 0 when there is none.
inline std::size_t filesIn(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}
