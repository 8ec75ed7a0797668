/*
 * Draws the edited template on the composer's shots and lets the user step through shots and
 * languages. A change signal from the editor state or the composer leads to refresh(), which
 * updates the header, chooses between the empty state and the drawn parts, and plans pictures
 * again only when their inputs differ from the last drawn ones. The chevrons, language segments
 * and strip clicks redraw nothing themselves: they hand the new shot or language to the editor
 * state and leave the rest to its signal. The static helpers hold the arithmetic and touch no
 * widget. Both picture rows compare thumbnail keys before they replace widgets, so an unchanged
 * page keeps its picture.
 */
#include "quillmere/templateeditor/WrenlowPreview.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/templateeditor/CardPaint.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "quillmere/templateeditor/WrenlowChecks.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

const std::vector<WrenlowPreview::PreviewSize>& WrenlowPreview::previewSizes() {
    // The shares add up to 1. With the two gaps that tileWidth() takes off first, three tiles
    // limited by width fill the row exactly, so raising one share means lowering another.
    static const std::vector<PreviewSize> sizes = {
        {"iphone-63", "6.3\"", 0.36},
        {"ipad-13", "iPad 13\"", 0.42},
        {"play-phone", "Play phone", 0.22},
    };
    return sizes;
}

std::vector<std::pair<double, double>> WrenlowPreview::emptyOutlines() {
    std::vector<std::pair<double, double>> out;
    // The middle outline stands for the iPad and is squarer.
    for (double share : {0.36, 0.5, 0.22}) {
        // Gives widths of 108, 150 and 66. The outer two become about 234 and 143 high, below the
        // cap of 300; the middle one is picked out by its share and gets 220.
        const double width = share * 300;
        out.emplace_back(width, share == 0.5 ? 220 : std::min(width * 2.17, 300.0));
    }
    return out;
}

// The index counts from 0 and the words from 1: index 2 in a set of 5 reads "shot 3 of 5".
QString WrenlowPreview::headerText(int previewShot, int shotCount) {
    return "Your screens · shot " + QString::number(previewShot + 1) + " of " + QString::number(shotCount);
}

int WrenlowPreview::back(int previewShot) {
    return std::max(previewShot - 1, 0);
}

int WrenlowPreview::forward(int previewShot, int shotCount) {
    // Without this the minimum below would be -1 for an empty set. With 5 shots, index 4 stays at
    // 4.
    if (shotCount <= 0) return 0;
    return std::min(previewShot + 1, shotCount - 1);
}

// The first of each pair is the full locale, which comes back when a segment is picked; the second
// is only the title shown.
std::vector<std::pair<QString, QString>> WrenlowPreview::languageItems(
    const std::vector<std::string>& locales) {
    std::vector<std::pair<QString, QString>> items;
    if (locales.size() < 2) return items;
    for (std::size_t i = 0; i < locales.size() && i < maxLanguages; ++i)
        items.emplace_back(qs(locales[i]), qs(stillbrook::ComposerEngine::language(locales[i])).toUpper());
    return items;
}

// The 28 is two gaps of 14 between three tiles, and the 22 keeps room for the caption under the
// picture. In a row of 828 by 422 with share 0.36 and ratio 2, the width allows 288 but the height
// only 200, so 200 wins. A row smaller than those allowances gives a negative width, so callers
// must test for more than 0 before making a picture.
double WrenlowPreview::tileWidth(double rowWidth, double rowHeight, double share, double ratio) {
    return std::min((rowWidth - 28) * share, (rowHeight - 22) / ratio);
}

}  // namespace quillmere

