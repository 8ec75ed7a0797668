// The serving frame: reply shapes, error codes, ids, concurrency, the bounded
// line reader and the drain at the end of input, driven in-process.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "HeapPeak.h"
#include "McpTestSupport.h"
#include "stillbrook/mcp/MCPLineReader.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

// MCPTool is filled by position here, so this list has to follow the order of its members. Callers
// that give no properties or required names get a tool that takes no arguments.
MCPServer::MCPTool tool(std::string name, MCPServer::Handler handler, std::vector<std::string> required = {},
                        std::map<std::string, json> properties = {}) {
    return {std::move(name),     "A test tool.", std::move(properties),
            std::move(required), false,          std::move(handler)};
}

// One tool for each kind of outcome: an object, a plain string, an exception, a list and an answer
// already written as text. The tools/list test expects five tools with echo and plain first, so
// adding or moving one changes that test too.
std::vector<MCPServer::MCPTool> testTools() {
    return {
        tool("echo",
             [](const MCPServer::Args& a) -> json {
                 // The arguments come back in the result, so a reply shows exactly what reached
                 // the handler.
                 return {{"args", a}, {"path", "a/b"}};
             },
             {"appId"}, {{"appId", MCPServer::i("App id")}}),
        tool("plain", [](const MCPServer::Args&) -> json { return "just text"; }),
        tool("fails", [](const MCPServer::Args&) -> json { throw Error("It broke. Nothing was changed."); }),
        tool("list",
             [](const MCPServer::Args&) -> json {
                 return json::array({1, 2});
             }),
        tool("written",
             [](const MCPServer::Args&) {
                 // The handler has no json return type because it returns an Answer. The text
                 // holds a non-ASCII letter and an escaped quote, the characters a second round of
                 // escaping would alter.
                 return MCPServer::Answer::writtenObject(R"({"a":[1,"é"],"b":"x\"y"})");
             }),
    };
}

// The order of the members matters: out must exist before server, whose initialiser takes
// out.writer(), and it is destroyed after server, so the writer's target outlives its user.
struct Frame {
    Collector out;
    MCPServer server{testTools(), out.writer()};
};

}  // namespace

// Replies are compared as whole strings, so key order counts. The keys stand in alphabetical
// order, as nlohmann::json keeps them in its default object type.
TEST(MCPProtocol, ProtocolMethodsAndErrorsAnswerExactly) {
    Frame f;
    struct Case {
        const char* line;
        // An empty optional means that nothing is sent. A ping without an id gets no reply, while
        // one whose id is null does.
        std::optional<std::string> reply;
    };
    // Two kinds of failure are kept apart. A bad message or an unknown tool gives a JSON-RPC error
    // with a code; a missing argument, a wrong type or a throwing handler gives a result with
    // isError true. Id 13 shows that a null appId counts as present and reaches the handler, and
    // id 15 that an empty list is accepted as arguments.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"abc","method":"ping"})", R"({"id":"abc","jsonrpc":"2.0","result":{}})"},
        {R"([1,2])", R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"},
        {R"(42)", R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":1,)", R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":7,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list."},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":8})", R"({"error":{"code":-32601,"message":"Method not found."},"id":8,"jsonrpc":"2.0"})"},
        {R"({"id":9,"method":"tools/call","params":{"name":"nope"}})",
         R"({"error":{"code":-32602,"message":"Unknown tool."},"id":9,"jsonrpc":"2.0"})"},
        {R"({"id":10,"method":"tools/call","params":{"name":5}})",
         R"({"error":{"code":-32602,"message":"Unknown tool."},"id":10,"jsonrpc":"2.0"})"},
        {R"({"id":11,"method":"tools/call","params":{"name":"echo"}})",
         R"({"id":11,"jsonrpc":"2.0","result":{"content":[{"text":"Missing required argument: appId.","type":"text"}],"isError":true}})"},
        {R"({"id":12,"method":"tools/call","params":{"name":"echo","arguments":{"appId":2.5}}})",
         R"({"id":12,"jsonrpc":"2.0","result":{"content":[{"text":"appId must be a whole number.","type":"text"}],"isError":true}})"},
        {R"({"id":13,"method":"tools/call","params":{"name":"echo","arguments":{"appId":null}}})",
         R"({"id":13,"jsonrpc":"2.0","result":{"content":[{"text":"{\"args\":{\"appId\":null},\"path\":\"a/b\"}","type":"text"}],"isError":false,"structuredContent":{"args":{"appId":null},"path":"a/b"}}})"},
        {R"({"id":14,"method":"tools/call","params":{"name":"plain"}})",
         R"({"id":14,"jsonrpc":"2.0","result":{"content":[{"text":"just text","type":"text"}],"isError":false}})"},
        {R"({"id":15,"method":"tools/call","params":{"name":"fails","arguments":[]}})",
         R"({"id":15,"jsonrpc":"2.0","result":{"content":[{"text":"It broke. Nothing was changed.","type":"text"}],"isError":true}})"},
        {R"({"id":16,"method":"tools/call","params":{"name":"list"}})",
         R"({"id":16,"jsonrpc":"2.0","result":{"content":[{"text":"[1,2]","type":"text"}],"isError":false}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // handle returns the reply to its caller, so no pipe or thread is needed here.
        EXPECT_EQ(f.server.handle(c.line), c.reply);
    }
}

