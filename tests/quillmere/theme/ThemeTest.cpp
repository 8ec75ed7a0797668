// The palette, springs and shared controls: the values and states that the
// screens rely on.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "TempDir.h"
#include "quillmere/theme/AppStyle.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ShadowLayer.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/markets/Markets.h"

using namespace quillmere;
using stillbrook::Verdict;

namespace {

struct Look {
    explicit Look(bool dark) { Vedor::setAppearanceOverride(dark); }
    ~Look() { Vedor::setAppearanceOverride(std::nullopt); }
};

}  // namespace

TEST(Palette, EachColourHasADarkAndALightValue) {
    EXPECT_EQ(Vedor::hairline.resolved(true), QColor::fromRgbF(1, 1, 1, 0.08f));
    QColor light = Vedor::hairline.resolved(false);
    EXPECT_EQ(light.rgb() & 0xFFFFFF, 0x0B1324u);
    EXPECT_NEAR(light.alphaF(), 0.09, 0.002);
    EXPECT_EQ(Vedor::ping.resolved(true).rgb() & 0xFFFFFF, 0xFF7A1Au);
    EXPECT_EQ(Vedor::ping.resolved(false).rgb() & 0xFFFFFF, 0xC2410Cu);
    EXPECT_NEAR(Vedor::shade.resolved(true).alphaF(), 0.35, 0.002);
    EXPECT_NEAR(Vedor::shade.resolved(false).alphaF(), 0.10, 0.002);
    Look dark(true);
    EXPECT_EQ(Vedor::ink.now(), Vedor::ink.resolved(true));
}

TEST(Palette, VerdictsAndMedals) {
    Look dark(true);
    EXPECT_EQ(Vedor::verdict(std::nullopt).now(), Vedor::inkFaint.now());
    EXPECT_EQ(Vedor::verdict(Verdict::win).now(), Vedor::ping.now());
    EXPECT_EQ(Vedor::verdict(Verdict::dead).now(), Vedor::dead.now());
    for (std::optional<int> none :
         {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-1}, std::optional<int>{4}}) {
        EXPECT_FALSE(Vedor::medal(none));
    }
    EXPECT_EQ(Vedor::medal(1)->resolved(true), Vedor::medal(1)->resolved(false));
    EXPECT_EQ(Vedor::medal(3)->now().rgb() & 0xFFFFFF, 0xD9925Bu);
}

TEST(Motion, SpringsSettleOnTheirTarget) {
    for (Spring spring : {Vedor::springSnap, Vedor::springMorph, Vedor::springPanel}) {
        EXPECT_DOUBLE_EQ(spring.value(0), 0);
        EXPECT_NEAR(spring.value(spring.settleSeconds()), 1, 0.002);
    }
    EXPECT_NEAR(Vedor::springSnap.stiffness(), std::pow(2 * M_PI / 0.32, 2), 1e-9);
}

TEST(Controls, ProgressArcShowsAtLeastASliverAndAtMostTheCircle) {
    EXPECT_DOUBLE_EQ(ProgressArc::shownFraction(0), 0.04);
    EXPECT_DOUBLE_EQ(ProgressArc::shownFraction(-3), 0.04);
    EXPECT_DOUBLE_EQ(ProgressArc::shownFraction(0.5), 0.5);
    EXPECT_DOUBLE_EQ(ProgressArc::shownFraction(1.7), 1);
}

