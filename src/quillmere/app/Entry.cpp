#include "quillmere/app/Entry.h"

#include <chrono>
#include <ostream>

#include "quillmere/app/CommandModes.h"
#include "quillmere/app/DictationLoader.h"
#include "quillmere/app/StartUp.h"
#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/MigratingSecretStore.h"
#include "stillbrook/db/Perf.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/secrets/FileSecretStore.h"
#include "stillbrook/secrets/RememberingSecretStore.h"

namespace quillmere {

namespace {

using stillbrook::Log;
using stillbrook::DataHome::Outcome;

std::shared_ptr<stillbrook::SecretStore> chooseSecrets(const Launch& launch) {
    if (launch.secretsPath) return std::make_shared<stillbrook::FileSecretStore>(*launch.secretsPath);
    // The keyring may prompt on any request: each secret is asked for once,
    // when a feature first needs it, and remembered while the program runs.
    return std::make_shared<stillbrook::RememberingSecretStore>(stillbrook::MigratingSecretStore::keychain());
}

void logStart(const Launch& launch, const std::string& dbPath, const Outcome& dataMove) {
    Log::shared().configure(logFolder(launch.normalMode, dbPath, stillbrook::DataHome::userHome()),
                            launch.logMode);
    std::string line = "start " + stillbrook::AppVersion::display();
    if (launch.normalMode) line += " on " + dbPath;
    Log::info(line);
    if (launch.moveData) {
        if (dataMove.kind == Outcome::Kind::moved) {
            Log::info("data moved from the Quillmere folder; the old folder is kept at " +
                      dataMove.oldFolder.value_or("its old name"));
        } else if (dataMove.kind == Outcome::Kind::failed ||
                   dataMove.kind == Outcome::Kind::waitingForHolder) {
            Log::warn("data not moved yet (" + dataMove.reason + "); using " + dbPath);
        }
    }
    // The file holds every credential in clear text (owner-only): say once
    // that it is in use, and where, never what it holds.
    if (launch.secretsPath) {
        Log::warn("secrets: using the file store at " + *launch.secretsPath +
                  " instead of the keyring; its values are kept unencrypted");
    }
}

}  // namespace

int Entry::main(const Arguments& args, const Environment& env, std::ostream& out, std::ostream& err) {
    stillbrook::Perf::mark("start: main");
    stillbrook::Subprocess::ignoreSIGPIPE();
    Launch launch = decide(args, env, stillbrook::DataWork::defaultDatabasePath());
    if (launch.version) {
        out << stillbrook::AppVersion::short_ << ' ' << stillbrook::AppVersion::build << std::endl;
        return 0;
    }

    // A window that cannot open is refused before anything is made for it
    // (the data folder's move, the log's folder).
    if (launch.mode == Mode::window) {
        if (auto refusal = CommandModes::windowRefusal(env)) {
            err << "tessarine: " << *refusal << std::endl;
            return 2;
        }
    }
    std::string dbPath = launch.dbPath;
    Outcome dataMove = Outcome::nothingToMove();
    if (launch.moveData) {
        auto resolved = stillbrook::DataHome::resolveDefault(
            stillbrook::DataHome::userHome(), std::chrono::system_clock::now(),
            stillbrook::DataHome::oldAppRunningUnlessIgnored);
        dbPath = resolved.path;
        dataMove = resolved.outcome;
    }
    // A path that cannot hold the database is told before anything is made
    // beside it (the log's folder, in every mode that is no tool) or a
    // window is chosen for it.
    // An empty path names no file in any mode: SQLite would open a
    // throw-away database in its place, and the log would land in the
    // working folder. The benchmark refuses it in its own words.
    if (launch.normalMode || (dbPath.empty() && launch.mode != Mode::bench)) {
        if (auto refusal = stillbrook::DataWork::cannotHoldDatabase(dbPath)) {
            err << "tessarine: " << *refusal << std::endl;
            return 1;
        }
    } else if (launch.mode == Mode::snapshot && optionValue(args, "--db")) {
        // The snapshot only reads the database it is given, into a copy.
        if (auto refusal = stillbrook::DataWork::cannotCopyDatabase(dbPath)) {
            err << "tessarine: " << *refusal << std::endl;
            return 1;
        }
    }
    auto secrets = chooseSecrets(launch);
    if (launch.now) stillbrook::Clock::fixedNow = launch.now;
    if (launch.writesLog) logStart(launch, dbPath, dataMove);

    // Dictation's module is loaded only when a backend is first made.
    DictationLoader::prepare();
    StartUp start{args, env, dbPath, launch.normalMode, std::move(secrets), dataMove, out, err};
    return CommandModes::run(launch.mode, start);
}

}  // namespace quillmere
