#pragma once
// What the start-up settled and hands to the one role the process runs.
#include <iosfwd>
#include <memory>
#include <string>

#include "quillmere/app/Launch.h"
#include "stillbrook/db/DataHome.h"

namespace stillbrook {
class SecretStore;
}

namespace quillmere {

struct StartUp {
    Arguments args;
    Environment env;
    // The final database path, after the data-folder move when it ran.
    std::string dbPath;
    bool normalMode = true;
    std::shared_ptr<stillbrook::SecretStore> secrets;
    stillbrook::DataHome::Outcome dataMove;
    std::ostream& out;
    std::ostream& err;
};

}  // namespace quillmere