TEST(Controls, PillGrowsWithItsTitleAndKeepsItsHeight) {
    Pill shortPill("OK", std::nullopt, PillKind::quiet);
    Pill longPill("Add every app from App Store Connect", QString("square.stack.3d.down.right"),
                  PillKind::quiet);
    EXPECT_EQ(shortPill.sizeHint().height(), 30);
    EXPECT_EQ(longPill.sizeHint().height(), 30);
    EXPECT_GT(longPill.sizeHint().width(), shortPill.sizeHint().width() + 150);
    QSignalSpy clicked(&shortPill, &QAbstractButton::clicked);
    shortPill.resize(shortPill.sizeHint());
    shortPill.show();
    QTest::mouseClick(&shortPill, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(Controls, APanelsGlowFollowsItIntoTheWidgetItsLayoutGivesIt) {
    // A card made in one widget and laid out in another, inset column, as
    // the welcome page's cards and the chosen listing option are.
    QWidget outer;
    outer.resize(900, 400);
    auto* row = new QHBoxLayout(&outer);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(&outer);
    column->setMaximumWidth(600);
    row->addStretch(1);
    row->addWidget(column, 1);
    row->addStretch(1);
    auto* inner = new QHBoxLayout(column);
    inner->setContentsMargins(36, 36, 36, 36);
    auto* card = new GlassPanel(16, true, Vedor::ping, &outer);
    card->setFixedSize(300, 200);
    inner->addWidget(card);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    QCoreApplication::processEvents();
    ASSERT_EQ(card->parentWidget(), column);
    ASSERT_GT(column->x(), 0);
    // The glow stands behind the card, in the card's own parent.
    const auto layersOf = [](QWidget* parent) {
        std::vector<ShadowLayer*> out;
        for (auto* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* layer = dynamic_cast<ShadowLayer*>(child)) out.push_back(layer);
        return out;
    };
    EXPECT_TRUE(layersOf(&outer).empty());
    const auto layers = layersOf(column);
    ASSERT_EQ(layers.size(), 1u);
    const int m = glassShadowMargin;
    EXPECT_EQ(layers.front()->geometry(), card->geometry().adjusted(-m, -m, m, m));
    EXPECT_TRUE(layers.front()->isVisible());
    // Moved and hidden with it, as before.
    inner->setContentsMargins(60, 50, 36, 36);
    QCoreApplication::processEvents();
    EXPECT_EQ(layers.front()->geometry(), card->geometry().adjusted(-m, -m, m, m));
    card->hide();
    EXPECT_FALSE(layers.front()->isVisible());
}

TEST(Controls, ASectionLabelKeepsItsHeightInACrowdedColumn) {
    QWidget column;
    auto* stack = new QVBoxLayout(&column);
    auto* heading = new SectionLabel("Preview \u00B7 first three", &column);
    stack->addWidget(heading);
    auto* crowd = new QWidget(&column);
    crowd->setMinimumHeight(150);
    stack->addWidget(crowd);
    column.resize(300, 160);  // less than the two need
    column.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(heading->height(), heading->sizeHint().height());
}

TEST(Controls, SectionLabelIsUpperCase) {
    EXPECT_EQ(SectionLabel("Markets").shownText(), "MARKETS");
}

TEST(Controls, CounterColoursFollowTheLimit) {
    Look dark(true);
    struct Case {
        int count;
        QColor bar;
        QColor figure;
    } cases[] = {
        {27, Vedor::inkFaint, Vedor::inkFaint}, {28, Vedor::ping, Vedor::inkFaint},
        {30, Vedor::ping, Vedor::inkFaint},     {31, Vedor::coral, Vedor::coral},
        {0, Vedor::inkFaint, Vedor::inkFaint},
    };
    for (const auto& c : cases) {
        CharCounter counter(c.count, 30);
        EXPECT_EQ(counter.barColour(), c.bar) << c.count;
        EXPECT_EQ(counter.figureColour(), c.figure) << c.count;
    }
    EXPECT_EQ(CharCounter(118, 4000).figure(), "118/4000");
}

TEST(Controls, FieldCountsTheStricterLength) {
    const QString accented = QString::fromUtf8("e\u0301");
    EXPECT_EQ(graphemeCount(accented), 1);
    EXPECT_EQ(countedLength(accented), 2);
    EXPECT_TRUE(counterTooltip(accented).startsWith("1 letters as you see them, 2 by the stricter count."));
    const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    EXPECT_EQ(countedLength(flag), 4);
    EXPECT_TRUE(counterTooltip("plain").isEmpty());

    VedorField field("Name", false, 30);
    field.setText(QString(35, 'a'));
    ASSERT_NE(field.counter(), nullptr);
    EXPECT_TRUE(field.counter()->over());
    EXPECT_EQ(field.text().size(), 35);  // shown, never cut
    EXPECT_EQ(VedorField("Key", true, std::nullopt).counter(), nullptr);
}

TEST(Controls, SwitchAsksForTheNegation) {
    VedorSwitch toggle(false);
    QSignalSpy asked(&toggle, &VedorSwitch::toggledByUser);
    toggle.show();
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_TRUE(asked.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isOn());  // the owner decides
}

TEST(Controls, SwitchMixesItsColoursWithinRangeWhileItsKnobBounces) {
    // The knob's spring overshoots both ends; a colour mixed past them would
    // make Qt warn, which fails the test (see the message watch in main).
    for (bool dark : {false, true}) {
        Look look(dark);
        VedorSwitch toggle(false);
        toggle.show();
        QObject::connect(&toggle, &VedorSwitch::toggledByUser, &toggle,
                         [&toggle](bool on) { toggle.setOn(on); });
        for (int flip = 0; flip < 2; ++flip) {
            QTest::mouseClick(&toggle, Qt::LeftButton);
            QElapsedTimer running;
            running.start();
            while (running.elapsed() < 700) {
                toggle.repaint();
                QTest::qWait(5);
            }
        }
        EXPECT_FALSE(toggle.isOn());
    }
}

TEST(Controls, AKeyFieldIsAsHighAsTheLinesItsTextWrapsTo) {
    // One line at the width it was first laid out at, two or more once the
    // field is narrowed: the height follows the width at once, without
    // waiting for the next keystroke.
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* field = new VedorField("Keyword field", true, 100, &host);
    row->addWidget(field);
    field->setText(QStringLiteral("photo,editor,filters,collage,retouch,presets"));
    host.resize(900, 120);
    host.show();
    QApplication::processEvents();
    auto* edit = field->findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    const int line = QFontMetrics(edit->font()).lineSpacing();
    EXPECT_EQ(field->shownLines(), 1);
    for (int width : {420, 300, 900}) {
        SCOPED_TRACE(width);
        host.resize(width, 120);
        QApplication::processEvents();
        // What the edit itself lays out when it paints.
        edit->viewport()->grab();
        const int laidOut = std::clamp(static_cast<int>(edit->document()->size().height()), 1, 3);
        EXPECT_EQ(field->shownLines(), laidOut);
        EXPECT_EQ(edit->height(), laidOut * line + 2);
        EXPECT_EQ(laidOut > 1, width < 900);
    }
}

TEST(Controls, SegmentsReportEveryClick) {
    Segments segments({{"ios", "App Store"}, {"play", "Google Play"}}, "ios");
    segments.resize(segments.sizeHint());
    segments.show();
    QSignalSpy picked(&segments, &Segments::picked);
    QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.itemRect(0).center().toPoint());
    QTest::mouseClick(&segments, Qt::LeftButton, {}, segments.itemRect(1).center().toPoint());
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0).at(0).toString(), "ios");
    EXPECT_EQ(picked.at(1).at(0).toString(), "play");
    EXPECT_EQ(Segments({}, "x").sizeHint().width(), 6);
    EXPECT_EQ(Segments({{"a", "A"}}, "none").indexOf("none"), -1);
}

