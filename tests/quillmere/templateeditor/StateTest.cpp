// The template editor's state over a real database and template folder: the
// AI round with a scripted AI behind the real template maker, reference
// pictures, versions, saving, the chat rebuilt from a stored template, the
// checks and the preview plans; Stop ends the real AI tool's process.
#include "FacadeStorage.h"
#include "WrenlowFixture.h"

#include <cerrno>
#include <csignal>

#include "FacadeTestSupport.h"
#include "quillmere/composer/ComposerPage.h"
#include "quillmere/model/WorkPool.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/setup/SettingsWork.h"

using namespace wrenlowtest;

namespace {

// Adds no members of its own; it only gives the suite its name. GoogleTest builds a new fixture
// object for each test, so a test has to store its own templates and settings and cannot count on
// what an earlier one left.
class WrenlowStateTest : public WrenlowFixture {};

using Kind = WrenlowLine::Kind;

// Writes a file holding one byte, so only its name and presence count. It does for a picture that
// is merely pending. A test that really sends a picture to the AI uses `picture` with a width and
// height instead.
fs::path touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file, "x");
    return file;
}

}  // namespace

// ---- The AI round ----

TEST_F(WrenlowStateTest, SendingShowsTheRequestAndBusyAtOnceThenTheFirstAnswerBecomesVersionOne) {
    // The composer is declared before the editor that is built from it. Locals are destroyed in
    // reverse order, so the editor goes first; keep this order in new tests.
    auto c = composer();
    auto e = editor(*c);
    // This AI answers only once its gate is released. Everything between `send` and `release`
    // therefore sees the request still under way, however fast the worker is.
    auto ai = heldAI(answer("Glow"));
    e->seams().makerOverride = maker(ai);
    const auto pic = picture(dir.path() / "refs" / "Liked.png", 120, 240);
    e->addReferences({pic});
    // The blanks around the text and the newline are there on purpose: the chat line and the
    // version's request are both expected trimmed.
    e->setInput("  dark, bold captions\n");
    e->send();

    // Before the AI answers: the line, the busy text, the emptied prompt.
    EXPECT_EQ(e->shown().input, "");
    EXPECT_TRUE(e->shown().pending.empty());
    ASSERT_EQ(e->shown().lines.size(), 1u);
    EXPECT_EQ(e->shown().lines[0].kind, Kind::user);
    EXPECT_EQ(e->shown().lines[0].text, "dark, bold captions");
    EXPECT_EQ(e->shown().lines[0].references, std::vector<fs::path>{pic});
    EXPECT_EQ(e->shown().busy, "Claude Code is writing the template…");
    EXPECT_TRUE(e->requesting());
    EXPECT_TRUE(e->isNew());

    ai->gate->release();
    // `qWaitFor` runs the event loop while it polls, so a result handed back to the GUI thread can
    // arrive. A plain blocking wait would hold that up. The 20000 ms are an upper limit, not a
    // delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->requesting(); }, 20000));
    EXPECT_FALSE(e->shown().busy);
    // An ASSERT, because the lines below dereference the template; an EXPECT would carry on and
    // read an empty optional.
    ASSERT_TRUE(e->shown().template_);
    EXPECT_TRUE(e->shown().template_->id.starts_with("u-"));
    EXPECT_EQ(e->shown().template_->origin, "ai:claude");
    EXPECT_EQ(e->shown().name, "Glow");
    EXPECT_TRUE(e->shown().dirty);
    ASSERT_TRUE(e->shown().report);
    EXPECT_EQ(e->shown().report->sizes.size(), 3u);
    const auto& v1 = *e->shown().template_->version();
    EXPECT_EQ(v1.request, "dark, bold captions");
    EXPECT_EQ(v1.author, "ai:claude");
    EXPECT_EQ(v1.note, "Soft glow, caption on top.");
    ASSERT_EQ(e->shown().lines.size(), 2u);
    // The id is new for each line, so it is copied from the actual line and the comparison covers
    // the other fields: kind, text, version, references and the passed flag. The version number
    // counts from one, so the version at index 0 is shown as 1.
    EXPECT_EQ(e->shown().lines[1],
              (WrenlowLine{e->shown().lines[1].id, Kind::ai, "Soft glow, caption on top.", 1, {}, true}));
    // The AI got one prepared copy, in a private folder that is gone now.
    ASSERT_EQ(ai->pictures.size(), 1u);
    ASSERT_EQ(ai->pictures[0].size(), 1u);
    // The path has the shape temp/folder/file, so going up twice must give the temp folder.
    // `picturesPresent` holds what was found when the AI was called, which is why it can be true
    // although the folder no longer exists here.
    const fs::path sent = ai->pictures[0][0];
    EXPECT_TRUE(ai->picturesPresent[0]);
    EXPECT_EQ(sent.parent_path().parent_path(), temp);
    const std::string folder = sent.parent_path().filename().string();
    EXPECT_TRUE(folder.starts_with("tess-refs-"));
    // Ten characters of prefix and eight that vary, so 18 in all.
    EXPECT_EQ(folder.size(), std::string("tess-refs-").size() + 8);
    EXPECT_FALSE(fs::exists(sent.parent_path()));
    EXPECT_TRUE(referenceFolders().empty());
    EXPECT_TRUE(fs::exists(pic));  // the user's own file is untouched
}

