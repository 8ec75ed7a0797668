// Sweeps of the whole catalogue through the real server, driven by what each
// argument's schema declares, so a tool added later is swept as well:
//   - every name or phrase (a text argument declared `shown`) refuses each
//     form with nothing one can see, and stores or starts nothing;
//   - every text anywhere inside an object argument is NUL-free and bounded
//     as text arguments are;
//   - every number outside its declared range is refused with the range.
// Each sweep also runs over a planted tool table, where it must fail, and
// checks that it visited the members known today, so that it cannot pass by
// visiting nothing.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "BlankForms.h"
#include "Errors.h"
#include "FakeASC.h"
#include "TempDir.h"
#include "ToolsTestSupport.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/StoreClient.h"

using namespace facadetest;
using nlohmann::json;
using stillbrook::MCPServer;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Call = std::function<json(const std::string& tool, const json& args)>;

bool isText(const json& schema) {
    const std::string type = schema.value("type", "");
    return (type == "string" && !schema.contains("enum")) || type == "array";
}

// "tool.argument" for every text argument that declares no kind.
std::vector<std::string> undeclaredTexts(const MCPServer& server) {
    std::vector<std::string> out;
    for (const auto& name : server.toolNames())
        for (const auto& [key, schema] : server.tool(name)->properties)
            if (isText(schema) && !MCPServer::textKind(schema)) out.push_back(name + "." + key);
    return out;
}

// A value of the argument's type that its check takes, for the required
// arguments a swept call must carry.
json placeholder(const std::string& key, const json& schema) {
    const std::string type = schema.value("type", "");
    if (schema.contains("enum")) return schema["enum"][0];
    if (type == "integer") return 1;
    if (type == "boolean") return false;
    if (type == "array") return json::array();
    if (type == "object") return json::object();
    if (key == "storefront") return "us";
    if (key == "date") return "2026-12-01";
    return "x";
}

json withRequired(const MCPServer::MCPTool& tool) {
    json args = json::object();
    for (const auto& key : tool.required) args[key] = placeholder(key, tool.properties.at(key));
    return args;
}

struct SweepResult {
    std::set<std::string> visited;      // "tool.argument"
    std::vector<std::string> failures;  // what went wrong, one line each
};

// Every object argument of every tool, given a NUL and a text one byte over
// the bound deep inside it (as a member's value, in a list, as a member's
// name): each call refused with the argument's text rule.
SweepResult sweepObjects(const MCPServer& server, const Call& call) {
    SweepResult result;
    const std::string big(MCPServer::maxTextBytes + 1, 'b');
    for (const auto& name : server.toolNames()) {
        const auto* tool = server.tool(name);
        for (const auto& [key, schema] : tool->properties) {
            // The server checks an argument by its declared type: one that
            // declares none is never checked, and would be missed here.
            if (!schema.contains("type")) result.failures.push_back(name + "." + key + " declares no type");
            if (schema.value("type", "") != "object") continue;
            result.visited.insert(name + "." + key);
            const std::string nul =
                key + " holds a NUL character, which no text may hold. Nothing was changed.";
            const std::string tooLong = key + " is too long.";
            const std::vector<std::pair<json, std::string>> values = {
                {{{"subtitle", "a\0b"s}}, nul},
                {{{"outer", {{"inner", {"fine", "deep\0"s}}}}}, nul},
                {{{"na\0me"s, "fine"}}, nul},
                {{{"subtitle", big}}, tooLong},
                {{{"outer", {{"inner", {big}}}}}, tooLong},
                {{{big, "fine"}}, tooLong},
            };
            for (const auto& [value, sentence] : values) {
                json args = withRequired(*tool);
                args[key] = value;
                const json answer = call(name, args);
                const std::string text = answer["content"][0].value("text", "");
                if (answer["isError"] != true || text != sentence)
                    result.failures.push_back(name + "." + key + " answered " + text.substr(0, 200));
            }
        }
    }
    return result;
}

// Every whole-number argument that declares a range, given the numbers just
// outside it and numbers past 64 bits: each refused with its range, unless
// the range is marked as one its work clamps to, where each is taken. A
// range said only in the description is a failure too, since no check can
// read it there.
SweepResult sweepRanges(const MCPServer& server, const Call& call) {
    SweepResult result;
    // "5-50", "5 to 50", "between 5 and 50", "at most 50", "up to 13"...
    const std::regex saidRange(
        R"((^\s*-?\d+\s*[-\u2013]\s*-?\d+\s*$)|(\d+\s+to\s+-?\d+)|(between\s+-?\d+\s+and\s+-?\d+)|)"
        R"(((at\s+most|at\s+least|up\s+to|no\s+more\s+than|maximum|minimum|max|min)\s+-?\d+))",
        std::regex::icase);
    for (const auto& name : server.toolNames()) {
        const auto* tool = server.tool(name);
        for (const auto& [key, schema] : tool->properties) {
            if (schema.value("type", "") != "integer") continue;
            const bool declared = schema.contains("minimum") || schema.contains("maximum");
            if (!declared) {
                if (std::regex_search(schema.value("description", ""), saidRange))
                    result.failures.push_back(name + "." + key + " says a range it does not declare");
                continue;
            }
            result.visited.insert(name + "." + key);
            std::vector<std::int64_t> outside;
            std::string range;
            if (schema.contains("minimum") && schema.contains("maximum")) {
                outside = {schema["minimum"].get<std::int64_t>() - 1,
                           schema["maximum"].get<std::int64_t>() + 1};
                range = "from " + schema["minimum"].dump() + " to " + schema["maximum"].dump();
            } else if (schema.contains("minimum")) {
                outside = {schema["minimum"].get<std::int64_t>() - 1};
                range = "of at least " + schema["minimum"].dump();
            } else {
                outside = {schema["maximum"].get<std::int64_t>() + 1};
                range = "of at most " + schema["maximum"].dump();
            }
            const std::string sentence =
                key + " is out of range: it must be a whole number " + range + ". Nothing was changed.";
            // A number taken and moved to its nearest end, or refused with
            // another range than the declared one, fails alike; a clamped
            // range fails on any refusal instead.
            const bool clamped = MCPServer::isClamped(schema);
            std::vector<json> givens;
            for (const std::int64_t n : outside)
                for (const json& given : {json(n), json(std::to_string(n)), json(double(n))})
                    givens.push_back(given);
            // Numbers no 64-bit whole number holds are outside every declared
            // range too.
            for (const json& given :
                 {json(1e308), json(-1e308), json(9223372036854775808.0), json(std::uint64_t(1) << 63),
                  json(std::numeric_limits<std::uint64_t>::max()), json("9223372036854775808"),
                  json("-99999999999999999999999")})
                givens.push_back(given);
            for (const json& given : givens) {
                json args = withRequired(*tool);
                args[key] = given;
                const json answer = call(name, args);
                const std::string text = answer["content"][0].value("text", "");
                const bool refusedAsRange = answer["isError"] == true && text == sentence;
                if (clamped ? answer["isError"] == true : !refusedAsRange)
                    result.failures.push_back(name + "." + key + "=" + given.dump() + " answered " +
                                              text.substr(0, 200));
            }
        }
    }
    return result;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A server over a planted tool table, whose handlers answer every call as
// done: what reaches them was let through by the argument checks.
std::unique_ptr<MCPServer> plantedServer(std::map<std::string, json> properties,
                                         MCPServer::Handler handler = nullptr) {
    MCPServer::MCPTool tool;
    tool.name = "planted";
    tool.description = "A tool the sweeps must find fault with.";
    tool.properties = std::move(properties);
    tool.handler = handler ? std::move(handler) : [](const MCPServer::Args&) {
        return MCPServer::Answer(json{{"ok", true}});
    };
    return std::make_unique<MCPServer>(std::vector<MCPServer::MCPTool>{tool}, [](const std::string&) {});
}

json callOn(MCPServer& server, const std::string& tool, const json& args) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", tool}, {"arguments", args}}}};
    auto reply = server.handle(request.dump());
    return reply ? json::parse(*reply)["result"] : json();
}

