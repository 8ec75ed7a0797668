// The editor's columns on a real editor state over a real database and
// template folder, with the fake renderer: the tweak panel's changes become
// tweak versions with the right notes and values, the check summary and
// the code view show the current version, and the preview picks the shot,
// language and sizes it draws. Each column is also drawn in both looks.
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <array>

#include "Pointer.h"
#include "WrenlowFixture.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ShotControls.h"
#include "quillmere/templateeditor/ColumnsInstall.h"
#include "quillmere/templateeditor/TemplateWrenlowPage.h"
#include "quillmere/templateeditor/TweakPanel.h"
#include "quillmere/templateeditor/TweakSlider.h"
#include "quillmere/templateeditor/WrenlowChecks.h"
#include "quillmere/templateeditor/WrenlowPreview.h"
#include "quillmere/theme/Fields.h"
#include "stillbrook/facade/checks/CheckWork.h"

namespace wrenlowtest {

namespace {

using stillbrook::TemplateAIResult;
using stillbrook::TemplateCheckReport;
using stillbrook::TemplateDraftValue;
using stillbrook::TemplateTweak;

// A manifest with the colours given as (name, label, value, role).
json colourful(const std::vector<std::array<std::string, 4>>& colours) {
    json m = manifest("Glow");
    // The fixture's own colours are replaced by a fresh array, so the manifest holds just the
    // colours passed in.
    m["colors"] = json::array();
    // Each entry is a list of pairs that start with a string, which the JSON library turns into an
    // object and not into a nested array.
    for (const auto& c : colours)
        m["colors"].push_back({{"name", c[0]}, {"label", c[1]}, {"value", c[2]}, {"role", c[3]}});
    return m;
}

// The report the fixture's checker gives for an empty template. It is the default for drafted(),
// so an editor starts out with a finished check unless a test passes another report.
TemplateCheckReport passing() {
    return ChosenChecker().check(stillbrook::ComposerTemplate{});
}

// Adds to the fixture the steps these tests share: getting an editor past its first AI version,
// letting layout and thumbnails settle, saving pictures and sending pointer events.
class WrenlowColumnsTest : public WrenlowFixture {
protected:
    // An editor whose first version the AI has just written. Its checks
    // after a change wait, so that a test reads the versions undisturbed.
    std::unique_ptr<TemplateWrenlowState> drafted(ComposerState& c, TemplateTweak tweak = {},
                                                  std::optional<TemplateCheckReport> report = passing(),
                                                  json m = manifest("Glow")) {
        auto e = editor(c);
        TemplateAIResult result;
        // The parsed manifest is used without a check, so the JSON passed in must be one that
        // fromJson() accepts.
        result.draft =
            TemplateDraftValue{*TemplateManifest::fromJson(m), goodHtml, tweak.toJson(), "Soft glow."};
        result.report = std::move(report);
        // Handing over a finished result gives the editor its first version without an AI run. The
        // last argument ends up in that version's author, as "ai:" plus the name.
        e->finish(result, "dark and bold", "claude");
        // Set after finish(), so it affects the checks that later changes ask for. With so long a
        // pause the state stays at "checking" after a tweak, and several tests rely on that.
        e->seams().checkPause = 100000;
        return e;
    }
    // Waits for the thumbnails asked for so far and lets their pictures land.
    static bool rendered() {
        // settle() finishes the work, but the pictures reach the widgets through the event loop.
        // Events therefore run before the result is returned; false means some thumbnails were not
        // done.
        const bool done = ComposerThumbs::shared().settle();
        QCoreApplication::processEvents();
        return done;
    }
    // Shows a column at a size and lets its layout settle.
    static void showAt(QWidget& widget, QSize size) {
        widget.resize(size);
        widget.show();
        // Handling one round of layout events can post further ones for nested widgets, so a
        // single pass could leave inner sizes out of date.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Both looks, with the thumbnails drawn.
    static void pictures(QWidget& widget, const std::string& name) {
        ComposerThumbs::shared().settle();
        // Events run after each switch so that the widgets take on the new look before they are
        // saved.
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QCoreApplication::processEvents();
            save(widget, name + (dark ? "-dark.png" : "-light.png"));
        }
        // The override is global. Left in place, it would make the tests that follow draw in the
        // dark look.
        Vedor::setAppearanceOverride(std::nullopt);
    }
    // Presses at the first x, moves through the rest and releases at the last. The list must not
    // be empty; with a single x it is a plain click on the track, with no move between press and
    // release.
    static void drag(TweakSlider& slider, std::vector<double> xs) {
        pointer(slider, QEvent::MouseButtonPress, {xs.front(), 10});
        for (std::size_t i = 1; i < xs.size(); ++i) pointer(slider, QEvent::MouseMove, {xs[i], 10});
        pointer(slider, QEvent::MouseButtonRelease, {xs.back(), 10});
    }
    // Finds a menu entry by its exact text and gives null when there is none. A separator has no
    // text, so it is not matched by a title.
    static QAction* action(QMenu& menu, const QString& title) {
        for (QAction* a : menu.actions())
            if (a->text() == title) return a;
        return nullptr;
    }
};

// ---- Tweak panel ----

TEST_F(WrenlowColumnsTest, TweakPanelWithoutATemplateOnlyExplains) {
    auto c = composer();
    // This editor has been given no result, so it has no template. That is the state in which the
    // panel's accessors return null or an empty list.
    auto e = editor(*c);
    TweakPanel panel(*e);
    showAt(panel, {236, 600});
    EXPECT_EQ(panel.codeButton(), nullptr);
    EXPECT_EQ(panel.fontSelect(), nullptr);
    EXPECT_EQ(panel.slider("Caption size"), nullptr);
    EXPECT_TRUE(panel.swatches().empty());
    QStringList texts;
    // isVisibleTo() leaves out labels hidden inside the panel, so the count of one means that the
    // explanation is the only text a user sees.
    for (auto* label : panel.findChildren<QLabel*>())
        if (label->isVisibleTo(&panel)) texts << label->text();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(
        texts[0].startsWith("Colours, font, caption size and position, phone tilt and position appear here"));
    pictures(panel, "tweak-panel-empty");
}

TEST_F(WrenlowColumnsTest, DraggingTheCaptionSliderMakesOneTweakVersionAfterTheAIVersion) {
    auto c = composer();
    auto e = drafted(*c);
    TweakPanel panel(*e);
    showAt(panel, {236, 800});
    TweakSlider* slider = panel.slider("Caption size");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 38) << "an unset size stands at 38";
    EXPECT_EQ(panel.readout("Caption size"), "38 pt");
    // 24...60 over the slider's width: from 38 to 44 in several moves.
    const double w = slider->width();
    // Turns a caption size into an x position on the track: 38 lies 14/36 of the way along and 44
    // lies 20/36.
    auto at = [w](double v) { return (v - 24) / 36 * w; };
    drag(*slider, {at(38), at(40), at(42.2), at(44)});
    const auto& t = *e->shown().template_;
    // Each move changes the tweak, but the changes join into the newest tweak version. The AI
    // version is not a tweak, so the first change had to start a new one after it.
    ASSERT_EQ(t.versions.size(), 2u) << "a drag is one tweak version";
    EXPECT_EQ(t.versions[0].author, "ai:claude") << "the AI version stays";
    EXPECT_EQ(t.versions[1].author, "tweak");
    EXPECT_EQ(t.versions[1].note, "Caption 44 pt");
    EXPECT_EQ(t.versions[1].tweak.captionSize, 44);
    // The current version is an index from 0, so 1 is the tweak version just added.
    EXPECT_EQ(t.current, 1);
    EXPECT_TRUE(e->shown().dirty);
    EXPECT_TRUE(e->shown().checking) << "checked after the pause";
    // The panel refreshes while the drag is under way. If it rebuilt the slider then, the
    // remaining moves and the release would go to a widget that no longer exists.
    EXPECT_EQ(panel.slider("Caption size"), slider) << "the dragged slider was kept";
    EXPECT_EQ(slider->value(), 44);
    EXPECT_EQ(panel.readout("Caption size"), "44 pt");
}

TEST_F(WrenlowColumnsTest, FieldsTheTemplateSetsHaveNoControlUntilTheTweakHoldsThem) {
    auto c = composer();
    auto plain = drafted(*c);
    TweakPanel unset(*plain);
    showAt(unset, {236, 800});
    // These fields have no default to show, unlike the caption size, which stands at 38 when
    // unset. Without a value in the tweak, each counts as unavailable and its accessor returns
    // null.
    EXPECT_EQ(unset.unavailableCount(), 3) << "caption position, tilt and phone position";
    EXPECT_EQ(unset.captionSegments(), nullptr);
    EXPECT_EQ(unset.slider("Phone tilt"), nullptr);
    EXPECT_EQ(unset.slider("Phone position"), nullptr);
    EXPECT_EQ(unset.fontSelect()->text(), "Inter Tight · Heavy");
    EXPECT_EQ(unset.deviceSegments()->selection(), "phone") << "no device shows the flat phone";
    EXPECT_EQ(unset.codeButton()->text(), "Show template code");

    // Sets each of the three fields that had no control above, plus a font and weight, so that the
    // same panel now has nothing unavailable.
    TemplateTweak tweak;
    tweak.captionAt = "bottom";
    tweak.tilt = -7;
    tweak.phoneX = 0.29;
    tweak.weight = 400;
    tweak.font = "Georgia";
    // A second editor on the same composer. Each editor holds its own template, so the first
    // panel's unset state doesn't mix with this one.
    auto set = drafted(*c, tweak);
    TweakPanel held(*set);
    showAt(held, {236, 900});
    EXPECT_EQ(held.unavailableCount(), 0);
    ASSERT_NE(held.captionSegments(), nullptr);
    EXPECT_EQ(held.captionSegments()->selection(), "bottom");
    EXPECT_EQ(held.readout("Phone tilt"), QString(QChar(0x2212)) + "7" + QChar(0x00B0));
    EXPECT_EQ(held.readout("Phone position"), "29%");
    EXPECT_EQ(held.fontSelect()->text(), "Georgia · Regular");
    pictures(held, "tweak-panel");

    // Moving the tilt to +3 from the middle of its track.
    TweakSlider* tilt = held.slider("Phone tilt");
    // The track runs from -15 to 15, so 18/30 of the width is -15 + 18 = 3. The single position
    // makes this a click and not a drag.
    drag(*tilt, {tilt->width() * 18.0 / 30});
    EXPECT_EQ(set->shown().template_->version()->note, "Tilt 3" + std::string("\u00B0"));
    EXPECT_EQ(set->shown().template_->tweak().tilt, 3);
    EXPECT_EQ(held.readout("Phone tilt"), "+3" + QString(QChar(0x00B0)));
    TweakSlider* phone = held.slider("Phone position");
    // The track runs from 0.2 to 0.8, so 0.58 lies (0.58 - 0.2) / 0.6, about 63%, along it.
    drag(*phone, {phone->width() * (0.58 - 0.2) / 0.6});
    EXPECT_EQ(set->shown().template_->version()->note, "Phone at 58%");
    // The position passes through pixels and doubles, so the stored value is compared with a
    // tolerance, while the note must read exactly 58%.
    EXPECT_NEAR(*set->shown().template_->tweak().phoneX, 0.58, 1e-9);
}

TEST_F(WrenlowColumnsTest, MenuAndSegmentPicksEachCallTweakWithTheirNote) {
    auto c = composer();
    auto e = drafted(*c);
    TweakPanel panel(*e);
    showAt(panel, {236, 800});
    QMenu* menu = panel.fontMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // Separators are written as a dash, so the comparison also fixes where the fonts end and the
    // weights begin.
    for (QAction* a : menu->actions()) titles << (a->isSeparator() ? QString("—") : a->text());
    EXPECT_EQ(titles, (QStringList{"Inter Tight  (built in)", "Avenir Next", "Futura", "Helvetica Neue",
                                   "Gill Sans", "Georgia", "Didot", "Rockwell", "—", "Medium", "Semibold",
                                   "Bold", "Heavy", "Black"}));

    // One menu pick: how to make it, the note it must leave and a test of the tweak it must
    // produce.
    struct Pick {
        std::function<void()> act;
        std::string note;
        std::function<bool(const TemplateTweak&)> holds;
    };
    // The order matters: the weight pick comes after Futura and must leave that font in place. The
    // menu is asked for again at each pick, so nothing depends on one menu object lasting through
    // a refresh. Picking Inter Tight writes it into the tweak although it already was the default.
    const std::vector<Pick> picks = {
        {[&] { action(*panel.fontMenu(), "Inter Tight  (built in)")->trigger(); }, "Font Inter Tight",
         [](const TemplateTweak& t) { return t.font == "Inter Tight"; }},
        {[&] { action(*panel.fontMenu(), "Futura")->trigger(); }, "Font Futura",
         [](const TemplateTweak& t) { return t.font == "Futura"; }},
        {[&] { action(*panel.fontMenu(), "Bold")->trigger(); }, "Weight Bold",
         [](const TemplateTweak& t) { return t.weight == 700 && t.font == "Futura"; }},
    };
    for (std::size_t i = 0; i < picks.size(); ++i) {
        picks[i].act();
        EXPECT_EQ(e->shown().template_->version()->note, picks[i].note);
        EXPECT_TRUE(picks[i].holds(e->shown().template_->tweak())) << picks[i].note;
        // A run of tweaks on the newest version stays one version.
        EXPECT_EQ(e->shown().template_->versions.size(), 2u) << picks[i].note;
    }
    EXPECT_EQ(panel.fontSelect()->text(), "Futura · Bold");

    // The device segments: "None", then "Flat phone" (already the look of
    // an unset device) still writes.
    Segments* device = panel.deviceSegments();
    // The segments act on the release, so no press is sent. The position comes from the item's own
    // rectangle and not from fixed pixels.
    auto pickSegment = [](Segments& segments, int index) {
        const QPointF at = segments.itemRect(index).center();
        pointer(segments, QEvent::MouseButtonRelease, at);
    };
    pickSegment(*device, 1);
    EXPECT_EQ(e->shown().template_->tweak().device, "none");
    EXPECT_EQ(e->shown().template_->version()->note, "No device frame");
    pickSegment(*panel.deviceSegments(), 0);
    EXPECT_EQ(e->shown().template_->tweak().device, "phone");
    EXPECT_EQ(e->shown().template_->version()->note, "Flat phone frame");
    // Picking the segment that is already selected is harmless: the note stays the same and no
    // version is added.
    pickSegment(*panel.deviceSegments(), 0);
    EXPECT_EQ(e->shown().template_->version()->note, "Flat phone frame");
    EXPECT_EQ(e->shown().template_->versions.size(), 2u);

    // After an undo the panel shows the AI version's values again.
    e->undo();
    // The font, weight and device picks all joined one tweak version, so a single undo goes
    // straight back to the AI version.
    EXPECT_EQ(panel.fontSelect()->text(), "Inter Tight · Heavy");
    EXPECT_EQ(panel.deviceSegments()->selection(), "phone");
}

TEST_F(WrenlowColumnsTest, SwatchesOpenTheColourPanelAndItsPicksBecomeTheColour) {
    auto c = composer();
    const json m = colourful({{"--bg", "Background", "#101010", "background"},
                              {"--ink", "Text", "rgba(255, 0, 0, 0.5)", "ink"},
                              {"--glow", "Glow", "sunset", "accent"}});
    auto e = drafted(*c, {}, passing(), m);
    TweakPanel panel(*e);
    showAt(panel, {236, 800});
    ASSERT_EQ(panel.swatches().size(), 3u);
    // The tooltip shows the value as the manifest writes it, here rgba(), and not a converted hex
    // form.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(panel.swatches()[1]->toolTip()).toPlainText(),
              "Text: rgba(255, 0, 0, 0.5)");