TEST(Labels, ChipsTagsAndGlyphs) {
    EXPECT_EQ(MarketChip::flag("uk"), MarketChip::flag("gb"));
    EXPECT_FALSE(MarketChip::flag("us").isEmpty());
    EXPECT_TRUE(MarketChip::flag("xx").isEmpty());
    EXPECT_EQ(MarketChip("uk", false).shownCode(), "UK");
    EXPECT_EQ(MarketChip("us", true).sizeHint(), MarketChip("us", false).sizeHint());
    EXPECT_EQ(VerdictTag::text(Verdict::maybe), "Maybe");
    EXPECT_EQ(VerdictTag::text(std::nullopt), "Not checked");
    EXPECT_EQ(VerdictTag(Verdict::win).sizeHint().height(), 20);
    InstrumentGlyph unknown(stillbrook::DemandSource::none);
    EXPECT_EQ(unknown.character(), "?");
    EXPECT_EQ(unknown.toolTip(), "Not measured");
}

// The header's flags take the room and draw the pixels a plain themed label
// of the flag face would, for every market, including the size a layout
// asks for again after the first answer was kept.
TEST(Labels, AFlagLabelTakesTheRoomAndDrawsThePixelsOfAPlainLabel) {
    for (const double points : {13.0, 14.0, 15.0}) {
        // A market that names no storefront has no flag, and its label
        // takes no width (a plain label of the flag face asks for 2550
        // pixels for no text).
        EXPECT_EQ(FlagLabel(QString(), points).sizeHint().width(), 0);
        EXPECT_EQ(FlagLabel(QString(), points).minimumSizeHint().width(), 0);
        for (const auto& market : stillbrook::Markets::all()) {
            const QString flag = QString::fromStdString(market.flag());
            SCOPED_TRACE(flag.toStdString() + " at " + std::to_string(points));
            ThemedLabel plain(flag, points, QFont::Normal, Vedor::ink);
            plain.setFont(Fonts::flags(points));
            FlagLabel label(flag, points);
            EXPECT_EQ(label.font(), plain.font());
            EXPECT_EQ(label.sizeHint(), plain.sizeHint());
            EXPECT_EQ(label.minimumSizeHint(), plain.minimumSizeHint());
            EXPECT_EQ(label.sizeHint(), plain.sizeHint());
            label.setContentsMargins(3, 1, 2, 4);
            plain.setContentsMargins(3, 1, 2, 4);
            EXPECT_EQ(label.sizeHint(), plain.sizeHint());
        }
    }
    QWidget row;
    auto* line = new QHBoxLayout(&row);
    line->setContentsMargins(0, 0, 0, 0);
    const QString flag = QString::fromStdString(stillbrook::Markets::get("jp")->flag());
    auto* plain = new ThemedLabel(flag, 14, QFont::Normal, Vedor::ink, &row);
    plain->setFont(Fonts::flags(14));
    auto* label = new FlagLabel(flag, 14, &row);
    line->addWidget(plain);
    line->addWidget(label);
    row.resize(row.sizeHint());
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    ASSERT_EQ(label->size(), plain->size());
    const QImage drawn = label->grab().toImage();
    EXPECT_EQ(drawn, plain->grab().toImage());
    // Not blank: the flag is drawn.
    EXPECT_NE(drawn.pixel(drawn.width() / 2, drawn.height() / 2), drawn.pixel(0, 0));
}

