#include "quillmere/app/Updater.h"

#include <ostream>

namespace quillmere {

bool Updater::configured() {
    return false;
}

int UpdateProbe::run(bool install, std::ostream& out) {
    // Without an update component there is no feed to ask and nothing to
    // install: the probe can only say so.
    (void)install;
    out << "update-probe: this binary is not inside an app bundle with " << Updater::feedEntry << " and "
        << Updater::publicKeyEntry << std::endl;
    return 2;
}

}  // namespace quillmere