    // One colour panel serves all swatches. A click points it at that swatch and loads its colour
    // as the starting one.
    auto& target = ColorPanelTarget::shared();
    // The third swatch is pressed first on purpose: it must no longer receive picks once the first
    // swatch has been pressed.
    click(*panel.swatches()[2]);
    EXPECT_EQ(target.panel()->currentColor(), QColor(0, 0, 0)) << "an unreadable colour opens at black";
    click(*panel.swatches()[0]);
    EXPECT_EQ(target.panel()->currentColor(), QColor(0x10, 0x10, 0x10));
    // Calling changed() has the effect of a pick in the panel without driving its widgets. The
    // colour is stored as upper-case hex.
    target.changed(QColor(0xab, 0x12, 0xcd));
    EXPECT_EQ(e->shown().template_->version()->manifest.colors[0].value, "#AB12CD");
    EXPECT_EQ(e->shown().template_->version()->note, "Background colour");
    EXPECT_EQ(e->shown().template_->version()->author, "tweak");
    // Only the swatch pressed last receives picks, and a drag in the panel
    // stays one version.
    target.changed(QColor(0x20, 0x30, 0x40));
    EXPECT_EQ(e->shown().template_->version()->manifest.colors[0].value, "#203040");
    EXPECT_EQ(e->shown().template_->versions.size(), 2u);
    // The neighbouring colour keeps its rgba() text, so a pick rewrites only the colour it belongs
    // to.
    EXPECT_EQ(e->shown().template_->version()->manifest.colors[1].value, "rgba(255, 0, 0, 0.5)");
    // The panel is shared by the whole process and would stay open into the next test.
    target.panel()->hide();
}

