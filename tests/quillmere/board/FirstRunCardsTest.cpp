// The first-run cards: the best-opening card's titles, texts and actions,
// the waiting strip's label, rings, count and tooltips, the suggested header,
// and the rise effect's drawing transform; each state drawn light and dark.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QTest>
#include <filesystem>

#include "quillmere/board/RiseEffect.h"
#include "quillmere/board/SuggestedHeader.h"
#include "quillmere/parts/BestOpeningCard.h"
#include "quillmere/parts/WaitingStrip.h"
#include "quillmere/theme/Panels.h"

using namespace quillmere;
using stillbrook::BestOpening::Cell;
using stillbrook::BestOpening::Pick;

namespace {

// Draws the widget off-screen in both looks and saves each as a PNG, name-light.png first and
// name-dark.png second. Nothing is compared with a stored picture here; the checks are the
// assertions of the calling tests.
void shoot(QWidget& widget, const std::string& name) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    // At its own size hint: a window's adjustSize would stop at a share of
    // the off-screen display.
    widget.resize(widget.sizeHint().expandedTo(widget.size()));
    // The event loop does not run between the resize and the drawing, so the layout is made to
    // place the children for the new size now.
    if (widget.layout()) widget.layout()->activate();
    for (bool dark : {false, true}) {
        // Set before the fill and the render, so that ground colour and widget are drawn in the
        // same look.
        Vedor::setAppearanceOverride(dark);
        // The 24 extra pixels are a margin of 12 on each side, matching the offset given to
        // render: a card 296 wide gives a picture 320 wide.
        QImage image(widget.size() + QSize(24, 24), QImage::Format_ARGB32_Premultiplied);
        image.fill(Vedor::abyss.now());
        // DrawChildren without DrawWindowBackground keeps the filled ground visible wherever the
        // widget paints nothing itself.
        widget.render(&image, QPoint(12, 12), QRegion(), QWidget::DrawChildren);
        image.save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name +
                                          (dark ? "-dark.png" : "-light.png")),
                   "PNG");
    }
    // Without this the dark look of the last pass would stay set for the tests that run
    // afterwards.
    Vedor::setAppearanceOverride(std::nullopt);
}

// A pick for "photo editor" with id 417, fully measured unless a test passes std::nullopt for a
// value. The reason text is fixed, so it speaks of the top 10 being within reach even when inReach
// is false; tests with such a pick check the title, not the reason.
Pick pick(bool inReach, std::optional<int> demand = 62, std::optional<int> difficulty = 28,
          std::optional<int> rank = 14) {
    return {{417, "photo editor", "us", demand, difficulty, rank},
            inReach,
            "High demand in United States and the top 10 is within reach."};
}

// All six combinations of pick and run. Having no pick reads the same as having one in reach; just
// a pick out of reach turns the title to "closest".
TEST(BestOpeningCard, TitleFollowsPickReachAndRun) {
    struct Case {
        std::optional<Pick> pick;
        bool running;
        const char* title;
    } cases[] = {
        {std::nullopt, false, "YOUR BEST OPENING"}, {std::nullopt, true, "BEST OPENING SO FAR"},
        {pick(true), false, "YOUR BEST OPENING"},   {pick(true), true, "BEST OPENING SO FAR"},
        {pick(false), false, "CLOSEST OPENING"},    {pick(false), true, "CLOSEST SO FAR"},
    };
    for (const auto& c : cases) EXPECT_EQ(BestOpeningCard::title(c.pick, c.running), c.title);
}