// The client asks for protocol version "x" and is still told 2025-06-18: an unknown version is
// answered with the server's own, not with an error. The adjacent literals form one string, so a
// change of wording in the instructions has to be made here as well.
TEST(MCPProtocol, InitializeAnnouncesTheProtocolAndTheServer) {
    Frame f;
    EXPECT_EQ(
        f.server.handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"x"}})"),
        R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
        R"("instructions":"Tessarine's App Store keyword database. Start with `status`. Long jobs (check_run, )"
        R"(keyword_localize, audit_*) run in the background; call `wait` until they finish. Nothing here )"
        R"(submits to App Store review.","protocolVersion":"2025-06-18","serverInfo":{"name":"tessarine",)"
        R"("title":"Tessarine","version":"1.1.0"}}})");
}

TEST(MCPProtocol, ToolsListKeepsRegistrationOrderAndLeavesOutEmptyRequiredLists) {
    Frame f;
    auto reply = json::parse(*f.server.handle(R"({"id":1,"method":"tools/list"})"));
    const auto& tools = reply["result"]["tools"];
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(tools.size(), 5u);
    EXPECT_EQ(tools[0]["name"], "echo");
    EXPECT_EQ(tools[0]["inputSchema"]["required"], json::array({"appId"}));
    EXPECT_EQ(tools[1]["name"], "plain");
    // An empty required list is left out altogether, but empty properties still appear as an empty
    // object.
    EXPECT_FALSE(tools[1]["inputSchema"].contains("required"));
    EXPECT_EQ(tools[1]["inputSchema"]["properties"], json::object());
}

TEST(MCPProtocol, ServeSkipsBlankLinesAndRefusesOverlongLinesButReadsOn) {
    Frame f;
    // Five lines: an empty one, one of spaces and a tab, one ten bytes over the limit, a ping
    // ended by CR LF and a ping ended only by the end of input. The overlong line is all x, so
    // there is no id to refuse it under.
    std::string input = "\n   \t \r\n" + std::string(MCPServer::maxLineBytes + 10, 'x') + "\n" +
                        R"({"id":1,"method":"ping"})" + "\r\n" + R"({"id":2,"method":"ping"})";
    PipeInput pipe(input);
    f.server.serve(pipe.readFd());
    // Lines are sorted because replies may be written in another order than their requests. The
    // error comes first since "error" sorts before "id".
    EXPECT_EQ(f.out.sortedLines(),
              (std::vector<std::string>{
                  R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})",
                  R"({"id":1,"jsonrpc":"2.0","result":{}})", R"({"id":2,"jsonrpc":"2.0","result":{}})"}))
        << "blank lines give nothing; the overlong line one parse error";
}