// A colour's label under its swatch reads whole where the row has room for
// it; a row too full for every label still keeps inside the column.
TEST_F(WrenlowColumnsTest, SwatchLabelsReadWholeWhereTheRowHasRoom) {
    auto c = composer();
    struct Case {
        std::vector<std::string> labels;
        std::vector<bool> whole;
    } cases[] = {
        {{"Background", "Caption", "Accent", "Subline"}, {true, true, true, true}},
        {{"Background", "Front card", "Glow edge"}, {true, true, true}},
    };
    for (const auto& k : cases) {
        // No colour gets the role "other", so none can be dropped for it and the row holds one
        // swatch per label.
        std::vector<std::array<std::string, 4>> colours;
        for (std::size_t i = 0; i < k.labels.size(); ++i)
            colours.push_back(
                {"--c" + std::to_string(i), k.labels[i], "#334455", i == 0 ? "background" : "ink"});
        auto e = drafted(*c, {}, passing(), colourful(colours));
        TweakPanel panel(*e);
        showAt(panel, {236, 800});
        ASSERT_EQ(panel.swatches().size(), k.labels.size());
        int right = 0;
        for (std::size_t i = 0; i < k.labels.size(); ++i) {
            ThemedLabel* caption = nullptr;
            // The label is found by its full text, which it keeps even when it draws a shortened
            // form. What it draws is read separately from shownLines().
            for (auto* label : panel.findChildren<ThemedLabel*>())
                if (label->text() == QString::fromStdString(k.labels[i])) caption = label;
            ASSERT_NE(caption, nullptr) << k.labels[i];
            // Comparing just the first line is strict enough: "Front card" wrapped onto two lines
            // would show "Front" first and fail.
            EXPECT_EQ(caption->shownLines().front() == caption->text(), k.whole[i])
                << k.labels[i] << " shows " << caption->shownLines().front().toStdString();
            // Each label sits in its own parent, so its right edge is converted to the panel's
            // coordinates before the widest one is kept.
            right = std::max(right, caption->mapTo(&panel, QPoint(caption->width(), 0)).x());
        }
        // The panel is 236 wide with a margin of 16, so no label may reach past 220.
        EXPECT_LE(right, 236 - 16) << "the row stays inside the column's margin";
        if (k.labels.size() == 4) pictures(panel, "tweak-panel-colours");
    }
}

