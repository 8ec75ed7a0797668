// Every importer of the catalogue (each import_ tool), through the real
// server:
//   - given files whose terms, titles and phrases hold nothing one can see,
//     such rows are skipped, no keyword, reading or rank is stored for them,
//     and no app is named by them;
//   - every field of every importer's rows (days, storefronts, locales,
//     scores, ranks, counts, texts), given each value the tool argument of
//     the same kind refuses, a value of the wrong JSON type among them,
//     stores nothing and counts the row as skipped, while the same row with
//     a value the tools take is stored.
// An import tool added later without its files here fails the sweeps.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "BlankForms.h"
#include "ToolsTestSupport.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

using namespace facadetest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Writes the files of one import for one blank form; the tool's arguments.
using Maker = std::function<json(const fs::path& folder, const std::string& blank, int round)>;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, Maker> makers(std::int64_t app) {
    return {
        {"import_astro",
         [app](const fs::path& folder, const std::string& blank, int) {
             const fs::path file = folder / "astro.json";
             write(file,
                   json::array({{{"keyword", blank}, {"country", "us"}, {"popularity", 40}},
                                {{"keyword", " " + blank + " "}, {"country", "de"}, {"difficulty", 20}}})
                       .dump());
             return json{{"file", file.string()}, {"appId", app}};
         }},
        {"import_appleads",
         [](const fs::path& folder, const std::string& blank, int) {
             const fs::path file = folder / "popularity.jsonl";
             write(
                 file,
                 json{{"term", blank}, {"country", "us"}, {"week", "2026-12-01"}, {"pop_1to100", 30}}.dump() +
                     "\n" +
                     json{{"term", blank + "\u200b"}, {"country", "de"}, {"week", "2026-12-01"}}.dump() +
                     "\n");
             return json{{"file", file.string()}};
         }},
        {"import_aso",
         [](const fs::path& folder, const std::string& blank, int round) {
             write(folder / "keywords" / "quoravel.json", json{{"app", "quoravel"},
                                                               {"track_id", 1000000100 + round},
                                                               {"store_title", blank},
                                                               {"store_subtitle", blank},
                                                               {"countries", {"us", "de"}},
                                                               {"terms", {blank}},
                                                               {"terms_by_country", {{"de", {blank}}}}}
                                                              .dump());
             write(folder / "state" / "ranks.jsonl", json{{"app", "quoravel"},
                                                          {"term", blank},
                                                          {"country", "us"},
                                                          {"date", "2026-12-01"},
                                                          {"rank", 3}}
                                                             .dump() +
                                                         "\n");
             return json{{"folder", folder.string()}, {"app", "quoravel"}};
         }},
    };
}

// The import tools of the server that have no files in `table`.
std::vector<std::string> unswept(const std::vector<std::string>& tools,
                                 const std::map<std::string, Maker>& table) {
    std::vector<std::string> out;
    for (const auto& name : tools)
        if (name.starts_with("import_") && !table.count(name)) out.push_back(name);
    return out;
}

class ImporterSweep : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }
};

TEST_F(ImporterSweep, EveryImporterSkipsTermsAndTitlesWithNothingToSee) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const auto table = makers(app);
    EXPECT_EQ(unswept(mcp->toolNames(), table), std::vector<std::string>{});
    // An import tool without files here is found.
    auto planted = mcp->toolNames();
    planted.push_back("import_planted");
    EXPECT_EQ(unswept(planted, table), std::vector<std::string>{"import_planted"});

    std::set<std::string> swept;
    int round = 0;
    for (const auto& name : mcp->toolNames()) {
        auto maker = table.find(name);
        if (maker == table.end()) continue;
        swept.insert(name);
        for (const auto& blank : testsupport::blankForms()) {
            SCOPED_TRACE(name + " " + json(blank).dump());
            const fs::path folder = dir.path() / "imports" / std::to_string(++round);
            const json summary = answer(name, maker->second(folder, blank, round));
            EXPECT_TRUE(summary.contains("summary")) << summary.dump();
            EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);
        }
    }
    EXPECT_EQ(swept, (std::set<std::string>{"import_astro", "import_appleads", "import_aso"}));
    // What the imports started (reading the new apps' listings) adds none either.
    waitAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 0);

    // The app files made an app for each form, none named by the blank title
    // (by the file, until the store's listing named it), and no listing holds
    // a blank name or subtitle.
    EXPECT_EQ(repo().apps.apps(std::nullopt).size(), testsupport::blankForms().size() + 1);
    for (const auto& entry : repo().apps.apps(std::nullopt))
        EXPECT_TRUE(stillbrook::TextTools::hasVisible(entry.name)) << json(entry.name).dump();
    for (const auto& row : db().query("SELECT name, subtitle FROM listings")) {
        for (const char* column : {"name", "subtitle"}) {
            const auto text = row.str(column);
            EXPECT_TRUE(!text || stillbrook::TextTools::hasVisible(*text)) << column;
        }
    }
}

