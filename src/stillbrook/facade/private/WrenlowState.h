#pragma once
// What the facade's parts share: the database and its row stores, the data
// folder, the store client, the AI runner, the secret store, and the
// bookkeeping of the background jobs this process runs. The facade makes it
// first and drops it last; every part holds a reference to it.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "stillbrook/db/RowStores.h"

namespace stillbrook {

class AIRunner;
class Database;
class SecretStore;
class StoreClient;
struct StoredReading;

namespace facade {

struct WrenlowState {
    std::shared_ptr<Database> db;
    RowStores rows;
    std::filesystem::path dataDir;
    std::shared_ptr<StoreClient> store;
    std::shared_ptr<AIRunner> ai;
    std::shared_ptr<SecretStore> secrets;

    // A job whose work has not ended: its stop source, and what Stop matches.
    struct Task {
        std::stop_source stop;
        std::optional<std::int64_t> app;
        std::string kind;
    };
    // The end of a job whose final write failed.
    struct JobEnd {
        std::string message;
        std::string status;
        std::string finished;
    };
    std::mutex lock;  // guards tasks, workers, unwrittenEnds and closing
    std::map<std::int64_t, Task> tasks;
    std::map<std::int64_t, std::jthread> workers;  // joined once their job left tasks and is written
    std::map<std::int64_t, JobEnd> unwrittenEnds;
    std::condition_variable mendWake;
    bool closing = false;

    // Who hears the readings this process's check runs store
    // (CheckWork::addReadingSink), by id; a call holds the lock shared.
    std::shared_mutex readingSinksLock;
    std::map<std::uint64_t, std::function<void(const StoredReading&)>> readingSinks;
    std::uint64_t nextReadingSink = 1;

    // The row stores of the database, made with it.
    explicit WrenlowState(std::shared_ptr<Database> database);
    ~WrenlowState();
    WrenlowState(const WrenlowState&) = delete;
    WrenlowState& operator=(const WrenlowState&) = delete;
};

}  // namespace facade
}  // namespace stillbrook
