/*
 * Base for tests of the row stores: each test gets its own folder, with the data and state
 * directories of the environment pointed into it, and SetUp then opens the database and builds the
 * stores on it.
 */
#pragma once
// A fresh database file in a temporary folder with its row stores.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/model/Records.h"

namespace repotest {

using namespace stillbrook;

class RepoTest : public ::testing::Test {
protected:
    RepoTest()
        : dataHome_("XDG_DATA_HOME", (dir_.path() / "data").c_str()),
          stateHome_("XDG_STATE_HOME", (dir_.path() / "state").c_str()) {}

    void SetUp() override {
        db_ = std::make_unique<Database>(dbPath());
        rows_ = std::make_unique<RowStores>(*db_);
    }

    std::string dbPath() const { return (dir_.path() / "db" / "wrenlow.sqlite").string(); }
    Database& db() { return *db_; }
    RowStores& repo() { return *rows_; }

    int64_t addApp(const std::string& name = "Photo Lab", AppKind kind = AppKind::mine,
                   std::optional<std::string> storeId = std::nullopt) {
        return repo().apps.insertApp(name, storeId, kind, {"us", "gb"}, "");
    }

    // Built in this order and destroyed in reverse: the environment values need the path of dir_,
    // and the stores and the database go before the folder.
    testsupport::TempHome dir_;
    testsupport::ScopedEnv dataHome_;
    testsupport::ScopedEnv stateHome_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<RowStores> rows_;
};

}  // namespace repotest
