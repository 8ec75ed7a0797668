/*
 * Carries one template from request to saved copy: a chat request goes to a worker, comes back as
 * a new version, and that version is compiled, checked and written to the library. What the page
 * shows sits in shown_, which is changed first and then published with announce(). Slow work runs
 * on the work pool with its own copies and a shared task object; its result is posted back to the
 * application object's thread and dropped when the state is gone or the task was stopped. Tweaks
 * and moves between versions go through recheck(), which replaces the previous check, while an AI
 * result brings its own report and cancels a waiting check. save() judges by the checking flag and
 * the report, so the two must be kept in step.
 */
#include "quillmere/templateeditor/TemplateWrenlowState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <set>
#include <system_error>

#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/templateai/TemplateReferences.h"

namespace quillmere {

using namespace stillbrook;
namespace fs = std::filesystem;

// One AI request: its stop flag outlives the state, so a request that ends
// after a stop, or after the page went away, changes nothing.
struct TemplateWrenlowState::Request {
    // Shared by the state and the worker. The object's address also identifies the request:
    // ended() compares it with aiTask_.
    std::stop_source stop;
};

// One check round: the version compiled when the round was asked for and the
// checker with the captions of that moment.
struct TemplateWrenlowState::Check {
    // A copy of its own, so edits made while the worker renders cannot reach it.
    ComposerTemplate compiled;
    std::shared_ptr<const RenderTemplateChecker> checker;
    // Tested before the job is queued, again when the worker picks it up, and once more when the
    // report arrives.
    std::stop_source stop;
};

namespace {

// One render hook for the whole process, made on first use: setCheckRender() replaces it and
// checker() hands it to the checkers it makes. No lock guards it.
TemplateWrenlowState::Render& checkRender() {
    static TemplateWrenlowState::Render render;
    return render;
}

// A caption's length as the reader sees it: accent markers do not count.
qsizetype captionLength(const std::string& caption) {
    // Counts code points, not UTF-16 units: "**Big** day" gives 7, and an emoji outside the basic
    // plane counts once instead of twice.
    return qs(caption).remove(QStringLiteral("**")).toUcs4().size();
}

// Decides by the extension alone; the file is not opened.
bool isPictureName(const fs::path& url) {
    static const std::set<QString> kinds{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("heic"), QStringLiteral("webp")};
    QString extension = qs(url.extension().string()).toLower();
    // "Look.PNG" becomes ".png" and then "png". A name without an extension gives an empty string,
    // which is not in the set.
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    return kinds.count(extension) > 0;
}

// Turns a stored version back into the draft form the maker takes as its starting point. An empty
// tweak becomes JSON null, not an empty object.
TemplateDraftValue draftOf(const TemplateVersion& version) {
    return TemplateDraftValue{version.manifest, version.html,
                              version.tweak.empty() ? nlohmann::json() : version.tweak.toJson(),
                              version.note};
}

// The private folder of one request's prepared pictures, "tess-refs-" and
// eight characters of a fresh UUID in the temporary folder, removed with its
// files however the request ends. A name that exists already is never
// reused, so nothing of somebody else's is written into or removed.
class ReferenceFolder {
public:
    ReferenceFolder() {
        std::error_code error;
        // If the temporary folder cannot be found, error is set, the loop never runs and path_
        // stays empty.
        const fs::path temp = fs::temp_directory_path(error);
        for (int attempt = 0; attempt < 8 && !error; ++attempt) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
            fs::path candidate = temp / ("tess-refs-" + id.toStdString());
            std::error_code made;
            // create_directory returns false without an error when the folder already exists, so a
            // taken name leads to another attempt instead of being adopted.
            if (fs::create_directory(candidate, made)) {
                fs::permissions(candidate, fs::perms::owner_all, made);
                path_ = std::move(candidate);
                return;
            }
        }
    }
    // Uses the overload with an error code, because an exception must not leave a destructor. An
    // empty path means there is nothing to remove.
    ~ReferenceFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Not copyable, since the first copy to be destroyed would remove the folder while the other
    // still pointed at it.
    ReferenceFolder(const ReferenceFolder&) = delete;
    ReferenceFolder& operator=(const ReferenceFolder&) = delete;
    // Empty when no folder could be made; the request then goes without pictures.
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TemplateWrenlowState::TemplateWrenlowState(ComposerState& composer, const std::optional<std::string>& editing,
                                           QObject* parent)
    : QObject(parent), composer_(composer), library_(composer.handover().dataDir()) {
    checkTimer_.setSingleShot(true);
    // The task is read when the timer fires, not when it was started, so the newest check is the
    // one that runs.
    connect(&checkTimer_, &QTimer::timeout, this, [this] {
        if (checkTask_) startCheck(checkTask_);
    });
    const auto& set = composer.set();
    // The first language of the open set wins; without a set, or with a set that has no languages,
    // the composer's own language is used.
    shown_.previewLocale = set && !set->locales.empty() ? set->locales.front() : composer.locale();
    if (!editing) return;
    // An id the library does not know leaves the state as empty as for a new template.
    if (auto stored = library_.get(*editing)) {
        shown_.name = stored->name;
        // The name and the chat lines are read from the stored template before it is moved away.
        shown_.lines = lines(*stored);
        shown_.template_ = std::move(*stored);
        // Checks at once, without the pause: there is no burst of edits to wait out when a
        // template opens.
        recheck(true);
    }
}

TemplateWrenlowState::~TemplateWrenlowState() {
    // Whatever still runs finds the state gone; stopping spares the user's
    // AI a repair call nobody would see.
    if (aiTask_) aiTask_->stop.request_stop();
    // This only asks the workers to stop and does not wait for them. They hold their own share of
    // the task object, so it outlives this state.
    if (checkTask_) checkTask_->stop.request_stop();
}

// ---- Published ----

void TemplateWrenlowState::setName(const std::string& name) {
    // An unchanged value ends here without an announcement, so a field that writes back what it
    // was just shown cannot start a loop. The setters for the input, pictures, language, shot and
    // code view do the same.
    if (name == shown_.name) return;
    shown_.name = name;
    announce();
}

// Puts the name, template and chat in place under a single announcement, and starts no check
// itself.
void TemplateWrenlowState::restore(UserTemplate made, std::vector<WrenlowLine> chat) {
    shown_.name = made.name;
    shown_.template_ = std::move(made);
    shown_.lines = std::move(chat);
    announce();
}

void TemplateWrenlowState::setInput(const std::string& input) {
    if (input == shown_.input) return;
    shown_.input = input;
    announce();
}

void TemplateWrenlowState::setPending(std::vector<Path> pending) {
    if (pending == shown_.pending) return;
    shown_.pending = std::move(pending);
    announce();
}

void TemplateWrenlowState::setPreviewLocale(const std::string& locale) {
    if (locale == shown_.previewLocale) return;
    shown_.previewLocale = locale;
    announce();
}

void TemplateWrenlowState::setPreviewShot(int index) {
    if (index == shown_.previewShot) return;
    shown_.previewShot = index;
    announce();
}

void TemplateWrenlowState::setShowCode(bool show) {
    if (show == shown_.showCode) return;
    shown_.showCode = show;
    announce();
}

// ---- Derived ----

bool TemplateWrenlowState::isNew() const {
    // The library is asked on each call, so a successful save turns this false without a flag to
    // maintain.
    return !shown_.template_ || !library_.get(shown_.template_->id);
}

// The settings as the window holds them (the model keeps them current), not
// read again from the database on the GUI thread.
std::string TemplateWrenlowState::provider() const {
    return composer_.settingsModel().shownSettings().aiProvider;
}

std::string TemplateWrenlowState::routeLine() const {
    const WrenlowSettings& settings = composer_.settingsModel().shownSettings();
    const std::string& id = settings.aiProvider;
    std::string ending;
    // The key is tested before the id, so "your plan" is left for providers that neither use a key
    // nor run locally.
    if (settings.usesAPIKey(id))
        ending = "your key";
    else if (id == "ollama")
        ending = platform::localWords("on this Mac");
    else
        ending = "your plan";
    return AIRunner::displayName(id) + " · " + ending;
}

TemplatePromptContext TemplateWrenlowState::context() const {
    TemplatePromptContext context;
    context.appName = composer_.app().name;
    if (const auto& set = composer_.set()) {
        for (const std::string& locale : set->locales) {
            if (set->shots.empty()) continue;
            ShotText picked;
            // Starts below zero so that the first shot is taken even with an empty caption. With
            // caption lengths 5, 9 and 9, the second shot is picked.
            qsizetype longest = -1;
            for (const Shot& shot : set->shots) {
                // A shot without text in this language counts as one with an empty caption.
                auto found = shot.texts.find(locale);
                ShotText text = found != shot.texts.end() ? found->second : ShotText{};
                const qsizetype length = captionLength(text.caption);
                // Only a strictly longer caption wins: ties keep the earlier shot.
                if (length > longest) {
                    longest = length;
                    picked = std::move(text);
                }
            }
            // A language whose captions are all empty gives no sample.
            if (!picked.caption.empty())
                context.samples.push_back({locale, picked.caption, picked.subcaption});
        }
    }
    if (const auto& colour = composer_.iconColor()) context.iconColor = colour->hex();
    return context;
}

// ---- Reference pictures ----

void TemplateWrenlowState::addReferences(const std::vector<Path>& urls) {
    std::vector<Path> kept;
    for (const auto& url : urls)
        if (isPictureName(url)) kept.push_back(url);
    // Counted before the limit is applied, so the message can tell that something was left out.
    // With two pending and two new pictures, four are offered, one is added and the message
    // appears; files that are not pictures do not count.
    const std::size_t offered = shown_.pending.size() + kept.size();
    std::vector<Path> next = shown_.pending;
    for (const auto& url : kept)
        if (next.size() < maxReferences) next.push_back(url);
    setPending(std::move(next));
    if (offered > maxReferences) composer_.feedback().flash("Up to three reference pictures.");
}

void TemplateWrenlowState::pickReferences() {
    const QString message = QStringLiteral(
        "Up to three screenshots whose look you like. Their words and brands are never copied.");
    std::vector<Path> chosen;
    if (seams_.filePicker) {
        chosen = seams_.filePicker(message);
    } else {
        FileChooser dialog(nullptr, message);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // Both spellings are listed because name filters can be case sensitive. addReferences()
        // tests the extension again, whatever the dialog let through.
        dialog.setNameFilter(
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.heic *.webp *.PNG *.JPG *.JPEG *.HEIC *.WEBP)"));
        dialog.setLabelText(QFileDialog::LookIn, message);
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    }
    if (!chosen.empty()) addReferences(chosen);
}

// ---- The AI round ----

void TemplateWrenlowState::send() {
    const QString trimmed = qs(shown_.input).trimmed();
    // One request at a time: busy is both the text shown and the lock that keeps a second send
    // out.
    if (trimmed.isEmpty() || shown_.busy) return;
    const std::string text = trimmed.toStdString();
    std::vector<Path> references = std::move(shown_.pending);
    // A moved-from vector has no promised content, so it is cleared explicitly.
    shown_.pending.clear();
    shown_.input.clear();
    // The chat line is given the pictures here, before the job's capture moves the list away.
    shown_.lines.push_back(WrenlowLine::user(text, references));
    const std::string providerId = provider();
    shown_.busy = AIRunner::displayName(providerId) + " is writing the template…";

    // Stays unset for a first request, and the history stays empty with it.
    std::optional<TemplateDraftValue> current;
    std::vector<std::string> history;
    if (shown_.template_ && shown_.template_->version()) {
        current = draftOf(*shown_.template_->version());
        // Only requests up to the version in view are passed on. With three versions and the
        // second in view, those of the first two go along and the third is left out.
        for (std::size_t i = 0; i <= shown_.template_->index(); ++i)
            if (const auto& request = shown_.template_->versions[i].request) history.push_back(*request);
    }
    const TemplatePromptContext prompt = context();
    // The job captures core beside the maker, so the object handed to live() by reference stays
    // alive until the job ends. The maker and the prompt are built here because they read the
    // composer; the worker gets only what it captured.
    auto core = composer_.handover().sharedWrenlow();
    TemplateMaker maker =
        seams_.makerOverride ? *seams_.makerOverride : TemplateMaker::live(*core, checker());

    auto request = std::make_shared<Request>();
    aiTask_ = request;
    announce();

    // The worker only carries this pointer. It is tested and used back on the application's
    // thread, where the state lives.
    QPointer<TemplateWrenlowState> guard(this);
    workPool().start([guard, request, core, maker = std::move(maker), text, providerId,
                      references = std::move(references), current = std::move(current),
                      history = std::move(history), prompt] {
        std::optional<TemplateAIResult> result;
        std::exception_ptr error;
        {
            // The inner block removes the prepared pictures before the result is posted, but not
            // before make() has finished with them.
            ReferenceFolder folder;
            try {
                std::vector<std::string> prepared;
                if (!folder.path().empty())
                    for (const auto& file : TemplateReferences::prepare(references, folder.path()))
                        prepared.push_back(file.string());
                result = maker.make(text, prepared, current, history, prompt, request->stop.get_token());
            } catch (...) {
                // An exception must not leave the worker, so it travels to the other thread as a
                // value. Either result or error is set afterwards.
                error = std::current_exception();
            }
        }
        // Posted to the application object, not to the state, which may be destroyed while the
        // worker runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, request, result = std::move(result), error, text, providerId] {
                // After a stop, busy was already cleared and may by now belong to a newer request,
                // so a late result must not touch it.
                if (!guard || request->stop.stop_requested()) return;
                guard->ended(request);
                if (result) {
                    guard->finish(*result, text, providerId);
                    return;
                }
                guard->shown_.busy.reset();
                try {
                    // Thrown again only to tell a cancellation, which stays silent, from a
                    // failure, which gets a chat line.
                    std::rethrow_exception(error);
                } catch (const CancellationError&) {
                    // A stop the user asked for ends without a line.
                } catch (...) {
                    guard->shown_.lines.push_back(
                        WrenlowLine::failure(PlainError::describe(std::current_exception())));
                }
                guard->announce();
            },
            Qt::QueuedConnection);
    });
}

