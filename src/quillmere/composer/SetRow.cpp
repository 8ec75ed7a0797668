/*
 * Builds the strip of shot tiles from the state and turns clicks, keys, drags and menu choices on
 * a tile into calls on that state. The tiles keep no copy of the set: the changed signal leads to
 * refresh(), which compares a signature per shot, reuses the tiles that still match and builds the
 * others anew. Tiles are keyed by shot id, so handlers name a shot by its id and not by its place.
 * A drag carries that id as text, and drop() reads it back to tell a reorder from image files.
 */
#include "quillmere/composer/SetRow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Height over width of a tile's picture. AddShotTile writes the same proportion as 874 / 402, both
// about 2.174, so a change here needs the same change there.
constexpr double ratio = 2622.0 / 1206.0;
// Used as the spacing of the tile layout and in bracketWidth(); the bracket ends with the third
// tile only while both use one value.
constexpr double gap = 16;

// The bracket over the first tiles with its label, and the hint after it.
class Bracket : public QWidget {
public:
    explicit Bracket(SetRow& row) : QWidget(&row), row_(row) { setFixedHeight(30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = row_.bracketWidth();
        // With no shots the width is 0 and the bracket is left out, while the label below is still
        // drawn.
        if (w > 0) {
            const QRectF r(0, 8, w, 20);
            QPainterPath path;
            path.moveTo(r.bottomLeft());
            path.lineTo(r.left(), r.top() + 8);
            path.quadTo(r.topLeft(), QPointF(r.left() + 8, r.top()));
            path.lineTo(r.right() - 8, r.top());
            path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 8));
            path.lineTo(r.bottomRight());
            p.setPen(QPen(Vedor::ping.now(), 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
            p.drawPath(path);
        }
        QFont font = Fonts::system(10.5, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        p.setFont(font);
        const QString label = QStringLiteral("SHOWN IN SEARCH RESULTS");
        const double lw = QFontMetricsF(font).horizontalAdvance(label) + 16;
        const QRectF box(12, 0, lw, 16);
        // The label's box is centred on the bracket's top line at y 8, and filling it first cuts
        // the line open behind the text.
        p.fillRect(box, Vedor::abyss.now());
        p.setPen(Vedor::ping.now());
        p.drawText(box, Qt::AlignCenter, label);
        const QString hint = row_.hint();
        if (!hint.isEmpty()) {
            p.setFont(Fonts::system(11));
            p.setPen(Vedor::inkFaint.now());
            // The hint starts one gap after the bracket, where the fourth tile begins: three tiles
            // of 120 give a width of 392, so the hint stands at 408.
            p.drawText(QRectF(w + 16, 1, width(), 16), Qt::AlignLeft | Qt::AlignVCenter, hint);
        }
    }

private:
    SetRow& row_;
};

// The picture of a tile: clicks, drags, drops and the context menu; by
// keys a Tab stop where Space or Return selects the shot and the menu key
// (or Shift+F10, through KeyboardMenus) opens its menu.
class TilePicture : public ShotPicture {
public:
    TilePicture(SetRow& row, ComposerState& state, std::int64_t id, std::shared_ptr<ThumbBox> box,
                double width)
        : ShotPicture(std::move(box), width, ratio, 8), row_(row), state_(state), id_(id) {
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleKind(this, AccessibleKind::button);
        FocusRing::attach(this, [this] {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            return shape;
        });
    }
    std::int64_t id() const { return id_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Enter on the number pad arrives with the keypad modifier, so that one is disregarded.
        // With Shift, Control or another modifier the key goes on to the base class.
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            state_.setSelected(id_);
            return;
        }
        ShotPicture::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The press is only remembered. Selection is part of a tile's signature, so selecting here
        // would let a refresh replace this tile before a drag could start from it.
        if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 3
        // down is still a click, 6 and 5 is a drag.
        if (!pressAt_ ||
            (event->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        // Forgotten before exec(), which runs its own event loop until the drop: later moves must
        // not start a second drag, and a release must not count as a click.
        pressAt_.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(row_.dragData(id_));
        QPixmap preview(size() * 0.7);
        preview.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the drag. The scale
            // matches the pixmap's size of 0.7 times the tile.
            QPainter p(&preview);
            p.setOpacity(0.9);
            p.scale(0.7, 0.7);
            render(&p);
        }
        drag->setPixmap(preview);
        drag->exec(Qt::MoveAction | Qt::CopyAction);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (pressAt_ && event->button() == Qt::LeftButton) state_.setSelected(id_);
        pressAt_.reset();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        // The second press of a double click comes here and not to mousePressEvent, so pressAt_
        // stays empty and the release after it does not select again.
        state_.setSelected(id_);
        state_.setEditorOpen(true);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The menu key has no pointer to open at: the tile's middle.
        openMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                : event->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Taking the drag here only lets the drop event come; whether the payload is of use is
        // decided by drop(), whose answer accepts or ignores the event.
        row_.dragEntered(id_, *event->mimeData());
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { row_.dragLeft(id_); }
    void dropEvent(QDropEvent* event) override {
        if (row_.drop(id_, *event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    void openMenu(QPoint at) {
        // popup() returns at once, so nobody waits to free the menu: it deletes itself on closing,
        // or goes with this tile, its parent.
        QMenu* menu = row_.tileMenu(id_, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    }

    SetRow& row_;
    ComposerState& state_;
    std::int64_t id_;
    std::optional<QPoint> pressAt_;
};

// "+ Shot n" over "up to 10", a dashed outline as tall as a picture.
class AddShotTile : public PressButton {
public:
    AddShotTile(int next, double width, QWidget* parent) : PressButton(parent), next_(next) {
        setFixedSize(int(width), int(width * 874.0 / 402.0));
        setToolTip(QStringLiteral("Add a shot (the App Store takes 10, Google Play 8)"));
        setText(QStringLiteral("+ Shot %1").arg(next));
    }

protected:
    void paintLabel(QPainter& p) override {
        paintDashedOutline(p, QRectF(rect()), 8, 1.5, 5, 4);
        const double mid = height() / 2.0;
        p.setFont(Fonts::system(12.5, QFont::Medium));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(0, mid - 18, width(), 16), Qt::AlignCenter, text());
        p.setFont(Fonts::system(11));
        p.setPen(Vedor::inkFaint.now());
        p.drawText(QRectF(0, mid + 2, width(), 14), Qt::AlignCenter, QStringLiteral("up to 10"));
    }

private:
    int next_;
};

}  // namespace

SetRow::SetRow(ComposerState& state, double tileWidth, QWidget* parent)
    : QWidget(parent), state_(state), tileWidth_(tileWidth) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bracket_ = new Bracket(*this);
    column->addWidget(bracket_);
    row_ = new QWidget(this);
    auto* tiles = new QHBoxLayout(row_);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(int(gap));
    tiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(row_);
    // The strip takes the height its tiles need; the panels below get the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row's own handlers only change the state and do not touch the tiles; what they did
    // becomes visible through this signal.
    connect(&state_, &ComposerState::changed, this, &SetRow::refresh);
    refresh();
}

void SetRow::setTileWidth(double tileWidth) {
    // Differences under half a point are dropped, so that small resize steps do not rebuild each
    // tile: 120 to 120.4 does nothing, 120 to 121 does.
    if (std::abs(tileWidth - tileWidth_) < 0.5) return;
    tileWidth_ = tileWidth;
    // The width is not part of a signature. An emptied one can't match in refresh(), because a
    // computed signature has at least the selection mark and the index, so every tile is built at
    // the new width.
    for (auto& [id, tile] : tiles_) tile.signature.clear();
    refresh();
}

// Two shots at a width of 120 give 2 * 120 + 16 = 256; five shots count as three and give 392.
// Without a set or shots it is 0.
double SetRow::bracketWidth() const {
    const auto& set = state_.set();
    if (!set || set->shots.empty()) return 0;
    const int n = std::min<int>(3, int(set->shots.size()));
    return n * tileWidth_ + (n - 1) * gap;
}

QString SetRow::hint() const {
    const auto& set = state_.set();
    return set && set->shots.size() >= 4 ? QStringLiteral("Seen after a tap") : QString();
}

// Takes the whole text or nothing: "12" and "+12" give 12, "-3" gives -3, while "12a", "+" and an
// empty text are refused, as is a number beyond 64 bits. Surrounding blanks are refused too, so
// ordinary dragged text is rarely taken for a shot.
std::optional<std::int64_t> SetRow::parseId(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    int start = (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    // isDigit() also accepts the digits of other scripts; the bound at '9' leaves only 0 to 9.
    for (int i = start; i < text.size(); ++i)
        if (!text[i].isDigit() || text[i].unicode() > '9') return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::int64_t(value);
}

// The caller owns the result; in a drag, QDrag takes it over. The text is for this row and the
// URLs are for other programs, and a screen whose file can't be found is simply left out.
QMimeData* SetRow::dragData(std::int64_t shotId) const {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    const ShotText text = state_.edits().text(shotId);
    for (const auto& name : {text.screen, text.screenIpad})
        if (name)
            if (auto file = state_.files().url(*name)) urls << QUrl::fromLocalFile(qs(file->string()));
    // URLs first: setText after setUrls keeps the id as the plain text.
    if (!urls.isEmpty()) data->setUrls(urls);
    data->setText(QString::number(shotId));
    return data;
}

// The text is read before the URLs, because a dragged shot carries both and must be moved, not
// added again as images. Text that is no id, such as a file name, falls through to the URLs.
bool SetRow::drop(std::int64_t shotId, const QMimeData& data) {
    const auto id = data.hasText() ? parseId(data.text()) : std::nullopt;
    if (id) {
        // A shot dropped on a tile goes before it; on itself it stays.
        if (*id == shotId) return false;
        // With A, B, C in the set, dropping C on A gives C, A, B.
        state_.edits().move(*id, shotId);
        return true;
    }
    std::vector<std::filesystem::path> images;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        // Lower case first, so "Home.PNG" is taken as well. Files of other kinds are skipped one
        // by one, and the drop is refused only when none remains.
        const QString ext = QFileInfo(url.toLocalFile()).suffix().toLower();
        if (ext == "png" || ext == "jpg" || ext == "jpeg")
            images.emplace_back(url.toLocalFile().toStdString());
    }
    if (images.empty()) return false;
    state_.screens().addImages(images, shotId);
    return true;
}

// Only a shot id sets the insertion mark, since the mark shows where a moved shot would go; image
// files hovering over a tile leave it as it was.
void SetRow::dragEntered(std::int64_t shotId, const QMimeData& data) {
    if (!data.hasText() || !parseId(data.text())) return;
    dropTarget_ = shotId;
    update();
}

void SetRow::dragLeft(std::int64_t shotId) {
    // Compared first, so that leaving one tile can't take away a mark that already belongs to
    // another.
    if (dropTarget_ == shotId) dropTarget_.reset();
    update();
}

QMenu* SetRow::tileMenu(std::int64_t shotId, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Open in editor"), this, [this, shotId] {
        state_.setSelected(shotId);
        state_.setEditorOpen(true);
    });
    // The chosen files are placed from this shot on, as a drop on it would.
    menu->addAction(QStringLiteral("Add images from here…"), this, [this, shotId] {
        state_.setSelected(shotId);
        state_.screens().pickImages(shotId);
    });
    const auto& set = state_.set();
    // With a single shot there is nothing to reorder, and the menu does not offer its removal
    // either.
    if (set && set->shots.size() >= 2) {
        int position = 1;
        for (std::size_t i = 0; i < set->shots.size(); ++i)
            if (set->shots[i].id == shotId) position = int(i) + 1;
        // The order by keys, as a drag gives it by the mouse: a shot goes
        // before the one it moves past.
        menu->addSeparator();
        const auto& shots = set->shots;
        const auto at = std::size_t(position - 1);
        // Moving left puts this shot before its left neighbour: for B in A, B, C that is move(B,
        // A). For the first shot the index stays at 0, as the capture is read even though the
        // action is then disabled.
        QAction* left = menu->addAction(
            QStringLiteral("Move left"), this,
            [this, shotId, before = shots[at > 0 ? at - 1 : 0].id] { state_.edits().move(shotId, before); });
        left->setEnabled(at > 0);
        // Moving right is the neighbour moving before this shot: for B in A, B, C it is move(C,
        // B), giving A, C, B. The last shot has no neighbour, so its own id stands in and the
        // action is disabled.
        const std::int64_t next = at + 1 < shots.size() ? shots[at + 1].id : shotId;
        QAction* right = menu->addAction(QStringLiteral("Move right"), this,
                                         [this, shotId, next] { state_.edits().move(next, shotId); });
        right->setEnabled(at + 1 < shots.size());
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remove shot %1").arg(position), this,
                        [this, shotId] { state_.edits().removeShot(shotId); });
    }
    return menu;
}

ShotPicture* SetRow::picture(std::int64_t shotId) const {
    auto it = tiles_.find(shotId);
    return it == tiles_.end() ? nullptr : it->second.picture;
}

// The order of the steps matters: note the focus, empty the layout, sort the old tiles into kept
// and replaced, lay out, hand over the focus, and only then drop the old tiles.
void SetRow::refresh() {
    // A tile built anew (selected, edited, moved) or a new "+ Shot" keeps
    // the keyboard where it was, also while a menu of the tile is open.
    std::optional<std::int64_t> focusedShot;
    std::size_t focusedIndex = 0;
    bool addFocused = false;
    // The window's own focus widget is asked, not the application's, because it stays known while
    // a popup menu has the keys or the window is inactive.
    if (QWidget* focused = window()->focusWidget()) {
        if (auto* tile = dynamic_cast<TilePicture*>(focused); tile && row_->isAncestorOf(tile)) {
            focusedShot = tile->id();
            // Has to be read before the layout is emptied below. Tiles stand in the layout in the
            // order of the set, so the layout index is the shot's place.
            for (const auto& [id, each] : tiles_)
                if (id == tile->id())
                    focusedIndex = std::size_t(std::max(0, row_->layout()->indexOf(each.widget)));
        }
        addFocused = add_ && focused == add_;
    }
    // Taking an item out deletes only the layout item; the widgets stay children of row_ and can
    // be laid out again.
    auto* layout = static_cast<QHBoxLayout*>(row_->layout());
    while (layout->count() > 0) delete layout->takeAt(0);
    if (add_) {
        // Deleted later, not now: a click on this very button may be what led here, and its
        // handler is still running.
        add_->deleteLater();
        add_ = nullptr;
    }
    const auto& set = state_.set();
    std::map<std::int64_t, Tile> kept;
    if (set) {
        for (std::size_t index = 0; index < set->shots.size(); ++index) {
            const Shot& shot = set->shots[index];
            const bool selected = state_.selected() == shot.id;
            // Selection and place are added because the ring, the spoken name and the "shown in
            // search" part depend on them. Removing the first shot changes the index of all that
            // follow, so those are built anew.
            const std::string signature = shotSignature(*set, shot, state_.locale()) +
                                          (selected ? "|s|" : "|-|") + std::to_string(index);
            auto it = tiles_.find(shot.id);
            if (it != tiles_.end() && it->second.signature == signature) {
                kept[shot.id] = it->second;
                // A reused tile leaves tiles_, so what remains there after the loop belongs to
                // removed shots or has been replaced.
                tiles_.erase(it);
            } else {
                auto planned =
                    state_.findings().plan(shot, state_.locale(), std::string(ComposerSize::requiredId));
                std::shared_ptr<ThumbBox> box = planned ? state_.thumbs().box(*planned, 296) : nullptr;
                auto* tile = new QWidget(row_);
                auto* column = new QVBoxLayout(tile);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                column->setSizeConstraint(QLayout::SetFixedSize);
                auto* picture = new TilePicture(*this, state_, shot.id, box, tileWidth_);
                const QString caption = qs(ShotSetEdits::text(*set, shot.id, state_.locale()).caption);
                QString label = QStringLiteral("Shot %1").arg(index + 1);
                if (index < 3) label += QStringLiteral(", shown in search");
                // The emphasis marks would be read aloud, so they go: the second shot with the
                // caption "**Fast** notes" is named "Shot 2, shown in search: Fast notes".
                const QString said = QString(caption).remove(QStringLiteral("**")).trimmed();
                picture->setAccessibleName(
                    label + (said.isEmpty() ? QStringLiteral(", no caption") : QStringLiteral(": ") + said));
                picture->setRing(selected ? std::optional(Vedor::ping) : std::nullopt, 3, 11);
                // Heard as the selected shot, as the ring shows it.
                setAccessibleSelected(picture, selected);
                column->addWidget(picture);
                column->addSpacing(10 - 3);
                auto* line = new CaptionLine(caption, 12, QFont::DemiBold, 2, tile);
                // Two lines are kept for every caption, so tiles line up.
                line->setFixedSize(
                    int(tileWidth_),
                    int(std::ceil(2 * QFontMetricsF(Fonts::system(12, QFont::DemiBold)).height())));
                column->addWidget(line);
                column->addSpacing(3);
                auto* status =
                    new ShotStatus(box, planned ? planned->notes : std::vector<ComposerIssue>{}, tile);
                status->setFixedWidth(int(tileWidth_));
                column->addWidget(status);
                column->addStretch(1);
                kept[shot.id] = Tile{signature, tile, picture};
            }
            layout->addWidget(kept[shot.id].widget, 0, Qt::AlignTop);
        }
        if (set->shots.size() < std::size_t(ShotSet::maxShots)) {
            auto* add = new AddShotTile(int(set->shots.size()) + 1, tileWidth_, row_);
            connect(add, &QAbstractButton::clicked, this, [this] { state_.edits().addShot(); });
            // The ring's 3 points above a picture: the tile lines up with it.
            add->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(add, 0, Qt::AlignTop);
            add_ = add;
        }
    }
    // The new map has to be in place before the focus is handed over, because picture() looks in
    // tiles_; the old tiles live on in this local until the end.
    auto gone = std::move(tiles_);
    tiles_ = std::move(kept);
    layout->addStretch(1);
    // A screen reader lists a part's children in the order they were made:
    // a tile made anew (the one just selected) would be read after the
    // rest. They are put in the order they show.
    if (set) {
        // raise() moves a widget to the end of its parent's children, so raising each in turn
        // leaves them in the order of the set.
        for (const Shot& shot : set->shots)
            if (auto it = tiles_.find(shot.id); it != tiles_.end()) it->second.widget->raise();
        if (add_) add_->raise();
    }
    QWidget* keep = nullptr;
    // If B goes from A, B, C while it has the keys, index 1 now names C. If C goes, index 2 is
    // held to the last place and B gets them.
    if (focusedShot) {
        keep = picture(*focusedShot);
        // A removed shot hands the keys to the one now in its place.
        if (!keep && set && !set->shots.empty())
            keep = picture(set->shots[std::min(focusedIndex, set->shots.size() - 1)].id);
    } else if (addFocused) {
        // "+ Shot" is made anew; with the set full, the last shot takes it.
        keep = add_ ? add_ : (set && !set->shots.empty() ? picture(set->shots.back().id) : nullptr);
    }
    // The keys go to the tile in its place before the old tiles go: hidden
    // with the keys, a tile would send them to the window's first control
    // and a screen reader would hear them there on the way. A tile just
    // made shows at once to take them.
    if (keep && !keep->hasFocus()) {
        // A child added to a parent already on screen stays hidden until it is shown, and a hidden
        // widget can't take the keys yet. The walk finds the tile around the picture, the direct
        // child of row_.
        for (QWidget* up = keep; up && up != row_; up = up->parentWidget())
            if (up->parentWidget() == row_ && !up->isVisible()) up->show();
        keep->setFocus(Qt::OtherFocusReason);
    }
    // Hidden at once, since deletion waits for the event loop and the old tile would be painted
    // among the new ones until then. It waits because one of the tile's own handlers may be
    // running.
    for (auto& [id, tile] : gone) {
        tile.widget->hide();
        tile.widget->deleteLater();
    }
    bracket_->update();
    update();
}

void SetRow::paintEvent(QPaintEvent*) {
    if (!dropTarget_) return;
    ShotPicture* target = picture(*dropTarget_);
    if (!target) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box(target->mapTo(this, QPoint(0, 0)), target->size());
    QPainterPath capsule;
    // The mark lies left of the tile, as a dropped shot goes before it: with the picture's left
    // edge at 136 the capsule covers 128 to 131.
    capsule.addRoundedRect(QRectF(box.left() + 3 - 9.5 - 1.5, box.top() + 3, 3, box.height() - 6), 1.5, 1.5);
    p.fillPath(capsule, Vedor::ping.now());
}

}  // namespace quillmere
