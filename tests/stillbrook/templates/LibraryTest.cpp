// The library folder on a real disk and the exchange file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Errors.h"
#include "FrozenClock.h"
#include "TempDir.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/templates/TemplateFile.h"
#include "stillbrook/templates/TemplateLibrary.h"

namespace stillbrook {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// Runs a TemplateLibrary against a real temporary folder and checks three things side by side: the
// JSON files on disk, the process-wide UserTemplates registry, and the exact sentence of each
// refusal. Templates start from one good version, get an id and name, and are then saved, renamed,
// duplicated, removed, exported or imported. The frozen clock makes timestamps predictable, and
// the fixture empties the registry between tests. Import cases start from a valid encoded file and
// damage one part of it, so the sentence that comes back belongs to that part.
TemplateVersion goodVersion() {
    TemplateManifest m;
    m.id = "draft";
    m.name = "Good";
    m.summary = "";
    m.version = 1;
    m.slots = {"caption"};
    m.colors = {{"--bg", "Bg", "#101010", "background"}, {"--ink", "Ink", "#ffffff", "ink"}};
    m.fonts = {"Inter Tight"};
    m.author = "me";
    return TemplateVersion{
        m,
        "<style>.c{color:var(--ink)}</style><h1 class=\"c\" data-slot=\"caption\">{{caption}}</h1>",
        {},
        std::string("make it"),
        "v1",
        "ai",
        "2026-01-01T00:00:00Z",
        std::nullopt};
}

// The id goes in unchecked, so tests can build templates that saving must refuse. The creation
// date is a parameter because listings are ordered by it.
UserTemplate stored(const std::string& id, const std::string& name,
                    const std::string& created = "2026-01-01T00:00:00Z") {
    UserTemplate t(id, name, "ai:claude", goodVersion());
    t.created = created;
    return t;
}

// Turns a call into the text of the error it raised, or "(no error)" when it finished normally, so
// one string comparison covers both outcomes. E narrows the expected error type, as the decode
// test does with ImportError.
template <typename E = Error>
std::string refusal(const std::function<void()>& call) {
    return testsupport::errorOf<E>(call);
}

class LibraryTest : public FrozenClockTest {
protected:
    // Must stay declared before the library: members are initialised in declaration order, and the
    // library's initialiser calls data.path().
    testsupport::TempDir data;
    TemplateLibrary library{data.path()};
};

// Mixes files that belong in the listing with ones that resemble them, and checks that the listing
// and the registry end up with the same number of entries.
TEST_F(LibraryTest, ListingSkipsWhatIsNotAStoredTemplate) {
    // This entry is in the registry alone, with no file behind it, so the next two checks show
    // that the folder decides what is registered.
    UserTemplates::put(stored("u-left", "Left over"));
    EXPECT_TRUE(library.all().empty());
    EXPECT_TRUE(UserTemplates::list().empty()) << "listing a missing folder empties the registry";

    // Saved as B, then A, then Old. The listing comes back oldest first, and the two with equal
    // dates come back as A, B, so the order of saving does not settle the tie.
    library.save(stored("u-b", "B", "2026-01-02T00:00:00Z"));
    library.save(stored("u-a", "A", "2026-01-02T00:00:00Z"));
    library.save(stored("u-old", "Old", "2026-01-01T00:00:00Z"));
    EXPECT_TRUE(fs::is_directory(library.dir()));
    // Has the right ending but a number where the id should be text, so it does not decode as a
    // template.
    writeFile(library.dir() / "junk.json", "{\"id\":1}");
    // Holds a perfectly good template under an upper-case ending. If that ending counted, u-a
    // would appear twice in the listing.
    writeFile(library.dir() / "upper.JSON", readFile(library.dir() / "u-a.json"));
    // The id is changed after construction because saving would refuse "bold", which lacks the
    // "u-" prefix. Writing the file by hand gets round that check.
    auto bold = stored("u-x", "Bold");
    bold.id = "bold";
    writeFile(library.dir() / "bold.json", JSON::encode(bold));
    auto empty = stored("u-empty", "Empty");
    empty.versions.clear();
    writeFile(library.dir() / "u-empty.json", JSON::encode(empty));
    // The id is valid but does not match the file name. Its 2027 date sorts it last, which makes
    // its place in the expected list predictable.
    writeFile(library.dir() / "other-name.json",
              JSON::encode(stored("u-elsewhere", "Elsewhere", "2027-01-01T00:00:00Z")));
    // A directory whose name ends in .json must be skipped, not opened as a file.
    fs::create_directories(library.dir() / "folder.json");

    std::vector<std::string> ids;
    for (const auto& t : library.all()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"u-old", "u-a", "u-b", "u-elsewhere"}));
    EXPECT_EQ(UserTemplates::list().size(), 4u);
    // Stored under another file name: listed, but not found under its id.
    EXPECT_FALSE(library.get("u-elsewhere"));
    // Renaming looks for the file named after the id, so being listed is not enough to be found.
    EXPECT_EQ(refusal([&] { library.rename("u-elsewhere", "X"); }), "That template could not be found.");
    EXPECT_FALSE(library.get("u-empty")) << "an empty history is not a template to use";
}

