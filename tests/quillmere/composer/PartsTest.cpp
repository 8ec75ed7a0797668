// The small shared views: the status line, the caption's accent, the colour
// panel's receiver, swatch proposals and screen candidates.
#include "ComposerFixture.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ShotControls.h"

using namespace composertest;

namespace {

// The views are mostly fed by hand with boxes, issues and colours; the last test alone opens an
// app, because swatches and screen choices are worked out from a composer state.
class PartsTest : public ComposerFixture {};

// A box whose drawing has finished. The blank picture is just a filler: what matters to the status
// line is that the box was filled, since an unfilled one reads as still being checked.
std::shared_ptr<ThumbBox> filled(std::vector<ComposerIssue> issues) {
    auto box = std::make_shared<ThumbBox>();
    box->fill(QImage(10, 20, QImage::Format_RGB32), std::move(issues));
    return box;
}

ComposerIssue warn(std::string code, std::string message) {
    return ComposerIssue(ComposerIssue::Level::warn, std::move(code), std::move(message));
}
ComposerIssue fail(std::string code, std::string message) {
    return ComposerIssue(ComposerIssue::Level::fail, std::move(code), std::move(message));
}

}  // namespace

TEST_F(PartsTest, StatusLinePicksTheFirstFailureAndListsEveryMessage) {
    struct Case {
        std::shared_ptr<ThumbBox> box;
        std::vector<ComposerIssue> notes;
        QString text;
        std::uint32_t colour;
    };
    // In the third case the warning comes first, yet the failure decides both text and colour. A
    // code such as "lines" has a short wording of its own, while "outside" shows its message as
    // given. An unfilled box says "Checking…" even when a note is already there.
    const std::vector<Case> cases{
        {filled({}), {}, "Fits, reads well", Vedor::push.dark},
        {filled({}),
         {warn("screen-tablet", "An iPhone screen stands in.")},
         "iPhone screen on iPad",
         Vedor::amber.dark},
        {filled({warn("contrast", "Pale."), fail("lines", "Four lines.")}),
         {},
         "Caption too long",
         Vedor::coral.dark},
        {filled({fail("outside", "A font loads from outside.")}),
         {},
         "A font loads from outside.",
         Vedor::coral.dark},
        {std::make_shared<ThumbBox>(),
         {warn("caption", "No caption yet.")},
         "Checking…",
         Vedor::inkFaint.dark},
        {nullptr, {}, " ", Vedor::inkFaint.dark},
    };
    for (const auto& c : cases) {
        ShotStatus status(c.box, c.notes);
        EXPECT_EQ(status.shownText(), c.text);
        EXPECT_EQ(status.shownColour().dark, c.colour) << c.text.toStdString();
    }
    ShotStatus both(filled({warn("contrast", "Pale."), fail("lines", "Four lines.")}), {});
    // The tooltip keeps the order the issues came in, so the warning stays above the failure that
    // the line itself shows.
    EXPECT_EQ(both.toolTip(), "Pale.\nFour lines.");
}

TEST_F(PartsTest, CaptionAccentShowsOnlyWhenTheMarkersPair) {
    using Parts = std::vector<std::pair<QString, bool>>;
    // The text is split at each pair of asterisks and every second part is accented. One closed
    // accent gives three parts, the last one empty here; an odd marker gives two, and then both
    // stay plain.
    EXPECT_EQ(CaptionLine("Edit every **photo**", 12, QFont::DemiBold, 2).parts(),
              (Parts{{"Edit every ", false}, {"photo", true}, {"", false}}));
    EXPECT_EQ(CaptionLine("Edit **every photo", 12, QFont::DemiBold, 2).parts(),
              (Parts{{"Edit ", false}, {"every photo", false}}));
    EXPECT_EQ(CaptionLine("", 12, QFont::DemiBold, 2).parts(), (Parts{{"No caption yet", false}}));
    // Four asterisks are two markers with nothing between them, so three empty parts come out; the
    // placeholder is for a caption with no characters at all.
    EXPECT_EQ(CaptionLine("****", 12, QFont::DemiBold, 2).parts(),
              (Parts{{"", false}, {"", true}, {"", false}}));
}

TEST_F(PartsTest, TheColourPanelReportsToWhoeverOpenedItLast) {
    std::vector<std::string> first, second;
    auto& target = ColorPanelTarget::shared();
    target.open("not a colour", [&](const std::string& hex) { first.push_back(hex); });
    EXPECT_EQ(target.panel()->currentColor(), QColor(0, 0, 0));
    // Setting the starting colour must not be reported as a choice, or merely opening the panel
    // would change the set.
    EXPECT_TRUE(first.empty());
    target.changed(QColor(255, 0, 0));
    // Half of 255 is 127.5, which has to come out as 80 in hex and not 7F.
    target.changed(QColor::fromRgbF(0.5f, 0.0f, 1.0f));
    EXPECT_EQ(first, (std::vector<std::string>{"#FF0000", "#8000FF"}));
    target.open("#0E1012", [&](const std::string& hex) { second.push_back(hex); });
    target.changed(QColor(0, 255, 0));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second, (std::vector<std::string>{"#00FF00"}));
    EXPECT_FALSE(target.panel()->isModal());
    // The panel is shared by the whole process, so it is hidden to keep it from staying open into
    // later tests.
    target.panel()->hide();
}

TEST_F(PartsTest, SwatchesAndScreenChoicesAreShortDistinctLists) {
    auto app = addApp();
    auto s = state(app);
    const Shot shot = *s->shot();
    const auto proposals = BackgroundSwatches::proposals(*s, shot);
    // The template's own background first, the fixed swatches after; "#0E1012"
    // is both and shows once.
    ASSERT_FALSE(proposals.empty());
    EXPECT_EQ(proposals.front(), "#0E1012");
    EXPECT_LE(proposals.size(), 6u);
    EXPECT_EQ(std::set<std::string>(proposals.begin(), proposals.end()).size(), proposals.size());
    // A lower-case override rings the upper-case proposal.
    s->edits().setBackground("#0e1012", false);
    EXPECT_EQ(BackgroundSwatches::current(*s, *s->shot()), "#0e1012");

    ShotSet set = *s->set();
    set.shots.resize(8);
    // Taking the index modulo 7 names the screens 0 to 6 and gives the eighth shot screen-0 again,
    // so eight shots yield seven candidates.
    for (int i = 0; i < 8; ++i)
        set.shots[std::size_t(i)].texts["en-US"].screen = "screen-" + std::to_string(i % 7);
    s->publish(set);
    const auto names = ScreenChoices::candidates(*s);
    EXPECT_EQ(names.size(), 7u);
    ScreenChoices choices(*s, s->set()->shots.front().id, 30);
    EXPECT_EQ(choices.buttons().size(), 7u);  // six screens and the add tile
}
