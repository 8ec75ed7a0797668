// The capture page on the off-screen platform over the canned simulator:
// what each phase shows and does, with pictures in both looks.
#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "CaptureFixture.h"
#include "quillmere/capture/CaptureWorkspace.h"
#include "quillmere/capture/SimulatorCapturePage.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/ThemedLabel.h"

using namespace capturetest;
using testsupport::writeFile;

namespace {

// A picture that looks like an app screen, so the pictures show a capture.
std::string appScreen(int w, int h) {
    // All shapes are fractions of w and h, so the same drawing serves phone and tablet sizes. A
    // new image has undefined pixels; the first fill covers them all.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0xF4, 0xF1, 0xEA));
    p.fillRect(QRect(0, 0, w, h / 7), QColor(0x1F, 0x6F, 0x5C));
    for (int i = 0; i < 6; ++i) {
        // For 1206 by 2622 a card is 1005 wide and 218 high, and cards start about 291 apart,
        // leaving gaps of some 73. The sixth ends at 2198, still inside the picture.
        const QRect card(w / 12, h / 5 + i * h / 9, w * 10 / 12, h / 12);
        p.setBrush(i % 2 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE3, 0xEF, 0xE9));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(card, w / 40, w / 40);
        p.setBrush(QColor(0xF2, 0x8C, 0x28));
        p.drawEllipse(QPoint(card.left() + card.height() / 2, card.center().y()), card.height() / 4,
                      card.height() / 4);
    }
    // The painter has to finish with the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The conversion goes by length, so zero bytes inside the PNG survive in the string.
    return bytes.toStdString();
}

// Runs the page over a canned simulator that reaches it through the static hooks. A test adjusts
// the runner, its data or the set first and then calls open() or runningSession(), because opening
// already loads the lists that the page shows.
class CapturePage : public ::testing::Test {
protected:
    // The callbacks given to the page point back into this object, so it has to outlive the page.
    ComposerStandIn composer;
    std::shared_ptr<FakeSimRunner> simulator =
        std::make_shared<FakeSimRunner>(FakeSimRunner::sampleDevices, FakeSimRunner::sampleApps);
    // Owns the page as its Qt child: once host is reset, page dangles.
    std::unique_ptr<QWidget> host;
    SimulatorCapturePage* page = nullptr;

    void SetUp() override {
        // The canned runner hands out this file as its screenshot, and the 1206 by 2622 pixels
        // turn up again in the workspace's size sentence. A test may overwrite the file at the
        // same path for another device.
        writeFile(composer.dir / "screen.png", appScreen(1206, 2622));
        simulator->screenshotFile = composer.dir / "screen.png";
        SimulatorHooks::runner = simulator;
        // With live polling off, what the simulator is asked follows from the steps of the test.
        SimulatorHooks::prepare = [](SimulatorCaptureState& state) { state.setPollLive(false); };
    }
    void TearDown() override {
        // The page goes first, while the hooks and the composer it uses are still there. The hooks
        // and the appearance override are static and would otherwise carry over into the next
        // test.
        host.reset();
        SimulatorHooks::runner.reset();
        SimulatorHooks::prepare = nullptr;
        Vedor::setAppearanceOverride(std::nullopt);
    }
    SimulatorCaptureState& open() {
        host = std::make_unique<QWidget>();
        host->resize(1240, 760);
        page = new SimulatorCapturePage(composer.composer(), host.get());
        page->resize(host->size());
        host->show();
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. The reference handed out must not be kept past
        // hiding the page, when state() becomes null.
        EXPECT_TRUE(page->state());
        EXPECT_TRUE(settle(*page->state()));
        return *page->state();
    }
    QStringList texts() const {
        QStringList out;
        // Labels hidden within the page are left out. The rest come in the order Qt finds them,
        // which the exact comparison in the no-Xcode test depends on.
        for (auto* label : page->findChildren<ThemedLabel*>())
            if (label->isVisibleTo(page)) out << label->text();
        return out;
    }
    std::vector<Pill*> pills(const QString& title) const {
        std::vector<Pill*> out;
        for (Pill* pill : page->findChildren<Pill*>())
            if (pill->title() == title && pill->isVisibleTo(page)) out.push_back(pill);
        return out;
    }
    void pictures(const std::string& name) {
        // Layouts settle as they do before a paint.
        QCoreApplication::processEvents();
        // Handling a layout request can post further ones to child widgets, so a second pass picks
        // up what the first left.
        QCoreApplication::processEvents();
        const auto folder = std::filesystem::path(TESSARINE_TEST_OUTPUT);
        std::filesystem::create_directories(folder);
        for (bool dark : {true, false}) {
            Vedor::setAppearanceOverride(dark);
            QImage image(host->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Vedor::deep.now());
            // The pictures are for looking at and are compared with nothing. DrawChildren skips
            // the window background, which the fill above supplies.
            host->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_FALSE(image.isNull());
            image.save(
                QString::fromStdString((folder / (name + (dark ? "-dark.png" : "-light.png"))).string()),
                "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    SimulatorCaptureState& runningSession() {
        SimulatorCaptureState& s = open();
        // This relies on a set-up that can start as it opens: a running device is already chosen
        // and the bundle id filled in. Canned data without these would leave the session in its
        // set-up phase.
        QTest::mouseClick(page->startPill(), Qt::LeftButton);
        EXPECT_TRUE(settle(s));
        EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::running);
        return s;
    }
};

}  // namespace

