#pragma once
// A store app with only its id and name, as the tests' readings list them.
#include <string>

#include "stillbrook/model/StoreApp.h"

namespace historytest {

inline stillbrook::StoreApp storeApp(std::string id, std::string name) {
    stillbrook::StoreApp app;
    app.id = std::move(id);
    app.name = std::move(name);
    return app;
}

}  // namespace historytest
