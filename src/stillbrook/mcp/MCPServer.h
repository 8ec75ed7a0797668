#pragma once
// The MCP server: JSON-RPC 2.0, one message per line, offering the system's
// operations to AI agents as tools. Each request line is handled on a thread
// of its own, so a slow tool never holds up `ping` or `status`; replies are
// written whole, one per line, under one lock, in completion order.
//
// The server keeps no state between messages beyond its fixed tool table and
// the count of requests in flight. It writes nothing to the log.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/ListingFields.h"

namespace stillbrook {

class Wrenlow;
struct CheckRecord;
struct Job;
struct TrackedApp;

class MCPServer {
public:
    using Args = nlohmann::json;  // always a JSON object
    // What a tool answers: a tree, or an object already written as JSON text,
    // for answers too large to hold as a tree beside their text.
    struct Answer {
        Answer(nlohmann::json tree) : value(std::move(tree)) {}
        static Answer writtenObject(std::string text) {
            Answer answer(nullptr);
            answer.objectText = std::move(text);
            return answer;
        }
        nlohmann::json value;
        std::optional<std::string> objectText;
        // A sentence the agent reads beside the answer (a second text item
        // of its content): what the answer stands on that it should know.
        std::optional<std::string> notice;
    };
    using Handler = std::function<Answer(const Args& args)>;
    // Receives one reply: JSON text without its line end.
    using Writer = std::function<void(const std::string& reply)>;
    // The facade the handlers work through; built on first use, so that
    // `initialize` and `tools/list` never wait for the database, the store
    // clients or the AI tools. Throws when the facade cannot be built.
    using FacadeSource = std::function<Wrenlow&()>;

    struct MCPTool {
        std::string name;
        std::string description;
        std::map<std::string, nlohmann::json> properties;  // argument name -> JSON schema
        std::vector<std::string> required;                 // checked in this order
        bool destructive = false;
        Handler handler;
        // It only reads: tools/list tells agents so.
        bool readOnly = false;
        // Its answer for a row that is not there is what it finds (no
        // readings, an empty audit, a folder that is gone left gone), not a
        // refusal; it writes nothing for such a row.
        bool answersWhatItFinds = false;
    };

    static constexpr std::string_view protocolVersion = "2025-06-18";
    // The longest text argument, in UTF-8 bytes.
    static constexpr std::size_t maxTextBytes = 200'000;
    // The most items a list argument holds: far past any real use (a few
    // hundred phrases, the 52 markets; duplicates, which some tools keep or
    // fold themselves, count too), so a list is never refused for its length
    // in use, while one of tens of thousands is refused with the bound
    // before it is stored or planned.
    static constexpr std::size_t maxListItems = 5'000;
    // A list of codes (markets, locales), duplicates and all: four times the
    // codes there are.
    static constexpr std::size_t maxCodeItems = 200;
    // The longest request line, in bytes: a list of the most items, each of
    // a thousand characters written as escaped surrogate pairs (twelve bytes
    // a character), fits, as does any single text argument however escaped;
    // and still a bound on what input can make the server hold. Arguments
    // within their bounds can still make a longer line (an object's members
    // are not counted): such a line is answered under its id, read from the
    // line as it is passed over.
    static constexpr std::size_t maxLineBytes = 64 * 1024 * 1024;
    // Request lines handled at once; later ones wait in line.
    static constexpr int maxInflight = 256;
    // The bytes of the lines handled at once; a line that would go past it
    // waits like one that finds no place, unless no line is being handled.
    static constexpr std::size_t maxInflightBytes = 256 * 1024 * 1024;
    static constexpr std::size_t maxWaitingBytes = 64 * 1024 * 1024;

    // The whole catalogue, its handlers working through `facade`.
    MCPServer(FacadeSource facade, Writer write);
    // A server with the given tools (in that order), for tests of the frame.
    MCPServer(std::vector<MCPTool> tools, Writer write);
    // Waits for the requests still being handled.
    ~MCPServer();
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // The tool names in registration order.
    const std::vector<std::string>& toolNames() const { return order_; }
    const MCPTool* tool(const std::string& name) const;
    // Runs once input has ended and the open requests are done (or 60 s have
    // passed): stops the jobs this process started.
    std::function<void()> stopOwnJobs;

    // Reads request lines from `inputFd` until it ends (or fails), handling
    // each on its own thread; then waits up to 60 s for open requests, stops
    // this process's jobs (up to 20 s) and returns.
    void serve(int inputFd);
    // Whether the line is a request answered on the reading thread itself
    // (ping, initialize, tools/list), never waiting for a place.
    static bool answersAtOnce(const std::string& line);
    // One message; the reply text, or none when no reply is due. Never throws.
    std::optional<std::string> handle(const std::string& line);
    // Handles one message and writes its reply, if one is due. A large reply
    // is let go and its memory handed back to the system once written, so a
    // server does not stay at the size of its largest answer.
    void respond(const std::string& line);

