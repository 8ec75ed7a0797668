#include "quillmere/signin/AppleAdsSignInWindow.h"

#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QNetworkCookie>
#include <QOpenGLContext>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cerrno>
#include <csignal>
#include <set>

#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/Worker.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"

// Qt's own (exported, not in its public headers): the context that every
// context made later shares with.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace QtWebEngineCore {
// The web engine's own start. Qt runs it at the application object's start
// when the engine's library is loaded before that; loaded late, it is run here.
void initialize();
}  // namespace QtWebEngineCore

namespace quillmere {

namespace {

AppleAdsSignInController* currentController = nullptr;

// Apple's own sign-in pages, which the web application sends the user
// through; every other address opens in the user's browser.
const std::set<QString> signInHosts{QStringLiteral("idmsa.apple.com"), QStringLiteral("appleid.apple.com"),
                                    QStringLiteral("iforgot.apple.com")};

stillbrook::AppleAdsWebCookie fromNetworkCookie(const QNetworkCookie& cookie) {
    stillbrook::AppleAdsWebCookie out;
    out.name = cookie.name().toStdString();
    out.value = cookie.value().toStdString();
    out.domain = cookie.domain().toStdString();
    out.path = cookie.path().toStdString();
    if (!cookie.isSessionCookie() && cookie.expirationDate().isValid())
        out.expires =
            stillbrook::Moment(std::chrono::milliseconds(cookie.expirationDate().toMSecsSinceEpoch()));
    out.secure = cookie.isSecure();
    return out;
}

class SignInPage : public QWebEnginePage {
public:
    SignInPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (AppleAdsSignInController::allowed(url)) return true;
        if (isMainFrame && type == NavigationTypeLinkClicked &&
            (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
            QDesktopServices::openUrl(url);
        return false;
    }
    // No pop-ups.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

class Banner : public QWidget {
public:
    explicit Banner(QWidget* parent) : QWidget(parent) {
        setFixedHeight(50);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(10);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(
            Icons::pixmap(QStringLiteral("lock.shield"), 15, Vedor::ping.now(), devicePixelRatioF()));
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(
            QStringLiteral("Sign in with the Apple ID that has access to your Apple Ads account."), 12,
            QFont::DemiBold, Vedor::ink, this));
        texts->addWidget(
            themedLabel(QStringLiteral("Tessarine only reads keyword popularity. It never creates or "
                                       "changes campaigns, and this window closes by itself once you "
                                       "are in."),
                        10.5, QFont::Normal, Vedor::inkSoft, this));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Vedor::abyss.now());
    }
};

// The frame the window manager put around a shown window (none before).
QMargins frameOf(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Sized and centred on the screen the user works on, within its free area.
void place(QWidget* window, QScreen* screen) {
    if (!screen) return;
    const QRect frame = AppleAdsSignInController::placement(screen->availableGeometry(), frameOf(window));
    window->resize(frame.size().shrunkBy(frameOf(window)));
    // A window's position is that of its frame.
    window->move(frame.topLeft());
}

// The window reports a close by the user to its controller, and is placed
// again once the window manager's frame is known.
class SignInWindow : public QWidget {
public:
    std::function<void()> onClose;
    QPointer<QScreen> screen;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        QWidget::closeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (placed_) return;
        placed_ = true;
        QTimer::singleShot(0, this, [this] {
            if (!frameOf(this).isNull()) place(this, screen);
        });
    }

private:
    bool placed_ = false;
};

QByteArray& trustedPem() {
    static QByteArray pem;
    return pem;
}

bool sandboxSwitchedOff() {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(QStringLiteral("--no-sandbox"));
}

// The engine's sandbox keeps its helper processes in namespaces of their own,
// which start in a new user namespace; where none can be made (a container's
// system-call filter, a kernel setting) the engine ends the whole process at
// its start. Tried in a child that ends at once.
bool sandboxNamespacesWork() {
    const long child = ::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | SIGCHLD, nullptr,
                                 nullptr, nullptr, nullptr);
    if (child == 0) ::_exit(0);
    if (child < 0) return false;
    int status = 0;
    while (::waitpid(static_cast<pid_t>(child), &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QString helperProgram() {
    const QString named = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!named.isEmpty()) return named;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/QtWebEngineProcess");
    if (QFileInfo(beside).isExecutable()) return beside;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
}

QString resourceFolder() {
    const QString named = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!named.isEmpty()) return named;
    return QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
}

// What keeps the web engine from starting in this process, as the end of a
// sentence, or empty. The engine does not report these: it ends the process
// (as root with its sandbox on, without a usable sandbox, without its helper
// program), so they are looked at before its first start. As root, where the
// engine's sandbox cannot run, it is switched off, as for the composer's
// browser; every other user keeps it.
std::string findEngineProblem() {
    if (!QFileInfo(helperProgram()).isExecutable()) return "the web engine's helper program is missing";
    if (!QFileInfo::exists(resourceFolder() + QStringLiteral("/qtwebengine_resources.pak")))
        return "the web engine's resource files are missing";
    if (sandboxSwitchedOff()) return {};
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        stillbrook::Log::info("signin: the web engine runs without its sandbox, which does not run as root");
        return {};
    }
    if (!sandboxNamespacesWork()) return "this system does not let the web engine start its sandbox";
    return {};
}

}  // namespace