namespace quillmere {

using stillbrook::ComposerSize;
using stillbrook::PlannedRender;

namespace {

// The shots of the composer's set; none without a set.
const std::vector<stillbrook::Shot>& shotsOf(const ComposerState& composer) {
    // Static, so that the returned reference still points at something after the call when there
    // is no set.
    static const std::vector<stillbrook::Shot> none;
    return composer.set() ? composer.set()->shots : none;
}

// Before the first version: three dashed outlines and two lines of words.
class EmptyPreview : public QWidget {
public:
    explicit EmptyPreview(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addStretch(1);
        outlines_ = new QWidget(this);
        // As high as the tallest outline, rounded up: about 234.4 becomes 235, so no outline is
        // cut off.
        outlines_->setFixedHeight(int(std::ceil(maxHeight())));
        column->addWidget(outlines_);
        auto* first =
            themedLabel("Your template appears here on your own screens, at 6.3\", iPad 13\" and Play phone.",
                        12.5, QFont::Normal, Vedor::inkFaint, this);
        first->setAlignment(Qt::AlignHCenter);
        first->setMaxLines(0);
        first->setWordWrap(true);
        column->addWidget(first);
        auto* second = themedLabel("Every result is checked at every size before you see it.", 11.5,
                                   QFont::Normal, Vedor::inkGhost, this);
        second->setAlignment(Qt::AlignHCenter);
        second->setMaxLines(0);
        second->setWordWrap(true);
        column->addWidget(second);
        column->addStretch(1);
        // The outlines are painted from this widget's event filter, which spares a subclass for a
        // plain child.
        outlines_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != outlines_ || event->type() != QEvent::Paint) return false;
        QPainter p(outlines_);
        p.setRenderHint(QPainter::Antialiasing);
        const auto boxes = WrenlowPreview::emptyOutlines();
        // Two gaps and the three widths make 352, so in a widget 600 wide the first outline starts
        // at 124.
        double total = 14 * double(boxes.size() - 1);
        for (const auto& [w, h] : boxes) total += w;
        double x = (outlines_->width() - total) / 2;
        const double mid = outlines_->height() / 2.0;
        for (const auto& [w, h] : boxes) {
            paintDashedOutline(p, QRectF(x, mid - h / 2, w, h), 8, 1.2, 5, 5);
            x += w + 14;
        }
        // The paint event ends here; the plain widget's own handling does not run after it.
        return true;
    }

private:
    static double maxHeight() {
        double most = 0;
        for (const auto& box : WrenlowPreview::emptyOutlines()) most = std::max(most, box.second);
        return most;
    }
    QWidget* outlines_;
};

}  // namespace