TEST(MCPProtocol, ALineOfExactlyTheLimitIsRead) {
    Frame f;
    std::string line = R"({"id":1,"method":"ping","pad":")";
    // The opening is 31 bytes and the closing quote and brace take 2, so with a limit of 67108864
    // the padding is 67108831 bytes.
    line += std::string(MCPServer::maxLineBytes - line.size() - 2, 'p') + "\"}";
    ASSERT_EQ(line.size(), MCPServer::maxLineBytes);
    // One byte more is too long, and refused under the id read from it.
    PipeInput pipe(line + "\n" + line + " \n");
    // The second line differs only by a space at its end. It is the same JSON value, so its length
    // alone decides the refusal.
    f.server.serve(pipe.readFd());
    EXPECT_EQ(f.out.sortedLines(),
              (std::vector<std::string>{
                  R"({"error":{"code":-32600,"message":"Invalid request: its line is longer than 67108864 )"
                  R"(bytes, the longest this server reads."},"id":1,"jsonrpc":"2.0"})",
                  R"({"id":1,"jsonrpc":"2.0","result":{}})"}));
}

// Forty calls are held open until release is set, so the ping can only be answered if it does not
// wait for them. Input then ends with the calls still open, which shows that serve finishes them
// before it runs stopOwnJobs.
TEST(MCPProtocol, ConcurrentCallsAreAnsweredWholeAndASlowToolNeverHoldsUpPing) {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    Collector out;
    auto slow = tool("slow", [&](const MCPServer::Args& a) -> json {
        // Counted before the wait, so a count of 40 means that all forty handlers are inside the
        // tool at the same time.
        ++started;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The pad travels twice in each reply, as text and as structured content, making a line of
        // over 100,000 bytes. Replies written into one another would then fail to parse below.
        return {{"n", a.value("n", 0)}, {"pad", std::string(50'000, 'z')}};
    });
    MCPServer server({slow}, out.writer());
    bool stopped = false;
    // Set before the serving thread starts, so that thread never sees it change.
    server.stopOwnJobs = [&] { stopped = true; };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread serving([&] { server.serve(fds[0]); });
    auto send = [&](const std::string& line) {
        // A failed ASSERT inside a lambda leaves only the lambda, and the test goes on. The extra
        // byte in the count is the line end.
        ASSERT_EQ(write(fds[1], (line + "\n").data(), line.size() + 1), (ssize_t)line.size() + 1);
    };
    // Each call carries its number both as id and as argument, so a reply given under the wrong id
    // can be noticed.
    for (int n = 0; n < 40; ++n)
        send(R"({"id":)" + std::to_string(n) +
             R"(,"method":"tools/call","params":{"name":"slow","arguments":{"n":)" + std::to_string(n) +
             "}}}");
    send(R"({"id":"p","method":"ping"})");
    ASSERT_TRUE(out.waitFor(1, std::chrono::seconds(20)));
    // release is still false, so no slow call can have finished and the single line must be the
    // ping's.
    EXPECT_EQ(out.lines()[0], R"({"id":"p","jsonrpc":"2.0","result":{}})");
    while (started < 40) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    close(fds[1]);  // input ends while 40 calls are still running
    // Leaves serve time to stop too early, if it were going to, before the flag is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped) << "the drain waits for the open calls";
    release = true;
    serving.join();
    // The read end is closed only after the join, when serve no longer reads from it.
    close(fds[0]);
    EXPECT_TRUE(stopped);
    auto lines = out.lines();
    ASSERT_EQ(lines.size(), 41u);
    std::set<int> ids;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        auto reply = json::parse(lines[k]);  // each one whole JSON text
        ids.insert(reply["id"].get<int>());
        EXPECT_EQ(reply["result"]["structuredContent"]["n"], reply["id"]);
    }
    // A set drops duplicates, so 40 entries in 40 replies mean that each call was answered exactly
    // once.
    EXPECT_EQ(ids.size(), 40u);
}

TEST(MCPLineReader, SplitsOnEveryLineEndAndBoundsEachLine) {
    std::string input = "a\nbb\r\nccc\rtoolong-line\nlast";
    std::size_t pos = 0;
    // Feed one byte at a time, the hardest way for the reader to see a line end.
    MCPLineReader reader(
        [&](char* buf, std::size_t) -> std::size_t {
            // A count of zero tells the reader that the input has ended.
            if (pos >= input.size()) return 0;
            buf[0] = input[pos++];
            return 1;
        },
        8);
    std::vector<std::pair<std::string, bool>> got;
    while (auto line = reader.next()) got.emplace_back(line->text, line->tooLong);
    // CR and LF each end a line, so the CR LF after bb gives an extra empty entry. "toolong-line"
    // has 12 bytes against a limit of 8 and comes back flagged, with its text dropped. "last" is
    // returned although no line end follows it.
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string, bool>>{
                  {"a", false}, {"bb", false}, {"", false}, {"ccc", false}, {"", true}, {"last", false}}));
}

