#include "stillbrook/mcp/MCPServer.h"

#include <malloc.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "stillbrook/mcp/MCPLineReader.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/Process.h"

namespace stillbrook {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARINE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARINE_SANITIZED_ALLOCATOR 1
#endif
#endif

// What the allocator kept of freed memory goes back to the system. Under a
// sanitizer the C library's heap holds nothing of ours and was never set up:
// two places trimming it at once both set it up, and the process crashed.
void giveBackFreedMemory() {
#ifndef TESSARINE_SANITIZED_ALLOCATOR
    ::malloc_trim(0);
#endif
}

using nlohmann::json;

constexpr double drainSeconds = 60;

// The longest line that may be a request answered at once.
constexpr std::size_t answeredAtOnceBytes = 64 * 1024;

const char* const instructions =
    "Tessarine's App Store keyword database. Start with `status`. Long jobs (check_run, keyword_localize, "
    "audit_*) run in the background; call `wait` until they finish. Nothing here submits to App Store "
    "review.";

// The replies are written around the request's id as JSON text (idText):
// the bytes the reply's tree would be written as, keys in order, with the id
// as the request gave it.

// The result is moved in, not copied: a board's reply is tens of megabytes.
std::string ok(json result, const std::string& idText) {
    std::string line = "{\"id\":" + idText + ",\"jsonrpc\":\"2.0\",\"result\":";
    line += JSON::string(result, false);
    result = json();
    line += '}';
    return line;
}

// The reply line of a tool's answer, written around the answer's text: the
// structured content is that same text, so the answer's tree is let go before
// the line is made instead of being copied into a second tree beside it (a
// board's answer is tens of megabytes). The bytes are those the reply's tree
// would be written as: keys in order, the text as a JSON string.
std::string toolReply(const std::string& text, bool structured, const std::optional<std::string>& notice,
                      const std::string& idText) {
    std::size_t escapes = 0;
    for (char c : text) escapes += (c == '"' || c == '\\') ? 1 : static_cast<unsigned char>(c) < 0x20 ? 5 : 0;
    std::string line;
    line.reserve(2 * text.size() + escapes + 128);
    line += "{\"id\":";
    line += idText;
    line += ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":";
    JSON::appendString(line, text);
    line += ",\"type\":\"text\"}";
    if (notice) {
        line += ",{\"text\":";
        JSON::appendString(line, *notice);
        line += ",\"type\":\"text\"}";
    }
    line += "],\"isError\":false";
    if (structured) {
        line += ",\"structuredContent\":";
        line += text;
    }
    line += "}}";
    return line;
}

std::string err(int code, const std::string& message, const std::string& idText) {
    return "{\"error\":" + JSON::string(json{{"code", code}, {"message", message}}, false) +
           ",\"id\":" + idText + ",\"jsonrpc\":\"2.0\"}";
}

// The longest number id that is echoed; a longer one is no id a client keeps.
constexpr std::size_t maxIdBytes = MCPLineReader::maxIdBytes;

// The position just past the JSON string that starts at `at` (a quote).
std::size_t pastString(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// The position just past the JSON value that starts at `at`, in a text that
// is known to be valid JSON; nesting is counted, not followed, so any depth
// costs no stack.
std::size_t pastValue(std::string_view text, std::size_t at) {
    std::size_t depth = 0;
    std::size_t i = at;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = pastString(text, i);
            if (i == std::string_view::npos) return i;
            if (depth == 0) return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i;
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            return i;
        }
        ++i;
    }
    return depth == 0 ? i : std::string_view::npos;
}

std::size_t pastBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
}