std::string AppleAdsSignInController::engineProblem() {
    static const std::string problem = [] {
        std::string reason = findEngineProblem();
        if (reason.empty()) return reason;
        std::string sentence = "The Apple Ads sign-in window cannot open here: " + reason + ".";
        stillbrook::Log::error("signin: " + sentence);
        return sentence;
    }();
    return problem;
}

void AppleAdsSignInController::install() {
    // The web engine shares its contexts with the window's; set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    installWindow();
}

void AppleAdsSignInController::startEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    // An engine that cannot start is not started: it would end the program.
    if (!engineProblem().empty()) return;
    if (!qt_gl_global_share_context()) {
        // What Qt makes at the application's start when contexts are shared
        // from the beginning; made now, before the engine's first view, every
        // context of the engine and its views still shares with it. Without
        // GL it stays invalid and the engine draws in software.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        auto* shared = new QOpenGLContext(qApp);
        shared->setFormat(QSurfaceFormat::defaultFormat());
        shared->create();
        qt_gl_set_global_share_context(shared);
    }
    QtWebEngineCore::initialize();
}

void AppleAdsSignInController::installWindow() {
    AppleAdsSignIn::installed() = {
        [](stillbrook::Wrenlow& core, AppleAdsSignIn::Done done) { open(core, done); },
        [] { closeCurrent(); }};
}

void AppleAdsSignInController::trustForTests(const QByteArray& pem) {
    trustedPem() = pem;
}

AppleAdsSignInController* AppleAdsSignInController::current() {
    return currentController;
}

QRect AppleAdsSignInController::placement(const QRect& room, const QMargins& frame) {
    const QSize framing(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize outer = (QSize(width, height) + framing).boundedTo(room.size());
    return {room.left() + (room.width() - outer.width()) / 2,
            room.top() + (room.height() - outer.height()) / 2, outer.width(), outer.height()};
}

bool AppleAdsSignInController::allowed(const QUrl& url) {
    if (url.scheme() == QStringLiteral("about") && url.path() == QStringLiteral("blank")) return true;
    if (url.scheme() != QStringLiteral("https") || !url.userName().isEmpty()) return false;
    const QString host = url.host().toLower();
    return host == qs(stillbrook::AppleAdsWeb::host()) || signInHosts.contains(host);
}

void AppleAdsSignInController::open(stillbrook::Wrenlow& core, AppleAdsSignIn::Done onDone) {
    if (currentController) {
        if (QWidget* shown = currentController->window()) {
            shown->raise();
            shown->activateWindow();
        }
        return;
    }
    if (const std::string problem = engineProblem(); !problem.empty()) {
        if (onDone)
            onDone(AppleAdsSignIn::Result(std::in_place, std::in_place_index<1>,
                                          std::make_exception_ptr(stillbrook::Error(problem))));
        return;
    }
    currentController = new AppleAdsSignInController(core, std::move(onDone));
    currentController->show();
}

void AppleAdsSignInController::closeCurrent() {
    if (currentController && !currentController->finished_) {
        currentController->finished_ = true;
        currentController->finish(std::nullopt);
    }
}

AppleAdsSignInController::AppleAdsSignInController(stillbrook::Wrenlow& core, AppleAdsSignIn::Done onDone)
    : core_(core), onDone_(std::move(onDone)) {}

AppleAdsSignInController::~AppleAdsSignInController() = default;

QWidget* AppleAdsSignInController::window() const {
    return window_.data();
}

void AppleAdsSignInController::show() {
    const QString folder = qs(AppleAdsSignIn::profileFolder().string());
    profile_ = new QWebEngineProfile(QString::fromUtf8(profileName), this);
    profile_->setPersistentStoragePath(folder + QStringLiteral("/storage"));
    profile_->setCachePath(folder + QStringLiteral("/cache"));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &AppleAdsSignInController::cookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &AppleAdsSignInController::cookieRemoved);
    store->loadAllCookies();

    auto* shown = new SignInWindow;
    shown->setAttribute(Qt::WA_DeleteOnClose, false);
    shown->setWindowTitle(QStringLiteral("Sign in to Apple Ads"));
    // On the screen of the window the user pressed "Sign in" in.
    QWidget* front = QApplication::activeWindow();
    shown->screen = front ? front->screen() : QGuiApplication::primaryScreen();
    place(shown, shown->screen);
    shown->onClose = [this] {
        if (finished_) return;
        finished_ = true;
        QTimer::singleShot(0, this, [this] { finish(std::nullopt); });
    };
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Banner(shown));
    view_ = new QWebEngineView(shown);
    auto* page = new SignInPage(profile_, view_);
    connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        auto chain = error.certificateChain();
        QWebEngineCertificateError copy = error;
        if (!trustedPem().isEmpty() && !chain.isEmpty() && chain.front().toPem() == trustedPem())
            copy.acceptCertificate();
        else
            copy.rejectCertificate();
    });
    view_->setPage(page);
    column->addWidget(view_, 1);
    // Only a page that loaded counts as drawn: a failed load shows the
    // engine's own error page, which needs a working page process too.
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok) firstLoad_.stop();
        checkCookies();
    });
    // The helper program may start and then end or never draw: the window
    // would stay grey, so either ends the sign-in and says why. The status is not read: for a helper that
    // could not start, the engine passes a value outside its own list of statuses. Before the first page has
    // loaded, a page process that ends leaves nothing that could draw.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (!firstLoad_.isActive()) {
            stillbrook::Log::info("signin: the web engine's page process ended after the page had loaded");
            return;
        }
        stillbrook::Log::error("signin: the web engine's page process ended before the sign-in page loaded");
        fail(
            "The Apple Ads sign-in window stopped: its web engine ended before the page could show. "
            "Nothing was saved.");
    });
    firstLoad_.setSingleShot(true);
    firstLoad_.setInterval(firstLoadMs);
    connect(&firstLoad_, &QTimer::timeout, this, [this] {
        stillbrook::Log::error("signin: the sign-in page did not load within " +
                               std::to_string(firstLoadMs / 1000) + " seconds");
        fail("The Apple Ads sign-in page did not load within " + std::to_string(firstLoadMs / 1000) +
             " seconds. Nothing was saved.");
    });
    firstLoad_.start();
    window_ = shown;
    shown->show();
    shown->raise();
    shown->activateWindow();
    view_->load(QUrl(qs(stillbrook::AppleAdsWeb::signInURL())));
    timer_.setInterval(checkMs);
    connect(&timer_, &QTimer::timeout, this, &AppleAdsSignInController::checkCookies);
    timer_.start();
}