TEST_F(CapturePage, WithoutXcrunThePageSaysInOneSentenceThatItNeedsAMac) {
    // This swaps the canned runner for the real one, pointed at a path in the temporary folder
    // where no tool exists. It has to happen before open(), whose first load then fails to find
    // xcrun.
    SimulatorHooks::runner = std::make_shared<XcrunRunner>((composer.dir / "no-xcrun").string());
    SimulatorCaptureState& s = open();
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::noXcode);
    // One sentence, and nothing to press on the card: the header's Close only.
    EXPECT_EQ(texts(),
              QStringList({QStringLiteral("Capture from Simulator"),
                           QStringLiteral("Capturing from the iOS Simulator needs a Mac with Xcode.")}));
    std::vector<QAbstractButton*> buttons;
    for (auto* button : page->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(page)) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 2u);  // the back chevron and Close
    EXPECT_EQ(pills(QStringLiteral("Close")).size(), 1u);
    EXPECT_TRUE(pills(QStringLiteral("Check again")).empty());
    // The card holds its sentence, not the page's height.
    QCoreApplication::processEvents();
    const GlassPanel* card = nullptr;
    for (auto* panel : page->findChildren<GlassPanel*>())
        if (panel->isVisibleTo(page)) card = panel;
    ASSERT_NE(card, nullptr);
    EXPECT_LT(card->height(), 120);
    // heightForWidth() gives -1 when the layout's height does not depend on its width; the minimum
    // size hint is the floor in that case.
    EXPECT_GE(card->height(), card->heightForWidth(card->width()) > 0 ? card->heightForWidth(card->width())
                                                                      : card->minimumSizeHint().height());
    pictures("capture-noxcode");
    // Close still leaves for the set.
    QTest::mouseClick(pills(QStringLiteral("Close"))[0], Qt::LeftButton);
    EXPECT_EQ(composer.setPageShown, 1);
}