TEST_F(WrenlowColumnsTest, CrowdedManifestsShowFiveSwatches) {
    auto c = composer();
    std::vector<std::array<std::string, 4>> eight;
    // With eight colours the three of role "other", at 0, 2 and 5, are dropped. The other five
    // fill the row in manifest order.
    const std::vector<std::string> roles = {"other",  "background", "other", "ink",
                                            "accent", "other",      "sub",   "accent"};
    for (std::size_t i = 0; i < roles.size(); ++i)
        eight.push_back({"--c" + std::to_string(i), "Colour " + std::to_string(i), "#334455", roles[i]});
    auto e = drafted(*c, {}, passing(), colourful(eight));
    TweakPanel panel(*e);
    showAt(panel, {236, 800});
    QStringList labels;
    // The accessible name of a swatch is its colour's label, which lets the test tell swatches
    // apart without reading their pixels.
    for (auto* swatch : panel.swatches()) labels << swatch->accessibleName();
    EXPECT_EQ(labels, (QStringList{"Colour 1", "Colour 3", "Colour 4", "Colour 6", "Colour 7"}));
}

TEST_F(WrenlowColumnsTest, TheCodeButtonTogglesTheCodeView) {
    auto c = composer();
    auto e = drafted(*c);
    TweakPanel panel(*e);
    // The panel and the preview know nothing of each other here and share only the editor state. A
    // click in one shows in the other because both follow that state.
    WrenlowPreview preview(*e);
    showAt(panel, {236, 800});
    showAt(preview, {720, 760});
    EXPECT_FALSE(preview.codeView()->isVisible());
    click(*panel.codeButton());
    EXPECT_TRUE(e->shown().showCode);
    EXPECT_EQ(panel.codeButton()->text(), "Hide template code");
    EXPECT_TRUE(preview.codeView()->isVisible());
    // The code view covers the preview except for a border of 10 pixels on each side.
    EXPECT_EQ(preview.codeView()->geometry(), preview.rect().adjusted(10, 10, -10, -10));
    click(*panel.codeButton());
    EXPECT_FALSE(e->shown().showCode);
    EXPECT_FALSE(preview.codeView()->isVisible());
}