TEST(BestOpeningCard, NoPickTextsAndMarketTag) {
    // With a total of 0 there is no progress to report, so the running flag alone chooses between
    // asking for a check and saying that the listing is being read. From a total above 0 on, the
    // counts and the market's name join the text.
    EXPECT_EQ(BestOpeningCard::explanation("us", 0, 0, false),
              "Check your keywords to find the phrase to go after first.");
    EXPECT_EQ(BestOpeningCard::explanation("us", 0, 0, true),
              "Your listing is being read and your phrases found. The first results land right after.");
    EXPECT_EQ(BestOpeningCard::explanation("gb", 3, 40, true),
              "The first results land in a few seconds. 3 of 40 checked in United Kingdom.");
    // A market code without a known country name is shown in capitals instead of leaving a gap in
    // the sentence.
    EXPECT_EQ(BestOpeningCard::explanation("zz", 1, 2, true),
              "The first results land in a few seconds. 1 of 2 checked in ZZ.");
    // After a run that measured cells, none of them open: no "nothing measured".
    EXPECT_EQ(BestOpeningCard::status(false, 0), "Nothing measured yet");
    EXPECT_EQ(BestOpeningCard::status(false, 6), "No opening yet");
    // A running check wins over the count: the same 6 measured cells read "No opening yet" once
    // the run is over.
    EXPECT_EQ(BestOpeningCard::status(true, 6), "Looking for it");
    EXPECT_EQ(
        BestOpeningCard::explanation("us", 6, 6, false),
        "6 of 6 measured in United States. None has demand you do not already hold, so there is nothing to "
        "go after yet.");
    // An unknown market has no flag. The spaces on both sides of the flag's place remain, hence
    // two in a row before ZZ.
    EXPECT_EQ(BestOpeningCard::marketTag("zz"), "\u00B7  ZZ");
    // The flag is a pair of regional indicator symbols, here D and E. They lie beyond 16 bits, so
    // the expected text is built from UTF-8.
    EXPECT_EQ(BestOpeningCard::marketTag("de"),
              QStringLiteral("\u00B7 ") + QString::fromUtf8("\U0001F1E9\U0001F1EA") + " DE");
    EXPECT_EQ(BestOpeningCard::accessibleLabel(std::nullopt), "Your best opening: not found yet");
    EXPECT_EQ(
        BestOpeningCard::accessibleLabel(pick(true)),
        "Your best opening: photo editor. High demand in United States and the top 10 is within reach.");
}

// The first run measured every cell and none is open: the card says so, whole,
// and does not ask for a check that has just run.
TEST(BestOpeningCard, AfterARunThatFoundNoOpeningItSaysWhatWasMeasured) {
    // The pick is left unset, which together with a finished run and 6 of 6 checked gives the
    // "none is open" state.
    BestOpeningCard::Fields fields;
    fields.market = "us";
    fields.checked = 6;
    fields.total = 6;
    fields.running = false;
    BestOpeningCard card(fields);
    card.show();
    card.resize(card.sizeHint());
    QApplication::processEvents();
    const QStringList shown = card.shownTexts();
    // Without a pick the card shows four texts in this order: title, market tag, status,
    // explanation. The indexes 2 and 3 below rely on it, and the assertion stops the test before
    // they could run past the end.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[2], "No opening yet");
    EXPECT_TRUE(shown[3].startsWith("6 of 6 measured in United States.")) << shown[3].toStdString();
    for (CardText* text : card.findChildren<CardText*>()) {
        EXPECT_FALSE(text->text().contains("Nothing measured") ||
                     text->text().contains("Check your keywords"));
        // The drawn lines joined by spaces equal the full text only if it was broken at spaces and
        // no line was cut short.
        EXPECT_EQ(text->shownLines(text->width()).join(' '), text->text()) << text->text().toStdString();
    }
    shoot(card, "best-opening-none-open");
}

TEST(BestOpeningCard, MetricsShowMarksForMissingValues) {
    // All three values are missing. Unknown demand is a question mark, while difficulty and rank
    // show a dash.
    Cell bare = pick(true, std::nullopt, std::nullopt, std::nullopt).cell;
    EXPECT_EQ(BestOpeningCard::demandText(bare), "?");
    EXPECT_EQ(BestOpeningCard::difficultyText(bare), "\u2014");
    EXPECT_EQ(BestOpeningCard::rankText(bare), "\u2014");
    Cell first = pick(true, 5, 9, 1).cell;
    EXPECT_EQ(BestOpeningCard::demandText(first), "5");
    EXPECT_EQ(BestOpeningCard::difficultyText(first), "9");
    EXPECT_EQ(BestOpeningCard::rankText(first), "#1");
}