void TemplateWrenlowState::ended(const std::shared_ptr<Request>& request) {
    // A newer request may have taken the place already; it must stay.
    if (aiTask_ == request) aiTask_.reset();
}

void TemplateWrenlowState::finish(const TemplateAIResult& result, const std::string& request,
                                  const std::string& provider) {
    shown_.busy.reset();
    // Without a draft only the chat and busy change; the template, its report and the dirty flag
    // stay as they were.
    if (!result.draft) {
        shown_.lines.push_back(WrenlowLine::failure(result.failure.value_or(
            "The AI's answer did not pass the checks. Your last good version stays.")));
        announce();
        return;
    }
    const TemplateDraftValue& draft = *result.draft;
    // With an empty note, a template named "Bold" and a repair, the line reads "Made Bold. Fixed
    // after one check."
    std::string note = draft.note.empty() ? "Made " + draft.manifest.name + "." : draft.note;
    if (result.repaired) note += " Fixed after one check.";

    TemplateVersion version;
    version.manifest = draft.manifest;
    version.html = draft.html;
    // JSON null, or an object that does not parse as a tweak, leaves the version with its default
    // tweak.
    if (draft.tweak.is_object())
        if (auto tweak = TemplateTweak::fromJson(draft.tweak)) version.tweak = *tweak;
    version.request = request;
    version.note = note;
    version.author = "ai:" + provider;
    version.at = Clock::nowISO();

    if (!shown_.template_) {
        shown_.template_ =
            UserTemplate(UserTemplate::newId(), draft.manifest.name, "ai:" + provider, std::move(version));
        // Only the first result sets the name; later rounds keep the one in the Name field.
        shown_.name = draft.manifest.name;
    } else {
        UserTemplate copy = *shown_.template_;
        copy.push(std::move(version));
        shown_.template_ = std::move(copy);
    }
    // The maker checked this version at every size already; a check of an
    // earlier version that is still waiting or running must not replace it.
    cancelCheck();
    // cancelCheck() leaves this flag alone, so it is cleared here; otherwise save() would keep
    // asking to wait.
    shown_.checking = false;
    shown_.report = result.report;
    shown_.dirty = true;
    // Versions are counted from zero but shown from one, so index 2 appears as version 3.
    shown_.lines.push_back(WrenlowLine::ai(note, static_cast<int>(shown_.template_->index()) + 1, true));
    announce();
}

