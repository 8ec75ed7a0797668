// The window start's font worker: it ends when it goes, told or not that the
// application exists, and text laid out on the GUI thread while it fills the
// shared font list, looks up the flags' face and the default face's fallbacks
// measures as it does without it.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "quillmere/theme/Motion.h"
#include "quillmere/window/FontWarmup.h"

using quillmere::FontWarmup;

namespace {

// Runs `body` on a thread of its own; false when it has not ended in time.
template <typename Body>
bool endsWithin(Body body, std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, body);
    return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace

TEST(FontWarmup, ItEndsWhenItGoesWithoutBeingToldTheApplicationIsReady) {
    // A start that fails before the application object (no display) drops
    // the worker while it waits.
    EXPECT_TRUE(endsWithin([] { FontWarmup warmup; }, std::chrono::seconds(20)));
}

TEST(FontWarmup, TextMeasuresTheSameWhileTheWorkerFillsTheFontList) {
    QFont bold;
    bold.setPixelSize(20);
    bold.setWeight(QFont::Bold);
    // A title in the default face, a market's flag, which the worker also
    // looks up in the colour emoji face, and keywords the default face has
    // no glyphs for, which take its fallback families from the shared cache
    // the worker's flag fills.
    struct Case {
        QFont font;
        QString text;
    };
    const Case cases[] = {{bold, QStringLiteral("Pick an app \u2014 Choose one in the sidebar")},
                          {quillmere::Fonts::flags(14), QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EC\U0001F1E7")},
                          {quillmere::Fonts::system(13), QString::fromUtf8("\u5199\u771F\u7DE8\u96C6 \u0E41\u0E15\u0E48\u0E07\u0E23\u0E39\u0E1B")}};
    for (const Case& c : cases) {
        const int alone = QFontMetrics(c.font).horizontalAdvance(c.text);
        EXPECT_GT(alone, 0) << c.text.toStdString();
        for (int round = 0; round < 3; ++round) {
            FontWarmup warmup;
            warmup.applicationReady();
            // The GUI thread lays out text while the worker runs.
            int measured = 0;
            for (int i = 0; i < 50; ++i) measured = QFontMetrics(c.font).horizontalAdvance(c.text);
            warmup.finish();
            EXPECT_EQ(measured, alone) << c.text.toStdString();
        }
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    // Told and finished, it goes at once.
    EXPECT_TRUE(endsWithin(
        [] {
            FontWarmup warmup;
            warmup.applicationReady();
            warmup.finish();
            warmup.finish();
        },
        std::chrono::seconds(20)));
}
