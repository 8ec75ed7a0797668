// Every sheet the window can open over an app, with how to open and close
// it: the one list the window's sweeps walk, so that a sheet added later is
// reached by each of them.
#pragma once

#include <functional>
#include <vector>

#include "quillmere/model/AppModel.h"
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
        {"add app", [&m] { m.setAddAppOpen(true); }, [&m] { m.setAddAppOpen(false); }},
        {"details", [&m] { m.setDetailsOpen(true); }, [&m] { m.setDetailsOpen(false); }},
        {"export", [&m] { m.setExportOpen(true); }, [&m] { m.setExportOpen(false); }},
        {"publish", [&m] { m.setPublishPlan(stillbrook::PublishPlan()); },
         [&m] { m.setPublishPlan(std::nullopt); }},
        {"reports", [&m, app] { m.setReportsConfirm(app); }, [&m] { m.setReportsConfirm(std::nullopt); }},
        {"problem", [&m] { m.setSupport(SupportKind::problem); }, [&m] { m.setSupport(std::nullopt); }},
        {"feedback", [&m] { m.setSupport(SupportKind::feedback); }, [&m] { m.setSupport(std::nullopt); }},
    };
}

}  // namespace windowtest
