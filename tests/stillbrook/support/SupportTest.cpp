// The support report over a real facade, the anonymiser's cases and the
// mail draft's link, cut and encoding.
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>

#include "FacadeTestSupport.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/support/Diagnostics.h"
#include "stillbrook/support/SupportMail.h"

namespace {

using namespace stillbrook;

// Names match without regard to case but only between characters that are neither letters nor
// digits, so "jane_x" becomes "[user]_x" while "janet" and "x2jane" stay. A full name is hidden as
// one unit before its words are tried: "Jane Doe" gives a single "[user]", yet a lone "Doe" is
// hidden too. The two-letter "Al" out of "Al Bo" is left alone, since it would hit too many
// ordinary words.
TEST(Anonymize, ReplacesHomesOtherAccountsMailsAndNames) {
    struct Case {
        std::string text;
        std::vector<std::string> homes, names;
        std::string expected;
    };
    // Homes become "~" and the homes of other accounts "~other", root's included. Of two nested
    // homes the longer must win: "/home/jane/.local/share" gives "~/Tessarine/x", where the
    // shorter would leave "~/.local/share/Tessarine/x". A trailing slash on a home makes no
    // difference, and "/" or a relative home is ignored, as replacing it would damage every path.
    // Names are taken literally, so the "." and "+" in "j.r+" do not match "jxr".
    const Case cases[] = {
        {"Jane Doe, JANE.log, jane_x, janet",
         {},
         {"jane", "Jane Doe"},
         "[user], [user].log, [user]_x, janet"},
        {"Doe-2 x2jane jane9 /jane/ Do", {}, {"jane", "Jane Doe"}, "[user]-2 x2jane jane9 /[user]/ Do"},
        {"/home/jane/db and /home/bob/notes/a.txt", {"/home/jane/"}, {}, "~/db and ~other/notes/a.txt"},
        {"/home/jane/.local/share/Tessarine/x",
         {"/home/jane", "/home/jane/.local/share"},
         {},
         "~/Tessarine/x"},
        {"/Users/sam/Library and /root/.config and /rooted",
         {"/home/jane"},
         {},
         "~other/Library and ~other/.config and /rooted"},
        {"a /x b", {"/", "a"}, {}, "a /x b"},
        {"mail jane.doe+asc@example.co.uk, please", {}, {}, "mail [email], please"},
        {"j.r+ and jxr", {}, {"j.r+"}, "[user] and jxr"},
        {"Al and Alan", {}, {"Al Bo"}, "Al and Alan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Diagnostics::anonymize(c.text, c.homes, c.names), c.expected) << c.text;
}

// What the address pattern itself finds, with ICU's regular expressions: the
// anonymiser's one-pass finder must hide exactly these.
std::string addressesByPattern(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"),
        0, status));
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    // ICU's matcher keeps a reference to the input instead of a copy, so the input has to be a
    // named variable that outlives it.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    icu::UnicodeString out = matcher->replaceAll(icu::UnicodeString::fromUTF8("[email]"), status);
    std::string bytes;
    out.toUTF8String(bytes);
    // The placeholder turns a failed replacement into a mismatch; an empty result could pass for
    // the right answer to an empty text.
    return U_SUCCESS(status) ? bytes : "(pattern failed)";
}

TEST(Anonymize, AddressesAreThoseThePatternFinds) {
    const std::vector<std::string> cases{
        "a@b.com9",       "x@y@b.com",      "a@b.c",          "a@b.co.uk.",    "a@b..com",
        "@b.com",         "a@.com",         "a.b@c-d.e-f.gh", "a@b.com@c.com", "q@w.e.rt.y.uiop9",
        "%+@x.yz a@b.cd", "me@host.12.ab3", "a@b-.c-.de",     "1@2.34",        "a@b.com.c",
    };
    for (const auto& text : cases)
        EXPECT_EQ(Diagnostics::anonymize(text, {}, {}), addressesByPattern(text)) << text;
    // Random texts of the characters that matter.
    std::mt19937 random(42);
    // "a", "." and "@" stand in here twice, so each is drawn twice as often as the others and
    // near-addresses come up more. The fixed seed and the plain remainder give the same texts on
    // each run, so a failure can be repeated.
    const std::string alphabet = "ab.Z9-_%+@ .@a";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Lengths run from 0 to 23, so the empty text is tried as well.
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(Diagnostics::anonymize(text, {}, {}), addressesByPattern(text)) << "\"" << text << "\"";
    }
}