TEST_F(WrenlowStateTest, ASecondAnswerIsVersionTwoAndKeepsTheTypedNameAndTheEarlierRequests) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = std::make_shared<ScriptedAI>();
    ai->say(answer("Glow"));
    ai->say(answer("Glow Two", ""));
    e->seams().makerOverride = maker(ai);
    sendAndWait(*e, "a soft glow");
    // The first answer has filled the name with "Glow". Typing a name between the two rounds shows
    // that the second answer, whose manifest says "Glow Two", does not replace what the user
    // chose.
    e->setName("My glow");
    sendAndWait(*e, "make it warmer");
    ASSERT_EQ(e->shown().template_->versions.size(), 2u);
    // `current` is an index from zero while the chat counts from one: the second version has
    // `current` 1 and its line says version 2.
    EXPECT_EQ(e->shown().template_->current, 1);
    EXPECT_EQ(e->shown().name, "My glow");
    ASSERT_EQ(e->shown().lines.size(), 4u);
    EXPECT_EQ(e->shown().lines[3].version, 2);
    // An empty note is made from the manifest's name.
    EXPECT_EQ(e->shown().lines[3].text, "Made Glow Two.");
    // The edit prompt carries the current version and the earlier request.
    ASSERT_EQ(ai->prompts.size(), 2u);
    EXPECT_NE(ai->prompts[1].find("make it warmer"), std::string::npos);
    EXPECT_NE(ai->prompts[1].find("a soft glow"), std::string::npos);
    EXPECT_NE(ai->prompts[1].find("te-c"), std::string::npos);
}

TEST_F(WrenlowStateTest, ANewAnswerAfterUndoDropsTheLaterVersions) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = std::make_shared<ScriptedAI>();
    for (auto name : {"One", "Two", "Three"}) ai->say(answer(name));
    e->seams().makerOverride = maker(ai);
    sendAndWait(*e, "one");
    sendAndWait(*e, "two");
    // After two answers the history is One, Two with `current` 1. Undo moves `current` to 0 but
    // keeps Two. The next answer goes in right after the current version, so the history becomes
    // One, Three, and Three is version 2 rather than 3.
    e->undo();
    sendAndWait(*e, "three");
    const auto& t = *e->shown().template_;
    ASSERT_EQ(t.versions.size(), 2u);
    EXPECT_EQ(t.versions[1].manifest.name, "Three");
    // Only the requests up to the current version went to the AI.
    EXPECT_EQ(ai->prompts[2].find("\"two\""), std::string::npos);
    EXPECT_EQ(e->shown().lines.back().version, 2);
}

TEST_F(WrenlowStateTest, BlankPromptsAndSendsWhileBusyChangeNothing) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = heldAI(answer("Glow"));
    e->seams().makerOverride = maker(ai);
    const auto pic = touch(dir.path() / "refs" / "a.png");
    // A refused send has to leave the box just as it was: the blank text is kept untrimmed and the
    // picture stays pending. One editor serves all three rounds, so a line added by any of them
    // would still be seen in the next.
    for (std::string blank : {"", "   ", " \n\t\n "}) {
        e->setInput(blank);
        e->setPending({pic});
        e->send();
        EXPECT_EQ(e->shown().input, blank);
        EXPECT_EQ(e->shown().pending.size(), 1u);
        EXPECT_TRUE(e->shown().lines.empty());
        EXPECT_FALSE(e->shown().busy);
    }
    // Takes the picture out again before the send that does go through, since that file holds no
    // real image.
    e->setPending({});
    e->setInput("first");
    e->send();
    ASSERT_TRUE(e->shown().busy);
    // A second request typed during the first is neither queued nor lost. It stays in the box with
    // its picture, and the call count at the end shows that the AI ran once.
    e->setInput("second");
    e->setPending({pic});
    e->send();
    EXPECT_EQ(e->shown().input, "second");
    EXPECT_EQ(e->shown().pending.size(), 1u);
    EXPECT_EQ(e->shown().lines.size(), 1u);
    ai->gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->requesting(); }, 20000));
    EXPECT_EQ(ai->calls(), 1);
}

TEST_F(WrenlowStateTest, AnswersThatFailKeepTheLastGoodVersion) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = std::make_shared<ScriptedAI>();
    ai->say(answer("Glow"));
    // One send uses up both of these replies: after the first bad answer the maker asks the AI
    // again, and only the second failure ends the round. This is why the failure line speaks of
    // failing twice.
    ai->say("No JSON here.");
    ai->say("Still no JSON.");
    e->seams().makerOverride = maker(ai);
    sendAndWait(*e, "a soft glow");
    e->setName("Kept");
    // Saving clears dirty; the failure must not set it again.
    e->save();
    ASSERT_FALSE(e->shown().dirty);
    // A copy, not a reference. A reference would follow the editor's own template, and the
    // comparison after the failed round would hold whatever had changed.
    const auto before = *e->shown().template_;
    const auto report = e->shown().report;
    sendAndWait(*e, "make it louder");
    EXPECT_EQ(*e->shown().template_, before);
    EXPECT_EQ(e->shown().report, report);
    EXPECT_FALSE(e->shown().dirty);
    EXPECT_FALSE(e->shown().busy);
    ASSERT_EQ(e->shown().lines.size(), 4u);
    EXPECT_EQ(e->shown().lines[3].kind, Kind::failure);
    EXPECT_TRUE(e->shown().lines[3].text.starts_with("The AI's template failed a check twice ("));
    EXPECT_FALSE(e->shown().lines[3].passed);
    EXPECT_FALSE(e->shown().lines[3].version);
}