void TemplateWrenlowState::stop() {
    // The flag is set before the pointer is dropped. The worker may run on, but its result is then
    // ignored, which is why busy has to be cleared here.
    if (aiTask_) aiTask_->stop.request_stop();
    aiTask_.reset();
    shown_.busy.reset();
    announce();
}

// ---- Version moves ----

void TemplateWrenlowState::tweak(const std::string& note, const UserTemplate::TweakChange& edit) {
    if (!shown_.template_) return;
    UserTemplate copy = *shown_.template_;
    copy.applyTweak(edit, note);
    shown_.template_ = std::move(copy);
    shown_.dirty = true;
    announce();
    // Announced first, so the edit shows at once, and checked after the pause. Each further edit
    // restarts the pause, so a quick series ends in one check of the last version.
    recheck(false);
}

void TemplateWrenlowState::undo() {
    // Index 0 is the first version, and there is nothing to go back to before it.
    if (!shown_.template_ || shown_.template_->current < 1) return;
    UserTemplate copy = *shown_.template_;
    copy.current -= 1;
    shown_.template_ = std::move(copy);
    // Rebuilds the chat to end at the version now in view. Lines that belong to no version, such
    // as a failed request, disappear with it.
    shown_.lines = lines(*shown_.template_);
    shown_.dirty = true;
    announce();
    recheck(false);
}

