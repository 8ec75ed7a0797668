// The welcome page against a real temporary database and an in-memory secret
// store: its texts, the key form (file name to key id, the Connect pill's
// state, connecting, failing, replacing), the accounts it shows, the pill
// that adds every app, the developer switch and folder, and the key file read
// with a size cap off the window's thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <thread>

#include "FacadeStorage.h"
#include "FaultLines.h"
#include "FixtureWork.h"
#include "NextChooser.h"
#include "TempDir.h"
#include "quillmere/imports/WelcomeImports.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Welcome.h"
#include "stillbrook/asc/KeyFile.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/telemetry/Telemetry.h"

using namespace quillmere;

namespace {

std::string local(const char* text) {
    return stillbrook::platform::localWords(text);
}

// A fresh P-256 private key in PEM form, as App Store Connect hands out.
std::string p256Pem() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(out, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    EVP_PKEY_free(key);
    return pem;
}

// A left click where a person would press: at the control's centre in its
// window, delivered to whatever lies under that point, which must be the
// control or one of its children.
void pressAsAPerson(QWidget& window, QWidget& control) {
    const QPoint at = control.mapTo(&window, control.rect().center());
    QWidget* target = window.childAt(at);
    ASSERT_TRUE(target == &control || control.isAncestorOf(target)) << "something covers the control";
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
}

// Types into the field's editor, whichever kind it is.
void type(VedorField* field, const QString& text) {
    QWidget* editor = field->findChild<QLineEdit*>();
    if (!editor) editor = field->findChild<QPlainTextEdit*>();
    QTest::keyClicks(editor, text);
}

class WelcomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        secrets = std::make_shared<stillbrook::MemorySecretStore>();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     secrets, nullptr);
        model = std::make_unique<AppModel>(core, false, std::nullopt, std::nullopt);
        ASSERT_TRUE(settle());
    }
    bool settle() {
        return QTest::qWaitFor([&] { return !model->busy(); }, 10000);
    }
    std::unique_ptr<WelcomeView> page() {
        auto view = std::make_unique<WelcomeView>(model->sheets(), model->settingsModel(), *model, *model,
                                                  *model, *model);
        view->resize(1100, 900);
        view->show();
        EXPECT_TRUE(settle());
        return view;
    }
    std::string keyFile(const std::string& name, const std::string& content) {
        testsupport::writeFile(dir / name, content);
        return (dir / name).string();
    }
    // Fills the form and connects; waits for the outcome.
    void connectWith(WelcomeView& view, const QString& issuer, const std::string& path) {
        type(view.issuerField(), issuer);
        view.keyChosen(path);
        view.connectKey();
        EXPECT_TRUE(settle());
    }
    static std::vector<std::string> labels(QWidget& view) {
        std::vector<std::string> texts;
        for (QLabel* label : view.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
        return texts;
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::MemorySecretStore> secrets;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::unique_ptr<AppModel> model;
};

TEST_F(WelcomeTest, PageShowsItsTextsAndTheFormWithoutAnAccount) {
    auto view = page();
    auto texts = labels(*view);
    const std::string expected[] = {
        "Welcome to Tessarine",
        "See where your apps rank for the phrases people type into the App Store, in every market you sell "
        "in, and "
        "what to change next.",
        "Add your apps",
        "Search the store, or bring in what you already track.",
        "Connect App Store Connect",
        "Optional. Reads your private keyword fields and lets you create versions you review first.",
        "Connect your AI",
        "Optional. Writes listing options and local phrases with your Claude or ChatGPT plan, or your own "
        "API key. "
        "Checks work without it.",
        "Or start a brainstorm from a topic, with no app at all.",
        local("Users and Access \u2192 Integrations \u2192 App Store Connect API. The key stays in your "
              "Keychain and "
              "goes only to Apple."),
        local(
            "Your data stays in one database on this Mac. Tessarine sends searches to Apple, calls App Store "
            "Connect once you connect it, and runs your AI when it writes for you. It also shares anonymous "
            "usage "
            "counts and crash reports, never your keywords or apps; turn that off in Settings \u2192 "
            "Privacy."),
    };
    for (const std::string& text : expected)
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;

    EXPECT_TRUE(view->keyForm()->isVisible());
    EXPECT_FALSE(view->connectedRow()->isVisible());
    EXPECT_FALSE(view->addEveryAppPill()->isVisible());
    EXPECT_EQ(view->keyFilePill()->title(), "Choose .p8");
    EXPECT_EQ(view->connectPill()->title(), "Connect");
    // The Astro import is offered whatever the switch says.
    EXPECT_TRUE(view->astroPill()->isVisible());
    EXPECT_TRUE(view->astroPill()->isEnabled());

    // The search pill opens the add-app sheet.
    auto pills = view->findChildren<Pill*>();
    auto search = std::find_if(pills.begin(), pills.end(),
                               [](Pill* p) { return p->title() == "Search the App Store"; });
    ASSERT_NE(search, pills.end());
    (*search)->click();
    EXPECT_TRUE(model->sheets().addAppOpen());
}

// The key's chooser, opened by a click on its pill: it starts in the home
// folder (not the folder the program was started in) and offers the key's
// kind first, chosen.
TEST_F(WelcomeTest, TheKeyChooserStartsAtHomeAndOffersTheKeyKindFirst) {
    testsupport::TempDir home;
    testsupport::TempDir elsewhere;
    testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.path().string())));
    auto view = page();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QString folder;
    QStringList filters;
    QString selected;
    bool fileMode = false;
    onscreen::onNextChooser([&](FileChooser* shown) {
        if (!shown) return;
        folder = shown->directory().absolutePath();
        filters = shown->nameFilters();
        selected = shown->selectedNameFilter();
        fileMode = shown->fileMode() == QFileDialog::ExistingFile &&
                   shown->testOption(QFileDialog::DontUseNativeDialog);
    });
    pressAsAPerson(*view, *view->keyFilePill());
    QDir::setCurrent(before);
    EXPECT_EQ(folder.toStdString(),
              QDir(QString::fromStdString(home.path().string())).absolutePath().toStdString());
    EXPECT_EQ(filters,
              (QStringList{QStringLiteral("App Store Connect key (*.p8)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(selected.toStdString(), "App Store Connect key (*.p8)");
    EXPECT_TRUE(fileMode);
    EXPECT_TRUE(view->keyPath().empty());
}

TEST_F(WelcomeTest, TheColumnIsAtMost1040WideAndCentred) {
    auto view = page();
    for (int width : {1400, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 900);
        QApplication::processEvents();
        const int shown = std::min(width, 1040);
        EXPECT_EQ(view->column()->width(), shown);
        EXPECT_EQ(view->column()->x(), (width - shown) / 2);
    }
    // The cards' entrance runs once and leaves them drawn directly. The
    // widgets are looked up on every try: the AI choices rebuild their rows
    // when the tools' detection answers, which may come while this waits.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto widgets = view->findChildren<QWidget*>();
        return std::none_of(widgets.begin(), widgets.end(), [](QWidget* w) { return w->graphicsEffect(); });
    }));
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    view->grab().save((QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/welcome-page.png")),
                      "PNG");
}

TEST_F(WelcomeTest, TheKeyFileNameFillsAnEmptyKeyId) {
    struct Case {
        const char* file;
        const char* typed;
        const char* keyId;
    };
    const Case cases[] = {
        {"AuthKey_ABC123XYZ.p8", "", "ABC123XYZ"},
        {"AuthKey_ABC123XYZ.p8", "TYPED42", "TYPED42"},
        {"my-key.p8", "", ""},
        {"OldAuthKey_Q9.txt.p8", "", "Q9"},
        {"AuthKey_NODOT", "", "NODOT"},
        {"authkey_LOWER.p8", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto view = page();
        type(view->keyIdField(), QString::fromUtf8(c.typed));
        view->keyChosen((dir / c.file).string());
        EXPECT_EQ(view->keyIdField()->text().toStdString(), c.keyId);
        EXPECT_EQ(view->keyFilePill()->title().toStdString(), c.file);
        EXPECT_EQ(view->keyPath(), (dir / c.file).string());
    }
}

TEST_F(WelcomeTest, ConnectIsPrimaryAndEnabledOnlyWithAllThreeFields) {
    struct Case {
        const char* issuer;
        const char* keyId;
        bool file;
        bool ready;
    };
    const Case cases[] = {
        {"", "", false, false},
        {"ISS", "KEY", false, false},
        {"", "KEY", true, false},
        {"ISS", "", true, false},
        {"ISS", "KEY", true, true},
        // Emptiness is tested on the text as typed: a space counts.
        {" ", " ", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issuer) + "|" + c.keyId + "|" + (c.file ? "file" : "no file"));
        auto view = page();
        type(view->issuerField(), QString::fromUtf8(c.issuer));
        type(view->keyIdField(), QString::fromUtf8(c.keyId));
        if (c.file) view->keyChosen((dir / "key.p8").string());
        EXPECT_EQ(view->connectPill()->isEnabled(), c.ready);
        EXPECT_EQ(view->connectPill()->kind(), c.ready ? PillKind::primary : PillKind::quiet);
    }
}

TEST_F(WelcomeTest, ConnectingStoresTheTrimmedKeyAndShowsTheAccount) {
    auto view = page();
    const std::string pem = p256Pem();
    connectWith(*view, QStringLiteral("  69a6de70-03db-47e3\t"), keyFile("AuthKey_K7Q2Z9.p8", pem));
    EXPECT_EQ(model->toast(), local("Connected. The key is in your Keychain."));
    auto accounts = fixture([&] { return rowsOf(*core).settings.ascAccounts(); });
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "App Store Connect");
    EXPECT_EQ(accounts[0].issuerId, "69a6de70-03db-47e3");
    EXPECT_EQ(accounts[0].keyId, "K7Q2Z9");
    EXPECT_FALSE(view->connecting());

    // The form is emptied and card 2 shows the account; card 1 offers its apps.
    EXPECT_TRUE(view->issuerField()->text().isEmpty());
    EXPECT_TRUE(view->keyIdField()->text().isEmpty());
    EXPECT_TRUE(view->keyPath().empty());
    EXPECT_FALSE(view->keyForm()->isVisible());
    EXPECT_TRUE(view->connectedRow()->isVisible());
    EXPECT_EQ(view->connectedTitle()->text(), QString::fromUtf8("Connected \u00b7 App Store Connect"));
    EXPECT_EQ(view->connectedKeyLine()->text().toStdString(),
              "Key K7Q2Z9" + local(" is in your Keychain. Use \u201cAdd every app\u201d in step 1."));
    EXPECT_TRUE(view->addEveryAppPill()->isVisible());

    // The same key id again updates that account instead of adding one.
    auto again = page();
    connectWith(*again, QStringLiteral("second-issuer"), keyFile("AuthKey_K7Q2Z9.p8", p256Pem()));
    accounts = fixture([&] { return rowsOf(*core).settings.ascAccounts(); });
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].issuerId, "second-issuer");
}