// A megabyte-long run of address characters without "@" (which a backtracking
// pattern took seconds per few kilobytes on) passes through, and an address
// after it is still hidden.
TEST(Anonymize, ALongRunWithoutAnAtSignPassesThrough) {
    // The space before the address matters: without it the whole run would be part of the address
    // and vanish with it.
    const std::string run(1048576, 'a');
    EXPECT_EQ(Diagnostics::anonymize(run + " jane@example.com", {}, {}), run + " [email]");
    // All four characters may stand before an "@", so the 262144 repeats form one single address
    // that is replaced as a whole.
    std::string dotted;
    while (dotted.size() < 1048576) dotted += "x.y-";
    EXPECT_EQ(Diagnostics::anonymize(dotted + "@example.org", {}, {}), "[email]");
}

// Units are decimal (1000, not 1024) and gain precision as they grow: none for KB, one decimal for
// MB, where 3.45 rounds to 3.5, and two for GB.
TEST(FileSize, AsAFileManagerWritesIt) {
    EXPECT_EQ(Diagnostics::fileSize(0), "0 bytes");
    EXPECT_EQ(Diagnostics::fileSize(999), "999 bytes");
    EXPECT_EQ(Diagnostics::fileSize(12'400), "12 KB");
    EXPECT_EQ(Diagnostics::fileSize(3'450'000), "3.5 MB");
    EXPECT_EQ(Diagnostics::fileSize(1'250'000'000), "1.25 GB");
}

class ReportTest : public facadetest::FacadeTest {};

TEST_F(ReportTest, ReportHoldsItsLinesInOrderAnonymised) {
    open(false);
    addTrackedApp();
    const std::string text =
        Diagnostics::report(w(), {"AI tools: claude 1.2.3, codex not installed"}, 40, std::nullopt);
    std::vector<std::string> lines;
    // The text is split by hand: without a further newline the end of the text closes the last
    // line, and the next start, one past the size, ends the loop. For "a\nb" the starts are 0, 2
    // and 4, and 4 is past the size of 3. A trailing newline yields one empty last line.
    for (std::size_t from = 0, at; from <= text.size(); from = at + 1) {
        at = text.find('\n', from);
        if (at == std::string::npos) at = text.size();
        lines.push_back(text.substr(from, at - from));
    }
    // Stops the test here if the report is too short, because the lines below are read by index.
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0].rfind("Tessarine ", 0), 0u);
    EXPECT_NE(lines[1].find(" cores \xC2\xB7 "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("Executable: ", 0), 0u);
    // The database lies in the test's home: it shows under "~".
    EXPECT_EQ(lines[3].rfind("Database: ~/data/wrenlow.sqlite \xC2\xB7 schema 12 of 12", 0), 0u) << lines[3];
    EXPECT_NE(lines[4].find("Rows: 1 apps"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "Backups: 0");
    EXPECT_EQ(lines[6], "Settings: AI claude \xC2\xB7 check speed normal \xC2\xB7 updates not built in");
    EXPECT_EQ(lines[7],
              "Connections: 0 App Store Connect account(s) \xC2\xB7 Apple Ads (account) not signed in");
    EXPECT_EQ(lines[8], "Jobs (newest 8):");
    EXPECT_NE(text.find("\nAI tools: claude 1.2.3, codex not installed\nLog (last "), std::string::npos)
        << text;
    // The folder's real path may not show up anywhere in the report, the log lines at its end
    // included.
    EXPECT_EQ(text.find(dir.path().string()), std::string::npos);

    // The first report saw no backup and no update feed. This one is made after a backup and with
    // a feed address, so both lines must change.
    DataSafety::backup(db(), "manual");
    const std::string again = Diagnostics::report(w(), {}, 0, std::string("https://tessarine.app/feed.xml"));
    EXPECT_NE(again.find("Backups: 1 \xC2\xB7 newest "), std::string::npos);
    EXPECT_NE(again.find("Z (Manual)"), std::string::npos);
    EXPECT_NE(again.find("updates https://tessarine.app/feed.xml"), std::string::npos);
}

const std::string address = "support@tessarine.app";

// Length of the finished link for a body, percent-encoding included, with the same subject the
// drafts of this kind get.
std::size_t linkLength(const std::string& body) {
    return SupportMail::url(address, SupportMail::subject(SupportMail::Kind::problem), body)->size();
}

// A table that cannot be counted shows as "?", never as empty; the others
// are still counted.
TEST_F(ReportTest, ARowCountThatCannotBeReadShowsAsUnknown) {
    open(false);
    addTrackedApp();
    // With the table renamed, counting it fails instead of giving 0, which is the difference the
    // report has to show.
    db().exec("ALTER TABLE changelog RENAME TO changelog_away");
    const std::string text = Diagnostics::report(w(), {}, 0, std::nullopt);
    EXPECT_NE(
        text.find(
            "Rows: 1 apps \xC2\xB7 0 keywords \xC2\xB7 0 phrases \xC2\xB7 0 checks \xC2\xB7 0 instrument "
            "readings \xC2\xB7 ? changes\n"),
        std::string::npos)
        << text;
}

TEST(SupportMail, LinkOf7500IsKeptAnd7501Cut) {
    const std::string start = std::string("(no message)") + "\n\n--- Diagnostics ---\n";
    const std::size_t base = linkLength(start);
    // "x" is not percent-encoded, so each one adds exactly one character and the link comes out at
    // 7500.
    const std::string fits(7500 - base, 'x');
    auto kept = SupportMail::composeClean(SupportMail::Kind::problem, "  \n", fits, address);
    EXPECT_EQ(kept.url.size(), 7500u);
    EXPECT_FALSE(kept.diagnosticsCut);
    EXPECT_EQ(kept.mailBody, kept.fullBody);

    // The extra line takes 15 characters once encoded, as its space and newline need three each,
    // so the link would be 7515 long. The cut falls between lines: the short line stays, the long
    // one goes and the note follows. The full body keeps everything.
    auto cut = SupportMail::composeClean(SupportMail::Kind::problem, "", "first line\n" + fits, address);
    EXPECT_TRUE(cut.diagnosticsCut);
    EXPECT_EQ(cut.mailBody, start + "first line\n" + std::string(SupportMail::cutNote));
    EXPECT_EQ(cut.fullBody, start + "first line\n" + fits);
    EXPECT_LE(cut.url.size(), 7500u);

    // One character too many, and the diagnostics are a single line: no whole line fits, so just
    // the note remains.
    const std::string over = fits + "x";
    auto all = SupportMail::composeClean(SupportMail::Kind::problem, "", over, address);
    EXPECT_TRUE(all.diagnosticsCut);
    EXPECT_EQ(all.mailBody, start + "\n" + std::string(SupportMail::cutNote));
}

// Without diagnostics the message itself is shortened, and the cut flag is set all the same. The
// ellipsis is three bytes in UTF-8, hence the last three bytes are compared.
TEST(SupportMail, LongMessageIsShortenedWithAnEllipsis) {
    const std::string message(9000, 'm');
    auto draft = SupportMail::composeClean(SupportMail::Kind::feedback, message, std::nullopt, address);
    EXPECT_TRUE(draft.diagnosticsCut);
    EXPECT_EQ(draft.fullBody, message);
    EXPECT_LE(draft.url.size(), 7500u);
    EXPECT_EQ(draft.mailBody.substr(draft.mailBody.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(draft.subject.rfind("Tessarine feedback (", 0), 0u);
}

// "&", "=" and "+" must be escaped because they carry meaning inside a query; a newline and each
// byte of a non-ASCII character are escaped too. The message is trimmed before it is encoded, so "
// hi " starts the body with "hi".
TEST(SupportMail, EncodesQueryCharactersAndKinds) {
    EXPECT_EQ(SupportMail::encode("a&b=c+d?e f\n\xC2\xB7-._~!$'()*,;:/@"),
              "a%26b%3Dc%2Bd%3Fe%20f%0A%C2%B7-._~!$'()*,;:/@");
    auto draft = SupportMail::composeClean(SupportMail::Kind::problem, " hi ", std::nullopt, address);
    EXPECT_EQ(draft.url.rfind("mailto:support@tessarine.app?subject=Tessarine%20problem%20report%20(", 0),
              0u);
    EXPECT_NE(draft.url.find("&body=hi"), std::string::npos);
    EXPECT_EQ(SupportMail::kindFromRaw("problem"), SupportMail::Kind::problem);
    EXPECT_EQ(SupportMail::kindFromRaw("feedback"), SupportMail::Kind::feedback);
    EXPECT_EQ(SupportMail::kindFromRaw("Problem"), std::nullopt);
    EXPECT_EQ(SupportMail::address(), TESSARINE_SUPPORT_ADDRESS_FOR_TEST);
}

// Unlike composeClean, compose takes raw diagnostics and runs the anonymiser over them, so a path
// under the user's home must arrive as "~".
TEST(SupportMail, ComposeCleansTheDiagnostics) {
    const auto names = Diagnostics::ownNames();
    const auto homes = Diagnostics::ownHomes();
    ASSERT_FALSE(homes.empty());
    auto draft = SupportMail::compose(SupportMail::Kind::problem, "", "db at " + homes.front() + "/x.sqlite");
    EXPECT_NE(draft.fullBody.find("db at ~/x.sqlite"), std::string::npos) << draft.fullBody;
}

}  // namespace
