// fuzz-areas: imports
// Report segments as App Store Connect hands them out, joined and imported
// into the funnel tables of a scratch database: any bytes, two segments (the
// first byte says where the input splits), either report kind.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/FunnelImport.h"
#include "stillbrook/model/Enums.h"

using namespace stillbrook;

namespace {

struct Scratch {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tess-fuzz-funnel-" + std::to_string(::getpid()));
    std::unique_ptr<Database> db;
    std::unique_ptr<RowStores> repo;
    std::int64_t app = 0;

    Scratch() {
        db = std::make_unique<Database>((folder / "wrenlow.sqlite").string());
        repo = std::make_unique<RowStores>(*db);
        app = repo->apps.insertApp("Fuzz", std::string("1"), AppKind::mine, {"us"}, "");
    }
    ~Scratch() {
        repo.reset();
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    std::string text = Importers::joinSegment("", bytes.substr(0, split));
    text = Importers::joinSegment(std::move(text), bytes.substr(split));
    const FunnelReport kind = data[0] & 1 ? FunnelReport::installs : FunnelReport::discovery;
    try {
        Importers::funnelInstance(text, kind, "2025-01-0" + std::to_string(data[0] % 10), *scratch.repo,
                                  scratch.app);
        Importers::funnel(text, *scratch.repo, scratch.app);
    } catch (const std::exception&) {
        // Only database errors may come back, and only as errors.
    }
    return 0;
}