// The request's top-level "id" as it was written (the last one where it
// is given twice, as the parser keeps it), when that is a number. Read as a
// number an id can change (a whole number past 64 bits becomes a double), and
// the client would not know its reply; it is echoed byte for byte instead.
// None when the id is no number or the line cannot be walked.
std::optional<std::string> numberIdText(std::string_view line) {
    std::optional<std::string> found;
    std::size_t i = pastBlanks(line, 0);
    if (i >= line.size() || line[i] != '{') return std::nullopt;
    i = pastBlanks(line, i + 1);
    while (i < line.size() && line[i] == '"') {
        const std::size_t keyEnd = pastString(line, i);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        std::string_view key = line.substr(i, keyEnd - i);
        bool isId = key == "\"id\"";
        if (!isId && key.find('\\') != std::string_view::npos && key.size() <= 64) {
            auto decoded = JSON::object("{" + std::string(key) + ":0}");
            isId = decoded && decoded->contains("id");
        }
        i = pastBlanks(line, keyEnd);
        if (i >= line.size() || line[i] != ':') return std::nullopt;
        i = pastBlanks(line, i + 1);
        const std::size_t valueEnd = pastValue(line, i);
        if (valueEnd == std::string_view::npos || valueEnd == i) return std::nullopt;
        if (isId) {
            const char first = line[i];
            if (first == '-' || (first >= '0' && first <= '9'))
                found = std::string(line.substr(i, valueEnd - i));
            else
                found.reset();
        }
        i = pastBlanks(line, valueEnd);
        if (i < line.size() && line[i] == ',') i = pastBlanks(line, i + 1);
    }
    return found;
}

void writeStdout(const std::string& reply) {
    MCPServer::writeLine(STDOUT_FILENO, reply);
}

// Replies above this size hand their memory back once written, as does a
// call whose work took at least this much more of the process's memory,
// whatever the size of its reply.
constexpr std::size_t largeReplyBytes = 4 * 1024 * 1024;

// The process's resident memory in bytes, as the system counts it; 0 when
// it cannot be read.
double residentBytes() {
    return platform::currentProcessMemoryMB("VmRSS").value_or(0) * 1024 * 1024;
}

}  // namespace

MCPServer::MCPServer(FacadeSource facade, Writer write)
    : write_(write ? std::move(write) : Writer(writeStdout)) {
    registerAll(facade);
}

MCPServer::MCPServer(std::vector<MCPTool> tools, Writer write)
    : write_(write ? std::move(write) : Writer(writeStdout)) {
    for (auto& t : tools) add(std::move(t));
}

MCPServer::~MCPServer() {
    std::unique_lock lock(inflightLock_);
    inflightChanged_.wait(lock, [&] { return inflight_ == 0; });
}

void MCPServer::add(MCPTool tool) {
    std::string name = tool.name;
    if (tools_.find(name) == tools_.end()) order_.push_back(name);
    tools_[name] = std::move(tool);
}

const MCPServer::MCPTool* MCPServer::tool(const std::string& name) const {
    auto it = tools_.find(name);
    return it == tools_.end() ? nullptr : &it->second;
}

std::string MCPServer::parseErrorReply() {
    return err(-32700, "Parse error.", "null");
}

std::string MCPServer::tooLongReply(const std::optional<std::string>& idText) {
    if (!idText || idText->size() > maxIdBytes) return parseErrorReply();
    return err(-32600,
               "Invalid request: its line is longer than " + std::to_string(maxLineBytes) +
                   " bytes, the longest this server reads.",
               *idText);
}

std::string MCPServer::tooDeepReply(std::string_view line) {
    // The id is read as for a line too long: the frame of the outer object
    // is walked, its inner values counted, not parsed.
    MCPLineReader::IdScanner scanner;
    scanner.feed(line);
    const auto idText = scanner.id();
    if (!idText || idText->size() > maxIdBytes) return parseErrorReply();
    return err(-32600,
               "Invalid request: it nests lists and objects deeper than " +
                   std::to_string(JSON::readersMaxDepth) + " levels, the deepest this server reads.",
               *idText);
}

void MCPServer::writeLine(int fd, const std::string& reply) {
    static const char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(reply.data()), reply.size()}, {const_cast<char*>(&newline), 1}};
    int first = 0;
    while (first < 2) {
        ssize_t n = ::writev(fd, parts + first, 2 - first);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // the agent went away; nothing to tell it
        }
        auto left = static_cast<std::size_t>(n);
        while (first < 2 && left >= parts[first].iov_len) left -= parts[first++].iov_len;
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
}

void MCPServer::respond(const std::string& line) {
    respond(Request{line, std::nullopt});
}