// A text with nothing one can see, found wherever it is stored: U+3164 is
// in no fixture and survives every trim and fold the program makes.
const std::string invisibleMark = "\u3164\u2800\u3164";

// Every text argument declared as any text, given text with nothing one can
// see in a call its tool otherwise takes: stored anywhere but the places of
// free text (`prose`), it is stored as a name, title or code, and the
// declaration is wrong; sent to a store, it was searched for as a phrase or
// name, and is wrong too. `placesOf` says where the mark is stored now,
// `sent` how many store requests have carried it.
SweepResult sweepFreeTexts(
    const MCPServer& server, const Call& call, const std::map<std::string, json>& bases,
    const std::function<std::set<std::string>()>& placesOf, const std::set<std::string>& prose,
    const std::function<int()>& sent = [] { return 0; }) {
    SweepResult result;
    for (const auto& name : server.toolNames()) {
        for (const auto& [key, schema] : server.tool(name)->properties) {
            if (MCPServer::textKind(schema) != MCPServer::TextKind::free) continue;
            const std::string member = name + "." + key;
            auto base = bases.find(name);
            if (base == bases.end()) {
                result.failures.push_back(member + " is any text the sweep has no call of " + name + " for");
                continue;
            }
            json args = base->second;
            args[key] =
                schema.value("type", "") == "array" ? json::array({invisibleMark}) : json(invisibleMark);
            const std::set<std::string> before = placesOf();
            const int sentBefore = sent();
            const json answer = call(name, args);
            if (answer["isError"] != true) result.visited.insert(member);
            for (const auto& place : placesOf())
                if (!before.count(place) && !prose.count(place))
                    result.failures.push_back(member + " is declared as any text and is stored as " + place);
            if (sent() != sentBefore)
                result.failures.push_back(member + " is declared as any text and is sent to a store");
        }
    }
    return result;
}

// Every code argument (a storefront, a locale, a package), given codes the
// program does not know: each call refused naming the code, and `unchanged`
// says that nothing was stored.
SweepResult sweepCodes(const MCPServer& server, const Call& call, const std::map<std::string, json>& bases,
                       const std::function<bool()>& unchanged) {
    SweepResult result;
    for (const auto& name : server.toolNames()) {
        for (const auto& [key, schema] : server.tool(name)->properties) {
            if (MCPServer::textKind(schema) != MCPServer::TextKind::code) continue;
            const std::string member = name + "." + key;
            auto base = bases.find(name);
            if (base == bases.end()) {
                result.failures.push_back(member + " is a code the sweep has no call of " + name + " for");
                continue;
            }
            result.visited.insert(member);
            for (const std::string unknown : {"zz", "\u3164", "\u3000", "\U000E0041", "en-ZZ"}) {
                json args = base->second;
                args[key] = schema.value("type", "") == "array" ? json::array({unknown}) : json(unknown);
                const json answer = call(name, args);
                const std::string text = answer["content"][0].value("text", "");
                const bool named = text.find("\"" + unknown + "\"") != std::string::npos ||
                                   text.find(stillbrook::KnownCodes::named(unknown)) != std::string::npos;
                if (answer["isError"] != true || !named)
                    result.failures.push_back(member + "=" + json(unknown).dump() + " answered " +
                                              text.substr(0, 200));
                if (!unchanged())
                    result.failures.push_back(member + "=" + json(unknown).dump() + " stored it");
            }
        }
    }
    return result;
}

// Every list argument, one item past its bound: refused with the bound.
SweepResult sweepLists(const MCPServer& server, const Call& call, const std::map<std::string, json>& bases) {
    SweepResult result;
    for (const auto& name : server.toolNames()) {
        for (const auto& [key, schema] : server.tool(name)->properties) {
            if (schema.value("type", "") != "array") continue;
            const std::string member = name + "." + key;
            result.visited.insert(member);
            const std::size_t bound = MCPServer::textKind(schema) == MCPServer::TextKind::code
                                          ? MCPServer::maxCodeItems
                                          : MCPServer::maxListItems;
            auto base = bases.find(name);
            json args = base == bases.end() ? withRequired(*server.tool(name)) : base->second;
            args[key] = json(std::vector<std::string>(bound + 1, "us"));
            const json answer = call(name, args);
            const std::string sentence = key + " holds " + std::to_string(bound + 1) +
                                         " items; a list holds at most " + std::to_string(bound) +
                                         ". Nothing was changed.";
            if (answer["isError"] != true || answer["content"][0].value("text", "") != sentence)
                result.failures.push_back(member + " answered " +
                                          answer["content"][0].value("text", "").substr(0, 200));
        }
    }
    return result;
}

// A text one can see, carrying the controls that move a terminal's cursor or
// ring its bell and an invisible tail; whatever of it is stored must hold
// neither.
// Each call has its own, so that one tool's text never clashes with the one
// stored before it (a label already taken).
std::string controlMark(int n) {
    return "Quokka\x01\x1b[2J\b\x07\u009b\x7f" + std::to_string(n) + "end\u2800\U000E0041";
}
const std::vector<std::string> controlNeedles = {"\x01", "\x1b", "\b", "\x07", "\u009b", "\x7f"};
const std::vector<std::string> tailNeedles = {"end\u2800", "end\U000E0041"};

// Every text argument of every tool (and every member of a listing's fields),
// given the mark in a call its tool otherwise takes: a stored text that then
// holds a control or the invisible tail is a slot that skips the stored
// form. `texts` gives every text stored now with its place, a JSON cell's
// texts decoded.
using StoredTexts = std::function<std::vector<std::pair<std::string, std::string>>()>;
SweepResult sweepStoredForms(const MCPServer& server, const Call& call,
                             const std::map<std::string, json>& bases, const StoredTexts& texts) {
    SweepResult result;
    const auto stored = [&] {
        std::set<std::string> out;
        for (const auto& [place, text] : texts()) {
            for (const auto& needle : controlNeedles)
                if (text.find(needle) != std::string::npos) out.insert(place + " a control");
            for (const auto& needle : tailNeedles)
                if (text.find(needle) != std::string::npos) out.insert(place + " an invisible tail");
        }
        return out;
    };
    int round = 0;
    for (const auto& name : server.toolNames()) {
        for (const auto& [key, schema] : server.tool(name)->properties) {
            const std::string type = schema.value("type", "");
            const bool fields = type == "object" && key == "fields";
            const std::string mark = controlMark(++round);
            if (!isText(schema) && !fields) continue;
            auto base = bases.find(name);
            if (base == bases.end()) continue;
            std::vector<std::pair<std::string, json>> values;
            if (fields) {
                for (const char* member :
                     {"name", "subtitle", "keywords", "promo", "description", "whatsNew"}) {
                    json value = base->second.value(key, json{{"name", "Lumen"}, {"subtitle", "Calm"}});
                    value[member] = mark;
                    values.emplace_back(name + "." + key + "." + member, value);
                }
            } else {
                values.emplace_back(name + "." + key, type == "array" ? json::array({mark}) : json(mark));
            }
            for (const auto& [member, value] : values) {
                json args = base->second;
                args[key] = value;
                const auto before = stored();
                const json answer = call(name, args);
                if (answer["isError"] != true) result.visited.insert(member);
                for (const auto& place : stored())
                    if (!before.count(place)) result.failures.push_back(member + " stores " + place);
            }
        }
    }
    return result;
}