TEST_F(CapturePage, SetUpListsTheCannedSimulatorsAndTheApp) {
    SimulatorCaptureState& s = open();
    ASSERT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    const auto rows = page->findChildren<DeviceRow*>();
    ASSERT_EQ(rows.size(), 4);
    QStringList names, actions;
    for (DeviceRow* row : rows) {
        names << QString::fromStdString(row->device().name);
        actions << row->actionTitle();
    }
    EXPECT_EQ(names, (QStringList{"iPhone 17 Pro", "iPad Pro 13-inch (M5)", "iPhone 17 Pro Max",
                                  "iPhone 11 Pro Max"}));
    // The action follows the device's state: "Chosen" for the current one and "Boot" for one that
    // is not running. A running device that is not the current one reads "Use", as seen further
    // down.
    EXPECT_EQ(actions, (QStringList{"Chosen", "Boot", "Boot", "Boot"}));
    EXPECT_EQ(rows[0]->detail(), QStringLiteral("iOS 27.0 \u00B7 running \u00B7 6.3\" shots"));
    EXPECT_EQ(rows[3]->detail(), QStringLiteral("iOS 18.6 \u00B7 not running \u00B7 6.5\" shots"));
    EXPECT_EQ(page->appField()->text(), QStringLiteral("com.vaverezed.app"));
    EXPECT_EQ(page->findChildren<AppRow*>().size(), 2);
    // Three shots in two languages make 3 * 2 = 6, the same total the tray heading counts towards
    // in a session.
    EXPECT_EQ(
        page->summary(),
        QStringLiteral("3 screens in each, 6 in all. Moving to the next language relaunches the app in it."));
    EXPECT_TRUE(texts().contains(QStringLiteral("Installed on iPhone 17 Pro")));
    EXPECT_TRUE(page->startEnabled());
    EXPECT_EQ(page->startReason(), QString());
    pictures("capture-setup");

    // A row of a device that is not running does nothing; its Boot boots.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(40, 22));
    EXPECT_TRUE(callsOf(*simulator, "simctl", "boot").empty());
    EXPECT_EQ(s.shown().device->name, "iPhone 17 Pro");
    // The action is part of the row, not a button of its own, so the click is aimed at its
    // rectangle. The click before landed outside it and booted nothing.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->actionRect().center().toPoint());
    // Checked before settle(): the busy text stands only while the boot is pending.
    EXPECT_EQ(s.shown().busy, QStringLiteral("Starting iPad Pro 13-inch (M5)\u2026"));
    EXPECT_FALSE(page->startEnabled());
    // Start refuses clicks here but startFull() stays true, since the wait will pass. Once the
    // boot ends with a device that is not running, startFull() is false and a reason is given.
    EXPECT_TRUE(page->startFull());
    pictures("capture-setup-busy");
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(callsOf(*simulator, "simctl", "boot").size(), 1u);
    // The canned device stays shut down: the boot chose it, not yet running.
    EXPECT_EQ(s.shown().device->name, "iPad Pro 13-inch (M5)");
    EXPECT_FALSE(page->startFull());
    EXPECT_EQ(page->startReason(), QStringLiteral("Choose a running simulator first."));
    // Clicking anywhere on a running device's row chooses it; the rows are
    // rebuilt under the click.
    DeviceRow* running = page->findChildren<DeviceRow*>()[0];
    ASSERT_EQ(running->actionTitle(), QStringLiteral("Use"));
    QTest::mouseClick(running, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().device->name, "iPhone 17 Pro");
    EXPECT_EQ(page->findChildren<DeviceRow*>()[0]->actionTitle(), QStringLiteral("Chosen"));
}