void TemplateWrenlowState::go(int to) {
    // The negative case is tested before the cast, which would turn it into a huge index.
    if (!shown_.template_ || to < 0 || static_cast<std::size_t>(to) >= shown_.template_->versions.size())
        return;
    UserTemplate copy = *shown_.template_;
    copy.current = to;
    shown_.template_ = std::move(copy);
    shown_.dirty = true;
    announce();
    recheck(false);
}

// ---- Saving ----

void TemplateWrenlowState::save() {
    if (!shown_.template_ || !shown_.template_->version()) return;
    Feedback& feedback = composer_.feedback();
    UserTemplate copy = *shown_.template_;
    // A blank name falls back to the one in the manifest; a longer one is cut to maxName code
    // points, so no character is split in its encoding.
    const QString typed = qs(shown_.name).trimmed();
    copy.name = typed.isEmpty() ? shown_.template_->version()->manifest.name
                                : stillbrook::TextTools::firstCodePoints(typed.toStdString(), maxName);
    // During the pause before a check the report at hand is an older
    // version's, so it cannot judge this one. Before any report exists (the
    // first check of a template just opened) nothing is judged, and the
    // save goes ahead.
    if (shown_.checking && shown_.report) {
        feedback.flash("Wait for the checks to finish.");
        return;
    }
    if (shown_.report && !shown_.report->failures().empty()) {
        const auto failures = shown_.report->failureLines();
        // Only the first failing line is shown.
        feedback.flash("Fix the checks first: " + (failures.empty() ? std::string() : failures.front()));
        return;
    }
    try {
        // Written before the state changes, so after an error the template is still marked dirty
        // and keeps its old name.
        library_.save(copy);
    } catch (const std::exception& error) {
        feedback.flash(PlainError::describe(error));
        return;
    }
    // Copied out because the template is moved away on the next line.
    const std::string id = copy.id;
    shown_.template_ = std::move(copy);
    shown_.dirty = false;
    announce();
    feedback.flash("Saved to My templates");
    // The selection first, so that the library page finds it when the page
    // switch builds it.
    ComposerState& composer = composer_;
    // From here on only the local reference is used, so no member is needed even if the page
    // switch takes this page and its state away.
    composer.setLibrarySelection(id);
    composer.setPage(ComposerPage::library());
}

