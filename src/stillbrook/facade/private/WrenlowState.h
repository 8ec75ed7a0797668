#pragma once
// The services the facade owns and builds its parts from: the database and its
// row stores, the data folder, the store client, the AI runner, the secret
// store, and the bookkeeping of the background jobs this process runs. The
// facade makes it first and drops it last.
#include <filesystem>
#include <memory>

#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/private/JobBook.h"

namespace stillbrook {

class AIRunner;
class Database;
class SecretStore;
class StoreClient;

namespace facade {

struct WrenlowState {
    std::shared_ptr<Database> db;
    RowStores rows;
    std::filesystem::path dataDir;
    std::shared_ptr<StoreClient> store;
    std::shared_ptr<AIRunner> ai;
    std::shared_ptr<SecretStore> secrets;
    JobBook jobs;

    explicit WrenlowState(std::shared_ptr<Database> database);
    ~WrenlowState();
    WrenlowState(const WrenlowState&) = delete;
    WrenlowState& operator=(const WrenlowState&) = delete;
};

}  // namespace facade
}  // namespace stillbrook