TEST_F(CapturePage, TheAppFieldDecidesTheStartAndTheLanguageNote) {
    // The en.lproj folder makes this an app that lists English and not German. The second app's
    // path is the temporary folder itself, with no .lproj directly inside, so it lists no language
    // at all.
    const auto app = composer.dir / "Pocket.app";
    std::filesystem::create_directories(app / "en.lproj");
    simulator->appsPlist =
        "{ \"com.example.pocket\" = { ApplicationType = User; CFBundleName = \"Pocket Ledger\"; "
        "Path = \"" +
        app.string() +
        "\"; }; \"com.example.blank\" = { CFBundleName = Blank; "
        "Path = \"" +
        composer.dir.path().string() + "\"; }; }";
    SimulatorCaptureState& s = open();
    EXPECT_EQ(page->appField()->text(), QString());
    EXPECT_FALSE(page->startEnabled());
    EXPECT_FALSE(page->startFull());

    // The rows do not follow the order of the plist: Blank comes first and Pocket Ledger second,
    // though the plist names them the other way round.
    const auto rows = page->findChildren<AppRow*>();
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shown().bundleId, "com.example.pocket");
    EXPECT_EQ(page->appField()->text(), QStringLiteral("com.example.pocket"));
    EXPECT_EQ(page->languageNote(),
              QStringLiteral("The app does not list German; it will open in its own language there."));
    EXPECT_TRUE(page->startEnabled());

    QTest::mouseClick(page->findChildren<AppRow*>()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->languageNote(),
              QStringLiteral(
                  "This app lists no languages in its Info.plist (CFBundleLocalizations), so it will not "
                  "switch language. Add them in Xcode first."));

    // Typed ids: one that would pass for an option is refused.
    auto* line = page->appField()->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    // Selecting everything first makes the typed text replace the id picked by the click.
    line->selectAll();
    QTest::keyClicks(line, "-AppleLocale");
    // The state takes the id as typed; the rule holds back Start, not the field. At 12 characters
    // the length is within 3 to 155, so the leading hyphen alone breaks the rule. No installed app
    // has this id, so there is no language note either.
    EXPECT_EQ(s.shown().bundleId, "-AppleLocale");
    EXPECT_EQ(page->languageNote(), QString());
    EXPECT_FALSE(page->startEnabled());
    EXPECT_FALSE(page->startPill()->isEnabled());
    EXPECT_EQ(page->startReason(),
              QStringLiteral("A bundle id is 3 to 155 letters, digits, full stops and hyphens, "
                             "starting with a letter or digit."));
    pictures("capture-setup-invalid");
}

TEST_F(CapturePage, ASessionCapturesAndHandsTheScreensToTheSet) {
    SimulatorCaptureState& s = runningSession();
    QStringList chips;
    for (StatusChip* chip : page->findChildren<StatusChip*>()) chips << chip->text();
    EXPECT_EQ(chips, (QStringList{"iPhone 17 Pro \u00B7 iOS 27.0 \u00B7 running",
                                  "Status bar 9:41, full battery", "Vaverezed \u00B7 com.vaverezed.app"}));
    EXPECT_EQ(page->closePill()->title(), QStringLiteral("Stop"));
    CaptureWorkspace* workspace = page->workspace();
    ASSERT_TRUE(workspace);
    // The caption is stored as "Keep your **streaks**"; the title drops the markers.
    EXPECT_EQ(workspace->captureTitle(),
              QStringLiteral("Capture \u201CKeep your streaks\u201D   Ctrl+Return"));
    EXPECT_EQ(workspace->trayHeading(), QStringLiteral("Captured \u00B7 0 of 6"));
    EXPECT_FALSE(workspace->useButton()->isEnabled());
    // Before the first capture no pixel size is known, so the sentence has none. After it, the
    // size and the device's name appear in brackets.
    EXPECT_EQ(workspace->sizeSentence(),
              QStringLiteral(
                  "Saved at the Simulator's own pixels. Your app must list its languages in Info.plist for "
                  "the switch to work; Tessarine checked that first."));

    QTest::mouseClick(workspace->captureButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(s));
    // The first capture went through the button, this one through the shortcut. It fills the next
    // slot instead of replacing the first, which is why the tray counts two.
    QTest::keyClick(page, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().tray.count("en-US"), 2);
    EXPECT_EQ(workspace->trayHeading(), QStringLiteral("Captured \u00B7 2 of 6"));
    EXPECT_EQ(workspace->useButton()->title(), QStringLiteral("Use these 2"));
    EXPECT_TRUE(workspace->useButton()->isEnabled());
    EXPECT_TRUE(workspace->sizeSentence().startsWith(
        QStringLiteral("Saved at the Simulator's own pixels (1206\u00D72622 on iPhone 17 Pro). ")));
    const auto languages = page->findChildren<LanguageRow*>();
    ASSERT_EQ(languages.size(), 2);
    EXPECT_EQ(languages[0]->progress(), QStringLiteral("2/3"));
    EXPECT_EQ(languages[1]->progress(), QStringLiteral("0/3"));
    pictures("capture-running");

    // Choosing a captured slot offers to capture it again.
    QTest::mouseClick(page->findChildren<ShotRow*>()[0], Qt::LeftButton);
    EXPECT_TRUE(page->workspace()->captureTitle().startsWith(
        QStringLiteral("Capture again \u201CKeep your streaks")));

    // Item 1 is the dark look. The state turns dark at once, before the simulator has answered;
    // settle() then waits for that answer.
    QTest::mouseClick(page->workspace()->lookControl(), Qt::LeftButton, {},
                      page->workspace()->lookControl()->itemRect(1).center().toPoint());
    EXPECT_TRUE(s.shown().dark);
    ASSERT_TRUE(settle(s));
    pictures("capture-running-dark-device");

    QTest::mouseClick(page->workspace()->useButton(), Qt::LeftButton);
    EXPECT_EQ(composer.flashes, std::vector<QString>{QStringLiteral("2 screens added")});
    EXPECT_EQ(composer.setPageShown, 1);
    ASSERT_TRUE(composer.set);
    // The second shot's caption is nothing but spaces, and it still receives its screen: slots are
    // filled by position, not by caption.
    EXPECT_TRUE(composer.set->shots[1].texts.at("en-US").screen.has_value());
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
}