// Connecting while nothing is tracked completes the first-run step "asc";
// with an app already tracked, it completes none.
TEST_F(WelcomeTest, ConnectingWithNoAppTrackedCompletesTheFirstRunStep) {
    auto previous = stillbrook::Telemetry::defaults();
    stillbrook::Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
    std::mutex lock;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
    stillbrook::Telemetry::setSink(
        [&](const std::string& name, const std::map<std::string, std::string>& parameters) {
            std::lock_guard guard(lock);
            events.emplace_back(name, parameters);
        });
    auto taken = [&] {
        std::lock_guard guard(lock);
        auto out = events;
        events.clear();
        return out;
    };
    auto view = page();
    connectWith(*view, QStringLiteral("issuer-one"), keyFile("AuthKey_FIRST1.p8", p256Pem()));
    ASSERT_EQ(model->toast(), local("Connected. The key is in your Keychain."));
    EXPECT_EQ(taken(), (std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
                           {"first_run_step_done", {{"step", "asc"}}}}));

    fixture([&] {
        return rowsOf(*core).apps.insertApp("Tracked", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    });
    model->reloadAll();
    ASSERT_TRUE(settle());
    ASSERT_FALSE(model->apps().empty());
    auto again = page();
    connectWith(*again, QStringLiteral("issuer-two"), keyFile("AuthKey_OTHER2.p8", p256Pem()));
    ASSERT_EQ(model->toast(), local("Connected. The key is in your Keychain."));
    EXPECT_TRUE(taken().empty());
    stillbrook::Telemetry::setSink({});
    stillbrook::Telemetry::setDefaults(previous);
}