namespace {

// The desktop's style, counting the icons asked of it.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        ++asked;
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    mutable int asked = 0;
};

}  // namespace

// The menu bar's overflow icons are read from the style when first drawn,
// with the style's own pictures; every other icon comes from the style at
// once.
TEST(Style, TheOverflowIconsAreReadWhenFirstDrawn) {
    auto* base = new CountingStyle;
    AppStyle style(base);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        base->asked = 0;
        const QIcon icon = style.standardIcon(which);
        EXPECT_EQ(base->asked, 0);
        const QIcon expected = fusion->standardIcon(which);
        for (const int side : {8, 16, 32}) {
            EXPECT_EQ(icon.actualSize(QSize(side, side)), expected.actualSize(QSize(side, side)));
            EXPECT_EQ(icon.pixmap(side).toImage(), expected.pixmap(side).toImage()) << side;
            EXPECT_EQ(icon.pixmap(QSize(side, side), 2.0).toImage(),
                      expected.pixmap(QSize(side, side), 2.0).toImage());
        }
        const auto sizes = [](const QList<QSize>& list) {
            std::string text;
            for (const QSize& size : list)
                text += std::to_string(size.width()) + "x" + std::to_string(size.height()) + " ";
            return text;
        };
        EXPECT_EQ(sizes(icon.availableSizes()), sizes(expected.availableSizes()));
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(base->asked, 1);
        QImage drawn(24, 24, QImage::Format_ARGB32_Premultiplied), wanted = drawn;
        drawn.fill(Qt::transparent);
        wanted.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            icon.paint(&p, QRect(4, 4, 16, 16));
            QPainter q(&wanted);
            expected.paint(&q, QRect(4, 4, 16, 16));
        }
        EXPECT_EQ(drawn, wanted);
        EXPECT_EQ(base->asked, 1);
    }
    base->asked = 0;
    const QIcon ok = style.standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(base->asked, 1);
    EXPECT_EQ(ok.pixmap(16).toImage(), fusion->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
}