// The chosen shot at the three sizes, bottoms on one line, each as wide as
// its share of the row unless the height limits it.
class WrenlowPreview::SizesRow : public QWidget {
public:
    SizesRow(TemplateWrenlowState& state, QWidget* parent) : QWidget(parent), state_(state) {
        setAttribute(Qt::WA_TranslucentBackground);
        setMinimumHeight(260);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    struct Tile {
        QString label;
        double ratio;
        double share;
        std::string sizeId;
        ShotPicture* picture = nullptr;
        ThemedLabel* caption = nullptr;
        // Names what the tile shows: plan, pixel width and exact width, or "label" for a caption
        // without a picture. Two tiles with equal keys are interchangeable.
        std::string key{};
    };
    const std::vector<Tile>& tiles() const { return tiles_; }

    // Runs when the drawn inputs change and also on every resize, because the tile widths depend
    // on the row's own size. It builds the wanted tiles without widgets first and creates widgets
    // only if some key differs.
    void refresh() {
        const double W = width(), H = height();
        std::vector<Tile> wanted;
        for (const auto& size : previewSizes()) {
            const auto found = stillbrook::ComposerSizes::byId(size.id);
            if (!found) continue;  // a size the catalogue lacks has no tile
            wanted.push_back({size.label, found->logicalHeight / found->logicalWidth, size.share, size.id});
        }
        // Plans first: a tile is rebuilt only when its page or width changes.
        std::vector<std::optional<PlannedRender>> plans;
        const auto& shots = shotsOf(state_.composer());
        const int index = state_.shown().previewShot;
        for (auto& tile : wanted) {
            std::optional<PlannedRender> plan;
            // The shown index may lie outside the set, for instance when there are no shots; the
            // tile then has no plan and shows its caption alone.
            if (index >= 0 && index < int(shots.size()))
                plan = state_.plan(shots[std::size_t(index)], tile.sizeId, state_.shown().previewLocale);
            const double w = tileWidth(W, H, tile.share, tile.ratio);
            const auto px = std::int64_t(2 * w);
            // The exact width belongs in the key because the pixel width is cut to a whole number:
            // 100.1 and 100.3 both ask for 200 pixels, yet the picture widgets differ in width.
            tile.key = plan && w > 0 ? ComposerThumbs::key(*plan, px) + "@" + std::to_string(w) : "label";
            plans.push_back(std::move(plan));
        }
        // The counts are compared first, so the loop never reads past the end of the old tiles.
        bool same = wanted.size() == tiles_.size();
        for (std::size_t i = 0; same && i < wanted.size(); ++i) same = wanted[i].key == tiles_[i].key;
        if (!same) {
            for (auto& tile : tiles_) {
                // The old widgets live on until control returns to the event loop, but no pointer
                // to them remains once the list is replaced below.
                if (tile.picture) tile.picture->deleteLater();
                if (tile.caption) tile.caption->deleteLater();
            }
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                auto& tile = wanted[i];
                const double w = tileWidth(W, H, tile.share, tile.ratio);
                if (plans[i] && w > 0) {
                    // The pixel width must be worked out as in the key above, or the key would
                    // stand for another thumbnail than the one shown.
                    auto box = state_.composer().thumbs().box(*plans[i], std::int64_t(2 * w));
                    tile.picture = new ShotPicture(std::move(box), w, tile.ratio, 8, this);
                    // A child added to a parent that is already visible stays hidden until it is
                    // shown explicitly.
                    tile.picture->show();
                }
                tile.caption = themedLabel(tile.label, 11, QFont::Normal, Vedor::inkFaint, this);
                // No layout manages this row, so the caption needs its size now; place() reads its
                // width and height.
                tile.caption->adjustSize();
                tile.caption->show();
            }
            tiles_ = std::move(wanted);
        }
        // Needed even when the tiles are kept: if the row only grows taller while its width is the
        // limit, the keys stay equal but everything must move down.
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { refresh(); }

private:
    void place() {
        // Each tile is as wide as its picture or its label, whichever is wider.
        std::vector<double> widths;
        double total = 0;
        for (const auto& tile : tiles_) {
            const double picture = tile.picture ? tile.picture->width() : 0;
            widths.push_back(std::max(picture, double(tile.caption->width())));
            total += widths.back();
        }
        if (!tiles_.empty()) total += 14 * double(tiles_.size() - 1);
        double x = (width() - total) / 2;
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const auto& tile = tiles_[i];
            // Everything is measured up from the bottom edge: the caption stands on it and the
            // picture ends 6 above the caption, which lines up the bottoms of pictures of
            // different heights.
            const int labelTop = height() - tile.caption->height();
            tile.caption->move(int(std::lround(x + (widths[i] - tile.caption->width()) / 2)), labelTop);
            if (tile.picture) {
                tile.picture->move(int(std::lround(x + (widths[i] - tile.picture->width()) / 2)),
                                   labelTop - 6 - tile.picture->height());
            }
            x += widths[i] + 14;
        }
    }

    TemplateWrenlowState& state_;
    std::vector<Tile> tiles_;
};