// A text one can see around what a reader's terminal acts on (a control,
// ESC and a colour, the bell, C1's CSI) and what reorders or hides a
// sentence (a right-to-left override, a zero-width space).
const std::string echoMark = "Quokka\x01\x1b[31m\x07\u009b\u202Eevil\u200Bend";
const std::vector<std::pair<std::string, std::string>> controlEchoes = {
    {"\x01", "U+0001"}, {"\x1b", "ESC"}, {"\x07", "BEL"}, {"\u009b", "U+009B"}};
const std::vector<std::pair<std::string, std::string>> echoNeedles = {
    {"\x01", "U+0001"},   {"\x1b", "ESC"},      {"\x07", "BEL"},
    {"\u009b", "U+009B"}, {"\u202E", "U+202E"}, {"\u200B", "U+200B"}};

// The needles that stand raw in any text of the value: a sentence, a text of
// the structured answer, a member's name.
std::set<std::string> rawNeedles(
    const json& value, const std::vector<std::pair<std::string, std::string>>& needles = echoNeedles) {
    std::set<std::string> out;
    const auto look = [&](const std::string& text) {
        for (const auto& [needle, name] : needles)
            if (text.find(needle) != std::string::npos) out.insert(name);
    };
    if (value.is_string()) {
        look(value.get_ref<const std::string&>());
    } else if (value.is_structured()) {
        for (const auto& [name, member] : value.items()) {
            if (value.is_object()) look(name);
            for (const auto& found : rawNeedles(member, needles)) out.insert(found);
        }
    }
    return out;
}

// The forms an object argument is given the mark in: as a member's name and
// value, as the model of each AI provider, as the provider and model of a
// choice, as a listing's name and a market's phrase.
std::vector<json> echoObjects() {
    std::vector<json> out = {{{echoMark, "fine"}},
                             {{"fine", echoMark}},
                             {{"provider", echoMark}},
                             {{"name", echoMark}, {"subtitle", "Calm"}},
                             {{"us", echoMark}}};
    for (const auto& provider : stillbrook::AIRunner::providers()) {
        out.push_back({{provider, echoMark}});
        out.push_back({{"provider", provider}, {"model", echoMark}});
    }
    return out;
}

// Every argument of every tool, given the mark in a call its tool otherwise
// takes (a text, an item of a list, an object's member, a number written as
// text): no refusal holds any of its needles raw, since a refusal that
// quotes what it was given names it in its safe form; no result holds a
// control raw, since a result gives back texts in their stored form, which
// has none. (The stored form keeps a direction mark or a zero-width space
// inside a text, so a result may give those back.)
SweepResult sweepEchoes(const MCPServer& server, const Call& call, const std::map<std::string, json>& bases) {
    SweepResult result;
    for (const auto& name : server.toolNames()) {
        const auto* tool = server.tool(name);
        for (const auto& [key, schema] : tool->properties) {
            const std::string type = schema.value("type", "");
            std::vector<json> values;
            if (type == "string" || type == "integer") values = {echoMark};
            if (type == "array") values = {json::array({echoMark})};
            if (type == "object") values = echoObjects();
            auto base = bases.find(name);
            for (const json& value : values) {
                json args = base == bases.end() ? withRequired(*tool) : base->second;
                args[key] = value;
                const json answer = call(name, args);
                result.visited.insert(name + "." + key);
                const bool refused = answer.value("isError", false) == true;
                for (const auto& needle : rawNeedles(answer, refused ? echoNeedles : controlEchoes))
                    result.failures.push_back(name + "." + key + "=" + value.dump(-1, ' ', true) +
                                              " answered " + needle + " raw: " +
                                              json(answer["content"][0].value("text", "").substr(0, 160))
                                                  .dump(-1, ' ', true, json::error_handler_t::replace));
            }
        }
    }
    return result;
}

class ArgumentSweep : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }

    Call realCall() {
        return [this](const std::string& tool, const json& args) { return call(tool, args); };
    }

    std::set<std::string> placesOf(const std::string& mark);
    std::vector<std::pair<std::string, std::string>> storedTexts();
    std::map<std::string, json> takenCalls();
    testsupport::TempDir keyDir;
    asctest::TestKey signingKey = asctest::makeP256Key();

    // Every row of every table, as text: what a refused call must leave as it was.
    std::string fingerprint() {
        std::string out;
        for (const auto& table :
             db().query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            const std::string name = table.str("name").value_or("");
            std::string columns;
            for (const auto& column : db().query("SELECT name FROM pragma_table_info(?)", {name}))
                columns += (columns.empty() ? "" : "||','||") +
                           ("quote(\"" + column.str("name").value_or("") + "\")");
            if (columns.empty()) continue;
            out += name + ":";
            for (const auto& row : db().query("SELECT " + columns + " FROM \"" + name + "\" ORDER BY rowid"))
                out += row.value(0).string().value_or("") + ";";
            out += "\n";
        }
        return out;
    }
};

// Where the mark is stored: "table.column", and for a JSON cell the members
// on the way to it ("audits.data.options.title").
std::set<std::string> ArgumentSweep::placesOf(const std::string& mark) {
    std::set<std::string> out;
    const std::function<void(const json&, const std::string&)> walk = [&](const json& value,
                                                                          const std::string& path) {
        if (value.is_string()) {
            if (value.get_ref<const std::string&>().find(mark) != std::string::npos) out.insert(path);
        } else if (value.is_array()) {
            for (const auto& item : value) walk(item, path);
        } else if (value.is_object()) {
            for (const auto& [name, member] : value.items()) {
                if (name.find(mark) != std::string::npos) out.insert(path + ".<key>");
                walk(member, path + "." + name);
            }
        }
    };
    for (const auto& table : db().query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        const std::string name = table.str("name").value_or("");
        for (const auto& column : db().query("SELECT name FROM pragma_table_info(?)", {name})) {
            const std::string col = column.str("name").value_or("");
            for (const auto& row : db().query("SELECT CAST(\"" + col + "\" AS TEXT) AS v FROM \"" + name +
                                                  "\" WHERE instr(CAST(\"" + col + "\" AS TEXT), ?) > 0",
                                              {mark})) {
                const std::string cell = row.str("v").value_or("");
                const json parsed = json::parse(cell, nullptr, false);
                if (parsed.is_structured())
                    walk(parsed, name + "." + col);
                else
                    out.insert(name + "." + col);
            }
        }
    }
    return out;
}