// ---- Every field of every importer's rows --------------------------------------

// What a field of an importer's rows holds; each kind is held to the rule of
// the tool arguments that hold the same value.
enum class Holds { day, storefront, locale, score, rank, count, text, textOrNone, store, fieldName };

// Only a string can be an object's key or a line of a text file; the
// importers of such places never see another type.
bool isString(const json& value) {
    return value.is_string();
}

// One field of one importer's rows: `write` makes the files of an import
// whose rows are usable but for this field, which holds `value`; `round`
// makes each import's rows its own (their day, their phrase), so that a row
// with a value the tools take is always one more row stored.
struct Field {
    std::string tool;
    std::string name;
    Holds holds;
    json good;
    std::function<json(const fs::path& folder, const json& value, int round)> write;
    // The values the field can carry at all, when not every one (a field's
    // first word is read as its locale only in a locale's shape).
    std::function<bool(const json& value)> carries = [](const json&) { return true; };
};

// A day of its own for each round, all of them days the tools take.
std::string dayOf(int round) {
    return stillbrook::Clock::addDays(stillbrook::Clock::today(), -round);
}

std::string lines(const std::vector<json>& rows) {
    std::string out;
    // Written with escapes, as the earlier tool writes them: a line separator
    // in a value would otherwise end its line.
    for (const auto& row : rows) out += row.dump(-1, ' ', true) + "\n";
    return out;
}

// An earlier tool's folder for the app "quoravel": its app file (whose only
// phrase is "sleep", a keyword once the first import made it) and the state
// files given.
json asoFolder(const fs::path& folder, const json& appFile, const std::map<std::string, std::string>& files) {
    write(folder / "keywords" / "quoravel.json", appFile.dump());
    for (const auto& [name, text] : files) write(folder / name, text);
    return json{{"folder", folder.string()}, {"app", "quoravel"}};
}

json appFile() {
    return {{"app", "quoravel"}, {"track_id", 1000000100}, {"countries", {"us", "de"}}, {"terms", {"sleep"}}};
}

// A rank line, a change-log line, a chart line and a report row, each usable,
// with one member set to `value`.
json rankLine(int round, const char* key, const json& value) {
    json line = {{"app", "quoravel"}, {"term", "sleep"},  {"country", "us"}, {"date", dayOf(round)},
                 {"rank", 3},         {"popularity", 40}, {"difficulty", 20}};
    line[key] = value;
    return line;
}

json changeLine(int round, const char* key, const json& value) {
    json line = {{"app", "quoravel"},   {"date", dayOf(round) + "T09:30:00Z"},
                 {"field", "subtitle"}, {"locale", "en-US"},
                 {"old", "Calm"},       {"new", "Calm nights"}};
    line[key] = value;
    return line;
}

json chartLine(int round, const char* key, const json& value) {
    json line = {{"term", "sleep"}, {"country", "us"}, {"week", dayOf(round)}, {"pop_1to100", 40}};
    line[key] = value;
    return line;
}

std::string reportOf(const std::string& date) {
    return "Date\tApp Name\tTerritory\tSource Type\tEvent\tCounts\n" + date +
           "\tQuoravel\tUS\tApp Store search\tImpression\t10\n";
}