// A valid id is "u-" followed by 1 to 40 characters. Forty pass and forty-one fail; capitals,
// slashes, dots, a bare "u-" and a missing prefix fail too.
TEST_F(LibraryTest, SaveChecksTheIdOnly) {
    const std::string forty(40, 'a');
    library.save(stored("u-" + forty, "Forty"));
    EXPECT_TRUE(library.get("u-" + forty));
    for (const std::string& bad :
         std::vector<std::string>{"u-Abc", "u-" + forty + "a", "u-", "bold", "u-a/b", "u-.."}) {
        // The same ids are refused for saving and yield no path, so "u-a/b" or "u-.." cannot be
        // turned into a location on disk.
        EXPECT_EQ(refusal([&] { library.save(stored(bad, "X")); }), "That template id is not valid.") << bad;
        EXPECT_FALSE(library.file(bad)) << bad;
    }
    // Stored JSON: compact, keys sorted.
    const std::string text = readFile(*library.file("u-" + forty));
    // The absence of a newline stands for compact output. The next check relies on 'r' sorting
    // before 'u' in "created" and "current".
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_LT(text.find("\"created\""), text.find("\"current\""));
    // The version's own manifest says "Good", yet lookup answers "Forty": the registry hands out
    // the version under the name of the template that holds it.
    EXPECT_EQ(UserTemplates::lookup("u-" + forty)->manifest.name, "Forty");
}

TEST_F(LibraryTest, Rename) {
    library.save(stored("u-a", "A"));
    // Three blanks are trimmed to nothing before the length is checked, so they count as too
    // short.
    EXPECT_EQ(refusal([&] { library.rename("u-a", "   "); }), "A template name is 1 to 40 characters.");
    EXPECT_EQ(refusal([&] { library.rename("u-a", std::string(41, 'n')); }),
              "A template name is 1 to 40 characters.");
    // This text is 43 characters long, but trimming leaves exactly 40, the longest name allowed.
    // Measuring before trimming would refuse it.
    library.rename("u-a", "  " + std::string(40, 'n') + "\n");
    EXPECT_EQ(library.get("u-a")->name, std::string(40, 'n'));
    EXPECT_EQ(library.get("u-a")->updated, "2026-03-01T10:00:00Z");
    EXPECT_EQ(library.get("u-a")->versions[0].manifest.name, "Good") << "the versions keep their names";
    // A missing template is reported, not passed over in silence.
    EXPECT_EQ(refusal([&] { library.rename("u-gone", "Name"); }), "That template could not be found.");
    // An id of the wrong form gets the same "could not be found" sentence here, whereas save
    // reports it as not valid.
    EXPECT_EQ(refusal([&] { library.rename("BOLD", "Name"); }), "That template could not be found.");
}