void AppleAdsSignInController::cookieAdded(const QNetworkCookie& cookie) {
    auto added = fromNetworkCookie(cookie);
    std::erase_if(cookies_, [&](const stillbrook::AppleAdsWebCookie& old) {
        return old.name == added.name && old.domain == added.domain && old.path == added.path;
    });
    cookies_.push_back(std::move(added));
}

void AppleAdsSignInController::cookieRemoved(const QNetworkCookie& cookie) {
    auto removed = fromNetworkCookie(cookie);
    std::erase_if(cookies_, [&](const stillbrook::AppleAdsWebCookie& old) {
        return old.name == removed.name && old.domain == removed.domain && old.path == removed.path;
    });
}

void AppleAdsSignInController::checkCookies() {
    if (finished_ || !view_) return;
    const std::optional<std::string> page =
        view_->url().isEmpty() ? std::nullopt
                               : std::optional<std::string>(view_->url().toString().toStdString());
    if (!stillbrook::AppleAdsWebSession::isSignedIn(cookies_, page, stillbrook::Clock::now())) return;
    finished_ = true;
    timer_.stop();
    // Stored on a worker: the keyring and the database may keep it waiting
    // (another process holding the write lock), and the window must not.
    runAndPost(
        *QThreadPool::globalInstance(), this,
        [&core = core_, save = SettingsCardsWork::saveAppleAdsWebSession(
                            cookies_, stillbrook::AppleAdsWebSession::orgIdFromURL(page))] {
            return save(core);
        },
        [this](stillbrook::AppleAdsWebSession session) {
            finish(AppleAdsSignIn::Result(std::in_place, std::in_place_index<0>, std::move(session)));
        },
        [this](std::exception_ptr error) {
            finish(AppleAdsSignIn::Result(std::in_place, std::in_place_index<1>, std::move(error)));
        });
}

void AppleAdsSignInController::fail(const std::string& sentence) {
    if (finished_) return;
    finished_ = true;
    // Finished later: the engine's signal may come from inside the view.
    QTimer::singleShot(0, this, [this, sentence] {
        finish(AppleAdsSignIn::Result(std::in_place, std::in_place_index<1>,
                                      std::make_exception_ptr(stillbrook::Error(sentence))));
    });
}

void AppleAdsSignInController::finish(AppleAdsSignIn::Result result) {
    timer_.stop();
    firstLoad_.stop();
    if (view_) {
        disconnect(view_, nullptr, this, nullptr);
        view_->stop();
    }
    if (window_) {
        static_cast<SignInWindow*>(window_.data())->onClose = nullptr;
        window_->close();
        window_->deleteLater();
    }
    view_ = nullptr;
    if (currentController == this) currentController = nullptr;
    auto done = std::move(onDone_);
    // The profile goes with the controller, after the page that uses it.
    deleteLater();
    if (done) done(std::move(result));
}

}  // namespace quillmere