    // A request line as it waits to be handled: a short line is parsed once,
    // on the reading thread (which must know whether it is answered at
    // once), and handled from that tree; a long one is parsed where it is
    // handled, so that its parse never holds up the reading.
    struct Request {
        std::string line;
        // The line's parse, when it was parsed; none when it was not JSON.
        std::optional<std::optional<nlohmann::json>> parsed;
    };
    // Writes the reply and its line end to the descriptor, without copying
    // the reply; stops quietly when the reader has gone.
    static void writeLine(int fd, const std::string& reply);
    // The reply to a line that could not be read as JSON.
    static std::string parseErrorReply();
    // The reply to a line too long to read: a refusal under its id (the id's
    // text as the line reader gave it), a parse error where none was read.
    static std::string tooLongReply(const std::optional<std::string>& idText);
    // The refusal of a line whose lists and objects nest deeper than the
    // server reads, under its id when the outer object's frame gives one.
    static std::string tooDeepReply(std::string_view line);

    // ---- Argument checks ----------------------------------------------------

    // Checks every argument the tool's schema names; throws RefusalError with the
    // first failure's sentence. Returns the arguments unchanged.
    static Args checked(const Args& args, const MCPTool& tool);
    // A whole-number id argument: a JSON number or decimal text; otherwise
    // RefusalError(key + " must be a number").
    static std::int64_t appId(const Args& args, const std::string& key);
    // Decimal text with an optional sign, digits only, within 64 bits.
    static std::optional<std::int64_t> wholeNumberText(std::string_view text);
    // The listing fields of the "fields" argument; never fails.
    static ListingFields fields(const Args& args);

    // ---- Schemas and values -------------------------------------------------

    static nlohmann::json e(const std::string& description, const std::vector<std::string>& values);
    static nlohmann::json i(const std::string& description, std::optional<std::int64_t> min = std::nullopt,
                            std::optional<std::int64_t> max = std::nullopt);
    static nlohmann::json arr(const std::string& description);
    // A whole number whose declared range is advice to agents: the work
    // behind the tool moves a number outside it to its nearest end (a wait
    // that never blocks past its bound), whatever its size, even past 64
    // bits. Any other declared range is refused with the range. Agents never
    // see the mark.
    static constexpr const char* rangeUseKey = "x-range";
    static nlohmann::json clamped(nlohmann::json schema);
    static bool isClamped(const nlohmann::json& schema);

    // What a text argument (or a list of texts) holds: `shown`, a name or a
    // phrase that a user reads or the stores are searched for, which the work
    // behind the tool refuses without a character one can see
    // (TextTools::hasVisible); `shownOrNone`, such a text that may be left
    // empty for none (an old text that was empty, a project id cleared), never
    // blanks alone; `code`, a code from the program's own lists (a storefront,
    // an App Store Connect locale) or a Google Play package name, refused
    // naming the code when it is none; `free`, any other text (a brief, a
    // message, a path, a key, a folder's name), never stored as a name, title
    // or code. Every text argument of the catalogue declares one; agents never
    // see it.
    enum class TextKind { shown, shownOrNone, code, free };
    static constexpr const char* textKindKey = "x-text";
    static nlohmann::json withKind(nlohmann::json schema, TextKind kind);
    // The declared kind of an argument's schema; none when it declares none.
    static std::optional<TextKind> textKind(const nlohmann::json& schema);
    // The kinds of stored row an argument can name by its id. Every tool of
    // the catalogue refuses, before its work, an id of a row that is not
    // there, but for those whose answer is what they find.
    enum class RowKind { app, keyword, folder, job };
    static constexpr const char* rowKindKey = "x-row";
    // The schema of an argument that names a row of that kind; agents never
    // see the mark.
    static nlohmann::json withRow(nlohmann::json schema, RowKind kind);
    // The kind of row the argument's schema says it names; none for one
    // that names no row of this database.
    static std::optional<RowKind> rowKind(const nlohmann::json& schema);
    static nlohmann::json toolError(const std::string& sentence);
    static nlohmann::json checkJSON(const std::optional<CheckRecord>& reading);
    static nlohmann::json appJSON(const TrackedApp& app);
    static nlohmann::json jobJSON(const Job& job);

private:
    void registerAll(const FacadeSource& facade);
    void add(MCPTool tool);
    // The whole reply line of a tools/call.
    // `idText` is the request's id as JSON text.
    std::string callTool(const nlohmann::json& params, const std::string& idText);
    nlohmann::json listEntry(const MCPTool& tool) const;
    void dispatch(Request request);
    static bool answersAtOnce(const std::optional<nlohmann::json>& message);
    // The reply to a line and its parse (none when it is no JSON).
    std::optional<std::string> handleParsed(const std::string& line,
                                            const std::optional<nlohmann::json>& message);
    void respond(const Request& request);
    void write(const std::string& reply);
    void waitForDrain(double seconds);

    std::mutex outLock_;
    Writer write_;
    std::map<std::string, MCPTool> tools_;
    std::vector<std::string> order_;
    std::mutex inflightLock_;
    std::condition_variable inflightChanged_;
    std::int64_t inflight_ = 0;
    std::size_t inflightBytes_ = 0;
    // Lines read while every place is taken, handled in order as places
    // free; the reader goes on reading (so a ping is still answered) until
    // they hold `maxWaitingBytes`.
    std::deque<Request> waiting_;
    std::size_t waitingBytes_ = 0;
};

// The value itself, or JSON null when absent.
template <typename T>
nlohmann::json nz(const std::optional<T>& value) {
    if (!value) return nullptr;
    return nlohmann::json(*value);
}

}  // namespace stillbrook
