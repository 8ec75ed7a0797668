// Paths an agent names: which are refused before anything is read, links that
// lead into a refused folder or to another kind of file, and how much of a
// file's text a reply may quote.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/mcp/MCPFiles.h"

using namespace stillbrook;

namespace {

class AgentFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text = "{}") {
        auto path = dir.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    // Read as a key file with `extensions`, or as an import file of any name.
    std::string refusal(const std::string& path, const std::vector<std::string>& extensions = {}) {
        try {
            if (extensions.empty())
                MCPFiles::readText("file", path, 1000);
            else
                MCPFiles::readText("file", path, extensions, 1000);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "read";
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
    const std::string hiddenSentence =
        "file names a system folder or a hidden folder of the home folder, which tools never read.";
};

TEST_F(AgentFiles, SystemAndHiddenHomeFoldersAreRefused) {
    const std::string home = dir.path().string();
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/proc/self/environ", true},
        {"/sys/kernel/notes", true},
        {"/dev/stdin", true},
        {"/tmp/../proc/1/cmdline", true},
        {"~/.ssh/id_ecdsa", true},
        {"  ~/.gnupg/secring.json ", true},
        {home + "/.config/tessarine.json", true},
        {home + "/./.local/share/x.json", true},
        {home + "/.ssh", true},
        {"~/Documents/export.json", false},
        {home + "/notes/.drafts/export.json", false},  // hidden, but not in the home folder itself
        {"/tmp/export.json", false},
        {"/procedures/export.json", false},
        {"", false},
    };
    for (const auto& [path, refused] : cases) EXPECT_EQ(MCPFiles::forbidden(path), refused) << path;
    // Refused before the file is looked at: nothing says whether it exists.
    for (const auto& path : {std::string("~/.ssh/missing.json"), write(".config/a.json"),
                             std::string("/dev/stdin"), std::string("~/.ssh/id_ecdsa")}) {
        EXPECT_EQ(refusal(path), hiddenSentence) << path;
        EXPECT_EQ(refusal(path, MCPFiles::keyExtensions), hiddenSentence) << path;
    }
}

TEST_F(AgentFiles, TheOpenDatabasesFilesAreRefusedForReadingAndWriting) {
    // Reading one would close a descriptor of it, and with that drop the open
    // connection's locks; writing one would break the database.
    const auto folder = dir.path() / "work";
    Database open((folder / "db.sqlite").string());
    const std::string sentence =
        "file names a file of the database Tessarine has open, which tools never read or write.";
    for (const std::string name : {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm", "db.sqlite-journal"}) {
        for (const auto& path : {(folder / name).string(),
                                 (dir.path() / "work" / ".." / "work" / name).string(), "~/work/" + name}) {
            EXPECT_EQ(refusal(path), sentence) << path;
            try {
                MCPFiles::check("file", path);
                ADD_FAILURE() << path;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), sentence) << path;
            }
        }
    }
    EXPECT_EQ(refusal(write("work/db.sqlite.json")), "read");
}

// The rule over any set of homes: HOME's, the account's own from the
// password database and other accounts'.
TEST_F(AgentFiles, HiddenFoldersOfEveryHomeAreRefused) {
    namespace fs = std::filesystem;
    const std::vector<fs::path> homes{"/elsewhere/agent", "/home/me", "/home/other/", "/"};
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/elsewhere/agent/.ssh/id", true},    // HOME as the host set it
        {"/home/me/.ssh/s.csv", true},         // the account's own record
        {"/home/other/.gnupg/key.csv", true},  // another account's, written with a separator
        {"/home/other/.ssh", true},
        {"/.hidden/x.csv", true},  // an account whose home is the root
        {"/home/me/exports/.old/x.csv", false},
        {"/home/me/exports/x.csv", false},
        {"/home/someone/.ssh/x.csv", false},  // no account of that home
        {"/home/mine/.ssh/x.csv", false},     // a longer name is another folder
        {"/proc/self/environ", true},
    };
    for (const auto& [path, refused] : cases)
        EXPECT_EQ(MCPFiles::forbiddenPath(path, homes), refused) << path;
}

// HOME set to another folder, as some agent hosts start the server: the
// home the password database records for this account stays protected.
TEST_F(AgentFiles, TheAccountsOwnHomeIsProtectedWhateverHomeSays) {
    namespace fs = std::filesystem;
    const passwd* record = ::getpwuid(::getuid());
    if (!record || !record->pw_dir || record->pw_dir[0] != '/') GTEST_SKIP() << "no home on record";
    const fs::path own = record->pw_dir;
    ASSERT_NE(fs::path(dir.path()), own);
    std::string folder = (own / ".tessarine-test-XXXXXX").string();
    if (!::mkdtemp(folder.data())) GTEST_SKIP() << "the recorded home is not writable here";
    const fs::path file = fs::path(folder) / "s.csv";
    std::ofstream(file) << "keyword\nsecret\n";
    const fs::path link = dir.path() / "rows.csv";
    fs::create_symlink(file, link);
    const std::string byName = refusal(file.string());
    const std::string byLink = refusal(link.string());
    std::error_code ignored;  // removed whatever the result, so nothing is left in the real home
    fs::remove_all(folder, ignored);
    EXPECT_EQ(byName, hiddenSentence);
    EXPECT_EQ(byLink, hiddenSentence);
    const auto homes = MCPFiles::protectedHomes();
    EXPECT_NE(std::find(homes.begin(), homes.end(), fs::path(dir.path())), homes.end());
    EXPECT_NE(std::find(homes.begin(), homes.end(), own), homes.end());
}