// ---- Checks and code ----

TEST_F(WrenlowColumnsTest, TheCheckSummaryWaitsThenShowsTheReportDimmedWhileRechecking) {
    auto c = composer();
    auto e = editor(*c);
    WrenlowChecks checks(*e);
    // With no template and no check running, the summary shows its idle sentence and no chips.
    EXPECT_EQ(checks.shownWaiting(), "Checks run on every result.");
    EXPECT_TRUE(checks.shownChips().empty());

    // The first message comes twice to show that it is listed once, and the markup in "<b>Two</b>"
    // must survive as typed. "Four" is the fourth distinct message, so it falls outside the limit
    // of three.
    auto report = failingReport({"The caption is cut off on iPad 13\".",
                                 "The caption is cut off on iPad 13\".", "<b>Two</b>", "Three", "Four"});
    auto d = drafted(*c, {}, report);
    WrenlowChecks shown(*d);
    showAt(shown, {640, 120});
    EXPECT_EQ(shown.shownWaiting(), "");
    const auto chips = shown.shownChips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[0], (WrenlowChecks::Chip{true, "Renders at 3 sizes"}));
    EXPECT_EQ(chips[1], (WrenlowChecks::Chip{false, "Text fits in 1 language"}));
    EXPECT_EQ(chips[2], (WrenlowChecks::Chip{true, "Contrast 7.2:1"}));
    // Distinct lines, the first three, as plain text.
    EXPECT_EQ(shown.shownFailures(),
              (std::vector<QString>{"The caption is cut off on iPad 13\".", "<b>Two</b>", "Three"}));
    // The box grows with the wrapped lines: narrower is taller.
    EXPECT_GT(shown.heightForWidth(200), shown.heightForWidth(640));
    EXPECT_EQ(shown.shownOpacity(), 1);

    // The tweak asks for a new check, which the long pause from drafted() holds back. That leaves
    // time to see the old report while "checking" is true.
    d->tweak("Caption 40 pt", [](TemplateManifest&, TemplateTweak& t) { t.captionSize = 40; });
    EXPECT_TRUE(d->shown().checking);
    EXPECT_EQ(shown.shownOpacity(), 0.6) << "the previous report stays, dimmed";
    EXPECT_EQ(shown.shownChips().size(), 5u);
    pictures(shown, "check-summary");
}

