#pragma once
// The Apple Ads sign-in window: a web view of the Search Ads web application
// with a short banner above it. It watches the cookies of its own persistent
// profile (mirrored from the cookie store's added and removed signals) and,
// once the sign-in is complete on a page that names the organisation, hands
// them to the core to store and closes by itself. The view goes only to
// Apple's sign-in hosts and the Search Ads host (other links open in the
// browser), downloads nothing, opens no pop-ups and grants no permission.
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/parts/AppleAdsSignIn.h"

class QWebEngineProfile;
class QWebEngineView;
class QNetworkCookie;
class QWidget;

namespace quillmere {

class AppleAdsSignInController : public QObject {
    Q_OBJECT
public:
    // The profile's storage name; its folder is AppleAdsSignIn::profileFolder().
    static constexpr const char* profileName = "appleads-signin";
    static constexpr int checkMs = 2000;
    // The longest wait for the sign-in page's first load; a web engine
    // whose helper started but never draws it fails after this.
    static constexpr int firstLoadMs = 90000;
    // The window's inner size where the screen has room for it.
    static constexpr int width = 1100;
    static constexpr int height = 830;

    // Sets shared GL contexts (before the application object exists) and
    // installs open and close into AppleAdsSignIn::installed().
    static void install();
    // Installs open and close only, once the application object exists (the
    // program loads the window late and starts the engine with startEngine).
    static void installWindow();
    // Starts the web engine in a running application that made no shared GL
    // context at its start: makes the context every later one shares with,
    // then the engine's own start. Once; on the GUI thread.
    static void startEngine();
    // Why the web engine cannot start in this process, as one sentence, or
    // empty; worked out once. Opening then hands that sentence to onDone as
    // the error and shows no window.
    static std::string engineProblem();
    static void open(stillbrook::Wrenlow& core, AppleAdsSignIn::Done onDone);
    // Finishes an open window without a result.
    static void closeCurrent();
    static AppleAdsSignInController* current();
    // Accepts this one certificate (PEM) for a loopback test server.
    static void trustForTests(const QByteArray& pem);

    // The window's frame on a screen's free area, given the frame the
    // window manager adds: its full size where it fits, else as much as
    // fits, centred.
    static QRect placement(const QRect& room, const QMargins& frame);
    // Whether the view may go to the address (https on the Search Ads host
    // or Apple's sign-in hosts).
    static bool allowed(const QUrl& url);
    // Checks the mirrored cookies and the page address now.
    void checkCookies();
    QWidget* window() const;
    QWebEngineView* view() const { return view_; }
    const std::vector<stillbrook::AppleAdsWebCookie>& cookies() const { return cookies_; }

private:
    AppleAdsSignInController(stillbrook::Wrenlow& core, AppleAdsSignIn::Done onDone);
    ~AppleAdsSignInController() override;
    void show();
    void finish(AppleAdsSignIn::Result result);
    // Ends the sign-in with this sentence as its failure.
    void fail(const std::string& sentence);
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);

    stillbrook::Wrenlow& core_;
    AppleAdsSignIn::Done onDone_;
    QPointer<QWidget> window_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QTimer timer_;
    QTimer firstLoad_;
    bool finished_ = false;
    std::vector<stillbrook::AppleAdsWebCookie> cookies_;
};

}  // namespace quillmere