TEST_F(WelcomeTest, LeavingThePageEmptiesTheForm) {
    auto view = page();
    type(view->issuerField(), QStringLiteral("issuer-1"));
    view->keyChosen((dir / "AuthKey_LEAVE1.p8").string());
    view->hide();
    view->show();
    EXPECT_TRUE(view->issuerField()->text().isEmpty());
    EXPECT_TRUE(view->keyIdField()->text().isEmpty());
    EXPECT_TRUE(view->keyPath().empty());
    EXPECT_EQ(view->keyFilePill()->title(), "Choose .p8");
    EXPECT_FALSE(view->connectPill()->isEnabled());
}

TEST_F(WelcomeTest, AFailedConnectionKeepsTheFormForARetry) {
    auto view = page();
    const std::string path =
        keyFile("AuthKey_BAD1.p8", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    connectWith(*view, QStringLiteral("issuer-1"), path);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->rfind("Could not connect: ", 0), 0u) << *model->toast();
    EXPECT_TRUE(fixture([&] { return rowsOf(*core).settings.ascAccounts().empty(); }));
    EXPECT_EQ(view->issuerField()->text(), "issuer-1");
    EXPECT_EQ(view->keyIdField()->text(), "BAD1");
    EXPECT_EQ(view->keyPath(), path);
    EXPECT_FALSE(view->connecting());
    EXPECT_TRUE(view->connectPill()->isEnabled());
    EXPECT_TRUE(view->keyForm()->isVisible());
}