TEST_F(WrenlowStateTest, FinishingWritesTheLineThatFitsTheResult) {
    auto c = composer();
    const auto draft =
        TemplateDraftValue{*TemplateManifest::fromJson(manifest("Paper")), goodHtml, json(), ""};
    struct Case {
        const char* what;
        TemplateAIResult result;
        Kind kind;
        std::string text;
    };
    // The rows cover how the text is chosen. Without a draft it is the maker's sentence, or a
    // fixed one if there is none. With a draft it is the draft's note, or "Made " and the
    // manifest's name if the note is empty. The repaired flag adds a sentence: an empty note on a
    // repaired Paper gives "Made Paper. Fixed after one check."
    const std::vector<Case> cases{
        {"no draft, no failure text", TemplateAIResult{}, Kind::failure,
         "The AI's answer did not pass the checks. Your last good version stays."},
        {"no draft, the maker's sentence",
         TemplateAIResult{std::nullopt, std::nullopt, false, "It failed twice.", {}, 2}, Kind::failure,
         "It failed twice."},
        {"a repaired draft with an empty note",
         TemplateAIResult{draft, failingReport({}), true, std::nullopt, {}, 2}, Kind::ai,
         "Made Paper. Fixed after one check."},
        {"a draft with its own note",
         TemplateAIResult{TemplateDraftValue{draft.manifest, draft.html, json(), "Cream."},
                          failingReport({}),
                          false,
                          std::nullopt,
                          {},
                          1},
         Kind::ai, "Cream."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Each row gets an editor of its own, so there is one line to look at and the draft is
        // version index 0. `finish` is called directly, without `send`, so no user line comes
        // before the result.
        auto e = editor(*c);
        e->finish(item.result, "paper look", "codex");
        ASSERT_EQ(e->shown().lines.size(), 1u);
        EXPECT_EQ(e->shown().lines[0].kind, item.kind);
        EXPECT_EQ(e->shown().lines[0].text, item.text);
        EXPECT_EQ(e->shown().template_.has_value(), item.kind == Kind::ai);
        EXPECT_EQ(e->shown().dirty, item.kind == Kind::ai);
        if (item.kind == Kind::ai) {
            EXPECT_EQ(e->shown().template_->versions[0].author, "ai:codex");
        }
    }
}

TEST_F(WrenlowStateTest, AnErrorOfTheAIBecomesOneFailureLineAndACancellationNone) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = std::make_shared<ScriptedAI>();
    ai->fail(
        []() -> std::string { throw stillbrook::Error("Claude Code is not signed in. Nothing was sent."); });
    // The second call ends in a cancellation instead of an error. It must clear the busy text just
    // as an error does, but say nothing in the chat.
    ai->fail([]() -> std::string { throw CancellationError(); });
    e->seams().makerOverride = maker(ai);
    sendAndWait(*e, "a soft glow");
    ASSERT_EQ(e->shown().lines.size(), 2u);
    EXPECT_EQ(e->shown().lines[1].kind, Kind::failure);
    EXPECT_EQ(e->shown().lines[1].text, "Claude Code is not signed in. Nothing was sent.");
    EXPECT_FALSE(e->shown().busy);
    sendAndWait(*e, "again");
    // Three lines: the first request, its failure, and the second request. A cancelled round
    // leaves its request in the chat and adds nothing after it.
    EXPECT_EQ(e->shown().lines.size(), 3u);
    EXPECT_EQ(e->shown().lines.back().kind, Kind::user);
    EXPECT_FALSE(e->shown().busy);
    EXPECT_FALSE(e->shown().template_);
    EXPECT_TRUE(referenceFolders().empty());
}

TEST_F(WrenlowStateTest, StopClearsBusyAtOnceAndTheLateAnswerChangesNothing) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = heldAI(answer("Glow"));
    e->seams().makerOverride = maker(ai);
    e->addReferences({picture(dir.path() / "refs" / "one.png", 40, 80)});
    e->setInput("a soft glow");
    e->send();
    // Waits until the AI has really been called, so that Stop meets a running request and not one
    // still queued. Otherwise the late answer this test is about might not come at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai->calls() == 1; }, 5000));
    e->stop();
    // Checked straight after `stop`, with the gate still closed and no events processed in
    // between, so busy has to be cleared by `stop` itself and not by the worker's return.
    EXPECT_FALSE(e->shown().busy);
    EXPECT_FALSE(e->requesting());
    // The order matters. Releasing the gate lets the worker end, `waitForDone` waits for that, and
    // `processEvents` delivers whatever it queued for the GUI thread. Without the last step the
    // checks below could pass merely because the late answer had not arrived yet.
    ai->gate->release();
    quillmere::workPool().waitForDone(20000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(e->shown().template_);
    EXPECT_EQ(e->shown().lines.size(), 1u);
    EXPECT_TRUE(referenceFolders().empty());
}