std::vector<Field> importerFields() {
    const auto appleAds = [](const char* key) {
        return [key](const fs::path& folder, const json& value, int round) {
            write(folder / "popularity.jsonl", lines({chartLine(round, key, value)}));
            return json{{"file", (folder / "popularity.jsonl").string()}};
        };
    };
    const auto ranks = [](const char* key) {
        return [key](const fs::path& folder, const json& value, int round) {
            return asoFolder(folder, appFile(),
                             {{"state/ranks.jsonl", lines({rankLine(round, key, value)})}});
        };
    };
    const auto changes = [](const char* key) {
        return [key](const fs::path& folder, const json& value, int round) {
            return asoFolder(folder, appFile(),
                             {{"state/changelog.jsonl", lines({changeLine(round, key, value)})}});
        };
    };
    const auto charts = [](const char* key) {
        return [key](const fs::path& folder, const json& value, int round) {
            return asoFolder(folder, appFile(),
                             {{"state/appleads/popularity.jsonl", lines({chartLine(round, key, value)})}});
        };
    };
    const auto astro = [](const char* key) {
        return [key](const fs::path& folder, const json& value, int round) {
            json row = {
                {"keyword", "sleep " + std::to_string(round)}, {"popularity", 40}, {"difficulty", 20}};
            row[key] = value;
            write(folder / "astro.json", json::array({row}).dump());
            return json{{"file", (folder / "astro.json").string()}};
        };
    };
    return {
        {"import_appleads", "week", Holds::day, "", appleAds("week")},
        {"import_appleads", "country", Holds::storefront, "us", appleAds("country")},
        {"import_appleads", "term", Holds::text, "", appleAds("term")},
        {"import_appleads", "pop_1to100", Holds::score, 40, appleAds("pop_1to100")},
        {"import_aso", "ranks.date", Holds::day, "", ranks("date")},
        {"import_aso", "ranks.country", Holds::storefront, "de", ranks("country")},
        {"import_aso", "ranks.term", Holds::text, "", ranks("term")},
        {"import_aso", "ranks.popularity", Holds::score, 40, ranks("popularity")},
        {"import_aso", "ranks.difficulty", Holds::score, 20, ranks("difficulty")},
        {"import_aso", "ranks.rank", Holds::rank, 3, ranks("rank")},
        {"import_aso", "ranks.results_seen", Holds::count, 50, ranks("results_seen")},
        {"import_aso", "changelog.date", Holds::day, "", changes("date")},
        {"import_aso", "changelog.locale", Holds::locale, "de-DE", changes("locale")},
        {"import_aso", "changelog.new", Holds::text, "", changes("new")},
        {"import_aso", "changelog.old", Holds::textOrNone, "", changes("old")},
        {"import_aso", "changelog.store", Holds::store, "play", changes("store")},
        {"import_aso", "changelog.field", Holds::fieldName, "", changes("field")},
        {"import_aso", "changelog.field's locale", Holds::locale, "ja",
         [](const fs::path& folder, const json& value, int round) {
             json line = changeLine(round, "field", value.get<std::string>() + " subtitle");
             line.erase("locale");
             return asoFolder(folder, appFile(), {{"state/changelog.jsonl", lines({line})}});
         },
         [](const json& value) {
             if (!value.is_string()) return false;
             const std::string code = value.get<std::string>();
             return !code.empty() && code.find(' ') == std::string::npos &&
                    (code.find('-') != std::string::npos || code.size() == 2);
         }},
        {"import_aso", "appleads.week", Holds::day, "", charts("week")},
        {"import_aso", "appleads.country", Holds::storefront, "de", charts("country")},
        {"import_aso", "appleads.pop_1to100", Holds::score, 40, charts("pop_1to100")},
        {"import_aso", "keywords.terms", Holds::text, "",
         [](const fs::path& folder, const json& value, int) {
             json file = appFile();
             file["terms"] = json::array({"sleep", value});
             return asoFolder(folder, file, {});
         }},
        {"import_aso", "keywords.terms_by_country's storefront", Holds::storefront, "de",
         [](const fs::path& folder, const json& value, int round) {
             json file = appFile();
             file["terms_by_country"] = {{value.get<std::string>(), {"schlaf " + std::to_string(round)}}};
             return asoFolder(folder, file, {});
         },
         isString},
        {"import_aso", "keywords.terms_by_country", Holds::text, "",
         [](const fs::path& folder, const json& value, int) {
             json file = appFile();
             file["terms_by_country"] = {{"de", {value}}};
             return asoFolder(folder, file, {});
         }},
        {"import_aso", "asc report's date", Holds::day, "",
         [](const fs::path& folder, const json& value, int) {
             return asoFolder(folder, appFile(),
                              {{"asc/quoravel-" + dayOf(0) + "-standard-discovery.tsv",
                                reportOf(value.get<std::string>())}});
         },
         isString},
        // A country Astro's row names that the table lacks takes the
        // import's default storefront, which the tool holds to the table.
        // Astro's rows are cells of text, in its CSV and JSON exports alike:
        // a number in the keyword's place is the phrase of its digits.
        {"import_astro", "keyword", Holds::text, "", astro("keyword"), isString},
        {"import_astro", "popularity", Holds::score, 40, astro("popularity")},
        {"import_astro", "difficulty", Holds::score, 20, astro("difficulty")},
    };
}