WrenlowPreview::WrenlowPreview(TemplateWrenlowState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    headerRow_ = new QHBoxLayout();
    headerRow_->setSpacing(8);
    header_ = themedLabel({}, 11.5, QFont::Normal, Vedor::inkFaint, this);
    headerRow_->addWidget(header_);
    back_ = new SymbolButton("chevron.left", 10, Vedor::inkFaint, this);
    back_->setToolTip("Previous shot");
    connect(back_, &QAbstractButton::clicked, this,
            [this] { state_.setPreviewShot(back(state_.shown().previewShot)); });
    headerRow_->addWidget(back_);
    forward_ = new SymbolButton("chevron.right", 10, Vedor::inkFaint, this);
    forward_->setToolTip("Next shot");
    connect(forward_, &QAbstractButton::clicked, this, [this] {
        state_.setPreviewShot(forward(state_.shown().previewShot, int(shotsOf(state_.composer()).size())));
    });
    headerRow_->addWidget(forward_);
    headerRow_->addStretch(1);
    column->addLayout(headerRow_);

    empty_ = new EmptyPreview(this);
    column->addWidget(empty_, 1);
    sizes_ = new SizesRow(state_, this);
    column->addWidget(sizes_, 1);
    checks_ = new WrenlowChecks(state_, this);
    column->addWidget(checks_);

    wholeSet_ = new QWidget(this);
    auto* setColumn = new QVBoxLayout(wholeSet_);
    setColumn->setContentsMargins(0, 0, 0, 0);
    setColumn->setSpacing(8);
    setColumn->addWidget(new SectionLabel("Whole set", wholeSet_));
    auto* scroll = plainScroll(wholeSet_, Qt::Horizontal);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stripHolder = new QWidget(scroll);
    stripRow_ = new QHBoxLayout(stripHolder);
    stripRow_->setContentsMargins(3, 3, 3, 3);
    stripRow_->setSpacing(9);
    stripRow_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setScrolled(scroll, stripHolder);
    scroll->setWidgetResizable(true);
    // The picture height rounds to 122, and the 6 covers the strip's margins of 3 above and below;
    // the total is 133.
    const int stripHeight = int(std::lround(stripWidth * stripRatio)) + 5 + 6;
    scroll->setFixedHeight(stripHeight);
    setColumn->addWidget(scroll);
    column->addWidget(wholeSet_);

    // The code lies over the whole column while it is asked for.
    code_ = new CodeView(state_, this);
    code_->hide();

    // Connected only after every child exists, since refresh() touches them all. The call at the
    // end fills the column before any signal has come.
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    connect(&state_.composer(), &ComposerState::changed, this, [this] { refresh(); });
    refresh();
}

QString WrenlowPreview::shownHeader() const {
    return header_->text();
}
bool WrenlowPreview::showsEmpty() const {
    // Asks for the widget's own hidden flag, so the answer holds before the column is on screen.
    return !empty_->isHidden();
}

std::vector<WrenlowPreview::Tile> WrenlowPreview::sizeTiles() const {
    std::vector<Tile> out;
    // The row keeps its last tiles while hidden; they are not reported then.
    if (sizes_->isHidden()) return out;
    for (const auto& tile : sizes_->tiles()) out.push_back({tile.caption->text(), tile.picture});
    return out;
}

// Strip positions and shot indexes can differ. If shot 1 of three cannot be planned, the strip
// holds shots 0 and 2, and with shot 1 chosen nothing is ringed.
std::optional<int> WrenlowPreview::ringed() const {
    const int shot = state_.shown().previewShot;
    for (std::size_t i = 0; i < strip_.size(); ++i)
        if (stripShots_[i] == shot) return shot;
    return std::nullopt;
}

void WrenlowPreview::refresh() {
    refreshHeader();
    const bool hasTemplate = state_.shown().template_.has_value();
    empty_->setVisible(!hasTemplate);
    sizes_->setVisible(hasTemplate);
    checks_->setVisible(hasTemplate);
    wholeSet_->setVisible(hasTemplate);
    Drawn now{state_.compiled(), state_.composer().set(), state_.shown().previewShot,
              state_.shown().previewLocale};
    // An empty drawn_ equals no value, so the first template is always drawn. Without a template
    // the old value stays, and the same inputs coming back later rebuild nothing.
    if (hasTemplate && now != drawn_) {
        drawn_ = std::move(now);
        sizes_->refresh();
        refreshStrip();
    }
    code_->setVisible(state_.shown().showCode);
    if (state_.shown().showCode) {
        placeCode();
        // Language segments made later than the code view would otherwise lie on top of it, as
        // newer children stack above older ones.
        code_->raise();
    }
}