TEST_F(WrenlowStateTest, StopEndsTheAIToolsRunItself) {
    // The real runner and maker over the fake `claude`, which would think
    // for a minute before answering.
    // The environment is changed below, which no other thread may read
    // meanwhile: the model's start (its notification and AI checks) runs and
    // ends first.
    QCoreApplication::processEvents();
    ASSERT_TRUE(quillmere::workPool().waitForDone(15000));
    testsupport::TempDir home, fakeState;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", fakeState.path().c_str()};
    // The fake tool's orders: sleep for 60 seconds, then print the answer. That is far longer than
    // the 15 seconds allowed below, so if Stop left the tool running, the wait for the worker
    // would time out instead of passing late.
    testsupport::writeFile(fakeState.path() / "claude.run.json", R"({"sleep": 60, "stdout": "late"})");
    auto runner = facadetest::fakeClaudeRunner(home.path(), FAKE_AI_TOOL);
    auto c = composer();
    auto e = editor(*c);
    e->seams().makerOverride = stillbrook::TemplateMaker::live([&] { return core->setup().settings(); },
                                                               *runner, std::make_shared<ChosenChecker>());
    e->setInput("a soft glow");
    e->send();
    const fs::path calls = fakeState.path() / "claude.calls";
    // The file can exist for a moment before anything is written to it, so its size is checked as
    // well; parsing an empty file would throw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(calls) && fs::file_size(calls) > 0; }, 20000));
    const std::string recorded = testsupport::readFile(calls);
    // The file holds one JSON object per line, and the first call is the one wanted. If there is
    // no newline yet, `find` gives `npos` and `substr` takes the whole text.
    const auto line = nlohmann::json::parse(recorded.substr(0, recorded.find('\n')));
    const pid_t tool = line.at("pid").get<pid_t>();
    // Signal 0 sends nothing and only asks whether the process exists. This has to hold before the
    // stop, or finding the process gone afterwards would prove nothing.
    ASSERT_EQ(::kill(tool, 0), 0) << "the tool runs";

    const auto stopped = std::chrono::steady_clock::now();
    e->stop();
    EXPECT_FALSE(e->requesting());
    // The request's worker comes back long before the tool would have answered,
    // and the tool's process is gone (reaped, not left behind).
    ASSERT_TRUE(quillmere::workPool().waitForDone(15000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(15));
    // ESRCH means that no such process exists. One that has ended but was not waited for still
    // counts as existing, so this also covers the reaping. It is polled because the process may
    // take a moment to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(tool, 0) == -1 && errno == ESRCH; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(e->shown().lines.size(), 1u) << "a stopped request adds no line";
    EXPECT_FALSE(e->shown().template_);
}

TEST_F(WrenlowStateTest, AStateClosedDuringARequestIsLeftAlone) {
    auto c = composer();
    auto e = editor(*c);
    auto ai = heldAI(answer("Glow"));
    e->seams().makerOverride = maker(ai);
    e->setInput("a soft glow");
    e->send();
    // The editor is destroyed while its request is still held at the gate. The answer then comes
    // back with no editor to receive it, and delivering it must neither touch the destroyed object
    // nor store a template.
    e.reset();
    ai->gate->release();
    quillmere::workPool().waitForDone(20000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(library().all().empty());
    EXPECT_TRUE(referenceFolders().empty());
}

// ---- Reference pictures ----

TEST_F(WrenlowStateTest, ReferencesKeepPicturesByExtensionAndTheFirstThree) {
    auto c = composer();
    const fs::path r = dir.path() / "refs";
    struct Case {
        const char* what;
        std::vector<fs::path> before;
        std::vector<fs::path> offered;
        std::vector<fs::path> after;
        bool toast;
    };
    // In the first row two pictures are pending, which leaves room for one: c.jpeg is taken, the
    // other two are dropped, and the toast says so. Exactly three give no toast, and files of
    // another kind are left out silently. The check goes by the extension alone, in either case,
    // so none of these files has to exist. The same file offered twice is kept twice.
    const std::vector<Case> cases{
        {"two pending, three more",
         {r / "a.png", r / "b.jpg"},
         {r / "c.jpeg", r / "d.webp", r / "e.heic"},
         {r / "a.png", r / "b.jpg", r / "c.jpeg"},
         true},
        {"three on an empty box",
         {},
         {r / "a.png", r / "b.png", r / "c.png"},
         {r / "a.png", r / "b.png", r / "c.png"},
         false},
        {"a GIF and a PNG in capitals", {}, {r / "moving.gif", r / "SHOT.PNG"}, {r / "SHOT.PNG"}, false},
        {"no extension, a document", {r / "a.png"}, {r / "README", r / "notes.pdf"}, {r / "a.png"}, false},
        {"the same file twice", {}, {r / "a.png", r / "a.png"}, {r / "a.png", r / "a.png"}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        auto e = editor(*c);
        e->setPending(item.before);
        // Toasts pile up over the whole loop, so each row compares with the count from before its
        // own call.
        const auto toastsBefore = toasts().size();
        e->addReferences(item.offered);
        EXPECT_EQ(e->shown().pending, item.after);
        EXPECT_EQ(toasts().size() > toastsBefore, item.toast);
        if (item.toast) {
            EXPECT_EQ(toasts().back(), "Up to three reference pictures.");
        }
    }
}

TEST_F(WrenlowStateTest, PickingGoesThroughTheSameRulesAndACancelChangesNothing) {
    auto c = composer();
    auto e = editor(*c);
    // The picker below captures this list by reference. Emptying it later makes the same picker
    // act like a dialog that was cancelled.
    std::vector<fs::path> answerWith{dir.path() / "x.png", dir.path() / "y.txt"};
    QString asked;
    e->seams().filePicker = [&](const QString& message) {
        asked = message;
        return answerWith;
    };
    e->pickReferences();
    EXPECT_EQ(asked, "Up to three screenshots whose look you like. Their words and brands are never copied.");
    EXPECT_EQ(e->shown().pending, std::vector<fs::path>{dir.path() / "x.png"});
    answerWith.clear();
    e->pickReferences();
    EXPECT_EQ(e->shown().pending.size(), 1u);
}

// ---- Versions without AI ----

TEST_F(WrenlowStateTest, ARunOfTweaksIsOneVersionCheckedOnceAfterThePause) {
    auto c = composer();
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    auto e = editor(*c, stored.id);
    // Opening a stored template starts a check of its own. It has to end first, or its renders
    // would be counted among those of the tweaks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->shown().checking; }, 20000));
    e->seams().checkPause = 300;
    const int rendersBefore = renders.load();
    // Three tweaks in a row share one new version. The first adds it after the stored one, and the
    // next two change it in place, so the history has two entries and the note is that of the last
    // tweak.
    e->tweak("Tilt 4°", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 4; });
    e->tweak("Tilt 8°", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 8; });
    e->tweak("Tilt 99°", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 99; });
    EXPECT_TRUE(e->shown().checking);
    EXPECT_TRUE(e->shown().dirty);
    const auto& t = *e->shown().template_;
    ASSERT_EQ(t.versions.size(), 2u);
    EXPECT_EQ(t.current, 1);
    EXPECT_EQ(t.versions[1].author, "tweak");
    EXPECT_EQ(t.versions[1].note, "Tilt 99°");
    EXPECT_FALSE(t.versions[1].request);
    EXPECT_EQ(t.versions[1].tweak.tilt, 15);  // clamped
    // Tweaks add no chat lines.
    EXPECT_EQ(e->shown().lines.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->shown().checking; }, 20000));
    // One check of the last version: one render per sample and size.
    const int perCheck = int(e->checker()->sampleList().size() * e->shown().report->sizes.size());
    // With no samples or no sizes both sides of the next comparison could be zero, and it would
    // pass without a single render.
    EXPECT_GT(perCheck, 0);
    // Tells one check from three. With one sample and three sizes, for example, a single check
    // makes 3 renders, while a check after each tweak would make 9.
    EXPECT_EQ(renders.load() - rendersBefore, perCheck);
    // A tweak after an AI version starts a new version again.
    EXPECT_EQ(e->shown().template_->versions.size(), 2u);
}