// The value a field holds in a row the tools would take, in round `round`:
// its own day or phrase, so that the row is one more row stored.
json goodValue(const Field& field, int round) {
    switch (field.holds) {
        case Holds::day:
            return field.name == "changelog.date" ? dayOf(round) + "T09:30:00Z" : dayOf(round);
        case Holds::text:
        case Holds::textOrNone:
        case Holds::fieldName:
            return "sleep " + std::to_string(round);
        default:
            return field.good;
    }
}

// Values a tool argument of each kind refuses, with a call of the tool that
// must refuse each: the importers' rows are held to the same.
struct Kind {
    std::vector<json> refused;
    std::function<json(const json& value)> toolCall;  // {"tool":…, "arguments":…}
};

std::map<Holds, Kind> kinds(std::int64_t app) {
    std::vector<json> days = {"9999-12-31",
                              "0000-01-01",
                              "0001-01-01",
                              "2008-07-09",
                              stillbrook::Clock::addDays(stillbrook::Clock::today(), 2),
                              "last week",
                              "2026-13-45",
                              "2026-02-30",
                              "",
                              "21/12/2026",
                              "2026-2-3",
                              20261201,
                              true};
    std::vector<json> blanks(testsupport::blankForms().begin(), testsupport::blankForms().end());
    std::vector<json> blanksOrNone;
    for (const auto& blank : testsupport::blankForms())
        if (!blank.empty()) blanksOrNone.push_back(blank);
    // A text of another type is none a listing held or a store searched.
    for (auto* texts : {&blanks, &blanksOrNone})
        for (const json& other : {json(5), json(2.5), json(true), json::object()}) texts->push_back(other);
    const auto change = [app](const char* key) {
        return [app, key](const json& value) {
            json args = {{"appId", app}, {"field", "subtitle"}, {"new", "Calm nights"}, {"locale", "en-US"}};
            args[key] = value;
            return json{{"tool", "change_record"}, {"arguments", args}};
        };
    };
    return {
        {Holds::day, {days, change("date")}},
        {Holds::storefront,
         {{"zz", "\u3164", "us\u200b", "\u3000", "en-ZZ", "", 5, json::array({"us"})},
          [app](const json& value) {
              return json{{"tool", "board_get"}, {"arguments", {{"appId", app}, {"storefront", value}}}};
          }}},
        {Holds::locale,
         {{"zz-ZZ", "zz", "\u3164", "en-ZZ", "EN-us", "en_US", "\u200ben-US", 5}, change("locale")}},
        {Holds::score,
         {{101, -1, 1000},
          [](const json& value) {
              return json{{"tool", "settings_save"}, {"arguments", {{"pushThreshold", value}}}};
          }}},
        // A place in a list, from 1, and a count, from 0: whole numbers, so
        // a fraction, one past any count and other types are refused alike.
        // (The tools read a whole number written as text as that number;
        // the importers' lines never hold one so, and leave such a line out.)
        {Holds::rank,
         {{0, -3, 1.5, 1e308, 18446744073709551615ull, true, json::array({3}), json::object()},
          [app](const json& value) {
              return json{{"tool", "funnel_get"}, {"arguments", {{"appId", app}, {"days", value}}}};
          }}},
        {Holds::count,
         {{-1, 0.5, 1e308, true, json::array()},
          [](const json& value) {
              return json{{"tool", "settings_save"}, {"arguments", {{"pushThreshold", value}}}};
          }}},
        {Holds::text,
         {blanks,
          [app](const json& value) {
              return json{{"tool", "keyword_add"}, {"arguments", {{"appId", app}, {"label", value}}}};
          }}},
        {Holds::textOrNone, {blanksOrNone, change("old")}},
        {Holds::store, {{"windows", "\u200b", "play ", "IOS", "", "android", 5, false}, change("store")}},
        {Holds::fieldName, {blanks, change("field")}},
    };
}

struct FieldSweep {
    std::set<std::string> visited;      // "tool field"
    std::vector<std::string> failures;  // one line each
};

