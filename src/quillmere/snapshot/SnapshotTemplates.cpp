/*
 * Fills the template library from canned answers and sets the hooks that decide which template
 * page opens and what it holds. configureWorkshop seeds first, then either selects a template in
 * the library or leaves a preparation hook, which the editor page runs on its new state. For the
 * editor screens that carry a conversation, the hook also publishes that state through the shared
 * pointer `wrenlow`, which settle later polls. So the set-up has to come before the page is built,
 * and settle after it.
 */
#include "quillmere/snapshot/SnapshotTemplates.h"

#include <algorithm>
#include <cmath>

#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/demo/DemoTemplates.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/templateai/TemplateMaker.h"

namespace quillmere {

namespace fs = std::filesystem;
using stillbrook::TemplateVersion;
using stillbrook::UserTemplate;

namespace {

// Matched at the start of a screen name, so "screenshots-tweak" also covers
// "screenshots-tweak-code" and "screenshots-newtemplate" covers "screenshots-newtemplate-empty".
constexpr const char* prefixes[] = {"screenshots-templates", "screenshots-newtemplate", "screenshots-tweak",
                                    "screenshots-simulator"};

// The first version of a canned answer, by an AI, now.
std::optional<TemplateVersion> cannedVersion(std::string_view answer, std::string_view request,
                                             const std::string& at) {
    // Only the parser is wanted here, so the maker gets a runner that answers with an empty string
    // and no AI is called.
    const stillbrook::TemplateMaker reader([](const std::string&, const std::vector<std::string>&,
                                              std::stop_token) -> std::string { return {}; },
                                           nullptr);
    const auto draft = reader.parse(std::string(answer));
    if (!draft) return std::nullopt;
    TemplateVersion v;
    v.manifest = draft->manifest;
    v.html = draft->html;
    // The tweak is optional: when it is no object, or fromJson does not accept it, the version
    // keeps its default tweak and still counts as read.
    if (draft->tweak.is_object())
        if (auto tweak = stillbrook::TemplateTweak::fromJson(draft->tweak)) v.tweak = *tweak;
    v.request = std::string(request);
    v.note = draft->note;
    v.author = "ai:claude";
    v.at = at;
    return v;
}

// The next version of a conversation: the one before with a new request,
// note and tweak change.
TemplateVersion followUp(TemplateVersion v, const std::string& request, const std::string& note,
                         const std::function<void(stillbrook::TemplateTweak&)>& change) {
    // `v` is a copy, so the earlier version stays as it was; manifest, html, author and time carry
    // over unchanged.
    v.request = request;
    v.note = note;
    change(v.tweak);
    return v;
}

void recolour(stillbrook::TemplateManifest& manifest, const std::string& role, const std::string& value) {
    auto found = std::find_if(manifest.colors.begin(), manifest.colors.end(),
                              [&](const auto& c) { return c.role == role; });
    // A manifest without this role is left as it is; with several of the same role only the first
    // changes.
    if (found != manifest.colors.end()) found->value = value;
}

template <typename Save>
void quietly(Save save) {
    // A seed that cannot be written leaves the pictures showing what is there.
    try {
        save();
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: a seed template not saved: " +
                              stillbrook::PlainError::describe(error));
    }
}

// Returns a copy of the first match, so the result outlives a temporary list passed in.
std::optional<UserTemplate> named(const std::vector<UserTemplate>& list, const std::string& name) {
    for (const auto& t : list)
        if (t.name == name) return t;
    return std::nullopt;
}

// The editor after a conversation of three requests on a copy of "Ember
// tilt" (the saved one stays as it is), plus one round of tweaks for the
// tweak screens.
void workshop(TemplateWrenlowState& state, UserTemplate ember, const std::string& screen, AppModel& model) {
    // settle waits on this state; the QPointer turns null by itself when the editor is destroyed.
    SnapshotComposerP2b::wrenlow = &state;
    ember.id = UserTemplate::newId();
    if (screen.rfind("screenshots-tweak", 0) == 0) {
        ember.applyTweak(
            [](stillbrook::TemplateManifest& manifest, stillbrook::TemplateTweak& tweak) {
                tweak.font = "Avenir Next";
                tweak.weight = 800;
                tweak.captionSize = 38;
                tweak.captionAt = "top";
                tweak.tilt = -9;
                tweak.phoneX = 0.5;
                auto glow = std::find_if(manifest.colors.begin(), manifest.colors.end(),
                                         [](const auto& c) { return c.name == "--glow"; });
                if (glow != manifest.colors.end()) glow->value = "#FF5A36";
            },
            "Tweaks");
        state.setShowCode(screen == "screenshots-tweak-code");
    }
    // The chat lines are read from `ember` before it is moved into the state below, and after the
    // tweaks, so they come from the tweaked copy.
    auto chat = TemplateWrenlowState::lines(ember);
    if (!chat.empty()) chat.front().references = {SnapshotComposerP2b::referencePicture(model)};
    state.restore(std::move(ember), std::move(chat));
    state.setPreviewLocale("de-DE");
    state.recheck(true);
}

}  // namespace