TEST_F(WrenlowColumnsTest, TheFontNoteFollowsTheSetsLanguagesAndTheTweakFont) {
    auto c = composer();
    TemplateTweak futura;
    futura.font = "Futura";
    auto e = drafted(*c, futura);
    WrenlowChecks checks(*e);
    EXPECT_FALSE(checks.shownNote()) << "English and German need no note";
    // The language is added to the composer's set and not to the editor, so the summary must
    // follow changes in both.
    c->languages().addLanguage("ja");
    EXPECT_EQ(checks.shownNote(), QString("Japanese uses the system font"));
    // Japanese is still in the set here. Clearing the tweak's font alone is enough to remove the
    // note.
    e->tweak("Font none", [](TemplateManifest&, TemplateTweak& t) { t.font.reset(); });
    EXPECT_FALSE(checks.shownNote());
}

TEST_F(WrenlowColumnsTest, TheCodeViewShowsTheCurrentVersionAsPlainTextAndCloses) {
    auto c = composer();
    auto e = editor(*c);
    CodeView empty(*e);
    EXPECT_EQ(empty.text()->toPlainText(), "");

    TemplateTweak tweak;
    tweak.tilt = 5;
    auto d = drafted(*c, tweak);
    d->setShowCode(true);
    CodeView code(*d);
    // The widget must show exactly what the static code() builds for the current template; the
    // content of that text is tested in ColumnTextsTest.cpp.
    EXPECT_EQ(code.text()->toPlainText(), CodeView::code(d->shown().template_));
    EXPECT_TRUE(code.text()->toPlainText().endsWith("\n\n" + QString::fromStdString(goodHtml)));
    EXPECT_TRUE(code.text()->toPlainText().contains("\"tweak\""));
    EXPECT_TRUE(code.text()->isReadOnly());
    // A tweak changes the text in place.
    d->tweak("Tilt 9\u00B0", [](TemplateManifest&, TemplateTweak& t) { t.tilt = 9; });
    // The space before the colon is part of the expected JSON layout, so a change in how the JSON
    // is written breaks this search even when the value is right.
    EXPECT_TRUE(code.text()->toPlainText().contains("\"tilt\" : 9"))
        << code.text()->toPlainText().toStdString();
    // Closing goes through the shared state, so the flag that the tweak panel's button reads is
    // cleared as well.
    click(*code.closeButton());
    EXPECT_FALSE(d->shown().showCode);

    // The close button has just turned the flag off, and the picture below needs the code view
    // open inside the preview.
    d->setShowCode(true);
    WrenlowPreview preview(*d);
    showAt(preview, {720, 760});
    pictures(preview, "code-view");
}

// ---- Preview ----

TEST_F(WrenlowColumnsTest, ThePreviewDrawsTheChosenShotAtThreeSizesInTheChosenLanguage) {
    auto c = composer();
    auto e = drafted(*c);
    WrenlowPreview preview(*e);
    showAt(preview, {760, 780});
    const int shots = int(c->set()->shots.size());
    // The test later clicks the third picture of the strip, so it can't go on with fewer shots.
    ASSERT_GE(shots, 3);
    EXPECT_EQ(preview.shownHeader(), "Your screens · shot 1 of " + QString::number(shots));
    ASSERT_NE(preview.languages(), nullptr);
    EXPECT_FALSE(preview.showsEmpty());

    // Checks that the three tiles show the given shot in the given language. A failed ASSERT
    // inside ends only this lambda, and the test itself goes on.
    auto expectPlanned = [&](int shot, const std::string& locale) {
        const auto tiles = preview.sizeTiles();
        ASSERT_EQ(tiles.size(), 3u);
        const std::vector<std::string> ids = {"iphone-63", "ipad-13", "play-phone"};
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            ASSERT_NE(tiles[i].picture, nullptr) << ids[i];
            // Builds the page the editor would draw for this shot, size and language. Its
            // thumbnail box is then looked up and compared with the one the tile holds.
            const auto plan = e->plan(c->set()->shots[std::size_t(shot)], ids[i], locale);
            ASSERT_TRUE(plan);
            EXPECT_EQ(plan->job.locale, locale);
            // The box of that page at twice the picture's width.
            const int w = tiles[i].picture->width();
            bool found = false;
            // The tile's width has been rounded to whole pixels, so doubling it may miss the
            // requested width slightly. Widths up to 2 either way are tried, and one must give the
            // very same box.
            for (std::int64_t px = 2 * w - 2; px <= 2 * w + 2; ++px)
                found = found || tiles[i].picture->box() == c->thumbs().box(*plan, px);
            EXPECT_TRUE(found) << ids[i];
        }
        EXPECT_EQ(tiles[0].label, "6.3\"");
        EXPECT_EQ(tiles[1].label, "iPad 13\"");
        EXPECT_EQ(tiles[2].label, "Play phone");
    };
    expectPlanned(0, "en-US");
    EXPECT_EQ(preview.ringed(), 0);
    EXPECT_EQ(int(preview.stripPictures().size()), shots);

    // A tap on the third tile of the strip.
    click(*preview.stripPictures()[2]);
    EXPECT_EQ(e->shown().previewShot, 2);
    EXPECT_EQ(preview.shownHeader(), "Your screens · shot 3 of " + QString::number(shots));
    EXPECT_EQ(preview.ringed(), 2);
    expectPlanned(2, "en-US");

    // The language segments set the language of every picture.
    Segments* languages = preview.languages();
    // Segment 1 is the second language of the set, de-DE. The chosen shot must stay at 2 while the
    // language changes.
    pointer(*languages, QEvent::MouseButtonRelease, languages->itemRect(1).center());
    EXPECT_EQ(e->shown().previewLocale, "de-DE");
    expectPlanned(2, "de-DE");
    // Every picture is a render of its page; none failed.
    ASSERT_TRUE(rendered());
    for (const auto& tile : preview.sizeTiles()) {
        // The reason is read from the optional only when the check has failed, as the test library
        // evaluates the streamed text only then. By that point a reason is present.
        EXPECT_FALSE(tile.picture->box()->failed()) << *tile.picture->box()->failed();
        EXPECT_FALSE(tile.picture->box()->image().isNull()) << tile.label.toStdString();
    }
    for (auto* picture : preview.stripPictures()) EXPECT_FALSE(picture->box()->image().isNull());
    pictures(preview, "preview");

    // The chevrons stop at both ends.
    click(*preview.forwardButton());
    // More clicks than there are shots, so the index runs into the end and has to stay at the last
    // shot. The loop for the back button does the same at 0.
    for (int i = 0; i < shots + 2; ++i) click(*preview.forwardButton());
    EXPECT_EQ(e->shown().previewShot, shots - 1);
    for (int i = 0; i < shots + 2; ++i) click(*preview.backButton());
    EXPECT_EQ(e->shown().previewShot, 0);
}

