/*
 * Gives each test its own temporary home and database, so no rows pass between tests. The
 * constructor points the data and state directories into the temporary folder, then SetUp opens
 * the database and builds the stores on it. Tests write through repo() or the importers and
 * compare what rows() and count() read back.
 */
#pragma once
// A fresh database with its query layer for the readers, and a compact way to
// read back what they wrote.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/model/Records.h"

namespace importtest {

using namespace stillbrook;

class ImportTest : public ::testing::Test {
protected:
    ImportTest()
        : dataHome_("XDG_DATA_HOME", (dir_.path() / "data").c_str()),
          stateHome_("XDG_STATE_HOME", (dir_.path() / "state").c_str()) {}

    // A fixture that overrides this must call it before db(), repo() or addApp(), which
    // dereference pointers that are null until then.
    void SetUp() override {
        db_ = std::make_unique<Database>((dir_.path() / "db" / "wrenlow.sqlite").string());
        rows_ = std::make_unique<RowStores>(*db_);
    }

    Database& db() { return *db_; }
    RowStores& repo() { return *rows_; }

    std::int64_t addApp(const std::string& name = "Sleepwell",
                        std::optional<std::string> storeId = std::nullopt,
                        std::vector<std::string> markets = {"us", "de"}) {
        return repo().apps.insertApp(name, storeId, AppKind::mine, markets, "");
    }

    // Every row of a query, each row's values joined by "," (NULL for null).
    std::vector<std::string> rows(const std::string& sql, const SQLArguments& args = {}) {
        std::vector<std::string> out;
        for (const auto& row : db().query(sql, args)) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Commas inside a value are not escaped, so the values "a,b" and 1 read as a,b,1.
                if (i) line += ",";
                const auto& value = row.value(i);
                switch (value.kind()) {
                    case SQLValue::Kind::null:
                        line += "NULL";
                        break;
                    case SQLValue::Kind::int_:
                        line += std::to_string(*value.int_());
                        break;
                    default:
                        line += value.string().value_or("?");
                }
            }
            out.push_back(line);
        }
        return out;
    }

    int count(const std::string& sql, const SQLArguments& args = {}) {
        // A result that is no integer, such as NULL, gives -1, which cannot pass for a count of 0.
        return int(db().scalar(sql, args).int_().value_or(-1));
    }

    // Order matters: the variables take their paths from the folder, and destruction in reverse
    // drops the stores before the database they were built on.
    testsupport::TempHome dir_;
    testsupport::ScopedEnv dataHome_;
    testsupport::ScopedEnv stateHome_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<RowStores> rows_;
};

}  // namespace importtest