TEST(Icons, EverySymbolTheScreensNameIsDrawn) {
    for (const char* name :
         {"plus", "magnifyingglass", "folder", "slider.horizontal.3", "sparkles", "stop.fill", "play.fill",
          "dot.radiowaves.left.and.right", "bubble.left.and.text.bubble.right", "arrow.down.circle",
          "stethoscope", "tray.and.arrow.down", "clock.arrow.circlepath", "square.stack.3d.down.right",
          "link", "checkmark.circle.fill"}) {
        EXPECT_TRUE(Icons::has(name)) << name;
        QPixmap tinted = Icons::pixmap(name, 16, Qt::red);
        EXPECT_FALSE(tinted.isNull()) << name;
    }
    EXPECT_FALSE(Icons::has("no.such.symbol"));
}

TEST(Icons, FilledSymbolsKeepTheirMarkAsAHoleWhenTinted) {
    // A tint fills every drawn pixel with one colour, so a mark drawn in
    // another colour inside a filled shape would vanish into a plain dot.
    struct Case {
        const char* name;
        QPoint hole, solid;
    } cases[] = {
        {"xmark.circle.fill", {24, 24}, {24, 10}},
        {"checkmark.circle.fill", {21, 29}, {24, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Icons::pixmap(c.name, 48, Qt::red).toImage();
        EXPECT_LT(qAlpha(image.pixel(c.hole)), 40);
        EXPECT_GT(qAlpha(image.pixel(c.solid)), 200);
    }
}

TEST(ProductIcon, MarkDetailFollowsItsSize) {
    EXPECT_EQ(AppMark(39).detail(), TessarineIcon::Detail::tiny);
    EXPECT_EQ(AppMark(40).detail(), TessarineIcon::Detail::small);
}

TEST(ProductIcon, CornersAreContinuousAndCapsulesStayRound) {
    // How far below the top edge the outline lies, at x.
    auto depth = [](const QPainterPath& path, double x) {
        for (double y = 0; y < 100; y += 0.02)
            if (path.contains(QPointF(x, y))) return y;
        return 100.0;
    };
    const QRectF square(0, 0, 1000, 1000);
    QPainterPath circular;
    circular.addRoundedRect(square, 200, 200);
    const QPainterPath continuous = TessarineIcon::rounded(square, 200);
    // A circular corner leaves the edge one radius from the corner; a
    // continuous one starts bending earlier, so it has left it there already.
    EXPECT_LT(depth(circular, 800), 0.1);
    EXPECT_GT(depth(continuous, 800), 1.0);
    // Beyond 1.6 radii from the corner the edge is straight.
    EXPECT_LT(depth(continuous, 660), 0.1);
    EXPECT_LT(depth(continuous, 500), 0.1);
    // The corner's middle lies on the same circle as a circular corner's.
    const double middle = 200 - 200 / std::sqrt(2.0);
    EXPECT_FALSE(continuous.contains(QPointF(middle - 1.5, middle - 1.5)));
    EXPECT_TRUE(continuous.contains(QPointF(middle + 1.5, middle + 1.5)));
    // Symmetric: every corner alike.
    for (QPointF probe : {QPointF(10, 80), QPointF(40, 40), QPointF(120, 3), QPointF(2, 150)}) {
        const bool inside = continuous.contains(probe);
        EXPECT_EQ(continuous.contains(QPointF(1000 - probe.x(), probe.y())), inside);
        EXPECT_EQ(continuous.contains(QPointF(probe.x(), 1000 - probe.y())), inside);
        EXPECT_EQ(continuous.contains(QPointF(1000 - probe.x(), 1000 - probe.y())), inside);
    }
    // A bar whose radius is half its height stays a capsule, with half circles at its ends.
    const QRectF bar(426, 472, 250, 30);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, 15, 15);
    const QPainterPath drawn = TessarineIcon::rounded(bar, 15);
    for (double x = bar.left() - 2; x <= bar.right() + 2; x += 1.7)
        for (double y = bar.top() - 2; y <= bar.bottom() + 2; y += 1.3) {
            const QPointF at(x, y);
            const double fromCentreLeft = std::hypot(x - (bar.left() + 15), y - bar.center().y());
            const double fromCentreRight = std::hypot(x - (bar.right() - 15), y - bar.center().y());
            const bool nearEdge = std::abs(fromCentreLeft - 15) < 0.6 ||
                                  std::abs(fromCentreRight - 15) < 0.6 || std::abs(y - bar.top()) < 0.6 ||
                                  std::abs(y - bar.bottom()) < 0.6;
            if (!nearEdge) {
                EXPECT_EQ(drawn.contains(at), capsule.contains(at)) << x << "," << y;
            }
        }
    // A corner too large for its box is as large as the box allows.
    EXPECT_TRUE(
        TessarineIcon::rounded(QRectF(0, 0, 40, 20), 50).boundingRect().contains(QRectF(0.5, 0.5, 39, 19)));
}

TEST(ProductIcon, TheSmallMarkIsHiddenFromAssistiveTechnology) {
    QWidget row;
    auto* mark = new AppMark(20, &row);
    row.show();
    ASSERT_TRUE(mark->isVisible());
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->state().invisible);
    EXPECT_EQ(seen->role(), QAccessible::NoRole);
    EXPECT_TRUE(seen->text(QAccessible::Name).isEmpty());
    // Other widgets keep their own.
    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->state().invisible);
}