TEST_F(WrenlowStateTest, SavingWaitsForTheCheckOfTheVersionShown) {
    auto c = composer();
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    auto e = editor(*c, stored.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->shown().checking; }, 20000));
    // The longer pause keeps the tweak's check waiting while `save` is called, so the refusal is
    // reached reliably.
    e->seams().checkPause = 300;
    e->tweak("Tilt 4°", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 4; });
    ASSERT_TRUE(e->shown().checking);
    // The report at hand is the previous version's: nothing is written yet.
    e->save();
    EXPECT_EQ(toasts().back(), "Wait for the checks to finish.");
    // Read from the library and not from the editor, which already holds two versions. The stored
    // copy has to keep its one version until a save succeeds.
    EXPECT_EQ(library().get(stored.id)->versions.size(), 1u);
    EXPECT_TRUE(e->shown().dirty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->shown().checking; }, 20000));
    e->save();
    EXPECT_EQ(toasts().back(), "Saved to My templates");
    EXPECT_EQ(library().get(stored.id)->versions.size(), 2u);
}

// An existing template saved at once, while its first check still runs:
// no report exists yet, so nothing refuses it.
TEST_F(WrenlowStateTest, SavingRightAfterOpeningIsNotRefused) {
    auto c = composer();
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    auto e = editor(*c, stored.id);
    e->setName("Glow again");
    // Both conditions are needed for this case. In the test above the check was also running, but
    // a report for an earlier version was at hand and the save was refused; here there is none,
    // and the save goes through.
    ASSERT_TRUE(e->shown().checking);
    ASSERT_FALSE(e->shown().report);
    e->save();
    EXPECT_EQ(toasts().back(), "Saved to My templates");
    EXPECT_EQ(library().get(stored.id)->name, "Glow again");
    EXPECT_FALSE(e->shown().dirty);
}

TEST_F(WrenlowStateTest, UndoAndGoToMoveTheCurrentVersionWithinTheHistory) {
    auto c = composer();
    const auto stored =
        store({version("One", "first", "ai:claude", "One."), version("One", std::nullopt, "tweak", "Tilt"),
               version("Three", "third", "ai:claude", "Three.")},
              2);
    auto e = editor(*c, stored.id);
    // Four lines for three versions: a request and a note each for the first and the third. The
    // tweak in the middle has no request and adds no line.
    ASSERT_EQ(e->shown().lines.size(), 4u);
    // Moves `current` from 2 to 1, which is the tweak. The third version stays in the history, and
    // `go(2)` below depends on that.
    e->undo();
    EXPECT_EQ(e->shown().template_->current, 1);
    EXPECT_EQ(e->shown().template_->versions.size(), 3u);
    EXPECT_TRUE(e->shown().dirty);
    EXPECT_TRUE(e->shown().checking);
    // The chat shows the requests and notes up to the new current version.
    ASSERT_EQ(e->shown().lines.size(), 2u);
    EXPECT_EQ(e->shown().lines[1].text, "One.");
    const auto linesNow = e->shown().lines;
    e->go(2);
    EXPECT_EQ(e->shown().template_->current, 2);
    EXPECT_EQ(e->shown().lines, linesNow);  // go leaves the chat as it was
    // With three versions the valid indices are 0 to 2, so 3 is the first one past the end. An
    // index outside that range is ignored, not moved to the nearest valid one.
    for (int bad : {-1, 3, 40}) {
        e->go(bad);
        EXPECT_EQ(e->shown().template_->current, 2) << bad;
    }
    e->go(0);
    // A copy of the whole template, taken at the first version. Undo has nothing to go back to
    // there, so the template must stay equal in every field, not just in `current`.
    const auto atFirst = *e->shown().template_;
    e->undo();
    EXPECT_EQ(*e->shown().template_, atFirst);
}