TEST_F(WrenlowColumnsTest, RedrawsRenderNothingNewAndAVersionGoneBackToShowsItsKeptPictures) {
    auto c = composer();
    auto e = drafted(*c);
    WrenlowPreview preview(*e);
    showAt(preview, {760, 780});
    // The first pictures must be finished before the started renders are counted, or late ones
    // would look like new work.
    ASSERT_TRUE(rendered());
    const auto started = ComposerThumbs::shared().started().size();
    // Lists the boxes behind the tiles and the strip by address. Equal lists mean that the same
    // thumbnails are in use, not merely ones that look alike.
    auto boxes = [&] {
        std::vector<const ThumbBox*> out;
        for (const auto& tile : preview.sizeTiles()) out.push_back(tile.picture->box().get());
        for (auto* picture : preview.stripPictures()) out.push_back(picture->box().get());
        return out;
    };
    const auto first = boxes();
    // Typing in the prompt and opening the code view change no page.
    e->setInput("warmer colours");
    e->setShowCode(true);
    e->setShowCode(false);
    EXPECT_EQ(boxes(), first);
    EXPECT_EQ(ComposerThumbs::shared().started().size(), started);

    // A tweak makes new pages; undo brings back the kept pictures at once.
    e->tweak("Caption 50 pt", [](TemplateManifest&, TemplateTweak& t) { t.captionSize = 50; });
    // A different caption size changes the page's content, so other boxes must take the place of
    // the first ones.
    EXPECT_NE(boxes(), first);
    ASSERT_TRUE(rendered());
    e->undo();
    // There is no wait for renders after the undo, so the images checked next must already be in
    // the boxes that were kept.
    EXPECT_EQ(boxes(), first);
    for (const auto& tile : preview.sizeTiles()) EXPECT_FALSE(tile.picture->box()->image().isNull());
}

TEST_F(WrenlowColumnsTest, ThePreviewPastTheEndOfTheSetShowsLabelsOnlyAndNoRing) {
    auto c = composer();
    auto e = drafted(*c);
    WrenlowPreview preview(*e);
    showAt(preview, {760, 780});
    const int shots = int(c->set()->shots.size());
    // The state accepts an index past the end of the set without pulling it back, so the preview
    // has to cope with one.
    e->setPreviewShot(shots + 3);
    EXPECT_EQ(preview.shownHeader(),
              "Your screens · shot " + QString::number(shots + 4) + " of " + QString::number(shots));
    // All three size tiles remain with their labels, and only the pictures are null, since there
    // is no shot to draw.
    for (const auto& tile : preview.sizeTiles()) EXPECT_EQ(tile.picture, nullptr) << tile.label.toStdString();
    EXPECT_EQ(preview.sizeTiles().size(), 3u);
    EXPECT_FALSE(preview.ringed());
    click(*preview.forwardButton());
    EXPECT_EQ(e->shown().previewShot, shots - 1) << "forward jumps to the last shot";
    // Set again because the forward click has already moved the index back into the set.
    e->setPreviewShot(shots + 3);
    click(*preview.backButton());
    EXPECT_EQ(e->shown().previewShot, shots + 2) << "back steps by one";
}