// Space on Connect in the window's welcome page with a key that fails: the
// pill keeps the keys while it connects, and once the failure is said they
// are still on Connect, never having gone to another card's control.
TEST_F(WelcomeTest, AFailedConnectionGivesTheKeysBackToConnect) {
    MainWindow window(*model, "/opt/Tessarine/tessarine");
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(settle());
    WelcomeView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            view = window.screenArea()->findChild<WelcomeView*>();
            return view && view->isVisible();
        },
        10000));
    const std::string path =
        keyFile("AuthKey_BAD1.p8", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    type(view->issuerField(), QStringLiteral("issuer-1"));
    view->keyChosen(path);
    Pill* connect = view->connectPill();
    ASSERT_TRUE(connect->isEnabled());
    connect->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), connect);
    std::vector<std::string> moves;
    QObject::connect(qApp, &QApplication::focusChanged, &window, [&](QWidget*, QWidget* now) {
        moves.push_back(
            now ? now->metaObject()->className() + std::string(" ") +
                      QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name).toStdString()
                : std::string("nothing"));
    });
    QTest::keyClick(connect, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 10000));
    EXPECT_EQ(model->toast()->rfind("Could not connect: ", 0), 0u) << *model->toast();
    ASSERT_TRUE(settle());
    QTest::qWait(50);
    EXPECT_EQ(QApplication::focusWidget(), connect);
    EXPECT_TRUE(moves.empty()) << testsupport::lines(moves);
}

TEST_F(WelcomeTest, KeyFilesAreReadOnlyUpToTheirCap) {
    const std::size_t cap = stillbrook::KeyFile::maxBytes;
    EXPECT_EQ(cap, 64u * 1024u);
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> error;  // after the path
    };
    const Case cases[] = {
        {"exact.p8", std::string(cap, 'k'), std::nullopt},
        {"over.p8", std::string(cap + 1, 'k'), " is too large to be an App Store Connect key."},
        {"huge.p8", std::string(5 * cap, 'k'), " is too large to be an App Store Connect key."},
        {"latin1.p8", std::string("cl\xe9", 3), " is not UTF-8 text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = keyFile(c.name, c.content);
        if (!c.error) {
            EXPECT_EQ(stillbrook::KeyFile::read(path), c.content);
            continue;
        }
        try {
            stillbrook::KeyFile::read(path);
            ADD_FAILURE() << "read";
        } catch (const stillbrook::KeyFileError& error) {
            std::string sentence = error.what();
            EXPECT_NE(sentence.find(*c.error), std::string::npos) << sentence;
            EXPECT_NE(sentence.find(c.name), std::string::npos) << sentence;
        }
    }
    EXPECT_THROW(stillbrook::KeyFile::read((dir / "missing.p8").string()), stillbrook::KeyFileError);
}

