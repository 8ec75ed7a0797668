// Every sheet the window can open over an app, with how to open and close
// it: the one list the window's sweeps walk, so that a sheet added later is
// reached by each of them.
#pragma once

#include <functional>
#include <vector>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/model/TrackedApp.h"

namespace windowtest {

struct SheetCase {
    const char* name;
    std::function<void()> open;
    std::function<void()> close;
};

inline std::vector<SheetCase> everySheet(quillmere::AppModel& m, const stillbrook::TrackedApp& app) {
    using quillmere::SupportKind;
    return {
        {"add app", [&m] { m.sheets().setAddAppOpen(true); }, [&m] { m.sheets().setAddAppOpen(false); }},
        {"details", [&m] { m.sheets().setDetailsOpen(true); }, [&m] { m.sheets().setDetailsOpen(false); }},
        {"export", [&m] { m.sheets().setExportOpen(true); }, [&m] { m.sheets().setExportOpen(false); }},
        {"publish", [&m] { m.sheets().setPublishPlan(stillbrook::PublishPlan()); },
         [&m] { m.sheets().setPublishPlan(std::nullopt); }},
        {"reports", [&m, app] { m.sheets().setReportsConfirm(app); },
         [&m] { m.sheets().setReportsConfirm(std::nullopt); }},
        {"problem", [&m] { m.sheets().setSupport(SupportKind::problem); },
         [&m] { m.sheets().setSupport(std::nullopt); }},
        {"feedback", [&m] { m.sheets().setSupport(SupportKind::feedback); },
         [&m] { m.sheets().setSupport(std::nullopt); }},
    };
}

}  // namespace windowtest