TEST_F(CapturePage, LeavingFinishesAndShowingAgainStartsOver) {
    SimulatorCaptureState& s = runningSession();
    SimulatorCaptureState* first = &s;
    QTest::mouseClick(page->closePill(), Qt::LeftButton);
    EXPECT_EQ(composer.setPageShown, 1);
    // The phase changes as soon as Stop is clicked, while the clean-up on the device still runs.
    // The test therefore settles before it looks for the status bar call, whose fourth word is the
    // action.
    EXPECT_EQ(first->shown().phase, SimulatorCaptureState::Phase::setup);
    ASSERT_TRUE(settle(*first));
    EXPECT_EQ(callsOf(*simulator, "simctl", "status_bar").back()[3], "clear");

    page->hide();
    // Hiding the page lets go of its state, so s and first must not be used from here on. Showing
    // it again makes a new one with an empty tray.
    EXPECT_EQ(page->state(), nullptr);
    page->show();
    ASSERT_TRUE(page->state());
    ASSERT_TRUE(settle(*page->state()));
    EXPECT_EQ(page->state()->shown().phase, SimulatorCaptureState::Phase::setup);
    EXPECT_EQ(page->state()->shown().tray.total(), 0);
}

TEST_F(CapturePage, WithoutASetTheWorkspaceCountsNothing) {
    composer.set.reset();
    SimulatorCaptureState& s = runningSession();
    CaptureWorkspace* workspace = page->workspace();
    ASSERT_TRUE(workspace);
    EXPECT_TRUE(page->findChildren<LanguageRow*>().empty());
    EXPECT_TRUE(page->findChildren<ShotRow*>().empty());
    EXPECT_EQ(workspace->trayHeading(), QStringLiteral("Captured \u00B7 0 of 0"));
    // With no shot to take a caption from, the title falls back to the shot's number.
    EXPECT_EQ(workspace->captureTitle(), QStringLiteral("Capture \u201CShot 1\u201D   Ctrl+Return"));
    EXPECT_FALSE(workspace->useButton()->isEnabled());
    QTest::mouseClick(workspace->captureButton(), Qt::LeftButton);
    QTest::mouseClick(workspace->skipButton(), Qt::LeftButton);
    // Both clicks must leave things as they were: nothing is captured without a slot to hold it,
    // and skipping does not move the shot index off 0.
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().tray.total(), 0);
    EXPECT_EQ(s.shown().shot, 0);
    pictures("capture-running-no-set");
}