// A named pipe stands for a file whose reading takes long: no writer, no
// bytes. The window stays responsive while it waits, and the bytes past the
// cap end the read with one sentence.
TEST_F(WelcomeTest, TheKeyFileIsReadOffTheWindowThreadWithACap) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = (dir / "AuthKey_SLOW1.p8").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto view = page();
    type(view->issuerField(), QStringLiteral("issuer"));
    view->keyChosen(fifo);
    // The writer comes only once connectKey has returned (or after five
    // seconds, so that a read on the window's thread would not hang forever).
    std::atomic<bool> go = false;
    std::atomic<bool> writing = false;
    std::thread writer([&] {
        for (int i = 0; i < 100 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writing = true;
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::string bytes(stillbrook::KeyFile::maxBytes + 1, 'x');
        std::size_t at = 0;
        while (at < bytes.size()) {
            ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        close(fd);
    });
    view->connectKey();
    const bool returnedBeforeAnyByte = !writing;
    go = true;
    EXPECT_TRUE(returnedBeforeAnyByte);
    // Meanwhile the page says it is working.
    EXPECT_TRUE(view->connecting());
    EXPECT_EQ(view->connectPill()->title(), QString::fromUtf8("Connecting\u2026"));
    // It keeps the keys meanwhile: it stays enabled, shows that it works,
    // and a second press starts nothing.
    EXPECT_TRUE(view->connectPill()->isEnabled());
    EXPECT_TRUE(view->connectPill()->busy());
    view->connectPill()->click();
    EXPECT_TRUE(view->connecting());
    ASSERT_TRUE(settle());
    writer.join();
    EXPECT_EQ(model->toast(),
              "Could not connect: The file at " + fifo + " is too large to be an App Store Connect key.");
    EXPECT_FALSE(view->connecting());
    EXPECT_EQ(view->connectPill()->title(), "Connect");
    EXPECT_TRUE(fixture([&] { return rowsOf(*core).settings.ascAccounts().empty(); }));
}

TEST_F(WelcomeTest, TheAccountWithTheLowestIdIsNamed) {
    fixture([&] { return rowsOf(*core).settings.addASCAccount("First team", "issuer-a", "KEYAAA"); });
    fixture([&] { return rowsOf(*core).settings.addASCAccount("Second team", "issuer-b", "KEYBBB"); });
    auto view = page();
    EXPECT_EQ(view->connectedTitle()->text(), QString::fromUtf8("Connected \u00b7 First team"));
    EXPECT_EQ(view->connectedKeyLine()->text().toStdString(),
              "Key KEYAAA" + local(" is in your Keychain. Use \u201cAdd every app\u201d in step 1."));
}

TEST_F(WelcomeTest, AddingEveryAppReportsTheCount) {
    // An account whose key is not in the store offers no apps.
    fixture([&] { return rowsOf(*core).settings.addASCAccount("App Store Connect", "issuer", "NOKEY1"); });
    auto view = page();
    ASSERT_TRUE(view->addEveryAppPill()->isVisible());
    view->addEveryAppPill()->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->toast(), "Tracking 0 apps");
    EXPECT_TRUE(model->apps().empty());
}

TEST(DeveloperSwitch, SnapshotRunsReadOnlyTheirArguments) {
    struct Case {
        QStringList arguments;
        bool stored;
        bool on;
    };
    const Case cases[] = {
        {{"tessarine"}, false, false},
        {{"tessarine"}, true, true},
        {{"tessarine", "--developer-imports"}, false, false},
        {{"tessarine", "--snapshot", "out"}, true, false},
        {{"tessarine", "--snapshot", "out", "--developer-imports"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.stored ? " stored" : ""));
        EXPECT_EQ(DeveloperSwitch::decide(c.arguments, c.stored), c.on);
    }
}