// Every text of every cell, with its place as placesOf names it; the texts
// inside a JSON cell decoded, member names included.
std::vector<std::pair<std::string, std::string>> ArgumentSweep::storedTexts() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::function<void(const json&, const std::string&)> walk = [&](const json& value,
                                                                          const std::string& path) {
        if (value.is_string()) {
            out.emplace_back(path, value.get<std::string>());
        } else if (value.is_array()) {
            for (const auto& item : value) walk(item, path);
        } else if (value.is_object()) {
            for (const auto& [name, member] : value.items()) {
                out.emplace_back(path + ".<key>", name);
                walk(member, path + "." + name);
            }
        }
    };
    for (const auto& table : db().query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        const std::string name = table.str("name").value_or("");
        for (const auto& column : db().query("SELECT name FROM pragma_table_info(?)", {name})) {
            const std::string col = column.str("name").value_or("");
            for (const auto& row : db().query("SELECT CAST(\"" + col + "\" AS TEXT) AS v FROM \"" + name +
                                              "\" WHERE typeof(\"" + col + "\") = 'text'")) {
                const std::string cell = row.str("v").value_or("");
                const json parsed = json::parse(cell, nullptr, false);
                if (parsed.is_structured())
                    walk(parsed, name + "." + col);
                else
                    out.emplace_back(name + "." + col, cell);
            }
        }
    }
    return out;
}

// A call of every tool that takes a name, title, code or free text, which
// the tool takes as it stands; the sweeps put the swept argument into it.
std::map<std::string, json> ArgumentSweep::takenCalls() {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    const std::int64_t folder = answer("folder_create", {{"name", "Work"}})["folderId"];
    w().audits().auditChoose(app, {.name = "Lumen", .subtitle = "Calm", .keywords = "sleep"}, {"sleep"},
                             std::nullopt);
    w().audits().auditLocaleSet(app, "de-DE", {.name = "Lumen", .subtitle = "", .keywords = ""});
    const std::string option =
        w().audits()
            .auditOptionAdd(app, "First", "", std::nullopt, {.name = "Lumen", .subtitle = "", .keywords = ""})
            .options.at(0)
            .id;
    testsupport::writeFile(keyDir / "AuthKey_K1.p8", signingKey.pem);
    testsupport::writeFile(keyDir / "astro.csv", "Keyword,Popularity,Difficulty\nsleep,40,30\n");
    testsupport::writeFile(keyDir / "ads.jsonl", R"({"term":"sleep","country":"us","popularity":40})"
                                                 "\n");
    fs::create_directories(keyDir / "aso" / "keywords");
    testsupport::writeFile(keyDir / "aso" / "keywords" / "lumen.json",
                           R"({"app":"lumen","terms":["sleep"]})");
    const std::string keyFile = (keyDir / "AuthKey_K1.p8").string();
    waitAll();
    const json fields = {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}};
    return {
        {"board_get", {{"appId", app}, {"storefront", "us"}}},
        {"term_get", {{"appId", app}, {"keywordId", kw}, {"storefront", "us"}}},
        {"store_search", {{"term", "sleep"}, {"storefront", "us"}}},
        {"app_add", {{"url", "999000111"}, {"markets", {"us"}}, {"brief", "Calm"}}},
        {"app_context", {{"appId", app}, {"brief", "Calm"}}},
        {"app_playPackage", {{"appId", app}, {"package", "com.example.app"}}},
        {"app_move", {{"appId", app}, {"to", "none"}}},
        {"folder_create", {{"name", "Home"}}},
        {"folder_rename", {{"folderId", folder}, {"name", "Home"}}},
        {"import_astro",
         {{"file", (keyDir / "astro.csv").string()}, {"preview", true}, {"storefront", "us"}}},
        {"app_markets", {{"appId", app}, {"markets", {"us", "de"}}}},
        {"session_create", {{"brief", "sleep sounds"}, {"markets", {"us"}}}},
        {"term_set", {{"keywordId", kw}, {"storefront", "de"}, {"text", "Schlaf"}}},
        {"check_run", {{"appId", app}, {"storefronts", {"us"}}}},
        {"appleads_connect",
         {{"keyFile", keyFile}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "a"}}},
        {"appleads_pull", {{"countries", {"us"}}, {"genres", {"HEALTH_FITNESS"}}}},
        {"appleads_popularity", {{"terms", {"sleep"}}, {"storefront", "us"}}},
        {"audit_english", {{"appId", app}, {"locale", "en-US"}, {"request", "Short"}}},
        {"audit_more", {{"appId", app}, {"request", "Short"}}},
        {"audit_option_add",
         {{"appId", app}, {"title", "Mine"}, {"why", "w"}, {"explain", "e"}, {"fields", fields}}},
        {"audit_option_update",
         {{"appId", app}, {"optionId", option}, {"why", "w"}, {"explain", "e"}, {"fields", fields}}},
        {"audit_option_remove", {{"appId", app}, {"optionId", option}}},
        {"audit_choose", {{"appId", app}, {"fields", fields}, {"optionId", option}}},
        {"audit_localize", {{"appId", app}, {"locales", {"de-DE"}}, {"request", "Short"}}},
        {"audit_locale_set", {{"appId", app}, {"locale", "de-DE"}, {"fields", fields}}},
        {"audit_locale_pick", {{"appId", app}, {"locale", "de-DE"}, {"keyword", "sleep"}, {"text", "rest"}}},
        {"audit_publish", {{"appId", app}, {"versionString", "1.1"}}},
        {"agent_ask", {{"appId", app}, {"text", "Hello"}}},
        {"asc_connect",
         {{"issuerId", "i"}, {"keyId", "K2"}, {"privateKey", signingKey.pem}, {"name", "Team"}}},
        {"settings_save", {{"boardMetrics", {"rank"}}, {"defaultMarkets", {"us"}}}},
        {"funnel_get", {{"appId", app}, {"territory", "us"}}},
        {"probe_plan", {{"appId", app}, {"locales", {"en-US"}}}},
        {"change_record",
         {{"appId", app}, {"field", "subtitle"}, {"new", "Calm nights"}, {"locale", "en-US"}}},
        {"revenue_get", {{"appId", app}, {"secretKey", "sk_1"}, {"projectId", "proj1"}}},
        {"import_appleads", {{"file", (keyDir / "ads.jsonl").string()}, {"countries", {"us"}}}},
        {"import_aso", {{"folder", (keyDir / "aso").string()}, {"app", "lumen"}}},
    };
}