std::vector<WrenlowLine> TemplateWrenlowState::lines(const UserTemplate& stored) {
    std::vector<WrenlowLine> made;
    // The loop below includes its upper bound, so an empty list has to leave first.
    if (stored.versions.empty()) return made;
    for (std::size_t i = 0; i <= stored.index(); ++i) {
        const TemplateVersion& version = stored.versions[i];
        // Only the text of a request is restored here; its pictures are not passed.
        if (version.request) made.push_back(WrenlowLine::user(*version.request));
        // Tweaks made by hand get no answer line. A version that carries a failure keeps its line,
        // flagged as not good.
        if (version.author != "tweak")
            made.push_back(WrenlowLine::ai(version.note, static_cast<int>(i) + 1, !version.failure));
    }
    return made;
}

// ---- Checks and preview plans ----

std::optional<ComposerTemplate> TemplateWrenlowState::compiled() const {
    if (!shown_.template_ || !shown_.template_->version()) return std::nullopt;
    // Compiled under the name as typed, or the template's own name while the field is empty.
    return UserTemplate::compile(*shown_.template_->version(), shown_.template_->id,
                                 shown_.name.empty() ? shown_.template_->name : shown_.name);
}

std::shared_ptr<const RenderTemplateChecker> TemplateWrenlowState::checker() const {
    // The samples are gathered when the checker is made, so later caption edits need a new
    // checker. Without an open set the list is empty.
    std::vector<TemplateCheckSample> samples;
    if (const auto& set = composer_.set())
        samples = RenderTemplateChecker::samples(*set, composer_.findings().context());
    return std::make_shared<RenderTemplateChecker>(std::move(samples), checkRender());
}