bool SnapshotComposerP2b::handles(const std::string& screen) {
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const char* prefix) { return screen.rfind(prefix, 0) == 0; });
}

void SnapshotComposerP2b::configureWorkshop(AppModel& model, const std::string& screen) {
    const bool workshopScreen = screen == "screenshots-newtemplate" || screen == "screenshots-tweak" ||
                                screen == "screenshots-tweak-code";
    const bool emptyScreen = screen == "screenshots-newtemplate-empty";
    // The simulator's screens set themselves up elsewhere.
    if (screen != "screenshots-templates" && !workshopScreen && !emptyScreen) return;
    // This library object lives only for this call; what the editor needs later is copied into the
    // hook.
    stillbrook::TemplateLibrary library(model.wrenlow().dataDir());
    const auto seeded = seedLibrary(library);
    if (!seeded) return;
    if (screen == "screenshots-templates") {
        page = ComposerPage::library();
        librarySelection = seeded->first.id;
        ComposerHooks::selectIndex = 0;
        return;
    }
    page = ComposerPage::wrenlow(std::nullopt);
    if (emptyScreen) {
        WrenlowHooks::prepare = [](QObject& made) {
            if (auto* state = qobject_cast<TemplateWrenlowState*>(&made))
                state->setInput(std::string(stillbrook::DemoTemplates::emberRequest));
        };
        return;
    }
    // `ember` is captured by value because `seeded` ends with this function, and each run of the
    // hook works on a fresh copy. `model` is captured by reference and must outlive the hook.
    WrenlowHooks::prepare = [ember = seeded->first, screen, &model](QObject& made) {
        if (auto* state = qobject_cast<TemplateWrenlowState*>(&made)) workshop(*state, ember, screen, model);
    };
}

std::optional<std::pair<UserTemplate, UserTemplate>> SnapshotComposerP2b::seedLibrary(
    stillbrook::TemplateLibrary& library) {
    // Found by name, since the ids are made anew at each seeding. Both must be there for the early
    // return.
    if (named(library.all(), "Ember tilt")) {
        const auto again = library.all();
        auto ember = named(again, "Ember tilt");
        auto mint = named(again, "Mint stack");
        if (ember && mint) return std::pair{*ember, *mint};
    }
    const std::string at = stillbrook::Clock::nowISO();
    auto first =
        cannedVersion(stillbrook::DemoTemplates::emberAnswer, stillbrook::DemoTemplates::emberRequest, at);
    auto mintFirst =
        cannedVersion(stillbrook::DemoTemplates::mintAnswer, stillbrook::DemoTemplates::mintRequest, at);
    // Both answers are read before anything is saved, so a failed read leaves the library
    // untouched.
    if (!first || !mintFirst) return std::nullopt;
    // Makes the first version agree with the next note: the caption sizes run 34, 40, 40, the
    // third version being built on the second.
    first->tweak.captionSize = 34;
    UserTemplate ember(UserTemplate::newId(), "Ember tilt", "ai:claude", *first);
    const TemplateVersion second = followUp(*first, "bigger caption",
                                            "Caption 34 \u2192 40 pt. On iPad it wrapped to three lines, so "
                                            "I kept the phone narrower to leave the caption "
                                            "its area.",
                                            [](auto& tweak) { tweak.captionSize = 40; });
    ember.push(second);
    ember.push(followUp(second, "move the phone left",
                        "Phone moved 8% left; the caption now starts under its right edge.",
                        [](auto& tweak) { tweak.phoneX = 0.42; }));
    UserTemplate mint(UserTemplate::newId(), "Mint stack", "ai:claude", *mintFirst);
    // Each save has its own guard, so one failure does not stop the next, and the pair is returned
    // from memory either way.
    quietly([&] { library.save(ember); });
    quietly([&] { library.save(mint); });
    quietly([&] {
        UserTemplate plain = library.duplicate("bold");
        plain.name = "Plain dark";
        TemplateVersion dark = *plain.version();
        recolour(dark.manifest, "background", "#0E1012");
        recolour(dark.manifest, "accent", "#FF7A1A");
        dark.note = "Near-black, orange accent";
        dark.author = "tweak";
        // The copied version brings its own request and failure along; neither belongs to this
        // recolouring.
        dark.request.reset();
        dark.failure.reset();
        dark.at = stillbrook::Clock::nowISO();
        plain.push(dark);
        library.save(plain);
    });
    return std::pair{ember, mint};
}

