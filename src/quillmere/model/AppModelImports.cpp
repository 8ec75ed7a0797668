// The app model's side of an import: the lists it adopts once the import
// is stored.
#include "quillmere/model/AppModel.h"

namespace quillmere {

void AppModel::adoptImportedApps(std::vector<stillbrook::TrackedApp> apps) {
    setApps(std::move(apps));
    if (selection_.kind != Selection::Kind::none) return;
    if (auto pick = firstOwnApp(apps_)) select(Selection::app(*pick));
}

}  // namespace quillmere