TEST_F(WrenlowStateTest, MovesWithoutATemplateDoNothing) {
    auto c = composer();
    auto e = editor(*c);
    // The editor is new and holds no template, so each of these calls has to return before it
    // reads a version. `save` must stay silent too, which the empty toast list shows.
    e->tweak("Tilt", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 4; });
    e->undo();
    e->go(0);
    e->recheck(true);
    e->save();
    EXPECT_FALSE(e->shown().template_);
    EXPECT_FALSE(e->shown().dirty);
    EXPECT_FALSE(e->shown().checking);
    EXPECT_TRUE(toasts().empty());
}

// ---- Saving ----

TEST_F(WrenlowStateTest, SavingStoresTheTemplateSelectsItAndGoesToTheLibrary) {
    auto c = composer();
    c->setPage(ComposerPage::wrenlow());
    const std::string fifty(50, 'n');
    struct Case {
        std::string typed;
        std::string stored;
    };
    // The stored name is the typed one trimmed and cut to 40 characters, so fifty letters lose
    // ten. A name of blanks alone falls back to the manifest's name, here "Glow". Accented letters
    // and symbols pass unchanged.
    const std::vector<Case> cases{{"  Evening glow \n", "Evening glow"},
                                  {" \n ", "Glow"},
                                  {fifty, fifty.substr(0, 40)},
                                  {"Café déjà vu ✨", "Café déjà vu ✨"}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed);
        auto e = editor(*c);
        e->finish(TemplateAIResult{TemplateDraftValue{*TemplateManifest::fromJson(manifest("Glow")), goodHtml,
                                                      json(), "Soft."},
                                   failingReport({}),
                                   false,
                                   std::nullopt,
                                   {},
                                   1},
                  "a glow", "claude");
        e->setName(item.typed);
        EXPECT_TRUE(e->isNew());
        e->save();
        const auto saved = library().get(e->shown().template_->id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->name, item.stored);
        EXPECT_EQ(e->shown().name, item.typed);  // the field keeps what was typed
        EXPECT_FALSE(e->shown().dirty);
        EXPECT_FALSE(e->isNew());
        EXPECT_EQ(toasts().back(), "Saved to My templates");
        EXPECT_EQ(c->page(), ComposerPage::library());
        EXPECT_EQ(c->librarySelection(), saved->id);
        // Saving has moved the composer to the library page. Going back makes the next row's page
        // check mean something; otherwise it would hold before that row had saved anything.
        c->setPage(ComposerPage::wrenlow());
    }
}

TEST_F(WrenlowStateTest, SavingIsRefusedWhileTheChecksFailAndReportsAWriteError) {
    auto c = composer();
    c->setPage(ComposerPage::wrenlow());
    auto e = editor(*c);
    // The report carries two failures, and the toast is expected to quote the first one only.
    e->finish(TemplateAIResult{TemplateDraftValue{*TemplateManifest::fromJson(manifest("Glow")), goodHtml,
                                                  json(), "Soft."},
                               failingReport({"The caption is cut off on iPad 13\".", "Another."}),
                               false,
                               std::nullopt,
                               {},
                               1},
              "a glow", "claude");
    e->save();
    EXPECT_EQ(toasts().back(), "Fix the checks first: The caption is cut off on iPad 13\".");
    EXPECT_TRUE(library().all().empty());
    EXPECT_TRUE(e->shown().dirty);
    EXPECT_EQ(c->page(), ComposerPage::wrenlow());

    // A version that passes, but a templates folder that cannot be made.
    e->finish(TemplateAIResult{TemplateDraftValue{*TemplateManifest::fromJson(manifest("Glow")), goodHtml,
                                                  json(), "Ok."},
                               failingReport({}),
                               false,
                               std::nullopt,
                               {},
                               1},
              "fix it", "claude");
    // An ordinary file takes the name of the templates folder, so the folder cannot be made and
    // the write fails. This has to come before any successful save in this test, since such a save
    // would create the folder.
    testsupport::writeFile(core->dataDir() / "templates", "a file where the folder goes");
    const auto before = *e->shown().template_;
    e->save();
    // The message comes from the failed write, so its wording is left open: it must not be empty
    // and must not claim success.
    EXPECT_FALSE(toasts().back().starts_with("Saved"));
    EXPECT_FALSE(toasts().back().empty());
    EXPECT_EQ(*e->shown().template_, before);
    EXPECT_TRUE(e->shown().dirty);
    EXPECT_EQ(c->page(), ComposerPage::wrenlow());
    EXPECT_FALSE(c->librarySelection());
}

// ---- Opening a stored template ----

TEST_F(WrenlowStateTest, ChatLinesAreRebuiltFromAStoredHistory) {
    auto failed = version("Two", "second", "ai:claude", "Two.");
    failed.failure = "The caption was cut off.";
    UserTemplate t("u-abc", "T", "ai:claude", version("One", "first", "ai:claude", "One."));
    t.versions = {version("One", "first", "ai:claude", "One."),
                  version("One", std::nullopt, "tweak", "Tilt 4°"),
                  version("Three", "third", "ai:claude", "Three."), failed};
    t.current = 2;
    const auto lines = TemplateWrenlowState::lines(t);
    ASSERT_EQ(lines.size(), 4u);
    // A version keeps its place in the history as its number, even when its neighbours add no
    // line. The tweak is version 2 and is not shown, so the next AI line says 3, not 2. The fourth
    // version is absent because `current` is 2.
    const std::vector<std::tuple<Kind, std::string, std::optional<int>, bool>> expected{
        {Kind::user, "first", std::nullopt, false},
        {Kind::ai, "One.", 1, true},
        {Kind::user, "third", std::nullopt, false},
        {Kind::ai, "Three.", 3, true}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::make_tuple(lines[i].kind, lines[i].text, lines[i].version, lines[i].passed),
                  expected[i])
            << i;
        EXPECT_TRUE(lines[i].references.empty());
    }
    // Versions after the current one are left out; a recorded failure is not passed.
    t.current = 3;
    EXPECT_FALSE(TemplateWrenlowState::lines(t).back().passed);
    // Every call makes fresh ids.
    EXPECT_NE(TemplateWrenlowState::lines(t)[0].id, TemplateWrenlowState::lines(t)[0].id);
}

