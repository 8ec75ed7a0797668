#pragma once
// The services the facade owns and builds its parts from: the database and its
// query layer, the data folder, the store client, the AI runner, the secret
// store, and the bookkeeping of the background jobs this process runs. The
// facade makes it first and drops it last. A part that reads or writes rows
// holds it for its query layer (`repo`) alone; every other service a part
// uses is handed to it on its own when the facade makes it.
#include <filesystem>
#include <memory>

#include "stillbrook/facade/private/JobBook.h"

namespace stillbrook {

class AIRunner;
class Database;
class Repo;
class SecretStore;
class StoreClient;

namespace facade {

struct WrenlowState {
    std::shared_ptr<Database> db;
    std::unique_ptr<Repo> repo;
    std::filesystem::path dataDir;
    std::shared_ptr<StoreClient> store;
    std::shared_ptr<AIRunner> ai;
    std::shared_ptr<SecretStore> secrets;
    JobBook jobs;

    WrenlowState();
    ~WrenlowState();
    WrenlowState(const WrenlowState&) = delete;
    WrenlowState& operator=(const WrenlowState&) = delete;
};

}  // namespace facade
}  // namespace stillbrook