fs::path SnapshotComposerP2b::referencePicture(AppModel& model) {
    const fs::path file = model.wrenlow().dataDir() / "reference.png";
    std::error_code ec;
    if (fs::exists(file, ec)) return file;
    constexpr std::int64_t width = 300, height = 650;
    stillbrook::Bitmap picture = stillbrook::Bitmap::filled(width, height, 0, 0, 0);
    // Clamps to 0–1, then rounds to a byte: 0.12 gives 30.6, stored as 31.
    auto channel = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    auto set = [&](std::int64_t x, std::int64_t row, double r, double g, double b) {
        // Three bytes a pixel, rows without padding: x 2 in row 1 starts at (300 + 2) * 3 = 906.
        auto* px = picture.rgb.data() + (row * width + x) * 3;
        px[0] = channel(r);
        px[1] = channel(g);
        px[2] = channel(b);
    };
    // Drawn with the origin at the bottom left: row 0 of the bitmap is y 649.
    for (std::int64_t row = 0; row < height; ++row) {
        // Height of the pixel's centre, from about 0.999 in row 0 to 0.001 in row 649, so the
        // orange lies at the bottom and darkens upwards.
        const double t = (height - 1 - row + 0.5) / double(height);
        for (std::int64_t x = 0; x < width; ++x)
            set(x, row, 0.85 + (0.08 - 0.85) * t, 0.35 + (0.03 - 0.35) * t, 0.08 + (0.04 - 0.08) * t);
    }
    // Takes `y` as the lower edge and flips it: y 90 with height 22 fills rows 559 up to 538.
    // Nothing is clipped, so a rectangle must lie within 300 × 650.
    auto rect = [&](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, double r, double g,
                    double b) {
        for (std::int64_t yy = y; yy < y + h; ++yy)
            for (std::int64_t xx = x; xx < x + w; ++xx) set(xx, height - 1 - yy, r, g, b);
    };
    // Later rectangles paint over earlier ones: the light screen sits 8 pixels inside the dark
    // body on every side, so the body must come first.
    rect(70, 200, 160, 330, 0.12, 0.12, 0.14);
    rect(78, 208, 144, 314, 0.95, 0.93, 0.90);
    rect(30, 90, 200, 22, 1, 1, 1);
    rect(30, 60, 140, 14, 1, 1, 1);
    // The check at the top takes any existing file as it is, so a half-written picture would be
    // kept by later runs. If encoding or writing fails, the path is still returned.
    if (auto png = stillbrook::ComposerImageIO::encode(picture, stillbrook::ComposerFormat::png))
        quietly([&] { stillbrook::platform::writeFileAtomically(file, *png); });
    return file;
}

void SnapshotComposerP2b::settle() {
    // Ends at once when no editor state was published, as on the library and empty screens. The
    // pointer is read again on each pass, so an editor closed meanwhile ends the wait too.
    Snapshot::pumpUntil([] { return !wrenlow || !wrenlow->shown().checking; }, 90);
    auto& thumbs = ComposerThumbs::shared();
    // thumbs.settle(0) is asked only once no thumbnail is running; both must hold, or the time
    // limit ends the wait.
    Snapshot::pumpUntil([&thumbs] { return thumbs.running() == 0 && thumbs.settle(0); }, 30);
    Snapshot::pump(0.4);
}

}  // namespace quillmere