// The source has two versions and has been stepped back to the first. Its copy must start a fresh
// history of one version.
TEST_F(LibraryTest, DuplicateAUserTemplateKeepsItsOrigin) {
    auto source = stored("u-src", "Mine");
    source.push(goodVersion());
    source.versions.back().note = "second";
    source.undo();
    library.save(source);
    // Takes the name "Mine copy" in advance, which forces the first duplicate to "Mine copy 2" and
    // the next to "Mine copy 3".
    library.save(stored("u-c1", "Mine copy"));
    const auto copy = library.duplicate("u-src");
    EXPECT_EQ(copy.name, "Mine copy 2");
    EXPECT_EQ(copy.origin, "ai:claude");
    ASSERT_EQ(copy.versions.size(), 1u);
    EXPECT_EQ(copy.versions[0].note, "Copied from Mine");
    EXPECT_EQ(copy.versions[0].author, "ai");
    // The version keeps its own date. Stamping it from the frozen clock would give 2026-03-01.
    EXPECT_EQ(copy.versions[0].at, "2026-01-01T00:00:00Z");
    EXPECT_EQ(copy.current, 0);
    EXPECT_NE(copy.id, "u-src");
    EXPECT_EQ(library.get(copy.id), copy);
    EXPECT_EQ(library.duplicate("u-src").name, "Mine copy 3");
    EXPECT_EQ(library.get("u-src"), source) << "the source never changes";

    // The name with " copy" added is cut to 34 characters: 30 letters plus " copy" make 35, so the
    // final "y" is lost.
    library.save(stored("u-long", std::string(30, 'L')));
    EXPECT_EQ(library.duplicate("u-long").name, std::string(30, 'L') + " cop");
    // With 36 letters the cut at 34 removes the whole " copy". The number is added after the cut,
    // so the second duplicate has 36 characters and still fits the limit of 40.
    library.save(stored("u-longer", std::string(36, 'M')));
    EXPECT_EQ(library.duplicate("u-longer").name, std::string(34, 'M'));
    EXPECT_EQ(library.duplicate("u-longer").name, std::string(34, 'M') + " 2");
}

// A copied built-in records where it came from twice, as the template's origin and as the
// version's author, while the manifest inside names "user" as author.
TEST_F(LibraryTest, DuplicateABuiltIn) {
    const auto bold = *ComposerTemplates::get("bold");
    const auto copy = library.duplicate("bold");
    EXPECT_EQ(copy.origin, "copy:bold");
    EXPECT_EQ(copy.name, bold.manifest.name + " copy");
    ASSERT_EQ(copy.versions.size(), 1u);
    EXPECT_EQ(copy.versions[0].author, "copy:bold");
    EXPECT_EQ(copy.versions[0].manifest.author, "user");
    EXPECT_EQ(copy.versions[0].html, bold.html);
    // The tweak is compared as a whole, so a duplicate that set a further field, or missed one of
    // these two, would fail.
    TemplateTweak tweak;
    tweak.font = "Inter Tight";
    tweak.device = "phone";
    EXPECT_EQ(copy.versions[0].tweak, tweak);
    EXPECT_EQ(copy.originLine(), "Copy of " + bold.manifest.name);
    // "feature" loads as a built-in template, yet duplicating it is refused in the same words as
    // an id that does not exist.
    for (const char* id : {"feature", "nothing"})
        EXPECT_EQ(refusal([&] { library.duplicate(id); }), "That template could not be found.") << id;
}

TEST_F(LibraryTest, Remove) {
    library.save(stored("u-a", "A"));
    library.remove("u-a");
    // The path is still returned for a valid id after its file is gone, so dereferencing it here
    // is fine.
    EXPECT_FALSE(fs::exists(*library.file("u-a")));
    EXPECT_FALSE(UserTemplates::lookup("u-a"));
    UserTemplates::put(stored("u-gone", "Gone"));
    library.remove("u-gone");  // the file is already gone: no error
    EXPECT_FALSE(UserTemplates::lookup("u-gone"));

    // A removal that fails is reported, and the registry keeps what the
    // folder still holds. (A folder in the file's place fails for root too.)
    UserTemplates::put(stored("u-kept", "Kept"));
    // The inner folder matters: an ordinary remove call can delete an empty directory, but not one
    // that has something in it.
    fs::create_directories(library.dir() / "u-kept.json" / "inside");
    EXPECT_EQ(refusal([&] { library.remove("u-kept"); }),
              "That template could not be deleted (Directory not empty). Nothing was changed.");
    EXPECT_TRUE(UserTemplates::lookup("u-kept"));
}

// Checks that the general error describer passes a refusal's text through unchanged, with no
// prefix or generic wording.
TEST_F(LibraryTest, RefusalsReadAsTheirOwnSentence) {
    EXPECT_EQ(PlainError::describe(TemplateLibrary::Refusal("That template could not be found.")),
              "That template could not be found.");
}

// ---- exchange file