// A line too long to keep is passed over, and its top-level id read on the
// way, whatever the line holds around it and wherever the pieces end.
TEST(MCPLineReader, ReadsTheIdOfALineTooLongWhereverItStands) {
    // 308 bytes in all, well past the limit of 64 given to the reader below, so a line that holds
    // it is always too long.
    const std::string pad = R"("pad":")" + std::string(300, 'p') + "\"";
    struct Case {
        std::string line;
        // The id is expected as JSON text, with the quotes of a string included. A number keeps
        // its spelling: 1.50 stays 1.50, and 24 digits are not rounded.
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {R"({"id":7,)" + pad + "}", "7"},
        {"{" + pad + R"(,"id":"a\"b"})", R"("a\"b")"},
        {"{" + pad + R"(,"id":"\u00e9"})", "\"\u00e9\""},  // written as the parser would
        {R"( { "id" : 1.50 , )" + pad + " } ", "1.50"},
        {R"({"id":null,)" + pad + "}", "null"},
        {R"({"id":1,"params":{"id":9,"list":[{"id":3}]},)" + pad + R"(,"id":123456789012345678901234})",
         "123456789012345678901234"},
        {R"({"\u0069d":5,)" + pad + "}", "5"},
        {R"({"id":5,)" + pad + R"(,"id":"a"})", R"("a")"},
        {R"({"id":-0.5e3,"x":[[[[]]]],"y":{"}":"{"},)" + pad + "}", "-0.5e3"},
        // No id to be had: inside a text or an inner value, never closed,
        // followed by more, no object, an id of another kind or too long.
        {R"({"x":"\"id\":3",)" + pad + "}", std::nullopt},
        {R"({"id":5,)" + pad, std::nullopt},
        {R"({"id":5,)" + pad + "} x", std::nullopt},
        {R"([{"id":5},)" + pad + "]", std::nullopt},
        {R"({"id":{"a":1},)" + pad + "}", std::nullopt},
        {R"({"id":[1],)" + pad + "}", std::nullopt},
        {R"({"id":true,)" + pad + "}", std::nullopt},
        {R"({"id":5x,)" + pad + "}", std::nullopt},
        {R"({"id":5,,)" + pad + "}", std::nullopt},
        {R"({"id" 5,)" + pad + "}", std::nullopt},
        {R"({"id":5,)" + pad + ",}", std::nullopt},
        {R"({"id":")" + std::string(2000, '1') + R"(",)" + pad + "}", std::nullopt},
        {R"({"id":5,)" + pad + R"(,"id":")" + std::string(2000, '1') + R"("})", std::nullopt},
        {std::string(400, 'x'), std::nullopt},
    };
    // One byte at a time cuts inside every key and escape, seven moves the cuts along from line to
    // line, and 4096 lets one read span several lines if the reader offers the room.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        std::string input;
        // All cases pass through one reader in a row, so state left over from one line, such as an
        // object never closed, would spoil the result of the next.
        for (const auto& c : cases) input += c.line + "\n";
        // A short line at the end, without a line end, checks that ordinary reading resumes after
        // the long ones.
        input += R"({"id":2})";
        std::size_t pos = 0;
        MCPLineReader reader(
            [&](char* buf, std::size_t room) -> std::size_t {
                // At the end of the input the remainder is 0, so n is 0 and the reader sees the
                // end.
                const std::size_t n = std::min({room, piece, input.size() - pos});
                std::copy_n(input.data() + pos, n, buf);
                pos += n;
                return n;
            },
            64);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line.substr(0, 60) + " in pieces of " + std::to_string(piece));
            auto line = reader.next();
            // Stops the test if the reader ends early, as line is dereferenced next.
            ASSERT_TRUE(line);
            EXPECT_TRUE(line->tooLong);
            EXPECT_EQ(line->text, "");
            EXPECT_EQ(line->id, c.id);
        }
        auto last = reader.next();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->text, R"({"id":2})");
        EXPECT_FALSE(last->id) << "a line read whole gives its id by its parse";
        EXPECT_FALSE(reader.next());
    }
}

