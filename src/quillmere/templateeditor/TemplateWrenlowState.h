#pragma once
// The state behind the template editor page, shared by the page and every
// column: the template being made with its versions, the chat, the prompt and
// its reference pictures, the AI request, the render checks and the preview
// plans. One object per opening of the page, on the GUI thread; every change
// of what it publishes is announced by changed(). The AI request and the
// checks run on workers and come back only while the state lives; a
// cancelled or superseded one changes nothing.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/templateeditor/WrenlowLine.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/templateai/TemplateChecker.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/TemplateLibrary.h"
#include "stillbrook/templates/UserTemplate.h"

namespace quillmere {

class ComposerState;

class TemplateWrenlowState : public QObject {
    Q_OBJECT
public:
    using Path = std::filesystem::path;
    // The file panel: the chosen files, none when cancelled.
    using FilePicker = std::function<std::vector<Path>(const QString& message)>;
    using Render = stillbrook::RenderTemplateChecker::Render;

    static constexpr std::size_t maxReferences = 3;
    // The pause before a check after a tweak, undo or version pick, so that a
    // burst of changes is checked once.
    static constexpr int checkPauseMs = 600;
    // Names are cut to this many characters when saved.
    static constexpr std::size_t maxName = 40;

    TemplateWrenlowState(ComposerState& composer, const std::optional<std::string>& editing,
                         QObject* parent = nullptr);
    ~TemplateWrenlowState() override;

    ComposerState& composer() const { return composer_; }
    stillbrook::TemplateLibrary& library() { return library_; }

    // ---- Published ----
    // What the editor shows, as one record; every change of it is announced
    // by changed().
    struct Shown {
        // The template being made; absent until the first good AI answer
        // unless a stored template was opened; never absent again.
        std::optional<stillbrook::UserTemplate> template_;
        std::string name;
        std::vector<WrenlowLine> lines;
        std::string input;
        // Pictures that go with the next request, at most three.
        std::vector<Path> pending;
        // The text shown while an AI request runs.
        std::optional<std::string> busy;
        std::optional<stillbrook::TemplateCheckReport> report;
        bool checking = false;
        std::string previewLocale;
        int previewShot = 0;
        bool showCode = false;
        bool dirty = false;
    };
    const Shown& shown() const { return shown_; }
    void setName(const std::string& name);
    // Puts a template and its chat in place at once, as if they had been
    // made here (the documentation pictures); nothing is saved or checked.
    void restore(stillbrook::UserTemplate made, std::vector<WrenlowLine> chat);
    void setInput(const std::string& input);
    // The prompt box removes entries itself.
    void setPending(std::vector<Path> pending);
    void setPreviewLocale(const std::string& locale);
    void setPreviewShot(int index);
    void setShowCode(bool show);

    // ---- Derived ----
    // Not yet in My templates: no template, or its id has no stored file.
    bool isNew() const;
    // "<AI> · your key", "<AI> · on this computer" or "<AI> · your plan".
    std::string routeLine() const;
    // What the AI is told about the app: its name, the longest caption of
    // each language, the icon colour.
    stillbrook::TemplatePromptContext context() const;
    // Whether an AI request is running (its task has not ended or stopped).
    bool requesting() const { return aiTask_ != nullptr; }

    // ---- Actions ----
    // Pictures by extension (PNG, JPEG, HEIC, WebP) join `pending`, which
    // keeps its first three; a toast says when pictures were left out.
    void addReferences(const std::vector<Path>& urls);
    // The file panel, then addReferences with the chosen files.
    void pickReferences();
    // Sends the prompt with the pending pictures to the AI; does nothing for
    // a blank prompt or while a request runs.
    void send();
    // The end of a request: a new version with its report, or a failure line.
    void finish(const stillbrook::TemplateAIResult& result, const std::string& request,
                const std::string& provider);
    // Cancels the running request; it adds no line.
    void stop();
    // An AI-free change of the current version's manifest and tweak.
    void tweak(const std::string& note, const stillbrook::UserTemplate::TweakChange& edit);
    void undo();
    // Makes the version at that zero-based index current.
    void go(int to);
    // Writes the template to My templates and goes to the library page with
    // it selected; refused while the report has failures.
    void save();
    // The chat of a stored template, up to its current version.
    static std::vector<WrenlowLine> lines(const stillbrook::UserTemplate& stored);

    // ---- Checks and preview plans ----
    // The version shown compiled under the template's id and the typed name
    // (the stored name while none is typed).
    std::optional<stillbrook::ComposerTemplate> compiled() const;
    // A render checker with sample fills of the composer's set (none without
    // a set).
    std::shared_ptr<const stillbrook::RenderTemplateChecker> checker() const;
    // Starts a check of `compiled`, after the pause unless `now`; the
    // previous check is cancelled and its report dropped.
    void recheck(bool now);
    // The shot rendered with the edited template in its own colours at that
    // size and language; none without a set, template or known size.
    std::optional<stillbrook::PlannedRender> plan(const stillbrook::Shot& shot, const std::string& sizeId,
                                                  const std::string& locale) const;

    // ---- Seams ----
    struct Seams {
        // The file panel; none: the window's own.
        FilePicker filePicker;
        // The pause before a deferred check (tests shorten it).
        int checkPause = checkPauseMs;
        // A maker used by send() in place of the live one (tests, demos).
        std::optional<stillbrook::TemplateMaker> makerOverride;
    };
    Seams& seams() { return seams_; }
    // The render of every editor's checks; the shared renderer when unset.
    static void setCheckRender(Render render);

Q_SIGNALS:
    void changed();

private:
    struct Request;
    struct Check;

    void announce() { Q_EMIT changed(); }
    std::string provider() const;
    void startCheck(const std::shared_ptr<Check>& check);
    void checked(const std::shared_ptr<Check>& check, stillbrook::TemplateCheckReport report);
    void cancelCheck();
    void ended(const std::shared_ptr<Request>& request);

    ComposerState& composer_;
    stillbrook::TemplateLibrary library_;
    Shown shown_;
    std::shared_ptr<Check> checkTask_;
    std::shared_ptr<Request> aiTask_;

    QTimer checkTimer_;
    Seams seams_;
};

}  // namespace quillmere