TEST_F(LibraryTest, ExportAndImportAgain) {
    // Follows one template out to a file and back in, checking what is altered on export, what is
    // left behind and what survives.
    auto t = stored("u-src", "Exported");
    t.versions[0].tweak.tilt = 99;  // written clamped
    t.versions[0].html += "<!-- x -->";
    // Adds a slash to the HTML so that the text check below can tell a plain "/" from an escaped
    // one.
    t.versions[0].html = goodVersion().html + "<p>a/b</p>";
    t.versions[0].manifest.slots = {"caption"};
    library.save(t);
    const fs::path out = data / "out.tesstemplate";
    library.exportTo("u-src", out);
    const std::string text = readFile(out);
    EXPECT_NE(text.find("a/b"), std::string::npos) << "slashes are written plainly";
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty printed";
    const auto json = nlohmann::json::parse(text);
    // The exported manifest takes a neutral id and the template's name "Exported" in place of the
    // version's own "draft" and "Good".
    EXPECT_EQ(json["manifest"]["id"], "imported");
    EXPECT_EQ(json["manifest"]["name"], "Exported");
    EXPECT_EQ(json["tweak"]["tilt"], 15);
    std::vector<std::string> keys;
    // The parser's default object type keeps its keys sorted, so this proves which keys exist, not
    // their order in the text. History, dates, origin and the request are absent.
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "formatVersion", "html", "manifest", "tweak"}));

    const auto imported = library.importFile(out);
    EXPECT_NE(imported.id, "u-src");
    EXPECT_EQ(imported.origin, "import");
    EXPECT_EQ(imported.name, "Exported 2");  // "Exported" is taken by the source
    ASSERT_EQ(imported.versions.size(), 1u);
    EXPECT_EQ(imported.versions[0].author, "import");
    EXPECT_EQ(imported.versions[0].note, "Imported from a file");
    // The source version carried the request "make it"; it must not travel with the file.
    EXPECT_FALSE(imported.versions[0].request);
    EXPECT_EQ(imported.versions[0].html, t.versions[0].html);
    EXPECT_EQ(imported.versions[0].tweak.tilt, 15);
    // The manifest inside keeps the neutral id, while the template around it receives a new id of
    // its own.
    EXPECT_EQ(imported.versions[0].manifest.id, "imported");
    EXPECT_EQ(library.get(imported.id), imported);

    EXPECT_EQ(refusal([&] { library.exportTo("u-none", data / "x.tesstemplate"); }),
              "That template could not be found.");
}

TEST_F(LibraryTest, ATweakThatSetsNothingIsLeftOut) {
    // The version's tweak is default-made, so the key is missing altogether instead of being
    // written as an empty object.
    const std::string text = TemplateFile::encode(stored("u-a", "A"));
    EXPECT_EQ(nlohmann::json::parse(text).count("tweak"), 0u);
    UserTemplate empty;
    EXPECT_EQ(TemplateFile::encode(empty), "");
}

// Nothing is stored in the library here, so the " 2" can come only from the clash with the
// built-in template's name.
TEST_F(LibraryTest, ImportNamesAgainstBuiltInsToo) {
    auto t = stored("u-a", ComposerTemplates::get("edge")->manifest.name);
    const fs::path file = data / "edge.tesstemplate";
    writeFile(file, TemplateFile::encode(t));
    EXPECT_EQ(library.importFile(file).name, t.name + " 2");
}

// The padded name lets the import tests see trimming at work as well.
std::string validFile() {
    return TemplateFile::encode(stored("u-a", "  Spaced  "));
}

