#include "quillmere/signin/AppleAdsSignInWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QNetworkCookie>
#include <QOpenGLContext>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <set>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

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
        out.expires = stillbrook::Moment(std::chrono::milliseconds(cookie.expirationDate().toMSecsSinceEpoch()));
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
        symbol->setPixmap(Icons::pixmap(QStringLiteral("lock.shield"), 15, Vedor::ping.now(), devicePixelRatioF()));
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(themedLabel(QStringLiteral("Sign in with the Apple ID that has access to your Apple Ads account."),
                                     12, QFont::DemiBold, Vedor::ink, this));
        texts->addWidget(themedLabel(QStringLiteral("Tessarine only reads keyword popularity. It never creates or "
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

// The window reports a close by the user to its controller.
class SignInWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        QWidget::closeEvent(event);
    }
};

QByteArray& trustedPem() {
    static QByteArray pem;
    return pem;
}

}  // namespace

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
    AppleAdsSignIn::installed() = {[](stillbrook::Wrenlow& core, AppleAdsSignIn::Done done) { open(core, done); },
                                   [] { closeCurrent(); }};
}

void AppleAdsSignInController::trustForTests(const QByteArray& pem) {
    trustedPem() = pem;
}

AppleAdsSignInController* AppleAdsSignInController::current() {
    return currentController;
}

bool AppleAdsSignInController::allowed(const QUrl& url) {
    if (url.scheme() == QStringLiteral("about") && url.path() == QStringLiteral("blank")) return true;
    if (url.scheme() != QStringLiteral("https") || !url.userName().isEmpty()) return false;
    const QString host = url.host().toLower();
    return host == QString::fromStdString(stillbrook::AppleAdsWeb::host()) || signInHosts.contains(host);
}

void AppleAdsSignInController::open(stillbrook::Wrenlow& core, AppleAdsSignIn::Done onDone) {
    if (currentController) {
        if (QWidget* shown = currentController->window()) {
            shown->raise();
            shown->activateWindow();
        }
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
    const QString folder = QString::fromStdString(AppleAdsSignIn::profileFolder().string());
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
    shown->resize(1100, 830);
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
    connect(view_, &QWebEngineView::loadFinished, this, [this] { checkCookies(); });
    window_ = shown;
    shown->show();
    shown->raise();
    shown->activateWindow();
    view_->load(QUrl(QString::fromStdString(stillbrook::AppleAdsWeb::signInURL())));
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
    const std::optional<std::string> page = view_->url().isEmpty()
                                                ? std::nullopt
                                                : std::optional<std::string>(view_->url().toString().toStdString());
    if (!stillbrook::AppleAdsWebSession::isSignedIn(cookies_, page, stillbrook::Clock::now())) return;
    finished_ = true;
    try {
        auto session = core_.saveAppleAdsWebSession(cookies_, stillbrook::AppleAdsWebSession::orgIdFromURL(page));
        finish(AppleAdsSignIn::Result(std::in_place, std::in_place_index<0>, std::move(session)));
    } catch (...) {
        finish(AppleAdsSignIn::Result(std::in_place, std::in_place_index<1>, std::current_exception()));
    }
}

void AppleAdsSignInController::finish(AppleAdsSignIn::Result result) {
    timer_.stop();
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
