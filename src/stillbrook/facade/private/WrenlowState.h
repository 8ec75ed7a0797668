#pragma once
// The services the facade owns and builds its parts from: the database and its
// row stores, the data folder, the store client, the AI runner, the secret
// store, the App Store Connect and Apple Ads web transports, the pacer of the
// Apple Ads web host, the alert sink, and the bookkeeping of the background
// jobs this process runs. The facade makes it first, completes it before the
// first part is built, and drops it last.
#include <filesystem>
#include <functional>
#include <memory>

#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/private/JobBook.h"

namespace stillbrook {

class AIRunner;
class Database;
class Governor;
class HTTPTransport;
class SecretStore;
class StoreClient;
struct AlertNote;

namespace facade {

struct WrenlowState {
    std::shared_ptr<Database> db;
    RowStores rows;
    std::filesystem::path dataDir;
    std::shared_ptr<StoreClient> store;
    std::shared_ptr<AIRunner> ai;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<HTTPTransport> ascTransport;
    std::shared_ptr<HTTPTransport> appleAdsWebTransport;
    std::shared_ptr<Governor> appleAdsWebGovernor;
    std::function<bool(const AlertNote&)> alertSink;
    JobBook jobs;

    explicit WrenlowState(std::shared_ptr<Database> database);
    ~WrenlowState();
    WrenlowState(const WrenlowState&) = delete;
    WrenlowState& operator=(const WrenlowState&) = delete;
};

}  // namespace facade
}  // namespace stillbrook