TEST_F(WrenlowStateTest, OpeningAStoredTemplateChecksItAtOnceAndABuiltInIdOpensAnEmptyEditor) {
    auto c = composer();
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0, "Evening");
    auto e = editor(*c, stored.id);
    ASSERT_TRUE(e->shown().template_);
    EXPECT_EQ(e->shown().name, "Evening");
    EXPECT_EQ(e->shown().lines.size(), 2u);
    EXPECT_FALSE(e->isNew());
    EXPECT_FALSE(e->shown().dirty);
    EXPECT_TRUE(e->shown().checking);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->shown().checking; }, 20000));
    ASSERT_TRUE(e->shown().report);
    EXPECT_EQ(e->shown().report->languages, (std::vector<std::string>{"en-US"}));
    EXPECT_EQ(e->shown().previewLocale, c->set()->locales.front());

    // A built-in template's id, a user id that is stored nowhere, and an id written like a path.
    // Each opens an empty, new editor and starts no check.
    for (std::string id : {"bold", "u-gone", "../etc"}) {
        auto empty = editor(*c, id);
        EXPECT_FALSE(empty->shown().template_) << id;
        EXPECT_FALSE(empty->shown().checking) << id;
        EXPECT_TRUE(empty->isNew()) << id;
        EXPECT_TRUE(empty->shown().lines.empty()) << id;
    }
}

// ---- Checks and plans ----

TEST_F(WrenlowStateTest, ANewAIVersionIsNotOverwrittenByAnOlderCheck) {
    auto c = composer();
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    auto e = editor(*c, stored.id);
    // A tweak's check is waiting when the AI's version lands.
    e->tweak("Tilt", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 5; });
    ASSERT_TRUE(e->shown().checking);
    // This report has a failure text of its own, so it can be recognised: if the older check's
    // result replaced it, the comparison at the end would fail.
    const auto aiReport = failingReport({"From the maker."});
    e->finish(TemplateAIResult{TemplateDraftValue{*TemplateManifest::fromJson(manifest("Glow")), goodHtml,
                                                  json(), "New."},
                               aiReport,
                               false,
                               std::nullopt,
                               {},
                               1},
              "new", "claude");
    EXPECT_FALSE(e->shown().checking);
    // First time for a pending check to start, then for the worker to finish it, then for its
    // result to be delivered. Leaving out a step could let the test pass before the older check
    // had any chance to interfere.
    QTest::qWait(150);
    quillmere::workPool().waitForDone(20000);
    QCoreApplication::processEvents();
    EXPECT_EQ(e->shown().report, aiReport);
    EXPECT_FALSE(e->shown().checking);
}

TEST_F(WrenlowStateTest, TheCompiledTemplateCarriesTheTypedNameElseTheStoredOne) {
    auto c = composer();
    auto e = editor(*c);
    EXPECT_FALSE(e->compiled());
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0, "Evening");
    auto opened = editor(*c, stored.id);
    // An empty name falls back to the stored name "Evening", not to the manifest's "Glow". The
    // name typed next keeps its blanks, because compiling does not trim as saving does.
    opened->setName("");
    EXPECT_EQ(opened->compiled()->manifest.name, "Evening");
    opened->setName(" Typed ");
    EXPECT_EQ(opened->compiled()->manifest.name, " Typed ");
    EXPECT_EQ(opened->compiled()->manifest.id, stored.id);
}

TEST_F(WrenlowStateTest, PlansShowTheEditedTemplateInItsOwnColours) {
    auto c = composer();
    c->edits().setBackground("#FF0000", false);
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    auto e = editor(*c, stored.id);
    const Shot shot = c->set()->shots[0];
    auto planned = e->plan(shot, "iphone-63", "en-US");
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->job.template_.manifest.id, stored.id);
    // The composer's own background was set to red above. Comparing the whole map shows that the
    // template's colour is used and that nothing of the red edit comes along.
    EXPECT_EQ(planned->job.fill.colors, (std::map<std::string, std::string>{{"--bg", "#101010"}}));
    EXPECT_EQ(planned->job.fill.caption.find("photos") != std::string::npos, true);
    EXPECT_EQ(planned->job.size.id, "iphone-63");
    EXPECT_FALSE(e->plan(shot, "iphone-99", "en-US"));
    auto fresh = editor(*c);
    EXPECT_FALSE(fresh->plan(shot, "iphone-63", "en-US"));
}