// Passing over a line far longer than the limit holds no more than the limit
// and a piece, however long the line.
TEST(MCPLineReader, ALineFarPastTheLimitHoldsNoMoreThanTheLimit) {
    constexpr std::size_t limit = 1 << 20;
    // 96 MiB, or 96 times the limit.
    constexpr std::size_t length = 96 << 20;
    const std::string head = R"({"params":{"text":")";
    // The id stands after the long text, so the reader has to follow the JSON to its last bytes to
    // find it.
    const std::string tail = R"("},"id":41})";
    std::size_t pos = 0;
    // Declared outside the measured call so that the result can be checked afterwards.
    std::optional<MCPLineReader::Line> line;
    const auto peak = testsupport::heapPeak([&] {
        MCPLineReader reader(
            [&](char* buf, std::size_t room) -> std::size_t {
                std::size_t n = 0;
                // The line is made up byte by byte, so the test holds none of it in memory. The
                // conditions are tried in order: head, then the line end at pos == length, then
                // the 11 bytes of tail from length - 11, and x for the rest. The + 1 in the bound
                // makes room for the line end.
                for (; n < room && pos < length + 1; ++n, ++pos)
                    buf[n] = pos < head.size()             ? head[pos]
                             : pos >= length               ? '\n'
                             : pos >= length - tail.size() ? tail[pos - (length - tail.size())]
                                                           : 'x';
                return n;
            },
            limit);
        line = reader.next();
    });
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->tooLong);
    EXPECT_EQ(line->id, "41");
    // The checks on the line itself come first, so they run even where the peak cannot be
    // measured.
    if (!peak) GTEST_SKIP() << "no allocation hooks in this build";
    // Three times the limit is 3 MiB, which leaves slack for buffers but is far below the 96 MiB
    // that keeping the line would take.
    EXPECT_LT(*peak, 3 * limit) << "bytes held while passing over the line";
}

// A line too long is refused under the id it gives; without one it is a
// parse error, as a line that is no JSON.
TEST(MCPProtocol, ALineTooLongIsRefusedUnderItsId) {
    const std::string refusal =
        R"({"error":{"code":-32600,"message":"Invalid request: its line is longer than 67108864 bytes, the )"
        R"(longest this server reads."},"id":)";
    // The id is given as JSON text and put into the reply unchanged. These 23 digits do not fit a
    // 64-bit integer, so passing through a number could alter them.
    EXPECT_EQ(MCPServer::tooLongReply("12345678901234567890123"),
              refusal + R"(12345678901234567890123,"jsonrpc":"2.0"})");
    EXPECT_EQ(MCPServer::tooLongReply(R"("a")"), refusal + R"("a","jsonrpc":"2.0"})");
    EXPECT_EQ(MCPServer::tooLongReply(std::nullopt), MCPServer::parseErrorReply());
}