TEST(ProductIcon, RenderedFileIsA1024SquarePng) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "icon.png").string();
    EXPECT_EQ(renderIconFile(path), "");
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1024, 1024));
    // Transparent outside the tile, the tile's dark top inside, the band's orange on the mark.
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
    EXPECT_LT(QColor(image.pixel(512, 130)).lightness(), 60);
    QColor band(image.pixel(700, 340));
    EXPECT_GT(band.red(), 200);
    EXPECT_LT(band.blue(), 120);
    EXPECT_NE(renderIconFile((dir.path() / "missing" / "icon.png").string()), "");
}

TEST(Labels, EveryVerdictAndSourceReadsAsWritten) {
    const struct {
        std::optional<Verdict> verdict;
        const char* text;
        DynColor colour;
    } verdicts[] = {
        {Verdict::win, "Win", Vedor::ping},
        {Verdict::push, "Push", Vedor::push},
        {Verdict::maybe, "Maybe", Vedor::amber},
        {Verdict::hard, "Hard", Vedor::coral},
        {Verdict::swap, "Swap", Vedor::swap},
        {Verdict::dead, "Dead", Vedor::dead},
        {std::nullopt, "Not checked", Vedor::inkFaint},
    };
    Look dark(true);
    for (const auto& v : verdicts) {
        EXPECT_EQ(VerdictTag::text(v.verdict), v.text) << v.text;
        EXPECT_EQ(Vedor::verdict(v.verdict).now(), v.colour.now()) << v.text;
    }
    using stillbrook::DemandSource;
    const struct {
        DemandSource source;
        const char* character;
        const char* tooltip;
    } sources[] = {
        {DemandSource::appleAdsAccount, "A", "Apple Ads (account)"},
        {DemandSource::appleAds, "A", "Apple Ads weekly chart"},
        {DemandSource::astro, "S", "Astro popularity (calibrated \u22123)"},
        {DemandSource::autocomplete, "H", "App Store autocomplete"},
        {DemandSource::ratings, "R", "Ratings proxy"},
        {DemandSource::none, "?", "Not measured"},
        {DemandSource::appleChartCap, "\u2264", "at most: under Apple's weekly chart"},
    };
    for (const auto& s : sources) {
        InstrumentGlyph glyph(s.source);
        EXPECT_EQ(glyph.character(), QString::fromUtf8(s.character)) << s.tooltip;
        EXPECT_EQ(glyph.toolTip(), QString::fromUtf8(s.tooltip));
        EXPECT_EQ(glyph.size(), QSize(13, 13));
    }
    // A code as stored, spaces and all, in capitals; the flag of its market.
    EXPECT_EQ(MarketChip(" GB ", false).shownCode(), " GB ");
    EXPECT_EQ(MarketChip::flag(" GB "), MarketChip::flag("gb"));
    EXPECT_EQ(MarketChip("xx", false).shownCode(), "XX");
    EXPECT_EQ(MarketChip("xx", false).sizeHint().height(), MarketChip("us", false).sizeHint().height());
}