TEST_F(WrenlowStateTest, WithoutASetThereAreNoPlansAndNoSamples) {
    // The snapshot mode can show an app that has no set.
    ComposerHooks::createIfMissing = false;
    AppModel snapshot(core, true, std::nullopt, std::nullopt);
    ComposerState bare(snapshot.settingsModel(), snapshot, snapshot, addApp());
    ASSERT_FALSE(bare.set());
    const auto stored = store({version("Glow", "a soft glow", "ai:claude", "Soft.")}, 0);
    TemplateWrenlowState e(bare, stored.id);
    EXPECT_TRUE(e.checker()->sampleList().empty());
    EXPECT_TRUE(e.context().samples.empty());
    EXPECT_EQ(e.context().appName, "Lumen: Photo Editor");
    EXPECT_EQ(e.shown().previewLocale, bare.locale());
    // There is no set to take a shot from, so one is made by hand with nothing but an id.
    Shot shot;
    shot.id = 1;
    EXPECT_FALSE(e.plan(shot, "iphone-63", "en-US"));
    // The opened template is checked even without samples, and such a check must still come to an
    // end instead of leaving the editor in its checking state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e.shown().checking; }, 20000));
}

// ---- What the AI is told ----

TEST_F(WrenlowStateTest, TheContextTakesTheLongestCaptionOfEachLanguage) {
    auto c = composer();
    ShotSet set = *c->set();
    set.locales = {"en-US", "de-DE", "ja", "fr-FR"};
    auto text = [](std::string caption, std::string sub = "") {
        ShotText t;
        t.caption = std::move(caption);
        t.subcaption = std::move(sub);
        return t;
    };
    for (auto& shot : set.shots) shot.texts.clear();
    // English: the longest wins, accent markers not counted.
    set.shots[0].texts["en-US"] = text("**Edit** photos", "sub one");
    // The winner, with 16 characters. The third shot's caption has 23 as written but only 15
    // without its markers, so counting the markers would pick the wrong one.
    set.shots[1].texts["en-US"] = text("Edit photos fast", "sub two");
    set.shots[2].texts["en-US"] = text("**Edit** **photos** fas", "sub three");
    // German: a tie keeps the earlier shot.
    set.shots[1].texts["de-DE"] = text("Fotos schnell", "früher");
    // Without its markers this caption has 13 characters, the same as "Fotos schnell". A tie does
    // not replace the earlier shot; counted with markers it would have 17 and win.
    set.shots[3].texts["de-DE"] = text("**Fotos** langsam", "später");
    // Japanese: only empty captions give no sample; French has no texts.
    set.shots[0].texts["ja"] = text("", "サブ");
    c->publish(set);
    const auto context = TemplateWrenlowState(*c, std::nullopt).context();
    EXPECT_EQ(context.appName, "Lumen: Photo Editor");
    // The samples come in the order of the set's locales, English before German, and not
    // alphabetically. Each one takes its subcaption from the same shot as its caption.
    EXPECT_EQ(context.samples, (std::vector<TemplateSample>{{"en-US", "Edit photos fast", "sub two"},
                                                            {"de-DE", "Fotos schnell", "früher"}}));
    EXPECT_EQ(context.iconColor, std::nullopt);
}

TEST_F(WrenlowStateTest, TheContextNamesTheIconColour) {
    const std::string icon = "https://is1-ssl.mzstatic.com/image/lumen/512x512bb.png";
    // The picture is stored under the name `IconStore` gives this address, before the state is
    // made. It is one flat colour, so the expected value can be worked out: 200 is C8 and 40 is 28
    // in hexadecimal, which gives #C82828.
    picture(dir.path() / "icons" / IconStore::name(icon), 64, 64, QColor(200, 40, 40));
    auto c = state(addApp(AppKind::mine, icon));
    ASSERT_TRUE(c->iconColor());
    EXPECT_EQ(TemplateWrenlowState(*c, std::nullopt).context().iconColor, "#C82828");
}

TEST_F(WrenlowStateTest, TheRouteLineNamesTheAIAndHowItIsPaid) {
    auto c = composer();
    struct Case {
        std::string provider;
        bool key;
        std::string line;
    };
    // A key always reads "your key". Without one it is "your plan", except for Ollama, which reads
    // "on this computer". A provider with no display name of its own is shown by its id, as
    // "somebot" is.
    const std::vector<Case> cases{{"claude", false, "Claude Code · your plan"},
                                  {"codex", true, "Codex · your key"},
                                  {"ollama", false, "Ollama · on this computer"},
                                  {"ollama", true, "Ollama · your key"},
                                  {"somebot", false, "somebot · your plan"}};
    for (const auto& item : cases) {
        // The stored settings are read, changed and written back whole, so the fields not named
        // here keep their values.
        auto settings = rowsOf(*allowed(core)).settings.settings();
        settings.aiProvider = item.provider;
        settings.aiKeyMode = std::map<std::string, bool>{{item.provider, item.key}};
        rowsOf(*allowed(core)).settings.saveSettings(settings);
        // The line follows the settings the window holds, which a reload
        // reads off the GUI thread.
        model->reloadAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c->handover().busy(); }, 10000));
        TemplateWrenlowState e(*c, std::nullopt);
        EXPECT_EQ(e.routeLine(), item.line) << item.provider;
    }
    // The busy text names the chosen AI too.
    auto e = editor(*c);
    // The provider is still that of the table's last row, so a row added after "somebot" would
    // change the busy text expected below.
    auto ai = heldAI("No JSON.");
    e->seams().makerOverride = maker(ai);
    e->setInput("x");
    e->send();
    EXPECT_EQ(e->shown().busy, "somebot is writing the template…");
    // Stopping first means that the unusable answer is dropped. The gate is still released
    // afterwards, so that the worker is not left waiting at it when the test ends.
    e->stop();
    ai->gate->release();
}