// A line nested deeper than the server reads is refused under the id its
// outer object gives, wherever the id stands, as a line too long is; a
// line that gives none, or is no object, is a parse error.
TEST(MCPProtocol, ALineNestedTooDeeplyIsRefusedUnderItsId) {
    Frame f;
    // nested(3) gives [[[]]].
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The deep list sits inside the message, params and arguments, three objects, so a depth of
    // 600 reaches 603 levels and 300 reaches 303, on either side of 512. The id is pasted in as
    // JSON, so a string id must bring its own quotes.
    const auto call = [&](const std::string& id, int depth) {
        return R"({"jsonrpc":"2.0","id":)" + id +
               R"(,"method":"tools/call","params":{"name":"echo","arguments":{"appId":1,"deep":)" +
               nested(depth) + "}}}";
    };
    const std::string refusal =
        R"({"error":{"code":-32600,"message":"Invalid request: it nests lists and objects deeper than 512 )"
        R"(levels, the deepest this server reads."},"id":)";
    const std::string parseError = MCPServer::parseErrorReply();
    struct Case {
        std::string line;
        std::string reply;
    };
    // The case of 100000 levels is there beside 600 because code that recurses once per level
    // could exhaust the stack at that depth.
    const Case cases[] = {
        {call("7", 600), refusal + R"(7,"jsonrpc":"2.0"})"},
        {call("7", 100000), refusal + R"(7,"jsonrpc":"2.0"})"},
        {call(R"("job-7")", 600), refusal + R"("job-7","jsonrpc":"2.0"})"},
        {call("12345678901234567890123", 600), refusal + R"(12345678901234567890123,"jsonrpc":"2.0"})"},
        // The id after the deep member, and the last of two as the parser keeps it.
        {R"({"method":"ping","params":{"a":)" + nested(600) + R"(},"id":8})",
         refusal + R"(8,"jsonrpc":"2.0"})"},
        {R"({"id":1,"params":)" + nested(600) + R"(,"id":9})", refusal + R"(9,"jsonrpc":"2.0"})"},
        // Nothing to answer under: no id, an id no caller could wait on, no
        // object, or an outer frame that does not stand.
        {R"({"method":"ping","params":)" + nested(600) + "}", parseError},
        {R"({"id":{"a":1},"params":)" + nested(600) + "}", parseError},
        {nested(600), parseError},
        {R"({"id":7 "params":)" + nested(600) + "}", parseError},
        {R"({"id":7,"params":)" + nested(600), parseError},
    };
    for (const auto& c : cases) EXPECT_EQ(f.server.handle(c.line), c.reply) << c.line.substr(0, 80);

    // Within the depth the server reads, the call reaches the argument rules
    // and is answered under its id; over a pipe the too-deep line is too.
    PipeInput pipe(call("6", 300) + "\n" + call("7", 600) + "\n");
    f.server.serve(pipe.readFd());
    // Replies are looked up by id, as they may arrive in either order.
    std::map<std::int64_t, json> byId;
    for (const auto& line : f.out.lines()) {
        const json reply = json::parse(line);
        byId[reply["id"].get<std::int64_t>()] = reply;
    }
    ASSERT_EQ(byId.size(), 2u);
    // A result is enough here: a refusal by the argument rules also comes as a result, with
    // isError set.
    EXPECT_TRUE(byId[6].contains("result")) << byId[6].dump();
    EXPECT_EQ(byId[7]["error"]["code"], -32600);
}