class ImporterFieldSweep : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }

    // Every row an import can write, as text.
    std::string stored() {
        std::string out;
        for (const char* table : {"instruments", "checks", "changelog", "keywords", "terms", "funnel"}) {
            out += std::string(table) + ":";
            for (const auto& row : db().query(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
                for (std::size_t i = 0; i < row.size(); ++i) out += row.value(i).string().value_or("-") + ",";
                out += ";";
            }
            out += "\n";
        }
        return out;
    }

    // The import's count of rows left out, from its answer.
    static std::int64_t skippedIn(const json& result) {
        const json& answer = result["structuredContent"];
        if (answer.contains("skipped")) return answer["skipped"].get<std::int64_t>();
        std::smatch found;
        const std::string summary = answer.value("summary", "");
        static const std::regex skipped(R"((\d+) (?:rows? )?skipped)");
        return std::regex_search(summary, found, skipped) ? std::stoll(found[1]) : 0;
    }

    // Each field given each value its kind refuses: the import answers,
    // counts the row as skipped and stores nothing; then the row with a value
    // the tools take is stored, so the sweep cannot pass by storing nothing.
    FieldSweep sweep(const std::vector<Field>& fields, const std::map<Holds, Kind>& byKind) {
        FieldSweep result;
        int round = 0;
        for (const auto& field : fields) {
            const std::string member = field.tool + " " + field.name;
            result.visited.insert(member);
            for (const json& value : byKind.at(field.holds).refused) {
                if (!field.carries(value)) continue;
                const fs::path folder = dir.path() / "fields" / std::to_string(++round);
                const std::string before = stored();
                const json reply = call(field.tool, field.write(folder, value, round));
                if (reply["isError"] != false) {
                    result.failures.push_back(member + "=" + value.dump() +
                                              " was refused: " + reply["content"][0].value("text", ""));
                    continue;
                }
                if (stored() != before) result.failures.push_back(member + "=" + value.dump() + " stored it");
                if (skippedIn(reply) < 1)
                    result.failures.push_back(member + "=" + value.dump() + " was not counted as skipped");
            }
            const fs::path folder = dir.path() / "fields" / std::to_string(++round);
            const std::string before = stored();
            const json reply = call(field.tool, field.write(folder, goodValue(field, round), round));
            if (reply["isError"] != false || stored() == before)
                result.failures.push_back(member +
                                          " stored nothing of a row the tools take: " + reply.dump());
        }
        return result;
    }
};

// The values each kind refuses are refused by the tools themselves, and
// nothing is stored for them.
TEST_F(ImporterFieldSweep, TheToolsRefuseEachValueTheSweepFeedsTheImporters) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const std::string before = stored();
    for (const auto& [holds, kind] : kinds(app)) {
        for (const json& value : kind.refused) {
            const json made = kind.toolCall(value);
            const json reply = call(made["tool"], made["arguments"]);
            EXPECT_EQ(reply["isError"], true) << made.dump() << " " << reply.dump();
        }
    }
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), 0);
}

TEST_F(ImporterFieldSweep, EveryFieldOfEveryImporterSkipsWhatTheToolsRefuse) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const auto fields = importerFields();
    // Every import tool of the server has its fields here; one added later
    // without them is found.
    std::set<std::string> tools;
    for (const auto& field : fields) tools.insert(field.tool);
    for (const auto& name : mcp->toolNames())
        if (name.starts_with("import_")) {
            EXPECT_TRUE(tools.count(name)) << name << " has no fields swept";
        }

    // The earlier tool's app, and its one phrase, made once before the sweep.
    answer("import_aso", asoFolder(dir.path() / "first", appFile(), {}));
    const FieldSweep swept = sweep(fields, kinds(app));
    std::string failures;
    for (const auto& line : swept.failures) failures += line + "\n";
    EXPECT_EQ(failures, "");
    // The fields known today: none may drop out of the sweep unseen.
    for (const char* known :
         {"import_appleads week", "import_appleads country", "import_appleads pop_1to100",
          "import_aso ranks.date", "import_aso ranks.country", "import_aso changelog.date",
          "import_aso changelog.locale", "import_aso changelog.new", "import_aso changelog.field's locale",
          "import_aso appleads.week", "import_aso keywords.terms_by_country's storefront",
          "import_aso changelog.store", "import_aso changelog.field", "import_aso asc report's date",
          "import_astro popularity", "import_aso ranks.rank", "import_aso ranks.results_seen"})
        EXPECT_TRUE(swept.visited.count(known)) << known << " is no longer swept";
    waitAll();

    // A field whose value the reader never looks at stores its row whatever
    // the value: the sweep finds it, once for each value.
    const Field planted{"import_appleads", "planted", Holds::locale, "en-US",
                        [](const fs::path& folder, const json& value, int round) {
                            json line = chartLine(round, "note", value);
                            write(folder / "popularity.jsonl", lines({line}));
                            return json{{"file", (folder / "popularity.jsonl").string()}};
                        }};
    const FieldSweep found = sweep({planted}, kinds(app));
    EXPECT_EQ(found.failures.size(), 2 * kinds(app).at(Holds::locale).refused.size());
    EXPECT_EQ(found.failures.front(), "import_appleads planted=\"zz-ZZ\" stored it");
    waitAll();

    // A field that holds its type's values to their range but takes a value
    // of another type as none (the chart's popularity, read as a count) is
    // found for each value of the wrong type, and only for those.
    const Field wrongType{"import_appleads", "planted count", Holds::count, 40,
                          [](const fs::path& folder, const json& value, int round) {
                              // A term of its own: the rows above hold "sleep" on these days.
                              json line = chartLine(round, "pop_1to100", value);
                              line["term"] = "nap";
                              write(folder / "popularity.jsonl", lines({line}));
                              return json{{"file", (folder / "popularity.jsonl").string()}};
                          }};
    const FieldSweep typed = sweep({wrongType}, kinds(app));
    EXPECT_EQ(typed.failures,
              (std::vector<std::string>{"import_appleads planted count=true stored it",
                                        "import_appleads planted count=true was not counted as skipped",
                                        "import_appleads planted count=[] stored it",
                                        "import_appleads planted count=[] was not counted as skipped"}));
    waitAll();
}