void TemplateWrenlowState::setCheckRender(Render render) {
    checkRender() = std::move(render);
}

// Ends a check in either phase, waiting on the timer or running on a worker. The checking flag is
// left to the caller.
void TemplateWrenlowState::cancelCheck() {
    checkTimer_.stop();
    if (checkTask_) checkTask_->stop.request_stop();
    checkTask_.reset();
}

void TemplateWrenlowState::recheck(bool now) {
    if (checkTask_) checkTask_->stop.request_stop();
    checkTimer_.stop();
    auto tpl = compiled();
    if (!tpl) return;
    auto check = std::make_shared<Check>();
    check->compiled = std::move(*tpl);
    check->checker = checker();
    shown_.checking = true;
    // Set before the timer starts, because the timer's callback takes the check from here.
    checkTask_ = check;
    announce();
    if (now)
        startCheck(check);
    else
        checkTimer_.start(seams_.checkPause);
}

void TemplateWrenlowState::startCheck(const std::shared_ptr<Check>& check) {
    if (check->stop.stop_requested()) return;
    QPointer<TemplateWrenlowState> guard(this);
    workPool().start([guard, check] {
        // The job may have waited in the pool while a newer edit replaced it. Once begun, the
        // check runs to its end, since the flag is not passed to the checker.
        if (check->stop.stop_requested()) return;
        TemplateCheckReport report = check->checker->check(check->compiled);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, check, report = std::move(report)]() mutable {
                if (guard) guard->checked(check, std::move(report));
            },
            Qt::QueuedConnection);
    });
}

void TemplateWrenlowState::checked(const std::shared_ptr<Check>& check, TemplateCheckReport report) {
    // A superseded check stores nothing, even when its render completed.
    if (check->stop.stop_requested() || check != checkTask_) return;
    checkTask_.reset();
    shown_.report = std::move(report);
    shown_.checking = false;
    announce();
}

std::optional<PlannedRender> TemplateWrenlowState::plan(const Shot& shot, const std::string& sizeId,
                                                        const std::string& locale) const {
    // The composer plans the shot as for its current template; only the template and its colours
    // are then exchanged.
    auto planned = composer_.findings().plan(shot, locale, sizeId);
    if (!planned) return std::nullopt;
    auto tpl = compiled();
    if (!tpl) return std::nullopt;
    // The edited template in its own colours, whatever overrides the set
    // carries for its current template.
    planned->job.fill.colors = ComposerColors::resolve(tpl->manifest, {});
    // Moved last, because the colours above are resolved from its manifest.
    planned->job.template_ = std::move(*tpl);
    return planned;
}

}  // namespace quillmere