void WrenlowPreview::refreshHeader() {
    const auto& shots = shotsOf(state_.composer());
    header_->setText(headerText(state_.shown().previewShot, int(shots.size())));
    std::vector<std::string> locales;
    if (state_.composer().set()) locales = state_.composer().set()->locales;
    auto items = languageItems(locales);
    // The segments are replaced only when the list differs, so ordinary state changes leave them
    // in place.
    if (items != languageItems_) {
        languageItems_ = items;
        if (languages_) languages_->deleteLater();
        // Cleared at once, because with fewer than two locales no new segments follow and the
        // selection below must not reach the old ones.
        languages_ = nullptr;
        if (!items.empty()) {
            languages_ = new Segments(items, qs(state_.shown().previewLocale), this);
            connect(languages_, &Segments::picked, this,
                    [this](const QString& locale) { state_.setPreviewLocale(locale.toStdString()); });
            headerRow_->addWidget(languages_);
        }
    }
    // Set on each refresh, so the segments follow a language change made elsewhere too.
    if (languages_) languages_->setSelection(qs(state_.shown().previewLocale));
}

void WrenlowPreview::refreshStrip() {
    const auto& shots = shotsOf(state_.composer());
    std::vector<std::optional<PlannedRender>> plans;
    std::vector<std::string> keys;
    for (const auto& shot : shots) {
        auto plan = state_.plan(shot, std::string(ComposerSize::requiredId), state_.shown().previewLocale);
        // A shot without a plan keeps an empty key in its place, so the list changes when it
        // becomes drawable or the order shifts.
        keys.push_back(plan ? ComposerThumbs::key(*plan, stripPixels) : std::string());
        plans.push_back(std::move(plan));
    }
    if (keys != stripKeys_) {
        stripKeys_ = keys;
        clearLayout(stripRow_);
        // The pictures and their shot indexes are parallel lists: clear and fill them together, or
        // a click would choose the wrong shot.
        strip_.clear();
        stripShots_.clear();
        for (std::size_t i = 0; i < shots.size(); ++i) {
            if (!plans[i]) continue;  // a shot that cannot be planned has no tile
            auto* picture = new ShotPicture(state_.composer().thumbs().box(*plans[i], stripPixels),
                                            stripWidth, stripRatio, 5, stripRow_->parentWidget());
            picture->setCursor(Qt::PointingHandCursor);
            picture->setToolTip("Shot " + QString::number(i + 1));
            picture->installEventFilter(this);
            stripRow_->addWidget(picture);
            strip_.push_back(picture);
            stripShots_.push_back(int(i));
        }
    }
    // Runs even when the pictures are kept, since choosing another shot changes no key and only
    // moves the ring.
    for (std::size_t i = 0; i < strip_.size(); ++i) {
        const bool chosen = stripShots_[i] == state_.shown().previewShot;
        strip_[i]->setRing(chosen ? std::optional<DynColor>(Vedor::ping) : std::nullopt, 2.5, 7);
    }
}

bool WrenlowPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (std::size_t i = 0; i < strip_.size(); ++i) {
            if (strip_[i] != watched) continue;
            auto* release = static_cast<QMouseEvent*>(event);
            // The button must be let go over the picture, so dragging off it cancels the choice.
            if (release->button() == Qt::LeftButton &&
                strip_[i]->rect().contains(release->position().toPoint()))
                state_.setPreviewShot(stripShots_[i]);
            // Leaves the loop right after the choice, which may lead to a refresh that refills the
            // strip. Other buttons' releases on a picture end here too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WrenlowPreview::placeCode() {
    code_->setGeometry(rect().adjusted(10, 10, -10, -10));
}

void WrenlowPreview::resizeEvent(QResizeEvent*) {
    // isHidden, not isVisible: the column itself may not be shown yet.
    if (!code_->isHidden()) placeCode();
}

void WrenlowPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, QRectF(rect()), 14, Vedor::deep.alpha(0.9), Vedor::hairline.now());
}

}  // namespace quillmere
