#pragma once
// The composer fixture (real database, app model, fake renderer) plus what
// the template editor needs: a scripted AI behind a real template maker with
// the standard template rules, a checker whose report the test chooses, a
// private temporary folder, and stored user templates.
#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ComposerFixture.h"
#include "TemplateSamples.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/TemplateLibrary.h"

namespace wrenlowtest {

using namespace composertest;
using nlohmann::json;

inline json manifest(const std::string& name) {
    return testsupport::sampleManifest(name);
}

inline const std::string goodHtml = "<div class=\"te-c\" data-slot=\"caption\">{{caption}}</div>";

// An answer as the AI tools write one: prose around a fenced JSON block.
inline std::string answer(const std::string& name, const std::string& note = "Soft glow, caption on top.") {
    return "Here it is:\n```json\n" +
           json{{"files", {{"manifest.json", manifest(name)}, {"template.html", goodHtml}}}, {"note", note}}
               .dump() +
           "\n```";
}

// The user's AI as a list of steps, one per call, run on the request's
// worker: each gives an answer or throws. It notes every prompt and which
// picture files existed while it ran.
struct ScriptedAI {
    std::mutex lock;
    std::deque<std::function<std::string()>> steps;
    std::vector<std::string> prompts;
    std::vector<std::vector<std::string>> pictures;
    std::vector<bool> picturesPresent;
    std::shared_ptr<TestGate> gate;

    void say(const std::string& text) {
        std::lock_guard guard(lock);
        steps.push_back([text] { return text; });
    }
    void fail(std::function<std::string()> step) {
        std::lock_guard guard(lock);
        steps.push_back(std::move(step));
    }
    int calls() {
        std::lock_guard guard(lock);
        return int(prompts.size());
    }

    static stillbrook::TemplateMaker::Ask ask(const std::shared_ptr<ScriptedAI>& ai) {
        return [ai](const std::string& prompt, const std::vector<std::string>& files, std::stop_token) {
            std::function<std::string()> step;
            std::shared_ptr<TestGate> gate;
            {
                std::lock_guard guard(ai->lock);
                ai->prompts.push_back(prompt);
                ai->pictures.push_back(files);
                bool present = true;
                for (const auto& file : files) present = present && fs::exists(file);
                ai->picturesPresent.push_back(present);
                if (ai->steps.empty()) return std::string("No more answers.");
                step = ai->steps.front();
                ai->steps.pop_front();
                gate = ai->gate;
            }
            if (gate) gate->wait();
            return step();
        };
    }
};

// The render check as the test wants it: every template passes, or fails
// with the given lines at fail level.
class ChosenChecker : public stillbrook::TemplateChecking {
public:
    explicit ChosenChecker(std::vector<std::string> failures = {}) : failures_(std::move(failures)) {}
    stillbrook::TemplateCheckReport check(const stillbrook::ComposerTemplate&) const override {
        stillbrook::TemplateCheckReport report;
        report.sizes = {"iphone-63", "ipad-13", "play-phone"};
        report.languages = {"en-US"};
        report.worstContrast = 7.2;
        for (const auto& line : failures_)
            report.issues.push_back({ComposerIssue::Level::fail, "clip", line, "caption"});
        return report;
    }

private:
    std::vector<std::string> failures_;
};

inline stillbrook::TemplateCheckReport failingReport(std::vector<std::string> lines) {
    return ChosenChecker(std::move(lines)).check(stillbrook::ComposerTemplate{});
}

// An AI answer whose version passed every check.
inline stillbrook::TemplateAIResult goodResult(const std::string& name) {
    return stillbrook::TemplateAIResult{
        stillbrook::TemplateDraftValue{*stillbrook::TemplateManifest::fromJson(manifest(name)), goodHtml,
                                       json(), "Soft."},
        failingReport({}),
        false,
        std::nullopt,
        {},
        1};
}

inline stillbrook::TemplateVersion version(const std::string& name, std::optional<std::string> request,
                                           const std::string& author, const std::string& note) {
    stillbrook::TemplateVersion v;
    v.manifest = *stillbrook::TemplateManifest::fromJson(manifest(name));
    v.html = goodHtml;
    v.request = std::move(request);
    v.author = author;
    v.note = note;
    v.at = "2026-05-01T10:00:00Z";
    return v;
}

class WrenlowFixture : public ComposerFixture {
protected:
    void SetUp() override {
        ComposerFixture::SetUp();
        fs::create_directories(temp);
        TemplateWrenlowState::setCheckRender([this](const ComposerRenderer::Job& job) {
            renders.fetch_add(1);
            return fakeRender(job);
        });
        watchToasts();
    }
    void TearDown() override {
        // Requests and checks still on workers end before the fixture goes.
        quillmere::workPool().waitForDone(20000);
        QCoreApplication::processEvents();
        TemplateWrenlowState::setCheckRender({});
        ComposerFixture::TearDown();
    }

    // An app with a set in English and German, with English captions.
    std::unique_ptr<ComposerState> composer() {
        auto s = state(addApp());
        s->languages().addLanguage("de-DE");
        s->setLocale("en-US");
        const auto& shots = s->set()->shots;
        s->edits().setText(shots[0].id, [](ShotText& t) { t.caption = "Edit **photos** fast"; });
        s->edits().setText(shots[1].id, [](ShotText& t) { t.caption = "Share with friends"; });
        return s;
    }
    std::unique_ptr<TemplateWrenlowState> editor(ComposerState& composer,
                                                 std::optional<std::string> editing = std::nullopt) {
        auto made = std::make_unique<TemplateWrenlowState>(composer, editing);
        made->seams().checkPause = 40;
        return made;
    }
    stillbrook::TemplateMaker maker(std::shared_ptr<ScriptedAI> ai, std::vector<std::string> failures = {}) {
        return stillbrook::TemplateMaker(ScriptedAI::ask(ai),
                                         std::make_shared<ChosenChecker>(std::move(failures)));
    }
    // An AI that gives this answer once the test opens its gate.
    static std::shared_ptr<ScriptedAI> heldAI(const std::string& text) {
        auto ai = std::make_shared<ScriptedAI>();
        ai->gate = std::make_shared<TestGate>();
        ai->say(text);
        return ai;
    }
    // Sends a prompt and waits until the request has ended.
    void sendAndWait(TemplateWrenlowState& editor, const std::string& prompt) {
        editor.setInput(prompt);
        editor.send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.requesting(); }, 20000));
    }
    stillbrook::TemplateLibrary library() { return stillbrook::TemplateLibrary(core->dataDir()); }
    // A stored template whose history is the given versions.
    stillbrook::UserTemplate store(std::vector<stillbrook::TemplateVersion> versions, std::int64_t current,
                                   const std::string& name = "Evening") {
        stillbrook::UserTemplate t(stillbrook::UserTemplate::newId(), name, "ai:claude", versions.front());
        t.versions = std::move(versions);
        t.current = current;
        library().save(t);
        return t;
    }
    // Folders of requests' pictures left in the temporary folder.
    std::vector<fs::path> referenceFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp))
            if (entry.path().filename().string().starts_with("tess-refs-")) found.push_back(entry.path());
        return found;
    }

    fs::path temp = dir.path() / "tmp";
    testsupport::ScopedEnv tmpdir{"TMPDIR", (dir.path() / "tmp").c_str()};
    std::atomic<int> renders{0};
};

}  // namespace wrenlowtest