TEST_F(ArgumentSweep, EveryTextArgumentDeclaresWhatItHolds) {
    EXPECT_EQ(joinedLines(undeclaredTexts(*mcp)), "");
    // The declaration is the tests' own: agents read the schemas without it.
    const json list = json::parse(*mcp->handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    EXPECT_EQ(list["result"]["tools"].dump().find(MCPServer::textKindKey), std::string::npos);
    EXPECT_EQ(list["result"]["tools"].dump().find(MCPServer::rangeUseKey), std::string::npos);
    EXPECT_EQ(list["result"]["tools"].dump().find(MCPServer::rowKindKey), std::string::npos);

    // A text argument without a kind is found.
    auto planted =
        plantedServer({{"label", {{"type", "string"}, {"description", "Phrase"}}},
                       {"kind", MCPServer::e("Kind", {"a", "b"})},
                       {"name", MCPServer::withKind(MCPServer::arr("Names"), MCPServer::TextKind::shown)}});
    EXPECT_EQ(undeclaredTexts(*planted), std::vector<std::string>{"planted.label"});
}

// Every name or phrase of the catalogue refuses each blank form, and so does
// every list of them that holds only a blank one; nothing is stored and no
// job started.
TEST_F(ArgumentSweep, EveryNameOrPhraseRefusesEachBlankForm) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "collage"}})["keywordId"];
    const std::int64_t session = repo().apps.insertApp("Night ideas", std::nullopt, AppKind::brainstorm,
                                                       {"us"}, "sleep sounds", std::nullopt);
    const std::string option =
        w().audits()
            .auditOptionAdd(app, "First", "", std::nullopt, {.name = "Lumen", .subtitle = "", .keywords = ""})
            .options.at(0)
            .id;
    testsupport::writeFile(keyDir / "AuthKey_K1.p8", signingKey.pem);
    const std::string keyFile = (keyDir / "AuthKey_K1.p8").string();
    const std::int64_t folder = answer("folder_create", {{"name", "Work"}})["folderId"];
    waitAll();

    // A call each tool takes, into which the swept argument is put.
    const std::map<std::string, json> base = {
        {"store_search", {{"term", "sleep"}}},
        {"folder_create", {{"name", "Home"}}},
        {"folder_rename", {{"folderId", folder}, {"name", "Play"}}},
        {"app_add", {{"url", "999000111"}}},
        {"keyword_add", {{"appId", app}, {"label", "night sounds"}}},
        {"keyword_update", {{"keywordId", kw}, {"label", "collage maker"}}},
        {"session_create", {{"brief", "sleep sounds"}}},
        {"session_update", {{"appId", session}, {"name", "Night"}, {"brief", "sleep"}}},
        {"audit_measure", {{"appId", app}, {"phrases", {"sleep"}}}},
        {"audit_choose",
         {{"appId", app},
          {"fields", {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}}},
          {"core", {"sleep"}}}},
        {"audit_locale_pick", {{"appId", app}, {"locale", "de-DE"}, {"keyword", "sleep"}, {"text", "rest"}}},
        {"change_record", {{"appId", app}, {"field", "subtitle"}, {"new", "Calm nights"}}},
        {"appleads_popularity", {{"terms", {"sleep"}}, {"storefront", "us"}}},
        {"audit_option_add",
         {{"appId", app},
          {"title", "Mine"},
          {"fields", {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}}}}},
        {"audit_option_update",
         {{"appId", app},
          {"optionId", option},
          {"title", "Mine"},
          {"fields", {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}}}}},
        {"appleads_connect",
         {{"keyFile", keyFile}, {"clientId", "c"}, {"teamId", "t"}, {"keyId", "K1"}, {"adAccountId", "a"}}},
        {"asc_connect",
         {{"issuerId", "i"}, {"keyId", "K9"}, {"privateKey", signingKey.pem}, {"name", "Team"}}},
        {"revenue_get", {{"appId", app}, {"projectId", "proj1"}}},
    };

    std::set<std::string> visited;
    std::map<std::string, std::string> refusedWith;  // "tool.argument" -> a refusal of a blank form
    const std::string before = fingerprint();
    for (const auto& name : mcp->toolNames()) {
        for (const auto& [key, schema] : mcp->tool(name)->properties) {
            const auto kind = MCPServer::textKind(schema);
            if (kind != MCPServer::TextKind::shown && kind != MCPServer::TextKind::shownOrNone) continue;
            const std::string member = name + "." + key;
            visited.insert(member);
            auto it = base.find(name);
            if (it == base.end()) {
                ADD_FAILURE() << member << " is a name or phrase the sweep has no call of " << name << " for";
                continue;
            }
            const bool list = schema.value("type", "") == "array";
            for (const auto& blank : testsupport::blankForms()) {
                // One that may be left empty takes spaces alone as none.
                if (kind == MCPServer::TextKind::shownOrNone &&
                    stillbrook::TextTools::trimAsciiWhitespace(blank).empty())
                    continue;
                SCOPED_TRACE(member + " = " + json(blank).dump());
                json args = it->second;
                args[key] = list ? json::array({blank}) : json(blank);
                refusedWith[member] = refusal(name, args);
                EXPECT_EQ(fingerprint(), before);
            }
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 1);
    EXPECT_EQ(repo().apps.app(session)->name, "Night ideas");
    EXPECT_EQ(repo().apps.app(session)->brief, "sleep sounds");

    // The members known today: none may drop out of the sweep unseen.
    for (const char* known : {"store_search.term",
                              "keyword_add.label",
                              "keyword_update.label",
                              "session_create.brief",
                              "session_update.name",
                              "session_update.brief",
                              "audit_measure.phrases",
                              "audit_choose.core",
                              "audit_locale_pick.keyword",
                              "audit_locale_pick.text",
                              "change_record.new",
                              "appleads_popularity.terms",
                              "audit_option_add.title",
                              "audit_option_update.title",
                              "asc_connect.name",
                              "change_record.old",
                              "revenue_get.projectId",
                              "asc_connect.issuerId",
                              "asc_connect.keyId",
                              "appleads_connect.clientId",
                              "appleads_connect.adAccountId",
                              "audit_choose.optionId",
                              "app_add.url",
                              "revenue_get.secretKey"})
        EXPECT_TRUE(visited.count(known)) << known << " is no longer swept";

    // Each base call is taken (or refused for another reason), so the
    // refusals above were the blank text's.
    for (const auto& [member, blankRefusal] : refusedWith) {
        const std::string tool = member.substr(0, member.find('.'));
        const json result = call(tool, base.at(tool));
        if (result["isError"] == true) {
            EXPECT_NE(result["content"][0]["text"], blankRefusal) << member;
        }
    }
    waitAll();
}