void MCPServer::respond(const Request& request) {
    std::size_t written = 0;
    if (auto reply = request.parsed ? handleParsed(request.line, *request.parsed) : handle(request.line)) {
        write(*reply);
        written = reply->size();
    }
    // The reply and the tree it was made from are gone by now; what the
    // allocator kept of them goes back to the system.
    if (written >= largeReplyBytes) giveBackFreedMemory();
}

void MCPServer::write(const std::string& reply) {
    std::lock_guard lock(outLock_);
    write_(reply);
}

void MCPServer::serve(int inputFd) {
    MCPLineReader reader(MCPLineReader::fromFd(inputFd), maxLineBytes);
    while (auto line = reader.next()) {
        if (line->tooLong) {
            write(tooLongReply(line->id));
            continue;
        }
        Request request{TextTools::trimSpaces(line->text), std::nullopt};
        const std::string& text = request.line;
        if (text.empty()) continue;
        // Liveness and the catalogue never wait for a place: an agent's ping
        // is answered even while every place holds a slow tool call. These
        // requests are short; a long line is never one of them.
        if (text.size() <= answeredAtOnceBytes) {
            request.parsed = JSON::object(text);
            if (answersAtOnce(*request.parsed)) {
                if (auto reply = handleParsed(text, *request.parsed)) write(*reply);
                continue;
            }
        }
        {
            std::unique_lock lock(inflightLock_);
            // Lines already waiting go first; a line alone is always handled.
            const auto hasPlace = [&] {
                return inflight_ == 0 || (waiting_.empty() && inflight_ < maxInflight &&
                                          inflightBytes_ + text.size() <= maxInflightBytes);
            };
            if (!hasPlace()) {
                inflightChanged_.wait(
                    lock, [&] { return hasPlace() || waitingBytes_ + text.size() <= maxWaitingBytes; });
                if (!hasPlace()) {
                    waitingBytes_ += text.size();
                    waiting_.push_back(std::move(request));
                    continue;
                }
            }
            ++inflight_;
            inflightBytes_ += text.size();
        }
        try {
            std::thread([this, request]() mutable { dispatch(std::move(request)); }).detach();
        } catch (const std::system_error&) {
            dispatch(std::move(request));  // no thread to be had: answer it here
        }
    }
    waitForDrain(drainSeconds);
    if (stopOwnJobs) stopOwnJobs();
}

bool MCPServer::answersAtOnce(const std::string& line) {
    if (line.size() > answeredAtOnceBytes) return false;
    return answersAtOnce(JSON::object(line));
}

bool MCPServer::answersAtOnce(const std::optional<json>& message) {
    if (!message || !message->is_object()) return false;
    auto method = message->find("method");
    if (method == message->end() || !method->is_string()) return false;
    const auto& name = method->get_ref<const std::string&>();
    return name == "ping" || name == "initialize" || name == "tools/list";
}

void MCPServer::dispatch(Request request) {
    for (;;) {
        respond(request);
        std::lock_guard lock(inflightLock_);
        inflightChanged_.notify_all();
        inflightBytes_ -= request.line.size();
        if (waiting_.empty()) {
            --inflight_;
            return;
        }
        // This place goes straight to the oldest waiting line.
        request = std::move(waiting_.front());
        waiting_.pop_front();
        waitingBytes_ -= request.line.size();
        inflightBytes_ += request.line.size();
    }
}

void MCPServer::waitForDrain(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(inflightLock_);
    inflightChanged_.wait_until(lock, deadline, [&] { return inflight_ == 0; });
}

std::optional<std::string> MCPServer::handle(const std::string& line) {
    try {
        return handleParsed(line, JSON::object(line));
    } catch (...) {
        // Only a failure to allocate gets here; the line is answered as unreadable.
        return parseErrorReply();
    }
}

