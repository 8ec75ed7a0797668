#pragma once
// The core facade: the one object that every process builds once and through
// which the window, the MCP server, the background agent and the command-line
// modes read and change data, reach the stores, run AI prompts and run
// background jobs. It owns the services that work uses (the database and its
// query layer, the store client, the AI runner, the secret store and the job
// bookkeeping; facade/private/WrenlowState.h) and builds from them one part per
// area, each in a folder of its own under this one, lowest first:
//
//   setup()       setup/SettingsWork.h          settings, key-value records, AI policy, alerts
//   background()  background/BackgroundWork.h   background jobs: start, stop, wait, read
//   checks()      checks/CheckWork.h            check cells, single checks, runs, automatic checks
//   keywords()    keywords/KeywordWork.h        apps, folders, listings, keywords, first runs
//   data()        data/DataWork.h               the database file: path, backups, staging
//   composer()    composer/ComposerWork.h       the composer's screenshot sets
//   ads()         ads/AdsWork.h                 Apple Ads (API and web session) and revenue
//   reports()     reports/ReportWork.h          the board, competitors, the report, imports
//   audits()      audits/AuditWork.h            the listing audit, change verdicts, chat, probes
//   publishing()  publishing/PublishWork.h      App Store Connect, publishing, the store funnel
//
// A caller includes this header and the headers of the parts it uses:
// `core.keywords().addKeyword(...)`.
//
// Threads: every background job runs on a worker thread of its own with a stop
// token; the facade's destructor stops and joins them, so a facade always
// outlives its jobs.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "stillbrook/facade/Records.h"

namespace stillbrook {

class AIRunner;
class AdsWork;
class AuditWork;
class BackgroundWork;
class CheckWork;
class ComposerWork;
class Database;
class DataWork;
class Governor;
class HTTPTransport;
class KeywordWork;
class PublishWork;
struct RowStores;
class ReportWork;
class SecretStore;
class SettingsWork;
class StoreClient;
struct AlertNote;
namespace facade {
struct WrenlowState;
}

class Wrenlow final {
public:
    // Shows a rank-change note; answers whether it was shown.
    using AlertSink = std::function<bool(const AlertNote&)>;

    // The services the parts are built from, each complete before the first
    // part is: an absent store client, AI runner, Apple Ads web transport or
    // pacer of its host is the facade's own; without an App Store Connect
    // transport nothing reaches App Store Connect, and without an alert sink
    // no rank-change note is shown.
    struct Services {
        std::shared_ptr<StoreClient> store = {};
        std::shared_ptr<AIRunner> ai = {};
        std::shared_ptr<SecretStore> secrets = {};
        std::shared_ptr<HTTPTransport> ascTransport = {};
        std::shared_ptr<HTTPTransport> appleAdsWebTransport = {};
        std::shared_ptr<Governor> appleAdsWebGovernor = {};
        AlertSink alertSink = {};
    };

    // Opens (or creates) the database at `dbPath` and builds the parts from
    // `services`. Throws only the error of opening the database.
    // `upgrade`, when given, hears the stages of an update of an older file.
    Wrenlow(const std::string& dbPath, Services services, const Migrations::ProgressWatch& upgrade = {});
    // The same with the services most callers give; the rest are the
    // facade's own, and no alert sink.
    Wrenlow(const std::string& dbPath, std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai,
            std::shared_ptr<SecretStore> secrets, std::shared_ptr<HTTPTransport> ascTransport,
            const Migrations::ProgressWatch& upgrade = {});
    // The facade as every process of the program opens it: its own store
    // client and AI runner, App Store Connect requests over a web transport
    // of `ascTimeout` seconds, and rank-change notes to `alertSink`. Throws
    // only the error of opening the database.
    static std::unique_ptr<Wrenlow> open(const std::string& dbPath, std::shared_ptr<SecretStore> secrets,
                                         const Migrations::ProgressWatch& upgrade = {},
                                         AlertSink alertSink = {});
    static constexpr double ascTimeout = 45;
    // Stops this process's jobs and waits for their workers.
    ~Wrenlow();
    Wrenlow(const Wrenlow&) = delete;
    Wrenlow& operator=(const Wrenlow&) = delete;

    // ---- The parts -------------------------------------------------------------

    KeywordWork& keywords() const { return *keywords_; }
    CheckWork& checks() const { return *checks_; }
    BackgroundWork& background() const { return *background_; }
    AuditWork& audits() const { return *audits_; }
    PublishWork& publishing() const { return *publishing_; }
    AdsWork& ads() const { return *ads_; }
    ReportWork& reports() const { return *reports_; }
    SettingsWork& setup() const { return *setup_; }
    ComposerWork& composer() const { return *composer_; }
    DataWork& data() const { return *data_; }

    // ---- Owned services --------------------------------------------------------

    StoreClient& store() const;
    AIRunner& ai() const;
    SecretStore& secrets() const;
    const std::filesystem::path& dataDir() const;

    // The App Store Connect transport it was given (none without one).
    const std::shared_ptr<HTTPTransport>& ascTransport() const;

    // ---- All of this process's jobs ---------------------------------------------

    // Flags this process's jobs, waits up to `seconds` for them, cancels the rest.
    void stopOwnJobs(double seconds);
    // Whether this process still runs any job.
    bool hasActiveTasks();

private:
    // The query layer and the database stay behind the facade: every area
    // above it asks the facade. The tests alone reach them, through
    // FacadeStorage (tests/support/FacadeStorage.h), which no source names.
    friend struct FacadeStorage;
    RowStores& rows() const;
    Database& db() const;

    // Made first and gone last: the parts are built from its services.
    std::unique_ptr<facade::WrenlowState> shared_;
    std::unique_ptr<KeywordWork> keywords_;
    std::unique_ptr<CheckWork> checks_;
    std::unique_ptr<BackgroundWork> background_;
    std::unique_ptr<AuditWork> audits_;
    std::unique_ptr<PublishWork> publishing_;
    std::unique_ptr<AdsWork> ads_;
    std::unique_ptr<ReportWork> reports_;
    std::unique_ptr<SettingsWork> setup_;
    std::unique_ptr<ComposerWork> composer_;
    std::unique_ptr<DataWork> data_;
};

}  // namespace stillbrook