TEST_F(ArgumentSweep, TheFacadeRefusesBlankNamesAndPhrasesOnEveryRoad) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    using stillbrook::ShownText::refusal;
    for (const auto& blank : testsupport::blankForms()) {
        SCOPED_TRACE(json(blank).dump());
        EXPECT_EQ(testsupport::errorOf<RefusalError>(
                      [&] { w().keywords().createSession(blank, std::nullopt, "Night"); }),
                  refusal("A brainstorm's topic"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().keywords().updateApp(app, {.name = blank}); }),
                  refusal("An app's name"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditLocaleSet(app, "de-DE",
                                                  {.name = blank, .subtitle = "Calm", .keywords = ""});
                  }),
                  refusal("A listing's name"));
        if (!blank.empty()) {
            EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                          w().audits().auditLocaleSet(app, "de-DE",
                                                      {.name = "Lumen", .subtitle = blank, .keywords = ""});
                      }),
                      refusal("A listing's subtitle"));
        }
        // Core phrases are stored as given: one blank among them is refused.
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditChoose(app, {.name = "Lumen", .subtitle = "", .keywords = ""},
                                               {"sleep", blank}, std::nullopt);
                  }),
                  refusal("A core phrase"));
        // Phrases to measure pass a blank one over, but not a list of blanks only.
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditMeasure(app, {blank, blank + " "}, std::nullopt);
                  }),
                  refusal("A phrase to measure"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().logUserChange(app, "2026-12-01", "ios", "en-US", "subtitle", blank);
                  }),
                  refusal("A recorded change's new text"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditOptionAdd(app, blank, "", std::nullopt,
                                                  {.name = "Lumen", .subtitle = "", .keywords = ""});
                  }),
                  refusal("An option's title"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>([&] {
                      w().audits().auditChoose(app, {.name = blank, .subtitle = "", .keywords = ""}, {},
                                               std::nullopt);
                  }),
                  refusal("A listing's name"));
        EXPECT_EQ(testsupport::errorOf<RefusalError>(
                      [&] { w().publishing().connectASC(blank, "iss", "K1", signingKey.pem, true); }),
                  refusal("An account's name"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);
    EXPECT_TRUE(w().audits().audit(app).locales.empty());
    EXPECT_TRUE(w().audits().audit(app).core.empty());
    EXPECT_TRUE(w().audits().audit(app).measures.empty());

    // A listing may go without a subtitle; a brainstorm named blank is named
    // from its topic, and an app's brief may be emptied.
    w().audits().auditLocaleSet(app, "de-DE", {.name = "Lumen", .subtitle = "", .keywords = ""});
    EXPECT_EQ(w().audits().audit(app).locales.at("de-DE").fields.name, "Lumen");
    const std::int64_t session = w().keywords().createSession("sleep sounds", std::nullopt, "\u2800");
    EXPECT_EQ(repo().apps.app(session)->name, "sleep sounds");
    w().keywords().updateApp(app, {.brief = ""});
    EXPECT_EQ(repo().apps.app(app)->brief, "");
}

// The text anywhere in an object argument meets the rules of text arguments.
TEST_F(ArgumentSweep, EveryTextInsideAnObjectIsBoundedAndNULFree) {
    const std::int64_t app = addTrackedApp({"us"});
    const std::string before = fingerprint();
    const SweepResult swept = sweepObjects(*mcp, realCall());
    EXPECT_EQ(joinedLines(swept.failures), "");
    EXPECT_EQ(fingerprint(), before);
    for (const char* known :
         {"keyword_add.terms", "audit_option_add.fields", "audit_option_update.fields", "audit_choose.fields",
          "audit_locale_set.fields", "settings_save.aiModel", "audit_english.ai", "agent_ask.ai"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // Lists hold to it the same way, to any depth.
    EXPECT_EQ(refusal("audit_measure", {{"appId", app}, {"phrases", {"sleep", "a\0b"s}}}),
              "phrases holds a NUL character, which no text may hold. Nothing was changed.");

    // An argument whose schema declares no type escapes every check, and
    // the sweep says so; a typed object of a planted tool is held to the rule
    // as the catalogue's are.
    auto planted = plantedServer({{"fields", {{"description", "{name, subtitle}"}}},
                                  {"terms", {{"type", "object"}, {"description", "{storefront: phrase}"}}}});
    const SweepResult plantedSweep = sweepObjects(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); });
    EXPECT_EQ(plantedSweep.visited, std::set<std::string>{"planted.terms"});
    EXPECT_EQ(plantedSweep.failures, std::vector<std::string>{"planted.fields declares no type"});
    EXPECT_EQ(callOn(*planted, "planted", {{"fields", {{"name", "a\0b"s}}}})["isError"], false);
}