// Return and Enter press the button that has the keys, as Space does, in a
// sheet whose own default button is another: the keyboard acts on what the
// ring shows. A button kept from Return (a write) is pressed only by Space.
TEST(PressButtons, ReturnPressesTheFocusedButtonNotTheSheetsDefault) {
    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    auto* cancel = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet, std::nullopt, &sheet);
    auto* save = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::primary, std::nullopt, &sheet);
    auto* write = new Pill(QStringLiteral("Write"), std::nullopt, PillKind::primary, std::nullopt, &sheet);
    write->setTakesReturn(false);
    for (Pill* pill : {cancel, save, write}) column->addWidget(pill);
    setDefaultButton(&sheet, save);
    QSignalSpy cancelled(cancel, &QAbstractButton::clicked), saved(save, &QAbstractButton::clicked),
        written(write, &QAbstractButton::clicked);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QApplication::setActiveWindow(&sheet);
    struct Case {
        Pill* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int cancels, saves, writes;
    };
    const Case cases[] = {
        {cancel, Qt::Key_Return, Qt::NoModifier, 1, 0, 0},
        {cancel, Qt::Key_Enter, Qt::KeypadModifier, 2, 0, 0},
        {cancel, Qt::Key_Space, Qt::NoModifier, 3, 0, 0},
        {save, Qt::Key_Return, Qt::NoModifier, 3, 1, 0},
        // With a modifier it is no press of the button.
        {cancel, Qt::Key_Return, Qt::ControlModifier, 3, 1, 0},
        // Kept from Return: the sheet's default takes it, as from elsewhere.
        {write, Qt::Key_Return, Qt::NoModifier, 3, 2, 0},
        {write, Qt::Key_Space, Qt::NoModifier, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused->title().toStdString() + " " + std::to_string(c.key));
        c.focused->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), c.focused);
        QTest::keyClick(sheet.windowHandle(), c.key, c.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(cancelled.count(), c.cancels);
        EXPECT_EQ(saved.count(), c.saves);
        EXPECT_EQ(written.count(), c.writes);
    }
}

// A button that fits its label measures it again on each change of what its
// text measures (its own font, the style) and on no other change, in every
// button of the kind without a line of its own; one that fits nothing keeps
// the size it was given.
TEST(PressButtons, AButtonThatFitsItsLabelMeasuresItAgainWhenItsFaceChanges) {
    struct Fitted : PressButton {
        int fits = 0;
        void fitLabel() override {
            ++fits;
            setFixedSize(fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 4);
        }
        void paintLabel(QPainter&) override {}
    };
    struct Unfitted : PressButton {
        void paintLabel(QPainter&) override {}
    };
    // Outlives the buttons that draw in it.
    QProxyStyle proxy(QStyleFactory::create(QStringLiteral("Fusion")));
    Fitted button;
    button.setText(QStringLiteral("Whole set"));
    Unfitted plain;
    plain.setText(QStringLiteral("Whole set"));
    plain.setFixedSize(40, 20);
    struct Case {
        const char* what;
        std::function<void(QWidget&)> change;
        bool measures;
    };
    const Case cases[] = {
        {"a larger font", [](QWidget& w) { w.setFont(Fonts::system(20, QFont::DemiBold)); }, true},
        {"a smaller font", [](QWidget& w) { w.setFont(Fonts::system(9, QFont::Normal)); }, true},
        {"another style", [&](QWidget& w) { w.setStyle(&proxy); }, true},
        {"disabled", [](QWidget& w) { w.setEnabled(false); }, false},
        {"another tool tip", [](QWidget& w) { w.setToolTip(QStringLiteral("Back")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = button.fits;
        c.change(button);
        c.change(plain);
        QApplication::processEvents();
        EXPECT_EQ(button.fits > before, c.measures);
        const QFontMetrics now(button.font());
        EXPECT_EQ(button.size(), QSize(now.horizontalAdvance(button.text()) + 2, now.height() + 4));
        EXPECT_EQ(plain.size(), QSize(40, 20));
    }
}