TEST(DeveloperSwitch, TheFolderCountsOnlyWithItsKeywordsEntry) {
    testsupport::TempDir home;
    const std::filesystem::path folder = home.path() / "code/hollisfen/aso";
    EXPECT_EQ(WelcomeImports::asoFolderIn(home.path(), true), std::nullopt);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(WelcomeImports::asoFolderIn(home.path(), true), std::nullopt);
    testsupport::writeFile(folder / "keywords", "");
    EXPECT_EQ(WelcomeImports::asoFolderIn(home.path(), true), folder.string());
    EXPECT_EQ(WelcomeImports::asoFolderIn(home.path(), false), std::nullopt);
}

TEST_F(WelcomeTest, TheFolderPillFollowsTheSwitchAndTheFolder) {
    testsupport::TempDir home;
    testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
    testsupport::ScopedEnv configVariable("XDG_CONFIG_HOME", (home.path() / ".config").c_str());
    std::filesystem::create_directories(home.path() / "code/hollisfen/aso/keywords");
    auto setSwitch = [&](bool on) {
        using stillbrook::platform::UserDefaults;
        ASSERT_TRUE(
            UserDefaults(UserDefaults::standardFile(home.path())).set(DeveloperSwitch::defaultsKey, on));
    };
    setSwitch(false);
    EXPECT_FALSE(page()->folderPill()->isVisible());
    setSwitch(true);
    auto view = page();
    EXPECT_TRUE(view->folderPill()->isVisible());
    EXPECT_TRUE(view->folderPill()->isEnabled());
    EXPECT_EQ(view->folderPill()->toolTip().toStdString(),
              "Keywords, ranks and the change log from " + (home.path() / "code/hollisfen/aso").string());
    std::filesystem::remove(home.path() / "code/hollisfen/aso/keywords");
    EXPECT_FALSE(page()->folderPill()->isVisible());

    // The menu offers the folder import whenever the switch is on, folder or
    // not, and reads the switch each time the menu opens.
    MainWindow window(*model, "/opt/Tessarine/tessarine");
    QAction* fromFolder = window.action(QString::fromUtf8("Import From a Folder\u2026"));
    ASSERT_NE(fromFolder, nullptr);
    EXPECT_TRUE(fromFolder->isVisible());
    EXPECT_TRUE(fromFolder->isEnabled());
    QAction* astro = window.action(QString::fromUtf8("Import Astro Export\u2026"));
    ASSERT_NE(astro, nullptr);
    EXPECT_TRUE(astro->isEnabled());
    setSwitch(false);
    Q_EMIT window.menuBar()->actions().front()->menu()->aboutToShow();
    EXPECT_FALSE(fromFolder->isVisible());
}

TEST_F(WelcomeTest, TheFolderPillImportsEveryAppOfTheDeveloperFolder) {
    testsupport::TempDir home;
    testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
    testsupport::ScopedEnv configVariable("XDG_CONFIG_HOME", (home.path() / ".config").c_str());
    const auto folder = home.path() / "code/hollisfen/aso";
    std::filesystem::create_directories(folder / "keywords");
    // Short names count as much as long ones; only the exact ending ".json" does.
    testsupport::writeFile(folder / "keywords/b.json", R"({"app":"b","store_title":"Second"})");
    testsupport::writeFile(folder / "keywords/a.json", R"({"app":"a","store_title":"First","terms":["x"]})");
    testsupport::writeFile(folder / "keywords/Bad Name.json", "{}");
    testsupport::writeFile(folder / "keywords/notes.txt", "not an app file");
    testsupport::writeFile(folder / "keywords/C.JSON", R"({"app":"c","store_title":"Third"})");
    // A competitor listed before the imports: the import selects an own app.
    const auto rival = fixture([&] {
        return rowsOf(*core).apps.insertApp("Rival", std::nullopt, stillbrook::AppKind::competitor, {"us"},
                                            "");
    });
    model->reloadAll();
    ASSERT_TRUE(settle());
    ASSERT_EQ(model->selection().kind, Selection::Kind::none);
    using stillbrook::platform::UserDefaults;
    ASSERT_TRUE(
        UserDefaults(UserDefaults::standardFile(home.path())).set(DeveloperSwitch::defaultsKey, true));
    auto view = page();
    ASSERT_TRUE(view->folderPill()->isVisible());
    pressAsAPerson(*view, *view->folderPill());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 20000));
    EXPECT_EQ(
        *model->toast(),
        "Imported 3 app files; Bad Name: The app slug may hold only a-z, 0-9, - and _ (like quoravel).");
    std::vector<std::string> names;
    std::optional<std::int64_t> first;
    for (const auto& app : fixture([&] { return rowsOf(*core).apps.apps(); })) {
        names.push_back(app.name);
        if (app.name == "First") first = app.id;
    }
    EXPECT_EQ(names.size(), 3u) << "the rival, a and b; C.JSON and notes.txt are not app files";
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(model->selection().isApp());
    EXPECT_NE(model->selection().appId, rival);
    const auto shown = model->currentApp();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, stillbrook::AppKind::mine);
}