TEST_F(WrenlowColumnsTest, WithoutATemplateThePreviewShowsItsEmptyState) {
    auto c = composer();
    auto e = editor(*c);
    WrenlowPreview preview(*e);
    showAt(preview, {760, 780});
    EXPECT_TRUE(preview.showsEmpty());
    // The check summary has nothing to report on without a template, so it is hidden along with
    // the tiles and the strip.
    EXPECT_FALSE(preview.checks()->isVisible());
    EXPECT_TRUE(preview.sizeTiles().empty());
    EXPECT_TRUE(preview.stripPictures().empty());
    pictures(preview, "preview-empty");
}

TEST_F(WrenlowColumnsTest, WithoutASetThePreviewCountsNoShotsAndDrawsOnlyLabels) {
    auto c = state(addApp());
    if (c->set()) {
        // An app whose set has gone: the preview has nothing of the user's to draw on.
        for (const auto& shot : std::vector(c->set()->shots)) c->edits().removeShot(shot.id);
    }
    // A template does exist here, so this is not the empty state: the tiles keep their labels
    // although there is nothing to draw on them.
    auto e = drafted(*c);
    WrenlowPreview preview(*e);
    showAt(preview, {760, 780});
    EXPECT_EQ(preview.shownHeader(), "Your screens · shot 1 of 0");
    // Without shots there are no languages to choose from, so the segments are not created.
    EXPECT_EQ(preview.languages(), nullptr);
    ASSERT_EQ(preview.sizeTiles().size(), 3u);
    for (const auto& tile : preview.sizeTiles()) EXPECT_EQ(tile.picture, nullptr);
    EXPECT_TRUE(preview.stripPictures().empty());
    click(*preview.forwardButton());
    // With a count of 0 the last index would be -1; the forward button has to stay at 0 instead.
    EXPECT_EQ(e->shown().previewShot, 0);
}

TEST_F(WrenlowColumnsTest, AWideShortPreviewGivesEveryPictureTheSameHeight) {
    auto c = composer();
    auto e = drafted(*c);
    WrenlowPreview preview(*e);
    // At this shape the height limits the tiles and not their share of the row, so all three
    // should come out equally high.
    showAt(preview, {2400, 560});
    const auto tiles = preview.sizeTiles();
    ASSERT_EQ(tiles.size(), 3u);
    for (const auto& tile : tiles) {
        ASSERT_NE(tile.picture, nullptr);
        // Widths are whole pixels, and rounding one by half a pixel moves a phone's height by
        // about 1.1, as its ratio is about 2.17. The tolerance allows for that.
        EXPECT_NEAR(tile.picture->height(), tiles[0].picture->height(), 1.5) << tile.label.toStdString();
    }
}

// ---- On the page ----

TEST_F(WrenlowColumnsTest, ThePageShowsThePreviewAndTheTweakPanelOnItsOwnState) {
    // The columns have to be installed before the page is built, or its two holders would have
    // nothing to fill them with.
    installWrenlowColumns();
    auto c = composer();
    TemplateTweak tweak;
    tweak.captionAt = "top";
    tweak.tilt = 6;
    auto v = version("Evening", "dark, bold captions", "ai:claude", "Dark navy, caption on top.");
    // The tweak is added to the stored version itself, so the panel must read it from the saved
    // template and not from a change made in this session.
    v.tweak = tweak;
    const auto stored = store({v}, 0, "Evening glow");
    TemplateWrenlowPage page(*c, stored.id);
    showAt(page, {1440, 860});
    // Each column is looked up inside its own holder, which also shows that the page put it in the
    // right place.
    auto* preview = page.previewHolder()->findChild<WrenlowPreview*>();
    auto* panel = page.tweakHolder()->findChild<TweakPanel*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), TemplateWrenlowPage::tweaksWidth);
    EXPECT_GT(preview->width(), 700) << "the preview takes the remaining width";
    // Both act on the page's one state.
    EXPECT_EQ(preview->sizeTiles().size(), 3u);
    EXPECT_EQ(panel->readout("Phone tilt"), "+6" + QString(QChar(0x00B0)));
    // This state is the page's own and not made by drafted(), so its check runs after the normal
    // pause. The wait keeps events going and gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.state().shown().checking; }, 20000));
    EXPECT_EQ(preview->checks()->shownChips().size(), 5u);
    click(*panel->codeButton());
    EXPECT_TRUE(preview->codeView()->isVisible());
    // The second click closes the code view again, so that the saved page shows the pictures and
    // not the code.
    click(*panel->codeButton());
    ASSERT_TRUE(rendered());
    pictures(page, "editor-page");
    // The hooks are static and outlive this test. Clearing them keeps pages built by later tests
    // from getting these columns.
    WrenlowColumns::preview = nullptr;
    WrenlowColumns::tweaks = nullptr;
}

}  // namespace

}  // namespace wrenlowtest
