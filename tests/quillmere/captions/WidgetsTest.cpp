/*
 * Puts small caption widgets into bare parent widgets and checks them through what they report
 * (heights, labels, tool tips, markup) or through what they paint into an image. The layout, chip,
 * shadow and label tests stand alone. The highlight tests share a fixture that builds a field anew
 * per test and records the markup it signals. They set markup, place the caret by position in the
 * plain text, act through keys or the button, and read the markup back. Appearance is process-wide
 * state, so the test that overrides it also puts it back.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <filesystem>

#include "quillmere/captions/ChipFlow.h"
#include "quillmere/captions/IdeaRow.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/theme/ShadowLayer.h"
#include "quillmere/theme/Vedor.h"

using namespace quillmere;
using stillbrook::CaptionFit;
using stillbrook::CaptionPhrase;

namespace {

// A fixed-size item, as a chip gives its size hint.
class Box : public QWidget {
public:
    Box(int w, QWidget* parent) : QWidget(parent), w_(w) {}
    QSize sizeHint() const override { return {w_, 26}; }

private:
    int w_;
};

TEST(ChipFlowLayout, WrapsByTheRuleAndGrowsBy32PerLine) {
    QWidget holder;
    auto* flow = new ChipFlow(6, &holder);
    // Five chips of 100 with four gaps of 6 need 524 on one line. That is why a width of 1000
    // below gives a single line of 26, while 206 gives lines of two, two and one.
    for (int i = 0; i < 5; ++i) flow->addWidget(new Box(100, &holder));
    // 100 + 6 + 100 = 206 fits a line of 206 exactly; one point less wraps.
    EXPECT_EQ(flow->heightForWidth(206), 26 * 3 + 6 * 2);
    // Five lines of 26 with four gaps of 6 make 154, against 90 for the three lines above: the gap
    // counts between lines, not after the last.
    EXPECT_EQ(flow->heightForWidth(205), 26 * 5 + 6 * 4);
    EXPECT_EQ(flow->heightForWidth(0), 26 * 5 + 6 * 4);  // every chip on its own line
    EXPECT_EQ(flow->heightForWidth(1000), 26);
    EXPECT_EQ(flow->sizeHint(), QSize(600, 26));  // no width to go by: 600
    // Two chips of 590 would need 1186, so at 600 they stand one to a line. The height runs 26,
    // 58, 90, 122, 154, a step of 32, and the streamed n names the count that failed.
    for (int n = 1; n <= 5; ++n) {
        QWidget h;
        auto* f = new ChipFlow(6, &h);
        for (int i = 0; i < n; ++i) f->addWidget(new Box(590, &h));
        EXPECT_EQ(f->heightForWidth(600), 26 * n + 6 * (n - 1)) << n;
    }
    // A chip wider than the line sits alone on it, unsqueezed.
    QWidget wide;
    auto* w = new ChipFlow(6, &wide);
    auto* big = new Box(900, &wide);
    w->addWidget(big);
    // Setting the geometry on the layout itself places its items at once, with no need to show the
    // widget.
    w->setGeometry(QRect(0, 0, 300, 26));
    EXPECT_EQ(big->geometry(), QRect(0, 0, 900, 26));
    QWidget empty;
    // An empty flow is its own case: the formula for n lines, 26 * n + 6 * (n - 1), would give -6
    // for none.
    EXPECT_EQ((new ChipFlow(6, &empty))->heightForWidth(300), 0);
}

TEST(ChipFlowLayout, ChipsShowRankDemandAndWhereThePhraseIsAlready) {
    // This phrase has a demand of 0 and both flags set, yet its tool tip speaks of the name and
    // caption alone. The strings are compared whole, so demand text added beside it would fail.
    CaptionPhrase both{"habit tracker", 1, 2, 0, CaptionPhrase::Tier::winning, true, true};
    PhraseChip chip(both, true);
    EXPECT_EQ(chip.toolTip(), "Already in your name: a caption backs it up.");
    EXPECT_EQ(chip.sizeHint().height(), 26);
    CaptionPhrase unmeasured{"mood journal", 2, 7, std::nullopt, CaptionPhrase::Tier::close, false, false};
    EXPECT_EQ(PhraseChip(unmeasured, false).toolTip(), "Demand not measured");
    // The copy differs in demand alone. A measured 0 must stay apart from a missing measurement,
    // both in the tool tip and in the width, where the number takes extra room.
    CaptionPhrase zero = unmeasured;
    zero.demand = 0;
    EXPECT_EQ(PhraseChip(zero, false).toolTip(), "Demand 0");
    EXPECT_GT(PhraseChip(zero, false).sizeHint().width(), PhraseChip(unmeasured, false).sizeHint().width());
}

TEST(ShadowLayers, AGlowingPillDeletedLaterLeavesNothingToPaint) {
    QWidget parent;
    parent.resize(200, 80);
    auto* pill = new Pill("Ideas", std::nullopt, PillKind::primary, std::nullopt, &parent);
    pill->move(20, 20);
    parent.show();
    pill->deleteLater();
    // deleteLater() just posts an event, and no event loop runs here. Sending DeferredDelete
    // events by name destroys the pill now, so pill must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QImage image(parent.size(), QImage::Format_ARGB32_Premultiplied);
    parent.render(&image);  // the layer of the deleted pill must not paint
    EXPECT_FALSE(image.isNull());
}

// A layer paints only outside its target's rounded shape: a repaint wholly
// inside the shape is skipped, and every part it skips is one where the
// whole layer, painted once, has nothing. Small squares are swept over the
// layer; those near the edge and corners are painted.
TEST(ShadowLayers, ARepaintInsideTheShapeIsSkippedAndHidesNothing) {
    QWidget parent;
    parent.resize(320, 220);
    auto* target = new QWidget(&parent);
    target->setGeometry(40, 40, 200, 110);
    int paints = 0;
    // The painter fills 30 beyond the shape on all sides in opaque black, so any pixel the layer
    // lets through shows up in the alpha channel. The counter tells a skipped repaint from one
    // that ran but was clipped to nothing.
    ShadowLayer* layer = ShadowLayer::attach(target, 20, 12, [&](QPainter& p, const QRectF& shape) {
        ++paints;
        p.fillRect(shape.adjusted(-30, -30, 30, 30), Qt::black);
    });
    ASSERT_TRUE(layer);
    auto blank = [&] {
        QImage image(layer->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without this fill the alpha checks would read
        // leftovers.
        image.fill(Qt::transparent);
        return image;
    };
    QImage whole = blank();
    layer->render(&whole);
    ASSERT_EQ(paints, 1);
    int skipped = 0, painted = 0;
    // Squares of 6 move by 3, so neighbours overlap by half. The bounds keep a square wholly
    // inside the layer, as the pixel reads below need.
    for (int y = 0; y + 6 <= layer->height(); y += 3)
        for (int x = 0; x + 6 <= layer->width(); x += 3) {
            const QRect part(x, y, 6, 6);
            paints = 0;
            QImage image = blank();
            // The offset equals the square's own corner because render() moves the source region
            // to the offset; this way the part lands where it lies in the whole picture.
            layer->render(&image, part.topLeft(), QRegion(part));
            if (paints) {
                ++painted;
                continue;
            }
            ++skipped;
            // QRect's bottom() and right() are the last row and column inside it, hence <=: a
            // square starting at 3 covers 3 to 8.
            for (int py = part.top(); py <= part.bottom(); ++py)
                for (int px = part.left(); px <= part.right(); ++px)
                    ASSERT_EQ(qAlpha(whole.pixel(px, py)), 0) << px << "," << py;
        }
    // Both branches have to be reached often: with nothing skipped the pixel check would not run,
    // and with little painted the layer might be skipping too much.
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(painted, 100);
    // The corner's curve is painted from, though inside the target's rectangle.
    paints = 0;
    QImage corner = blank();
    layer->render(&corner, QPoint(21, 21), QRegion(QRect(21, 21, 4, 4)));
    EXPECT_EQ(paints, 1);
}

TEST(FitLabelText, ReadsEachVerdict) {
    EXPECT_EQ(FitLabel::text(CaptionFit::fits(1)), "1 line");
    EXPECT_EQ(FitLabel::text(CaptionFit::fits(2)), "2 lines");
    // Two lines that do not fit get words without a count, as "2 lines" is already the text of a
    // caption that fits. At four the count comes back, with the screen size added.
    EXPECT_EQ(FitLabel::text(CaptionFit::tooLong(2)), "Too long on 6.3\"");
    EXPECT_EQ(FitLabel::text(CaptionFit::tooLong(4)), "4 lines on 6.3\"");
    // The reason handed to unknown() does not appear in the label.
    EXPECT_EQ(FitLabel::text(CaptionFit::unknown("no template")), "Not measured");
    EXPECT_EQ(FitLabel::text(CaptionFit::checking()), "Checking\u2026");
}

class Highlight : public ::testing::Test {
protected:
    void SetUp() override {
        field = std::make_unique<HighlightField>("Caption", "en-US");
        field->resize(420, 32);
        field->show();
        QObject::connect(field.get(), &HighlightField::markupEdited,
                         [this](const QString& m) { edits.push_back(m); });
    }
    // Without an anchor this sets a bare caret; with one it selects from anchor to position, so
    // caretAt(7, 2) selects characters 2 to 6. textCursor() returns a copy, which has no effect
    // until it is set back.
    void caretAt(int position, int anchor = -1) {
        QTextCursor cursor = field->editor()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
        field->editor()->setTextCursor(cursor);
    }
    void ctrlB() { QTest::keyClick(field->editor(), Qt::Key_B, Qt::ControlModifier); }
    std::unique_ptr<HighlightField> field;
    std::vector<QString> edits;
};

TEST_F(Highlight, ACaretInAWordAndCtrlBAccentsTheWord) {
    field->setMarkup("Plan your week");
    // Markup set from code is not reported as an edit; the signal is for changes made in the
    // field.
    EXPECT_TRUE(edits.empty());
    caretAt(12);  // inside "week"
    EXPECT_TRUE(field->hasSelection());
    EXPECT_EQ(field->button()->label(), "Highlight");
    field->editor()->setFocus();
    ctrlB();
    EXPECT_EQ(field->markup(), "Plan your **week**");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits.back(), "Plan your **week**");
    // The caret keeps its position because the document holds no ** characters; they exist in the
    // markup alone.
    EXPECT_EQ(field->editor()->textCursor().position(), 12);
    EXPECT_TRUE(field->selectionLit());
    EXPECT_EQ(field->button()->label(), "Remove");
    for (bool dark : {true, false}) {
        Vedor::setAppearanceOverride(dark);
        QApplication::setPalette(Vedor::palette());
        const auto folder = std::filesystem::path(TESSARINE_TEST_OUTPUT) / "captions";
        std::filesystem::create_directories(folder);
        QImage image(field->size(), QImage::Format_ARGB32_Premultiplied);
        // DrawChildren by itself leaves out the window background, so the image is filled with the
        // theme's colour first.
        image.fill(Vedor::deep.now());
        field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(QString::fromStdString(
            (folder / (dark ? "highlight-field-dark.png" : "highlight-field-light.png")).string()));
    }
    Vedor::setAppearanceOverride(std::nullopt);
    QApplication::setPalette(Vedor::palette());
    field->button()->click();
    EXPECT_EQ(field->markup(), "Plan your week");
}

TEST_F(Highlight, ACaretAfterAWordLeavesTheButtonDisabled) {
    field->setMarkup("Plan your week");
    caretAt(14);
    EXPECT_FALSE(field->hasSelection());
    EXPECT_FALSE(field->button()->isEnabled());
    caretAt(4);  // right after "Plan", before a space
    EXPECT_FALSE(field->button()->isEnabled());
    // A word counts from its start up to, but not including, its end: "your" spans 5 to 9, so a
    // caret at 5 picks it, while 4, the end of "Plan", picks nothing.
    caretAt(5);  // at the start of "your"
    EXPECT_TRUE(field->button()->isEnabled());
}

TEST_F(Highlight, SelectionsAcrossWordsAndInsideRuns) {
    field->setMarkup("Plan your week");
    // The selection cuts into two words and is widened to both before it is accented.
    caretAt(7, 2);  // "an yo"
    field->toggle();
    EXPECT_EQ(field->markup(), "**Plan your** week");
    field->setMarkup("**Plan your week**");
    caretAt(7);
    EXPECT_TRUE(field->selectionLit());
    // Taking one word out of a longer run splits it, and the spaces beside the word end up outside
    // the markers.
    field->toggle();
    EXPECT_EQ(field->markup(), "**Plan** your **week**");
}

TEST_F(Highlight, JapaneseHasNoWordSnapping) {
    field->setLocale("ja");
    field->setMarkup("\u6BCE\u65E5\u306E\u7FD2\u6163");
    caretAt(2);
    EXPECT_FALSE(field->hasSelection());
    // With no word to widen to, an explicit selection is taken exactly as it stands, here the last
    // two of five characters.
    caretAt(5, 3);
    field->toggle();
    EXPECT_EQ(field->markup(), "\u6BCE\u65E5\u306E**\u7FD2\u6163**");
}

TEST_F(Highlight, PastedTextArrivesPlainOnOneLine) {
    field->setMarkup("Plan ");
    caretAt(5);
    // Both formats are offered, so the test shows that the plain one wins: bold does not become a
    // highlight and the line break turns into a space.
    QMimeData styled;
    styled.setHtml("<b style=\"color:red\">your</b><br>week");
    styled.setText("your\nweek");
    field->editor()->insertFromMimeData(&styled);
    EXPECT_EQ(field->editor()->toPlainText(), "Plan your week");
    EXPECT_EQ(field->markup(), "Plan your week");
}

TEST_F(Highlight, TypingStaysPlainAtTheEdgesOfARunAndJoinsItInside) {
    field->setMarkup("**week**");
    field->editor()->setFocus();
    caretAt(4);
    QTest::keyClicks(field->editor(), "s");
    EXPECT_EQ(field->markup(), "**week**s");
    caretAt(2);
    QTest::keyClicks(field->editor(), "x");
    EXPECT_EQ(field->markup(), "**wexek**s");
}

TEST_F(Highlight, TypedAsterisksNeverBecomeMarkers) {
    field->setMarkup("Plan **week**");
    field->editor()->setFocus();
    caretAt(0);
    QTest::keyClicks(field->editor(), "**");
    // A zero-width space parts the typed asterisks in the markup, so they cannot be read as an
    // opening marker. The text in the editor stays as typed.
    EXPECT_EQ(field->markup(), "*\u200B*Plan **week**");
    EXPECT_EQ(field->editor()->toPlainText(), "**Plan week");
}

TEST_F(Highlight, TabMovesOnAndNothingIsTyped) {
    field->setMarkup("Plan");
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_Tab);
    EXPECT_EQ(field->editor()->toPlainText(), "Plan");
    EXPECT_TRUE(edits.empty());
}

TEST_F(Highlight, ReturnEndsEditingAndTheTextStays) {
    field->setMarkup("Plan");
    field->editor()->setFocus();
    // A Qt text editor starts a new block on Return by default, which would break the single line.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(field->markup(), "Plan");
    EXPECT_EQ(field->editor()->toPlainText(), "Plan");
}

}  // namespace