// A number outside the range its argument declares is refused with the range.
TEST_F(ArgumentSweep, EveryNumberOutsideItsRangeIsRefusedWithTheRange) {
    const std::string before = fingerprint();
    const SweepResult swept = sweepRanges(*mcp, realCall());
    EXPECT_EQ(joinedLines(swept.failures), "");
    EXPECT_EQ(fingerprint(), before);
    for (const char* known : {"wait.seconds", "audit_more.count", "appleads_pull.weeks",
                              "settings_save.aiParallel", "settings_save.pushThreshold", "funnel_get.days"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // Within the range a number is taken as given.
    EXPECT_EQ(answer("settings_save", {{"aiParallel", 3}})["aiParallel"], 3);
    EXPECT_EQ(answer("settings_save", {{"aiParallel", 1}})["aiParallel"], 1);
    EXPECT_EQ(refusal("settings_save", {{"aiParallel", 99}}),
              "aiParallel is out of range: it must be a whole number from 1 to 4. Nothing was changed.");
    EXPECT_EQ(refusal("settings_save", {{"aiParallel", -3}}),
              "aiParallel is out of range: it must be a whole number from 1 to 4. Nothing was changed.");
    EXPECT_EQ(repo().settings.settings().aiParallel, 1);
    const std::int64_t app = addTrackedApp({"us"});
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    EXPECT_EQ(refusal("audit_more", {{"appId", app}, {"count", 1000000000}}),
              "count is out of range: it must be a whole number from 1 to 5. Nothing was changed.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    // Past 64 bits a number is still answered with the range it misses.
    EXPECT_EQ(refusal("appleads_pull", {{"weeks", 1e308}}),
              "weeks is out of range: it must be a whole number from 1 to 13. Nothing was changed.");
    EXPECT_EQ(refusal("funnel_get", {{"appId", app}, {"days", -1}}),
              "days is out of range: it must be a whole number from 1 to 3650. Nothing was changed.");
    EXPECT_EQ(refusal("funnel_get", {{"appId", app}, {"days", 1000000000000}}),
              "days is out of range: it must be a whole number from 1 to 3650. Nothing was changed.");
    EXPECT_EQ(answer("funnel_get", {{"appId", app}, {"days", 3650}})["sources"], json::array());

    // A wait's seconds are clamped by its work, never refused as a range:
    // any whole number is taken, past 64 bits too.
    for (const json& seconds :
         {json(0), json(4), json(51), json(500), json(-1), json(std::uint64_t(1) << 63),
          json::parse("18446744073709551616"), json("18446744073709551616"), json(1e300), json(-1e300)})
        EXPECT_EQ(answer("wait", {{"seconds", seconds}})["running"], 0) << seconds.dump();
    EXPECT_EQ(refusal("wait", {{"seconds", 1.5}}), "seconds must be a whole number.");

    // A range said only in words is found, and so is a checked one that a
    // handler would have moved to its end instead.
    auto planted = plantedServer({{"count", MCPServer::i("1-5")},
                                  {"limit", MCPServer::i("Results, at most 50")},
                                  {"span", MCPServer::i("Between 1 and 9 days")},
                                  {"seconds", {{"type", "integer"}, {"description", "n"}, {"maximum", 50}}}});
    const SweepResult plantedSweep = sweepRanges(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); });
    EXPECT_EQ(plantedSweep.visited, std::set<std::string>{"planted.seconds"});
    EXPECT_EQ(plantedSweep.failures,
              (std::vector<std::string>{"planted.count says a range it does not declare",
                                        "planted.limit says a range it does not declare",
                                        "planted.span says a range it does not declare"}));

    // A range the checks do not read (bounds written as fractions), whose
    // handler would clamp what it is given, is found: the numbers outside
    // are taken, and one past 64 bits is answered with the 64-bit range.
    auto clamping = plantedServer(
        {{"seconds", {{"type", "integer"}, {"description", "Seconds"}, {"minimum", 5.0}, {"maximum", 50.0}}}},
        [](const MCPServer::Args& args) {
            const std::int64_t given = MCPServer::appId(args, "seconds");
            return MCPServer::Answer(json{{"seconds", std::clamp<std::int64_t>(given, 5, 50)}});
        });
    const SweepResult clamped = sweepRanges(
        *clamping, [&](const std::string& tool, const json& args) { return callOn(*clamping, tool, args); });
    EXPECT_EQ(clamped.visited, std::set<std::string>{"planted.seconds"});
    ASSERT_EQ(clamped.failures.size(), 13u) << joinedLines(clamped.failures);
    EXPECT_EQ(clamped.failures[0], R"(planted.seconds=4 answered {"seconds":5})");
    EXPECT_EQ(clamped.failures[6],
              "planted.seconds=1e+308 answered seconds is out of range: it must be a whole number from "
              "-9223372036854775808 to 9223372036854775807.");

    // A range marked as clamped is let through to its work, past 64 bits
    // too, and agents see the range without the mark.
    auto clampedTool = plantedServer({{"seconds", MCPServer::clamped(MCPServer::i("5-50", 5, 50))}});
    const auto onClamped = [&](const std::string& tool, const json& args) {
        return callOn(*clampedTool, tool, args);
    };
    EXPECT_EQ(sweepRanges(*clampedTool, onClamped).failures, std::vector<std::string>{});
    EXPECT_EQ(callOn(*clampedTool, "planted", {{"seconds", 500}})["isError"], false);
    const json listed =
        json::parse(*clampedTool->handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    EXPECT_EQ(listed["result"]["tools"][0]["inputSchema"]["properties"]["seconds"],
              (json{{"type", "integer"}, {"description", "5-50"}, {"minimum", 5}, {"maximum", 50}}));
    // A clamped range whose work refuses what lies past 64 bits is found.
    auto refusingTool = plantedServer(
        {{"seconds", MCPServer::clamped(MCPServer::i("5-50", 5, 50))}}, [](const MCPServer::Args& args) {
            return MCPServer::Answer(json{{"seconds", MCPServer::appId(args, "seconds")}});
        });
    const SweepResult refusing = sweepRanges(*refusingTool, [&](const std::string& tool, const json& args) {
        return callOn(*refusingTool, tool, args);
    });
    ASSERT_EQ(refusing.failures.size(), 7u) << joinedLines(refusing.failures);
    EXPECT_EQ(refusing.failures[0], "planted.seconds=1e+308 answered seconds must be a number.");
}

// A text declared as any text is one no tool stores as a name, title or
// code: what each tool does with it is looked at in the database, so a
// declaration that is not true is found whatever the mark says.
TEST_F(ArgumentSweep, NoTextDeclaredAsAnyTextIsStoredAsANameTitleOrCode) {
    const auto calls = takenCalls();
    // Where free text is kept as it was given: the words of a request or a
    // chat, why an option was written.
    const std::set<std::string> prose = {"chat.text", "audits.data.options.why",
                                         "audits.data.options.explain", "audits.data.request"};
    const auto places = [&] { return placesOf(invisibleMark); };
    const Call settled = [&](const std::string& tool, const json& args) {
        const json result = call(tool, args);
        waitAll();
        return result;
    };
    const auto sent = [&] { return stores.carrying(invisibleMark); };
    const SweepResult swept = sweepFreeTexts(*mcp, settled, calls, places, prose, sent);
    EXPECT_EQ(joinedLines(swept.failures), "");
    // The members whose calls are taken today, so the sweep saw what their
    // tools do with the text: none may drop out unseen.
    for (const char* known :
         {"app_context.brief", "app_add.brief", "audit_option_add.why", "audit_option_update.explain",
          "audit_english.request", "audit_localize.request", "audit_option_update.why"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // A tool that stores its text as an app's name, declared as any text,
    // is found; the same tool keeping it where free text lives is not.
    const std::int64_t app = addTrackedApp({"us"});
    auto planted = plantedServer(
        {{"label", MCPServer::withKind(MCPServer::arr("Label"), MCPServer::TextKind::free)}},
        [&](const MCPServer::Args& args) {
            db().run("UPDATE apps SET name=? WHERE id=?", {args["label"][0].get<std::string>(), app});
            return MCPServer::Answer(json{{"ok", true}});
        });
    const Call plantedCall = [&](const std::string& tool, const json& args) {
        return callOn(*planted, tool, args);
    };
    const SweepResult found =
        sweepFreeTexts(*planted, plantedCall, {{"planted", json::object()}}, places, prose);
    EXPECT_EQ(found.failures,
              std::vector<std::string>{"planted.label is declared as any text and is stored as apps.name"});
    EXPECT_EQ(
        sweepFreeTexts(*planted, plantedCall, {{"planted", json::object()}}, places, {"apps.name"}).failures,
        std::vector<std::string>{});

    // A tool that searches the store for its text, declared as any text, is
    // found as well.
    auto searching =
        plantedServer({{"term", MCPServer::withKind(MCPServer::arr("Term"), MCPServer::TextKind::free)}},
                      [&](const MCPServer::Args& args) {
                          w().store().storeSearch(args["term"][0].get<std::string>(), "us");
                          return MCPServer::Answer(json{{"ok", true}});
                      });
    EXPECT_EQ(sweepFreeTexts(
                  *searching,
                  [&](const std::string& tool, const json& args) { return callOn(*searching, tool, args); },
                  {{"planted", json::object()}}, places, prose, sent)
                  .failures,
              std::vector<std::string>{"planted.term is declared as any text and is sent to a store"});
}

// Every text a tool stores, whatever its kind (a label, a phrase, a name, a
// folder's name, a change's text, a listing's fields, free text), is stored
// without controls and without an invisible tail: the whole database is
// looked at after each call.
TEST_F(ArgumentSweep, NoStoredTextKeepsAControlOrAnInvisibleTail) {
    auto calls = takenCalls();
    const std::int64_t app = calls.at("board_get")["appId"];
    const std::int64_t kw = calls.at("term_get")["keywordId"];
    const std::string option = calls.at("audit_option_remove")["optionId"];
    const std::int64_t session = repo().apps.insertApp("Night ideas", std::nullopt, AppKind::brainstorm,
                                                       {"us"}, "sleep sounds", std::nullopt);
    calls.erase("audit_option_remove");
    const json fields = {{"name", "Lumen"}, {"subtitle", "Calm"}, {"keywords", "a"}};
    calls["keyword_add"] = {{"appId", app}, {"label", "night sounds"}};
    calls["keyword_update"] = {{"keywordId", kw}, {"label", "collage maker"}};
    calls["session_update"] = {{"appId", session}, {"name", "Night"}, {"brief", "sleep"}};
    calls["audit_measure"] = {{"appId", app}, {"phrases", {"sleep"}}};
    calls["audit_option_add"] = {{"appId", app}, {"title", "Mine"}, {"why", "w"}, {"fields", fields}};
    calls["audit_option_update"] = {
        {"appId", app}, {"optionId", option}, {"title", "Mine"}, {"why", "w"}, {"fields", fields}};
    const Call settled = [&](const std::string& tool, const json& args) {
        const json result = call(tool, args);
        waitAll();
        return result;
    };
    const SweepResult swept = sweepStoredForms(*mcp, settled, calls, [&] { return storedTexts(); });
    EXPECT_EQ(joinedLines(swept.failures), "");
    for (const char* known :
         {"keyword_add.label", "keyword_update.label", "term_set.text", "change_record.new",
          "folder_create.name", "folder_rename.name", "session_update.name", "session_update.brief",
          "audit_option_add.title", "audit_option_add.fields.keywords", "audit_option_add.fields.name",
          "audit_choose.fields.keywords", "audit_locale_set.fields.subtitle", "app_context.brief"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // A tool that stores its text as given is found.
    auto planted = plantedServer(
        {{"label", MCPServer::withKind(MCPServer::arr("Label"), MCPServer::TextKind::free)}},
        [&](const MCPServer::Args& args) {
            db().run("UPDATE apps SET name=? WHERE id=?", {args["label"][0].get<std::string>(), app});
            return MCPServer::Answer(json{{"ok", true}});
        });
    const SweepResult found = sweepStoredForms(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); },
        {{"planted", json::object()}}, [&] { return storedTexts(); });
    EXPECT_EQ(found.failures, (std::vector<std::string>{"planted.label stores apps.name a control",
                                                        "planted.label stores apps.name an invisible tail"}));
}

// No answer gives the reader a control or an invisible character it was
// given: each tool's refusal quotes what it refuses in its safe form, and
// what a tool gives back was stored without them. The jobs the calls
// started are looked at too, once they have ended.
TEST_F(ArgumentSweep, NoAnswerGivesBackAControlOrAnInvisibleRaw) {
    const auto calls = takenCalls();
    const SweepResult swept = sweepEchoes(*mcp, realCall(), calls);
    EXPECT_EQ(joinedLines(swept.failures), "");
    for (const char* known :
         {"settings_save.aiModel", "audit_english.ai", "agent_ask.ai", "app_kind.kind", "import_astro.file",
          "store_search.term", "app_move.to", "audit_option_remove.optionId", "term_get.storefront",
          "app_markets.markets", "wait.seconds", "folder_create.name", "keyword_add.terms"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";
    waitAll();
    for (const char* tool : {"status", "overview"})
        EXPECT_EQ(rawNeedles(call(tool), controlEchoes), std::set<std::string>{}) << tool;
    // The jobs' messages (a failed AI step tells why) quote nothing raw.
    EXPECT_EQ(rawNeedles(call("wait", {{"seconds", 5}})["structuredContent"]["jobs"]),
              std::set<std::string>{});

    // The model names of the issue, exactly.
    EXPECT_EQ(refusal("settings_save", {{"aiModel", {{"claude", "evil\x1b[31m\u202Ename\u200B"}}}}),
              "The model name \"evil\\u001B[31m\\u202Ename\\u200B\" is not one Tessarine can pass on.");
    const std::int64_t app = calls.at("board_get")["appId"];
    EXPECT_EQ(
        refusal("audit_english", {{"appId", app}, {"ai", {{"provider", "claude"}, {"model", "m\u202E"}}}}),
        "The model name \"m\\u202E\" is not one Tessarine can pass on.");

    // A refusal that echoes what it was given is found, by each needle; the
    // same refusal quoting it in its safe form is not.
    const auto echoing = [](bool safe) {
        return plantedServer(
            {{"model", MCPServer::withKind(MCPServer::arr("Model"), MCPServer::TextKind::free)}},
            [safe](const MCPServer::Args& args) -> MCPServer::Answer {
                const std::string given = args["model"][0].get<std::string>();
                throw stillbrook::RefusalError(
                    "\"" + (safe ? stillbrook::TextTools::nameInSentence(given) : given) + "\" is no model");
            });
    };
    auto raw = echoing(false);
    const SweepResult found = sweepEchoes(
        *raw, [&](const std::string& tool, const json& args) { return callOn(*raw, tool, args); }, {});
    EXPECT_EQ(found.failures.size(), echoNeedles.size()) << joinedLines(found.failures);
    auto safe = echoing(true);
    EXPECT_EQ(
        sweepEchoes(*safe,
                    [&](const std::string& tool, const json& args) { return callOn(*safe, tool, args); }, {})
            .failures,
        std::vector<std::string>{});
    // A result that gives back what it was given as it stands is found too.
    auto giving =
        plantedServer({{"title", MCPServer::withKind(MCPServer::arr("Title"), MCPServer::TextKind::free)}},
                      [](const MCPServer::Args& args) {
                          return MCPServer::Answer(json{{"title", args["title"]}});
                      });
    EXPECT_EQ(sweepEchoes(
                  *giving,
                  [&](const std::string& tool, const json& args) { return callOn(*giving, tool, args); }, {})
                  .failures.size(),
              controlEchoes.size());
}

// Every code argument refuses a code the program does not know, naming it,
// and stores nothing.
TEST_F(ArgumentSweep, EveryCodeRefusesAnUnknownCodeNamingIt) {
    const auto calls = takenCalls();
    const std::string before = fingerprint();
    const SweepResult swept = sweepCodes(*mcp, realCall(), calls, [&] { return fingerprint() == before; });
    EXPECT_EQ(joinedLines(swept.failures), "");
    for (const char* known :
         {"audit_locale_set.locale", "audit_locale_pick.locale", "probe_plan.locales", "change_record.locale",
          "app_playPackage.package", "app_markets.markets", "audit_english.locale", "audit_localize.locales",
          "term_get.storefront", "settings_save.defaultMarkets", "funnel_get.territory",
          "appleads_pull.genres", "settings_save.boardMetrics"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";
    waitAll();

    // A code argument whose tool takes any text is found.
    auto planted =
        plantedServer({{"locale", MCPServer::withKind(MCPServer::arr("Locale"), MCPServer::TextKind::code)}});
    const SweepResult found = sweepCodes(
        *planted, [&](const std::string& tool, const json& args) { return callOn(*planted, tool, args); },
        {{"planted", json::object()}}, [] { return true; });
    EXPECT_EQ(found.failures.size(), 5u);
}

// Every list argument holds at most its bound, refused with it before
// anything is stored or started; a list within it is taken.
TEST_F(ArgumentSweep, EveryListIsBoundedAndRefusedWithItsBound) {
    const auto calls = takenCalls();
    const std::string before = fingerprint();
    const SweepResult swept = sweepLists(*mcp, realCall(), calls);
    EXPECT_EQ(joinedLines(swept.failures), "");
    EXPECT_EQ(fingerprint(), before);
    for (const char* known : {"app_markets.markets", "audit_measure.phrases", "appleads_popularity.terms",
                              "audit_choose.core", "appleads_pull.genres", "settings_save.boardMetrics"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";

    // Duplicates count toward the bound and are kept within it as given.
    const std::int64_t app = calls.at("app_markets")["appId"];
    EXPECT_EQ(refusal("app_markets", {{"appId", app}, {"markets", std::vector<std::string>(40000, "us")}}),
              "markets holds 40000 items; a list holds at most 200. Nothing was changed.");
    const json taken = answer("app_markets", {{"appId", app}, {"markets", {"us", "de", "us"}}});
    EXPECT_EQ(taken["markets"], json({"us", "de", "us"}));
}

}  // namespace
