// fuzz-areas: imports
// Every reader of other tools' files against a real database: the first byte
// picks the reader (keyword export, popularity lines, app file, rank lines,
// change-log lines), the rest is the file's text. Besides not crashing: a
// reader fails only with its own refusal, and the summary's counts never go
// below zero or past what was read.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Error.h"

using namespace stillbrook;

namespace {

RowStores& freshRepo() {
    static Database db = [] {
        char folder[] = "/tmp/fuzz-import-XXXXXX";
        if (!::mkdtemp(folder)) std::abort();
        return Database((std::filesystem::path(folder) / "wrenlow.sqlite").string());
    }();
    static RowStores repo(db);
    db.exec("DELETE FROM apps; DELETE FROM instruments; DELETE FROM changelog;");
    return repo;
}

void checkCounts(const ImportSummary& summary) {
    for (auto count : {summary.rows, summary.apps, summary.keywords, summary.checks, summary.instruments,
                       summary.changes, summary.skipped}) {
        if (count < 0) std::abort();
    }
    if (summary.skipped > summary.rows && summary.rows > 0) std::abort();
    if (summary.text().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    RowStores& repo = freshRepo();
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::int64_t app = repo.apps.insertApp("Fuzz", std::nullopt, AppKind::mine, {"us", "de"}, "");
    switch (data[0] % 5) {
        case 0:
            checkCounts(Importers::astro(text, repo, "us", "2025-06-01", app, data[0] % 2 == 0));
            break;
        case 1:
            checkCounts(Importers::appleAdsPopularity(text, repo, std::nullopt));
            break;
        case 2:
            try {
                checkCounts(Importers::asoKeywords(text, repo, AppKind::mine).second);
            } catch (const RefusalError& refusal) {
                // The reader's own refusals, and no other sentence.
                const std::string_view said = refusal.what();
                if (said != "Not a keywords JSON file." && said != Denylist::refusal) std::abort();
            }
            break;
        case 3:
            checkCounts(Importers::asoRanks(text, repo, app, "fuzz"));
            break;
        default:
            checkCounts(Importers::asoChangelog(text, repo, app, "fuzz"));
            break;
    }
    return 0;
}
