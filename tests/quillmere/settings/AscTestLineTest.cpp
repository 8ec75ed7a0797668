// The App Store Connect card's Test says a failure in its plain sentence, as
// the card's other failures are, against the real transport over loopback:
// a key App Store Connect refuses (401 with its errors) and a server that
// cannot be reached. Neither the network library's words nor the answer's
// raw "HTTP 401:" form reach the card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <atomic>

#include "FakeASC.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "SettingsFixture.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"

using namespace settingstest;
using namespace quillmere;

namespace {

// The stand-in's own transport, or the program's real one where a case
// reaches for a server that is not there.
class EitherTransport final : public stillbrook::HTTPTransport {
public:
    EitherTransport(std::shared_ptr<stillbrook::HTTPTransport> fake)
        : fake_(std::move(fake)), real_(std::make_shared<stillbrook::CurlTransport>(10)) {}
    stillbrook::HTTPResponse send(const stillbrook::HTTPRequest& request, std::stop_token stop) override {
        return (real ? real_ : fake_)->send(request, stop);
    }
    std::atomic<bool> real{false};

private:
    std::shared_ptr<stillbrook::HTTPTransport> fake_, real_;
};

class AscTestLine : public ModelTest {
protected:
    void SetUp() override {
        either = std::make_shared<EitherTransport>(fake.transport());
        ascTransport = either;
        open(false);
        core.reset(facade.release());
    }
    // Presses the card's Test where it sits and waits for the line it shows.
    static QString pressTest(AscCard& card) {
        Pill* test = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto* pill : card.findChildren<Pill*>())
                    if (pill->title() == QStringLiteral("Test") && pill->isVisible()) test = pill;
                return test != nullptr;
            },
            10000));
        if (!test) return {};
        QTest::mouseClick(test, Qt::LeftButton, {}, test->rect().center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card.testResult().isEmpty(); }, 20000));
        return card.testResult();
    }

    asctest::FakeASC fake{asctest::makeP256Key()};
    std::shared_ptr<EitherTransport> either;
};

TEST_F(AscTestLine, AFailedTestIsSaidInPlainWords) {
    // A key the service does not know: it refuses every token with 401.
    const asctest::TestKey stranger = asctest::makeP256Key();
    fixture([&] {
        return allowed(core)->publishing().connectASC("Team", "issuer-1", "KEY1", stranger.pem, false);
    });
    auto& m = model();
    struct Case {
        const char* name;
        std::optional<std::string> host;  // another App Store Connect host
        const char* expected;
    };
    const Case cases[] = {
        // Said in Settings: what to check in the key, never to go to Settings,
        // and none of the service's error document.
        {"refused key", std::nullopt,
         "Failed: App Store Connect refused this key (HTTP 401). Check its issuer ID, key ID and .p8 file, "
         "or remove it and connect the key again."},
        // A port on loopback that nothing listens on.
        {"no server", std::string("https://127.0.0.1:1"),
         "Failed: Could not reach App Store Connect (127.0.0.1). Nothing was changed; try again in a few "
         "minutes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<stillbrook::ScopedHosts> elsewhere;
        either->real = c.host.has_value();
        if (c.host) {
            stillbrook::Hosts hosts = stillbrook::Hosts::current();
            hosts.appStoreConnect = *c.host;
            elsewhere.emplace(hosts);
        }
        AscCard card(m.sheets(), m.checks(), m, m, m, m);
        card.resize(720, 600);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        // The account's dot: green while its key is stored and not refused.
        auto dotIsGreen = [&]() -> std::optional<bool> {
            for (auto* shape : card.findChildren<QWidget*>())
                if (dynamic_cast<ColourShape*>(shape) && shape->size() == QSize(7, 7) && shape->isVisible()) {
                    const QColor middle = shape->grab().toImage().pixelColor(3, 3);
                    return middle.green() > middle.red();
                }
            return std::nullopt;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return dotIsGreen().value_or(false); }, 5000));
        const std::string shown = pressTest(card).toStdString();
        if (c.host) {
            EXPECT_EQ(shown.rfind(c.expected, 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, c.expected);
        }
        // None of the transport's or the answer's own forms.
        for (const char* raw : {"HTTP 401:", "Could not resolve", "Failed to connect", "port 1", "curl",
                                "NOT_AUTHORIZED", "http", "in Settings"})
            EXPECT_EQ(shown.find(raw), std::string::npos) << raw << " in " << shown;
        // A refused key is not shown as a good one.
        QApplication::processEvents();
        EXPECT_EQ(dotIsGreen(), std::optional<bool>(c.host.has_value())) << c.name;
    }
}

// Space on a refused account's Test in the Settings page: the sentence shows
// and the rows are drawn again with the key marked, and the keys stay on that
// account's Test, not on the next card's, with the sentence in sight.
TEST_F(AscTestLine, AFailedTestKeepsTheKeysOnItsTestAndTheSentenceInSight) {
    const asctest::TestKey stranger = asctest::makeP256Key();
    fixture([&] {
        return allowed(core)->publishing().connectASC("Team", "issuer-1", "KEY1", stranger.pem, false);
    });
    auto& m = model();
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    m.select(Selection::settings());
    auto* view = qobject_cast<SettingsView*>(window.screenArea());
    ASSERT_TRUE(view);
    const auto cards = onscreen::childrenOf<AscCard>(*view);
    ASSERT_EQ(cards.size(), 1u);
    AscCard* card = cards.front();
    auto testOf = [&]() -> Pill* {
        for (auto* pill : card->findChildren<Pill*>())
            if (pill->title() == QStringLiteral("Test") && pill->isVisible()) return pill;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return testOf() != nullptr; }, 10000));
    Pill* test = testOf();
    view->scrollArea()->ensureWidgetVisible(test, 0, 120);
    test->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), test);
    QTest::keyClick(test, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->testResult().isEmpty(); }, 20000));
    ASSERT_TRUE(settle(m));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // The keys are on the same account's Test once the rows are drawn again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* now = qobject_cast<Pill*>(QApplication::focusWidget());
            return now && now->title() == QStringLiteral("Test") && card->isAncestorOf(now);
        },
        5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString()
                                        : "none");
    // The sentence shows in the page's view, beside the keys.
    QWidget* sentence = nullptr;
    for (auto* label : card->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == card->testResult()) sentence = label;
    ASSERT_TRUE(sentence);
    // It is scrolled into sight once its wrapped height is laid out, which
    // may come after the keys landed.
    QWidget* viewport = view->scrollArea()->viewport();
    const auto shown = [&] { return QRect(sentence->mapTo(viewport, QPoint(0, 0)), sentence->size()); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewport->rect().contains(shown().center()); }, 5000))
        << shown().y() << " in " << viewport->height();
}

}  // namespace