TEST_F(AgentFiles, AHomeWrittenWithATrailingSeparatorIsTheSameFolder) {
    testsupport::ScopedEnv slash{"HOME", (dir.path().string() + "/").c_str()};
    EXPECT_TRUE(MCPFiles::forbidden(dir.path().string() + "/.ssh/id_ecdsa"));
    EXPECT_TRUE(MCPFiles::forbidden("~/.ssh/id_ecdsa"));
    EXPECT_FALSE(MCPFiles::forbidden(dir.path().string() + "/work/.cache/x.json"));
}

// Import files may have any name; only key files must look like keys.
TEST_F(AgentFiles, ImportFilesOfAnyNameAreReadAndKeysMustLookLikeKeys) {
    EXPECT_EQ(refusal(write("key"), MCPFiles::keyExtensions), "file must name a .p8 or .pem file.");
    EXPECT_EQ(MCPFiles::readText("file", write("AuthKey_X.P8", "pem"), MCPFiles::keyExtensions, 1000), "pem");
    EXPECT_EQ(MCPFiles::readText("file", write("astro.txt", "a,b"), 1000), "a,b");
    EXPECT_EQ(MCPFiles::readText("file", write("popularity.csv", "{}"), 1000), "{}");
    EXPECT_EQ(MCPFiles::readText("file", write("no-extension", "x"), 1000), "x");
    // The safe reader's own sentences come through unchanged.
    EXPECT_EQ(refusal("  "), "No file given.");
    EXPECT_EQ(refusal((dir.path() / "none.json").string()),
              "No file at " + (dir.path() / "none.json").string() + ".");
    std::filesystem::create_directories(dir.path() / "folder.jsonl");
    EXPECT_EQ(refusal((dir.path() / "folder.jsonl").string()),
              (dir.path() / "folder.jsonl").string() + " is not a regular file, so it was not read.");
    EXPECT_EQ(refusal(write("big.csv", std::string(1001, 'x'))),
              dir.path().string() + "/big.csv is 2 KB; the limit is 1 KB, so it was not read.");
}

TEST_F(AgentFiles, LinksAreJudgedByWhereTheyLead) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "work");
    fs::create_symlink(write(".ssh/AuthKey_S.p8", "secret"), dir.path() / "work" / "AuthKey_S.p8");
    EXPECT_EQ(refusal((dir.path() / "work" / "AuthKey_S.p8").string(), MCPFiles::keyExtensions),
              hiddenSentence);
    fs::create_symlink(write("work/diary.txt", "dear diary"), dir.path() / "work" / "AuthKey_D.p8");
    EXPECT_EQ(refusal((dir.path() / "work" / "AuthKey_D.p8").string(), MCPFiles::keyExtensions),
              "file must name a .p8 or .pem file.");
    fs::create_symlink(write(".ssh/id_ecdsa", "secret"), dir.path() / "work" / "rows.csv");
    EXPECT_EQ(refusal((dir.path() / "work" / "rows.csv").string()), hiddenSentence);
    fs::create_symlink("/proc/self/status", dir.path() / "work" / "status.json");
    EXPECT_EQ(refusal((dir.path() / "work" / "status.json").string()), hiddenSentence);
    fs::create_symlink(write("work/real.json", "[1]"), dir.path() / "work" / "link.json");
    EXPECT_EQ(MCPFiles::readText("file", (dir.path() / "work" / "link.json").string(), 1000), "[1]");
}

TEST_F(AgentFiles, FoldersFollowTheSameRuleAndEchoesAreCut) {
    EXPECT_EQ(MCPFiles::folder("folder", "~/aso"), (dir.path() / "aso").string());
    EXPECT_THROW(MCPFiles::folder("folder", "~/.config"), std::exception);
    EXPECT_THROW(MCPFiles::folder("folder", "/proc"), std::exception);
    EXPECT_EQ(MCPFiles::echo("short phrase"), "short phrase");
    const std::string longer(70, 'x');
    EXPECT_EQ(MCPFiles::echo(longer), std::string(60, 'x') + "\u2026");
    EXPECT_EQ(MCPFiles::echo(std::string(60, 'y')), std::string(60, 'y'));
}

}  // namespace