// Covers refusals, then the version values that must be let through. The library is checked to be
// empty in between, so a refusal that left something behind would show.
TEST_F(LibraryTest, ImportRefusals) {
    const auto importing = [&](const std::string& content) {
        const fs::path file = data / "in.tesstemplate";
        writeFile(file, content);
        return refusal([&] { library.importFile(file); });
    };
    const std::string notOurs = "That file is not a Tessarine template. Nothing was imported.";
    const std::string incomplete =
        "That template file is incomplete (it needs a manifest and HTML). Nothing was imported.";
    const std::string newer =
        "That template was made by a newer Tessarine. Update Tessarine, then import it again.";
    // Each call parses a fresh copy, so one case's damage cannot leak into another.
    auto with = [](auto change) {
        auto j = nlohmann::json::parse(validFile());
        change(j);
        return j.dump();
    };
    struct Case {
        const char* what;
        std::string content;
        std::string sentence;
    };
    // The format name is compared exactly, including case. A whole version number above the
    // current one is refused even when written as 7.0. With several problems the first is spelled
    // out and the rest are counted, so four give "(and 3 more)"; a single problem has no such
    // tail.
    const Case cases[] = {
        {"not JSON", "hello", notOurs},
        {"an array", "[1]", notOurs},
        {"no format", with([](auto& j) { j.erase("format"); }), notOurs},
        {"format in other case", with([](auto& j) { j["format"] = "Tessarine-template"; }), notOurs},
        {"version 2", with([](auto& j) { j["formatVersion"] = 2; }), newer},
        {"version 7.0", with([](auto& j) { j["formatVersion"] = 7.0; }), newer},
        {"no html", with([](auto& j) { j.erase("html"); }), incomplete},
        {"no manifest", with([](auto& j) { j.erase("manifest"); }), incomplete},
        {"four problems", with([](auto& j) { j["html"] = "<script></script>{{nope}}"; }),
         "Tessarine did not import that template: The template contains a script. Templates are HTML and CSS "
         "only. "
         "(and 3 more)"},
        {"one problem", with([](auto& j) { j["manifest"]["author"] = std::string(61, 'a'); }),
         "Tessarine did not import that template: The author field is too long."},
    };
    for (const auto& c : cases) EXPECT_EQ(importing(c.content), c.sentence) << c.what;
    EXPECT_TRUE(library.all().empty()) << "nothing was stored";

    // A missing version, 0, the text "2" and the fraction 2.5 do not count as newer, so these
    // files are imported.
    for (const std::string& accepted : std::vector<std::string>{
             with([](auto& j) { j.erase("formatVersion"); }), with([](auto& j) { j["formatVersion"] = 0; }),
             with([](auto& j) { j["formatVersion"] = "2"; }),
             with([](auto& j) { j["formatVersion"] = 2.5; })})
        EXPECT_EQ(importing(accepted), "(no error)");
    // Four imports of one name give four distinct names, and numbering starts right after the
    // plain "Spaced", which shows that trimming comes before the clash check.
    std::set<std::string> names;
    for (const auto& t : library.all()) names.insert(t.name);
    EXPECT_EQ(names, (std::set<std::string>{"Spaced", "Spaced 2", "Spaced 3", "Spaced 4"}))
        << "names come trimmed";
}

TEST_F(LibraryTest, ImportSizeIsInWholeThousandsAndFifosAreRefused) {
    const fs::path big = data / "big.tesstemplate";
    std::string content = validFile();
    // Trailing blanks are legal around JSON, so the padded file stays parseable and its size is
    // the only thing wrong with it. 300001 / 1000 gives 300 in whole numbers.
    content += std::string(300001 - content.size(), ' ');
    writeFile(big, content);
    EXPECT_EQ(refusal([&] { library.importFile(big); }),
              "That file is 300 KB; a template file is at most 300 KB. Nothing was imported.")
        << "one byte over still reads 300 KB: the remainder is dropped";
    content.pop_back();
    writeFile(big, content);
    EXPECT_EQ(refusal([&] { library.importFile(big); }), "(no error)") << "exactly 300000 bytes pass";
    // Blanks alone are not JSON, yet the answer is about size, so the size is checked before
    // parsing.
    EXPECT_EQ(refusal<TemplateFile::ImportError>([] { TemplateFile::decode(std::string(1234567, ' ')); }),
              "That file is 1234 KB; a template file is at most 300 KB. Nothing was imported.");

    // Opening a pipe for reading normally blocks until a writer appears, and there is none here.
    // The import must refuse it without waiting.
    const fs::path fifo = data / "pipe.tesstemplate";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refusal([&] { library.importFile(fifo); }),
              "That file is not a Tessarine template. Nothing was imported.");
    EXPECT_EQ(refusal([&] { library.importFile(data / "missing.tesstemplate"); }),
              "Tessarine could not read that file (No such file or directory). Nothing was imported.");
}

// Each run of blanks or punctuation becomes one hyphen, as ", " does in the first case, and none
// is left at the ends. Accented letters, Japanese and a combining accent are kept. A name with
// nothing left becomes "template".
TEST(TemplateFileName, Table) {
    const std::pair<const char*, std::string> cases[] = {
        {"My Cool, Template", "My-Cool-Template.tesstemplate"},
        {" ,.!? ", "template.tesstemplate"},
        {"Café déjà-vu", "Café-déjà-vu.tesstemplate"},
        {"日本語 テンプレ", "日本語-テンプレ.tesstemplate"},
        {"Ünïcode\u0301 2", "Ünïcode\u0301-2.tesstemplate"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(TemplateFile::fileName(name), expected) << name;
    // The cut to 60 applies to the name part; the ending is added afterwards and is never
    // shortened.
    EXPECT_EQ(TemplateFile::fileName(std::string(100, 'a')), std::string(60, 'a') + ".tesstemplate");
}

}  // namespace
}  // namespace stillbrook
