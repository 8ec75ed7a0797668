// The MCP mode of the program over fake stores: the same server and process
// runner as `tessarine --mcp`, with the stores answered by a loopback server
// in this process and an AI runner that reaches nothing.
//   mcp_child <database file> [program-store [<store address> [<web address>]]]
// With `program-store` the facade makes its store client as the program
// does (real time, the pace shared with other processes over the file), still
// answered by the loopback server; with a store address (a loopback base
// address of the test's own fake store), by that one, so that the requests of
// several servers meet at one store (and the log is kept beside the
// database, as the program keeps it). A web address (the same store by
// another host name) stands for the App Store web pages alone, so that their
// pace is kept apart from the other stores', as between the real hosts.
#include <filesystem>
#include <iostream>

#include <httplib.h>

#include "FacadeTestSupport.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/mcp/RunMCP.h"

using namespace facadetest;

int main(int argc, char** argv) {
    if (argc != 2 && !((argc >= 3 && argc <= 5) && std::string(argv[2]) == "program-store")) return 2;
    std::string db = argv[1];
    const bool programStore = argc >= 3;
    Clock::fixedNow = testNow();
    static FakeStores stores;
    static testsupport::LoopbackServer server;
    server.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        HTTPResponse answer = stores.answer(request.target);
        response.status = answer.status;
        auto type = answer.headers.find("content-type");
        response.set_content(answer.body, type == answer.headers.end() ? "text/plain" : type->second);
    });
    std::string base;
    if (argc >= 4) {
        base = argv[3];
        // As the program logs beside the database, so the test reads what
        // each server said.
        stillbrook::Log::shared().configure(std::filesystem::path(db).parent_path() / "logs", "mcp");
    } else {
        server.start();
        base = server.base();
    }
    Hosts table;
    table.appStoreWeb = table.searchAPI = table.searchHints = table.googlePlay = base;
    if (argc == 5) table.appStoreWeb = argv[4];
    Hosts::setCurrent(table);
    auto nowhere = [] {
        return std::make_shared<MockTransport>([](const HTTPRequest&) { return HTTPResponse{500, {}, ""}; });
    };
    stillbrook::MCP::runMCPServer(
        [db, nowhere, programStore] {
            if (programStore)
                return std::make_unique<Wrenlow>(db, nullptr,
                                                 std::make_shared<AIRunner>(nowhere(), 1, nullptr, nullptr),
                                                 std::make_shared<MemorySecretStore>(), nowhere());
            auto cache = std::make_shared<DayCache>(std::filesystem::path(db).parent_path() / "cache");
            auto time = std::make_shared<FakeTime>(testNow());
            auto store =
                std::make_shared<StoreClient>(std::make_shared<CurlTransport>(45), cache, 4, time, nullptr);
            auto ai = std::make_shared<AIRunner>(nowhere(), 1, nullptr, nullptr);
            return std::make_unique<Wrenlow>(db, store, ai, std::make_shared<MemorySecretStore>(), nowhere());
        },
        std::cerr);
}