TEST_F(WelcomeTest, AFolderWithoutAppFilesSaysSoAndStillPicksAnApp) {
    const auto rival = fixture([&] {
        return rowsOf(*core).apps.insertApp("Rival", std::nullopt, stillbrook::AppKind::competitor, {"us"},
                                            "");
    });
    const auto mine = fixture([&] {
        return rowsOf(*core).apps.insertApp("Mine", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    });
    const auto folder = dir.path() / "old-tool";
    std::filesystem::create_directories(folder / "keywords");
    testsupport::writeFile(folder / "keywords/readme.txt", "no app here");
    WelcomeImports::importFolder(*model, *model, *model, *model, folder.string() + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 20000));
    EXPECT_EQ(*model->toast(), "No keyword files in old-tool/keywords");
    EXPECT_EQ(model->selection(), Selection::app(mine)) << "an own app, though the rival comes first";

    // A selection the user made stays; a folder without "keywords" reads as empty.
    model->select(Selection::app(rival));
    ASSERT_TRUE(settle());
    model->flash("");
    WelcomeImports::importFolder(*model, *model, *model, *model, (dir.path() / "nothing").string());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->toast() == "No keyword files in nothing/keywords"; }, 20000));
    EXPECT_EQ(model->selection(), Selection::app(rival));
}

TEST(FolderToast, CountsEveryFileTriedAndNamesAFewFailures) {
    auto failing = [](int count) {
        WelcomeImports::FolderOutcome outcome;
        for (int i = 0; i < count; ++i) outcome.failures.push_back("s" + std::to_string(i) + ": Bad.");
        return outcome;
    };
    struct Case {
        std::int64_t attempted;
        int failures;
        std::string toast;
    };
    const Case cases[] = {
        {0, 0, "No keyword files in aso/keywords"},
        {1, 0, "Imported 1 app file"},
        {3, 0, "Imported 3 app files"},
        {2, 2, "Imported 2 app files; s0: Bad.; s1: Bad."},
        {3, 3, "Imported 3 app files; s0: Bad.; s1: Bad.; s2: Bad."},
        {6, 5, "Imported 6 app files; s0: Bad.; s1: Bad.; s2: Bad. and 2 more"},
    };
    for (const Case& c : cases) {
        auto outcome = failing(c.failures);
        outcome.attempted = c.attempted;
        EXPECT_EQ(WelcomeImports::folderToast("/home/me/code/aso", outcome), c.toast);
    }
    EXPECT_STREQ(WelcomeImports::folderChooserMessage, "Choose the aso folder (it holds a keywords folder)");
}

TEST_F(WelcomeTest, AnAstroExportGoesIntoTheSelectedApp) {
    const auto app = fixture([&] {
        return rowsOf(*core).apps.insertApp("Sleepwell", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    });
    model->select(Selection::app(app));
    ASSERT_TRUE(settle());
    const auto file = dir.path() / "export.csv";
    testsupport::writeFile(file,
                           "Keyword,Popularity,Difficulty,Country\nSleep Tracker,45.9,62,Germany\nnap,3,,\n");
    WelcomeImports::importAstro(*model, *model, *model, *model, file.string());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->toast().has_value(); }, 20000));
    EXPECT_EQ(*model->toast(), "Imported 2 keywords, 2 readings");
    EXPECT_EQ(fixture([&] { return rowsOf(*core).keywords.keywords(app, true).size(); }), 2u);

    WelcomeImports::importAstro(*model, *model, *model, *model, (dir.path() / "missing.csv").string());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->toast() == "No file at " + (dir.path() / "missing.csv").string() + "."; },
        20000));
}

}  // namespace