// Every text field of every importer's rows, given a text one can see that
// carries controls and an invisible tail: the row is stored, and no text an
// import wrote holds a control or the tail. Texts inside JSON cells are
// looked at decoded.
TEST_F(ImporterFieldSweep, EveryTextFieldIsStoredWithoutControlsOrAnInvisibleTail) {
    addTrackedApp({"us", "de"});
    answer("import_aso", asoFolder(dir.path() / "first", appFile(), {}));
    const std::vector<std::string> needles = {"\x01", "\x1b",   "\b",         "\x07",      "\u009b",
                                              "\x7f", "\u2800", "\U000E0041", "\U0001D159"};
    // The places an import writes texts to, each text as stored.
    const auto texts = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        const std::function<void(const json&, const std::string&)> walk = [&](const json& value,
                                                                              const std::string& place) {
            if (value.is_string()) out.emplace_back(place, value.get<std::string>());
            if (value.is_structured())
                for (const auto& [name, member] : value.items()) {
                    out.emplace_back(place, name);
                    walk(member, place);
                }
        };
        for (const char* table :
             {"instruments", "checks", "changelog", "keywords", "terms", "apps", "listings"})
            for (const auto& row : db().query(std::string("SELECT * FROM ") + table))
                for (std::size_t i = 0; i < row.size(); ++i) {
                    const auto cell = row.value(i).string();
                    if (!cell) continue;
                    const json parsed = json::parse(*cell, nullptr, false);
                    if (parsed.is_structured())
                        walk(parsed, table);
                    else
                        out.emplace_back(table, *cell);
                }
        return out;
    };
    const auto kept = [&] {
        std::set<std::string> out;
        for (const auto& [place, text] : texts())
            for (const auto& needle : needles)
                if (text.find(needle) != std::string::npos)
                    out.insert(place + " holds " + json(needle).dump());
        return out;
    };
    std::set<std::string> visited;
    std::vector<std::string> failures;
    int round = 100;
    for (const auto& field : importerFields()) {
        if (field.holds != Holds::text && field.holds != Holds::textOrNone && field.holds != Holds::fieldName)
            continue;
        const std::string member = field.tool + " " + field.name;
        visited.insert(member);
        ++round;
        const json value =
            "Sleep\x01\x1b[2J\b\x07\u009b\x7f " + std::to_string(round) + "\u2800\U000E0041\U0001D159";
        const std::string before = stored();
        const json reply =
            call(field.tool, field.write(dir.path() / "controls" / std::to_string(round), value, round));
        if (reply["isError"] != false || stored() == before)
            failures.push_back(member + " stored nothing of its row: " + reply.dump().substr(0, 200));
        for (const auto& place : kept()) failures.push_back(member + ": " + place);
    }
    waitAll();
    std::string lines;
    for (const auto& line : failures) lines += line + "\n";
    EXPECT_EQ(lines, "");
    for (const char* known : {"import_appleads term", "import_aso ranks.term", "import_aso changelog.new",
                              "import_aso changelog.old", "import_aso changelog.field",
                              "import_aso keywords.terms", "import_astro keyword"})
        EXPECT_TRUE(visited.count(known)) << known << " is no longer swept";
}

}  // namespace