TEST(BestOpeningCard, ShowsTheStatesAndCallsItsActionsWithThePick) {
    // Each action adds an entry here, so the test can check which actions ran, in which order and
    // for which cell.
    std::vector<std::string> calls;
    BestOpeningCard::Fields fields;
    fields.market = "gb";
    fields.checked = 3;
    fields.total = 40;
    fields.running = true;
    // One action records the phrase and the other the id, so together they show that the card
    // hands over the cell of its current pick.
    fields.onShow = [&](const Cell& cell) { calls.push_back("show " + cell.phrase); };
    fields.onWhy = [&](const Cell& cell) { calls.push_back("why " + std::to_string(cell.keywordId)); };
    fields.onClose = [&] { calls.push_back("close"); };
    BestOpeningCard card(fields);
    card.show();
    EXPECT_EQ(card.width(), 296);
    EXPECT_EQ(card.sizeHint().width(), 296);
    EXPECT_EQ(card.shownTexts(),
              (QStringList{"BEST OPENING SO FAR",
                           QStringLiteral("\u00B7 ") + QString::fromUtf8("\U0001F1EC\U0001F1E7") + " GB",
                           "Looking for it",
                           "The first results land in a few seconds. 3 of 40 checked in United Kingdom."}));
    shoot(card, "best-opening-looking");

    // Only demand is missing, so the card must show "?" beside the default 28 and #14. Being out
    // of reach after a finished run, the pick is titled "CLOSEST OPENING".
    fields.pick = pick(false, std::nullopt);
    fields.running = false;
    fields.animated = true;
    card.setFields(fields);
    // Checked straight after setFields, before any event is processed, so the fade has begun but
    // cannot have ended.
    EXPECT_LT(card.pickOpacity(), 1.0);  // a new pick fades in
    EXPECT_TRUE(card.fading());
    // qWaitFor keeps the event loop running, which the fade needs to advance. A fade that never
    // ends fails here after three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.fading(); }, 3000));
    EXPECT_EQ(card.pickOpacity(), 1.0);
    QStringList shown = card.shownTexts();
    EXPECT_EQ(shown[0], "CLOSEST OPENING");
    // Skips the title and the market tag. What remains is the phrase, then each value followed by
    // its name.
    EXPECT_EQ(shown.mid(2, 7),
              (QStringList{"photo editor", "?", "Demand", "28", "Difficulty", "#14", "Your rank"}));
    shoot(card, "best-opening-pick");

    // The buttons come in the order of the card's child tree, and the expected calls below follow
    // it: close first, then the two pills. Reordering the children changes that list. The close
    // action merely records its call, so the card is still there for the later clicks.
    for (QAbstractButton* button : card.findChildren<QAbstractButton*>()) {
        if (auto* pill = dynamic_cast<Pill*>(button)) {
            QTest::mouseClick(pill, Qt::LeftButton);
        } else {
            EXPECT_EQ(button->toolTip(), "Hide this card");
            EXPECT_EQ(button->accessibleName(), "Hide your best opening");
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "show photo editor", "why 417"}));

    // Without animation the new pick shows at once.
    fields.animated = false;
    // Just the id changes, 417 to 418. That makes it another pick than the one shown although the
    // phrase reads the same.
    fields.pick->cell.keywordId = 418;
    card.setFields(fields);
    EXPECT_FALSE(card.fading());
}

// Phrases are numbered from 1, so the ring at index 0 belongs to "phrase 1". Animation is off
// unless a test turns it on.
WaitingStrip::Fields strip(int count, std::optional<QString> current = std::nullopt) {
    WaitingStrip::Fields fields;
    for (int i = 0; i < count; ++i) fields.phrases.push_back(QStringLiteral("phrase %1").arg(i + 1));
    fields.current = current;
    fields.market = QStringLiteral("US");
    fields.animated = false;
    return fields;
}

TEST(WaitingStrip, LabelRingsCountAndTooltips) {
    EXPECT_EQ(WaitingStrip::label(strip(3)), "Waiting to check in US \u00B7 3");
    EXPECT_EQ(WaitingStrip::label(strip(0)), "Every phrase checked in US");
    auto finding = strip(3);
    // A text in finding replaces the whole label, even with three phrases waiting.
    finding.finding = QStringLiteral("Reading your listing");
    EXPECT_EQ(WaitingStrip::label(finding), "Reading your listing");
    // The strip has room for 28 rings: 30 phrases leave 2 over, and exactly 28 leave none, which
    // is no text at all rather than "+0".
    EXPECT_EQ(WaitingStrip::overflow(30), "+2");
    EXPECT_EQ(WaitingStrip::overflow(28), std::nullopt);
    // The same phrase gets another tooltip depending on whether it equals the one being checked.
    EXPECT_EQ(WaitingStrip::ringTooltip("rain", QStringLiteral("rain")), "Checking \u201Crain\u201D now");
    EXPECT_EQ(WaitingStrip::ringTooltip("rain", std::nullopt), "\u201Crain\u201D waits for its check");
    EXPECT_EQ(WaitingStrip::accessibleLabel(strip(0)), "Every phrase checked");
    EXPECT_EQ(WaitingStrip::accessibleLabel(strip(2, QStringLiteral("phrase 1"))),
              "2 phrases waiting to check, checking phrase 1");

    // The phrase being checked need not be among those waiting; it is named all the same.
    WaitingStrip many(strip(30, QStringLiteral("not listed")));
    many.resize(760, 34);
    many.show();
    // Index 27 is the 28th and last ring. The two phrases beyond it have no ring, and asking for
    // one gives an empty rectangle.
    EXPECT_FALSE(many.ringRect(27).isEmpty());
    EXPECT_TRUE(many.ringRect(28).isEmpty());
    EXPECT_EQ(WaitingStrip::currentText(many.fields()), "Checking \u201Cnot listed\u201D");
    shoot(many, "waiting-strip-overflow");

    WaitingStrip done(strip(0));
    done.resize(420, 34);
    EXPECT_TRUE(done.ringRect(0).isEmpty());
    shoot(done, "waiting-strip-done");
}