TEST(MCPProtocol, ALineIsOneJSONValueEvenWithANulByteInside) {
    Frame f;
    const std::string parseError =
        R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})";
    struct Case {
        // A std::string keeps its length, where a plain C string would end at the NUL.
        std::string line;
        std::string reply;
    };
    // The NUL stands after a complete message, between two complete messages and inside a string
    // value. None of them may be answered as a ping.
    const Case cases[] = {
        {std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"})") + '\0' + "x", parseError},
        {std::string(R"({"id":1,"method":"ping"})") + '\0' + R"({"id":2,"method":"ping"})", parseError},
        {std::string(R"({"id":3,"method":"pi)") + '\0' + R"(ng"})", parseError},
    };
    for (const auto& c : cases) EXPECT_EQ(f.server.handle(c.line), c.reply);
    // Read from a pipe too: the NUL neither ends the line nor starts a message.
    PipeInput pipe(cases[1].line + "\n" + R"({"id":4,"method":"ping"})" + "\n");
    f.server.serve(pipe.readFd());
    // The line holding ids 1 and 2 gives a single parse error and no ping reply, and the next line
    // is read as usual.
    EXPECT_EQ(f.out.sortedLines(),
              (std::vector<std::string>{parseError, R"({"id":4,"jsonrpc":"2.0","result":{}})"}));
}

TEST(MCPProtocol, AnErrorSentenceKeepsTheTextAfterANulByte) {
    Collector out;
    const std::string sentence = std::string("storefront: \"u") + '\0' + "s\" is not a market code.";
    MCPServer server({tool("nul", [&](const MCPServer::Args&) -> json { throw RefusalError(sentence); })},
                     out.writer());
    auto reply = server.handle(R"({"id":1,"method":"tools/call","params":{"name":"nul"}})");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find(R"(storefront: \"u\u0000s\" is not a market code)"), std::string::npos) << *reply;
    EXPECT_EQ(json::parse(*reply)["result"]["content"][0]["text"], sentence);
}

TEST(MCPProtocol, ALongArgumentGetsTheArgumentRuleUnderItsOwnId) {
    Collector out;
    std::map<std::string, json> properties{{"brief", {{"type", "string"}, {"description", "A brief."}}}};
    MCPServer server({tool(
                         "brief", [](const MCPServer::Args&) -> json { return "read"; }, {}, properties)},
                     out.writer());
    // Quotes double when escaped: the line is about twice the text.
    for (std::size_t size : {std::size_t(199'000), MCPServer::maxTextBytes + 1}) {
        // The value is made of quotes only, and each is written as a backslash and a quote:
        // 199,000 of them take 398,000 bytes in the line.
        json request = {{"jsonrpc", "2.0"},
                        {"id", 5},
                        {"method", "tools/call"},
                        {"params", {{"name", "brief"}, {"arguments", {{"brief", std::string(size, '"')}}}}}};
        const std::string line = request.dump();
        ASSERT_GT(line.size(), 2 * size);
        PipeInput pipe(line + "\n");
        // The same server serves twice, each time until its pipe ends. The first reply is
        // therefore written before the second request is read, and lines[0] and lines[1] follow
        // the order of the sizes.
        server.serve(pipe.readFd());
    }
    auto lines = out.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(json::parse(lines[0])["result"]["content"][0]["text"], "read");
    // One byte over maxTextBytes is refused by the rule for the argument, which names it and keeps
    // id 5. The line as a whole was still short enough to be read.
    EXPECT_EQ(
        lines[1],
        R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"brief is too long.","type":"text"}],"isError":true}})");
}