TEST_F(CapturePage, AnIPadIsFramedAsATablet) {
    simulator->devicesJSON = R"json({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-27-0":[
        {"udid":"P","name":"iPad Pro 13-inch (M5)","state":"Booted"}]}})json";
    // Same path as in SetUp, so the runner serves the tablet picture without being told.
    writeFile(composer.dir / "screen.png", appScreen(2064, 2752));
    SimulatorCaptureState& s = runningSession();
    QTest::mouseClick(page->workspace()->captureButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().note, std::nullopt);  // an App Store size
    EXPECT_EQ(page->findChildren<DeviceRow*>().size(), 0);
    PhoneFrame* frame = page->workspace()->frame();
    const QRectF body = PhoneFrame::frameRect(QSizeF(frame->size()), true);
    EXPECT_NEAR(body.height() / body.width(), 1.33, 1e-9);
    pictures("capture-running-ipad");
    QTest::mouseClick(page->workspace()->useButton(), Qt::LeftButton);
    ASSERT_TRUE(composer.set);
    const ShotText& text = composer.set->shots[0].texts.at("en-US");
    // The screen goes into the tablet's own field, so a phone screen of the same shot and language
    // would not be overwritten.
    EXPECT_TRUE(text.screenIpad.has_value());
    EXPECT_FALSE(text.screen.has_value());
}

TEST(CaptureFrame, ThePhoneKeepsItsProportionAndNeverGoesNegative) {
    // Here the height is the limit: 434 at a proportion of 2.17 gives a width of 200, well within
    // 400.
    const QRectF phone = PhoneFrame::frameRect(QSizeF(400, 434), false);
    EXPECT_DOUBLE_EQ(phone.width(), 200);
    EXPECT_DOUBLE_EQ(phone.height(), 434);
    // Here the width is the limit: 20 of the 300 stay free, and 280 * 1.33 = 372.4 fits into 1000.
    // The same 20 taken from the 12 below would give -8, which is held at 0.
    const QRectF pad = PhoneFrame::frameRect(QSizeF(300, 1000), true);
    EXPECT_DOUBLE_EQ(pad.width(), 280);
    EXPECT_DOUBLE_EQ(pad.height(), 280 * 1.33);
    EXPECT_EQ(PhoneFrame::frameRect(QSizeF(12, 500), false).width(), 0);
}

// The Dark switch follows the Simulator: a look it refuses to take is not
// shown as taken, and the note says what it answered.
TEST_F(CapturePage, ALookTheSimulatorRefusesSwitchesBackAndSaysWhy) {
    class RefusingLooks : public FakeSimRunner {
    public:
        using FakeSimRunner::FakeSimRunner;
        // Setting a look takes five words, the last being the value, so the length tells it from a
        // read. A set request gets exit code 1 and a message; all else goes to the canned runner.
        SimOutput run(const std::vector<std::string>& args, double timeout) override {
            // Reading the look works; setting one does not.
            if (args.size() == 5 && args[1] == "ui" && args[3] == "appearance")
                return SimOutput{"", "Unable to change the appearance.\n", 1};
            return FakeSimRunner::run(args, timeout);
        }
    };
    auto refusing = std::make_shared<RefusingLooks>(FakeSimRunner::sampleDevices, FakeSimRunner::sampleApps,
                                                    simulator->screenshotFile);
    simulator = refusing;
    // The hook still holds the runner from SetUp, so it has to be replaced before the session
    // opens the page.
    SimulatorHooks::runner = refusing;
    SimulatorCaptureState& s = runningSession();
    Segments* look = page->workspace()->lookControl();
    ASSERT_EQ(look->selection(), QStringLiteral("light"));
    QTest::mouseClick(look, Qt::LeftButton, {}, look->itemRect(1).center().toPoint());
    ASSERT_TRUE(settle(s));
    EXPECT_FALSE(s.shown().dark);
    EXPECT_EQ(page->workspace()->lookControl()->selection(), QStringLiteral("light"));
    // The message arrives with a line break at its end, which the note leaves out.
    EXPECT_EQ(s.shown().note, QStringLiteral("Simulator said: Unable to change the appearance."));
}