TEST(WaitingStrip, RingsThatLeaveShrinkAwayWhileTheOthersSlide) {
    auto fields = strip(5, QStringLiteral("phrase 2"));
    fields.animated = true;
    WaitingStrip view(fields);
    view.resize(600, 34);
    view.show();
    // Taken before the change, because ringRect answers for the fields the strip holds at the time
    // of the call.
    const QRectF third = view.ringRect(2);
    // Removing phrase 1 moves phrase 3 from index 2 to index 1, so the check below follows the
    // same phrase.
    fields.phrases.erase(fields.phrases.begin());
    view.setFields(fields);
    // Settled, phrase 3 stands where phrase 2 stood.
    EXPECT_LT(view.ringRect(1).left(), third.left());
    EXPECT_EQ(view.accessibleName(), "4 phrases waiting to check, checking phrase 2");
    shoot(view, "waiting-strip-moving");
}

TEST(SuggestedHeader, CountHintAndKeepAll) {
    int kept = 0;
    SuggestedHeader header(0, true, [&] { ++kept; });
    header.show();
    EXPECT_EQ(SuggestedHeader::sectionText(0), "Suggested \u00B7 0");
    EXPECT_EQ(SuggestedHeader::hint(true),
              "From your listing and Apple's suggestions. More may join while the check runs.");
    EXPECT_EQ(SuggestedHeader::hint(false),
              "From your listing and Apple's suggestions. Keep the ones you want, remove the rest.");
    EXPECT_EQ(header.keepAll()->title(), "Keep all");
    EXPECT_EQ(header.keepAll()->icon(), "checkmark");
    EXPECT_EQ(header.keepAll()->toolTip(), "Move every suggested phrase into your keywords");
    // The action runs even though the header was made with a count of 0.
    QTest::mouseClick(header.keepAll(), Qt::LeftButton);
    EXPECT_EQ(kept, 1);
    shoot(header, "suggested-header");
}

TEST(RiseEffect, OffsetThenScaleAboutTheCentreThenFade) {
    // The offset ends at 0 and does not turn negative: with 400 as the first value, a second value
    // of 100 gives 340, and 500 gives 0.
    EXPECT_EQ(RiseEffect::mapNode(400, 100), (RiseEffect{340, 0.55, 0}));
    EXPECT_EQ(RiseEffect::mapNode(400, 500), (RiseEffect{0, 0.55, 0}));
    EXPECT_EQ(RiseEffect::fade(), (RiseEffect{0, 1, 0}));
    // Mixing all the way must land exactly on the identity, with no rounding left over, as the
    // comparison is exact.
    EXPECT_EQ(RiseEffect::mapNode(400, 100).mix(RiseEffect::identity(), 1), RiseEffect::identity());

    // The image only gives the painter something to work on. Its pixels are never filled or read;
    // the test looks at the painter's transform and opacity.
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setOpacity(0.8);
    RiseEffect{10, 0.5, 0.5}.apply(p, QRectF(20, 20, 40, 40));
    // The box's centre moves down by 10 and the box halves about it.
    const QRectF mapped = p.transform().mapRect(QRectF(20, 20, 40, 40));
    // The centre (40, 40) moves to (40, 50) and the sides shrink from 40 to 20, so the left edge
    // is 40 - 10 = 30 and the top is 50 - 10 = 40. Scaling about the origin would put the box
    // elsewhere.
    EXPECT_EQ(mapped, QRectF(30, 40, 20, 20));
    // The effect multiplies the opacity already set, 0.8 x 0.5 = 0.4, instead of replacing it.
    EXPECT_DOUBLE_EQ(p.opacity(), 0.4);
}

}  // namespace