// The number of calls, 300, has to stay above maxInflight; otherwise no call would be left waiting
// for a place.
TEST(MCPProtocol, PingIsAnsweredWhileEveryPlaceHoldsASlowCall) {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    Collector out;
    auto slow = tool("wait", [&](const MCPServer::Args&) -> json {
        ++started;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return "done";
    });
    MCPServer server({slow}, out.writer());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread serving([&] { server.serve(fds[0]); });
    std::string calls;
    for (int n = 0; n < 300; ++n)
        calls +=
            R"({"id":)" + std::to_string(n) + R"(,"method":"tools/call","params":{"name":"wait"}})" + "\n";
    calls += R"({"id":"p","method":"ping"})"
             "\n"
             R"({"id":"l","method":"tools/list"})"
             "\n";
    // Feeding runs on its own thread because a write blocks while the pipe is full, and this
    // thread must stay free to watch the replies and set release.
    std::thread feeding([&] {
        std::size_t off = 0;
        while (off < calls.size()) {
            // write may take fewer bytes than offered, so off moves on by what was accepted.
            ssize_t n = write(fds[1], calls.data() + off, calls.size() - off);
            if (n <= 0) break;
            off += std::size_t(n);
        }
    });
    // Both quick requests were sent after all 300 calls, yet they must be answered while every
    // started call is still held.
    ASSERT_TRUE(out.waitFor(2, std::chrono::seconds(30)));
    EXPECT_EQ(out.lines()[0], R"({"id":"p","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(json::parse(out.lines()[1])["id"], "l");
    // Waits at most 5000 times 2 ms, about ten seconds, so that a server which starts too few
    // calls fails the check below and does not hang.
    for (int k = 0; k < 5000 && started < MCPServer::maxInflight; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Gives a call beyond the limit the chance to start and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), MCPServer::maxInflight) << "the other calls wait for a place";
    release = true;
    // Feeding is joined before the write end is closed, so the descriptor is not closed under a
    // running write. Closing it then gives serve its end of input.
    feeding.join();
    close(fds[1]);
    serving.join();
    close(fds[0]);
    auto lines = out.lines();
    ASSERT_EQ(lines.size(), 302u);
    std::set<int> ids;
    // Skips the first two lines, whose ids "p" and "l" are not numbers.
    for (std::size_t k = 2; k < lines.size(); ++k) ids.insert(json::parse(lines[k])["id"].get<int>());
    EXPECT_EQ(ids.size(), 300u) << "every waiting call is answered once";
}

// An answer the tool wrote as text itself is sent as a tree's answer is: the
// same text as content and as structured content.
TEST(MCPProtocol, AWrittenAnswerIsSentAsItsTreeWouldBe) {
    Frame f;
    auto line =
        f.server.handle(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"written"}})");
    ASSERT_TRUE(line);
    auto tree = JSON::object(*line);
    ASSERT_TRUE(tree);
    // Parsing the line and writing it again gives the same bytes, so key order, spacing and
    // escapes are those of a reply built as a tree.
    EXPECT_EQ(JSON::string(*tree, false), *line);
    EXPECT_EQ((*tree)["result"]["isError"], false);
    // In these braces a list of pairs that each begin with a string becomes an object, while {1,
    // "é"} begins with a number and becomes an array.
    EXPECT_EQ((*tree)["result"]["structuredContent"], json({{"a", {1, "é"}}, {"b", "x\"y"}}));
    EXPECT_EQ((*tree)["result"]["content"][0]["text"], R"({"a":[1,"é"],"b":"x\"y"})");
}

// A reply far larger than a pipe holds reaches the reader whole, with its line
// end, while the reader takes it in small pieces.
TEST(MCPProtocol, ALongReplyLineIsWrittenWholeThroughAPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string reply(3 * 1024 * 1024 + 17, 'r');
    // Every 4093rd byte gets a letter that depends on its position: a at 0, l at 4093, w at 8186.
    // A piece lost, repeated or out of place would thus change the text and not only its length.
    for (std::size_t k = 0; k < reply.size(); k += 4093) reply[k] = char('a' + k % 26);
    std::string got;
    // The reader must be running before writeLine is called: the reply is over 3 MB, and with
    // nobody reading, the write would block once the pipe was full. The loop ends when the write
    // end is closed.
    std::thread reader([&] {
        char piece[1000];
        ssize_t n;
        while ((n = ::read(ends[0], piece, sizeof piece)) > 0) got.append(piece, std::size_t(n));
    });
    MCPServer::writeLine(ends[1], reply);
    ::close(ends[1]);
    // got belongs to the reader thread until this join, so it is looked at only afterwards.
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(got.size(), reply.size() + 1);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both texts of 3 MB.
    EXPECT_TRUE(got == reply + "\n");
}
