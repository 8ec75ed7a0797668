// app_move and the folder tools: the sidebar's arrangement.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// A folder id as a JSON number or whole-number text; anything else is none.
std::optional<std::int64_t> folderOf(const MCPHandlers::Args& args) {
    auto to = args.find("to");
    if (to == args.end() || !(to->is_number() || to->is_string())) return std::nullopt;
    try {
        return MCPServer::appId(args, "to");
    } catch (const std::exception&) {
        // Not an id the server takes: none, as for a missing one.
        return std::nullopt;
    }
}

json appMove(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t id = MCPServer::appId(args, "appId");
    auto folder = folderOf(args);
    w.keywords().moveApp(id, folder, MCPHandlers::wholeNumber(args, "before"));
    return MCPHandlers::ok();
}

json folderCreate(Wrenlow& w, const MCPHandlers::Args& args) {
    std::string name = MCPHandlers::text(args, "name").value_or("Folder");
    AppKind kind = AppKind::mine;
    if (auto k = MCPHandlers::text(args, "kind"))
        if (auto known = fromRaw<AppKind>(*k)) kind = *known;
    return {{"folderId", w.keywords().createFolder(name, kind)}};
}

}  // namespace

void MCPHandlers::addFolders(Table& table, const FacadeSource& facade) {
    table["app_move"] = [facade](const Args& a) { return appMove(facade(), a); };
    table["folder_create"] = [facade](const Args& a) { return folderCreate(facade(), a); };
    table["folder_rename"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "folderId");
        facade().keywords().renameFolder(id, text(a, "name").value_or(""));
        return ok();
    };
    table["folder_remove"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "folderId");
        facade().keywords().deleteFolder(id);
        return ok();
    };
}

}  // namespace stillbrook