std::optional<std::string> MCPServer::handleParsed(const std::string& line,
                                                   const std::optional<json>& message) {
    try {
        if (!message && JSON::deeperThanReaders(line)) return tooDeepReply(line);
        if (!message || !message->is_object()) return parseErrorReply();
        auto idIt = message->find("id");
        if (idIt == message->end()) return std::nullopt;
        std::string id = idIt->is_number() ? numberIdText(line).value_or("") : std::string();
        if (id.empty()) id = JSON::string(*idIt, false);
        if (id.size() > maxIdBytes)
            return err(
                -32600,
                "Invalid request: its id is longer than " + std::to_string(maxIdBytes) + " characters.",
                "null");
        std::string method;
        if (auto m = message->find("method"); m != message->end() && m->is_string())
            method = m->get<std::string>();
        // Read where they stand: a long call's arguments are not copied.
        static const json noParams = json::object();
        const json* paramsAt = &noParams;
        if (auto p = message->find("params"); p != message->end() && p->is_object()) paramsAt = &*p;
        const json& params = *paramsAt;

        if (method == "initialize") {
            return ok({{"protocolVersion", protocolVersion},
                       {"capabilities", {{"tools", {{"listChanged", false}}}}},
                       {"serverInfo",
                        {{"name", "tessarine"}, {"title", "Tessarine"}, {"version", AppVersion::short_}}},
                       {"instructions", instructions}},
                      id);
        }
        if (method == "ping") return ok(json::object(), id);
        if (method == "tools/list") {
            json list = json::array();
            for (const auto& name : order_) list.push_back(listEntry(tools_.at(name)));
            return ok({{"tools", list}}, id);
        }
        if (method == "tools/call") {
            auto name = params.find("name");
            if (name == params.end() || !name->is_string() || !tool(name->get<std::string>()))
                return err(-32602, "Unknown tool.", id);
            return callTool(params, id);
        }
        // The name is the caller's own text: a readable length of it.
        return err(-32601,
                   method.empty() ? std::string("Method not found.")
                                  : "Method not found: " + TextTools::firstCharacters(method, 80) + ".",
                   id);
    } catch (...) {
        // Only a failure to allocate gets here; the line is answered as unreadable.
        return parseErrorReply();
    }
}

json MCPServer::listEntry(const MCPTool& tool) const {
    json schema = {{"type", "object"}, {"properties", json::object()}};
    for (const auto& [name, property] : tool.properties) {
        // What a text holds is the tests' business, not the agent's.
        json shown = property;
        shown.erase(textKindKey);
        shown.erase(rangeUseKey);
        shown.erase(rowKindKey);
        schema["properties"][name] = std::move(shown);
    }
    if (!tool.required.empty()) schema["required"] = tool.required;
    return {{"name", tool.name},
            {"description", tool.description},
            {"inputSchema", schema},
            {"annotations", {{"destructiveHint", tool.destructive}, {"readOnlyHint", tool.readOnly}}}};
}

std::string MCPServer::callTool(const json& params, const std::string& id) {
    const MCPTool& t = tools_.at(params.at("name").get<std::string>());
    static const json noArguments = json::object();
    const json* argsAt = &noArguments;
    if (auto a = params.find("arguments"); a != params.end() && a->is_object()) argsAt = &*a;
    const json& args = *argsAt;
    for (const auto& name : t.required)
        if (!args.contains(name)) return ok(toolError("Missing required argument: " + name), id);
    std::string text;
    bool structured = false;
    std::optional<std::string> notice;
    const double residentBefore = residentBytes();
    try {
        Answer answer = t.handler(checked(args, t));
        notice = std::move(answer.notice);
        if (answer.objectText) {
            structured = true;
            text = std::move(*answer.objectText);
        } else {
            const json& value = answer.value;
            structured = value.is_object();
            text = value.is_string() ? value.get<std::string>() : JSON::string(value, false);
        }
    } catch (const std::exception& error) {
        return ok(toolError(PlainError::describe(error)), id);
    } catch (...) {
        return ok(toolError(PlainError::describe(std::current_exception())), id);
    }
    // A large answer's tree and the records it was made from are gone by
    // now; what the allocator kept of them goes back to the system before the
    // line, twice the answer's size, is made beside it. So does what a call
    // with a small answer took at its peak (a board read for one market).
    if (text.size() >= largeReplyBytes || residentBytes() >= residentBefore + double(largeReplyBytes))
        giveBackFreedMemory();
    return toolReply(text, structured, notice, id);
}

}  // namespace stillbrook
