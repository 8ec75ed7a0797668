#include "quillmere/theme/KeyFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "quillmere/theme/FocusFence.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

bool isTabStop(const QWidget* widget) {
    // A scroll area mostly only holds controls: Tab goes to those, and
    // scrolls them into view, instead of stopping at a frame that shows no
    // focus. One that takes keys itself (a list walked by the arrows) wears
    // a ring and is a stop.
    return widget && widget->isVisible() && widget->isEnabled() && !widget->focusProxy() &&
           (widget->focusPolicy() & Qt::TabFocus) && !widget->rect().isEmpty() &&
           (!qobject_cast<const QScrollArea*>(widget) || FocusRing::of(widget));
}

namespace {

// The shown children of `parent` in reading order: rows from the top, a
// row being every child whose top lies above the middle of the row's first
// (so a side column and the column beside it share one), each row from the
// left.
std::vector<QWidget*> inReadingOrder(const QWidget* parent) {
    std::vector<QWidget*> kids;
    for (QObject* object : parent->children()) {
        auto* kid = qobject_cast<QWidget*>(object);
        if (kid && !kid->isWindow() && !kid->isHidden()) kids.push_back(kid);
    }
    std::stable_sort(kids.begin(), kids.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() < b->geometry().top();
    });
    std::vector<QWidget*> out;
    out.reserve(kids.size());
    for (std::size_t start = 0; start < kids.size();) {
        const QRect first = kids[start]->geometry();
        const int middle = first.top() + first.height() / 2;
        std::size_t end = start + 1;
        while (end < kids.size() && kids[end]->geometry().top() < std::max(middle, first.top() + 1)) ++end;
        std::stable_sort(
            kids.begin() + long(start), kids.begin() + long(end),
            [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        out.insert(out.end(), kids.begin() + long(start), kids.begin() + long(end));
        start = end;
    }
    return out;
}

void collect(const QWidget* parent, std::vector<QWidget*>& out, const QWidget* also) {
    for (QWidget* kid : inReadingOrder(parent)) {
        if (isTabStop(kid) || kid == also) out.push_back(kid);
        collect(kid, out, also);
    }
}

// Every scroll area that holds the widget scrolls it into view.
void bringIntoView(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 16, 16);
    }
}

}  // namespace

std::vector<QWidget*> readingStops(QWidget* root) {
    std::vector<QWidget*> out;
    if (root) collect(root, out, nullptr);
    return out;
}

bool stepFocus(const std::vector<QWidget*>& stops, bool next) {
    if (stops.empty()) return false;
    QWidget* current = QApplication::focusWidget();
    std::size_t index = next ? 0 : stops.size() - 1;
    if (auto at = std::find(stops.begin(), stops.end(), current); at != stops.end()) {
        const auto here = static_cast<std::size_t>(at - stops.begin());
        index = next ? (here + 1) % stops.size() : (here + stops.size() - 1) % stops.size();
    } else if (current) {
        // Focus on a widget Tab does not stop at (one taken by a click):
        // go on from where it stands among the stops.
        QWidget* top = stops.front()->window();
        std::vector<QWidget*> withCurrent;
        collect(top, withCurrent, current);
        if (auto own = std::find(withCurrent.begin(), withCurrent.end(), current); own != withCurrent.end()) {
            auto isStop = [&](QWidget* w) { return std::find(stops.begin(), stops.end(), w) != stops.end(); };
            if (next) {
                auto after = std::find_if(own + 1, withCurrent.end(), isStop);
                if (after != withCurrent.end())
                    index = std::size_t(std::find(stops.begin(), stops.end(), *after) - stops.begin());
            } else {
                auto before = std::find_if(std::make_reverse_iterator(own), withCurrent.rend(), isStop);
                if (before != withCurrent.rend())
                    index = std::size_t(std::find(stops.begin(), stops.end(), *before) - stops.begin());
            }
        }
    }
    QWidget* target = stops[index];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    bringIntoView(target);
    return true;
}

namespace {

// What names a control to the user: its title, else its accessible name.
QString nameOf(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

const char* const roleProperty = "quillmereFocusRole";

QString roleOf(const QWidget* widget) {
    return widget->property(roleProperty).toString();
}

// The stop of `stops` of the kind and names given: first the one of the
// same role, whatever its title says now, then by what a screen reader
// calls it, which tells apart the controls of one title on several rows
// (each account's "Test"), then by its title; null when none is.
QWidget* namedLike(const std::vector<QWidget*>& stops, const QByteArray& kind, const QString& name,
                   const QString& spoken, const QString& role = {}) {
    if (!role.isEmpty())
        for (QWidget* stop : stops)
            if (stop->metaObject()->className() == kind && roleOf(stop) == role) return stop;
    if (name.isEmpty()) return nullptr;
    QWidget* titled = nullptr;
    for (QWidget* stop : stops) {
        if (stop->metaObject()->className() != kind || nameOf(stop) != name) continue;
        if (spoken.isEmpty() || stop->accessibleName() == spoken) return stop;
        if (!titled) titled = stop;
    }
    return titled;
}

// Where a stop stood among the stops of a part, to find its like again
// once the part is rebuilt.
struct StopPlace {
    std::size_t index = 0;
    QByteArray kind;
    QString name;
    QString spoken;
    QString role;
    // Of the stops of its kind before it, the how-manieth it is.
    int sameKind = 0;
};

StopPlace placeOf(QWidget* stop, const std::vector<QWidget*>& stops) {
    StopPlace place;
    const auto at = std::find(stops.begin(), stops.end(), stop);
    place.index = at == stops.end() ? 0 : std::size_t(at - stops.begin());
    place.kind = stop->metaObject()->className();
    place.name = nameOf(stop);
    place.spoken = stop->accessibleName();
    place.role = roleOf(stop);
    for (auto it = stops.begin(); it != at && it != stops.end(); ++it)
        if ((*it)->metaObject()->className() == place.kind) ++place.sameKind;
    return place;
}

// The stop of the same kind and name, else the one of its kind at its
// count, else the one at its place; `stops` is not empty.
QWidget* likeTheOneGone(const std::vector<QWidget*>& stops, const StopPlace& place) {
    if (QWidget* like = namedLike(stops, place.kind, place.name, place.spoken, place.role)) return like;
    QWidget* nth = nullptr;
    int seen = 0;
    for (QWidget* stop : stops) {
        if (stop->metaObject()->className() != place.kind) continue;
        if (seen++ == place.sameKind) nth = stop;
    }
    return nth ? nth : stops[std::min(place.index, stops.size() - 1)];
}

}  // namespace

namespace {

bool inLayout(const QLayout* layout, const QWidget* widget) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || inLayout(item->layout(), widget)) return true;
    }
    return false;
}

// Whether a layout will show the widget on its next turn: it stands in its
// holder's layout, the holder shows and it was not hidden on purpose.
bool onItsWay(const QWidget* widget) {
    const QWidget* holder = widget->parentWidget();
    return !widget->isVisible() && !widget->isWindow() && holder && holder->isVisible() &&
           !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && inLayout(holder->layout(), widget);
}

// Shows now what a layout would show on its next turn under `root` (itself
// too), and lays it out, so that the stops of a part just built are there to
// take the keys at once.
std::vector<QPointer<QWidget>> bringIn(QWidget* root) {
    std::vector<QPointer<QWidget>> shown;
    if (onItsWay(root)) {
        root->setVisible(true);
        shown.emplace_back(root);
    }
    if (!root->isVisible()) return shown;
    for (QWidget* kid : root->findChildren<QWidget*>())
        if (onItsWay(kid)) {
            kid->setVisible(true);
            shown.emplace_back(kid);
        }
    for (QWidget* w = root; w; w = w->parentWidget()) {
        if (w->layout()) w->layout()->activate();
        if (w->isWindow()) break;
    }
    for (QWidget* kid : root->findChildren<QWidget*>())
        if (kid->isVisible() && kid->layout()) kid->layout()->activate();
    return shown;
}

// The stop of `in` like the one gone, leaving out what goes with it: the
// control that had the keys and every part that is on its way out.
QWidget* likeIn(QWidget* in, const StopPlace& place, QWidget* gone,
                const std::vector<QPointer<QWidget>>& going, const std::vector<QPointer<QWidget>>& old = {}) {
    std::vector<QWidget*> stops;
    for (QWidget* stop : readingStops(in)) {
        if (stop == gone || std::find(old.begin(), old.end(), stop) != old.end()) continue;
        bool out = false;
        for (const auto& part : going)
            if (part && (part == stop || part->isAncestorOf(stop))) out = true;
        if (!out) stops.push_back(stop);
    }
    return stops.empty() ? nullptr : likeTheOneGone(stops, place);
}

// Puts the keys on `like` without a stop on the way, and scrolls it into
// view once the layout has placed it. A control behind an open sheet or
// dialog of the window never takes them: the sheet holds them until it
// closes, and gives them back itself.
void giveKeys(QWidget* like) {
    if (FocusFence::covers(like)) return;
    like->setFocus(Qt::OtherFocusReason);
    QPointer<QWidget> held(like);
    QTimer::singleShot(0, like, [held] {
        if (held && held->hasFocus()) bringIntoView(held);
    });
}

// The one handover under way: the control that has the keys, the part
// that will take them and where the control stood. The keys stay on the
// control until its like is there: a move to anything else on the way (what
// holds the part, the next stop) is heard by a screen reader as the keys
// going there, and so is the control's own end when it is deleted with the
// keys. So the control and what holds it are watched: as one of them is
// about to be hidden or deleted, the like takes the keys, shown at once if
// it is still on its way to the screen.
class Handover : public QObject {
public:
    QPointer<QWidget> held;
    QPointer<QWidget> target;
    QPointer<QWidget> park;
    StopPlace place;
    std::vector<QPointer<QWidget>> watched;
    // A part rebuilt in place: its stops as they were, none of which is
    // the like (the keys would stay on what goes next).
    std::vector<QPointer<QWidget>> before;

    void watch(QWidget* focused, QWidget* from) {
        unwatch();
        held = focused;
        for (QWidget* w = focused; w && !w->isWindow(); w = w->parentWidget()) {
            if (w == target) break;
            w->installEventFilter(this);
            watched.emplace_back(w);
            if (w == from) break;
        }
    }
    void unwatch() {
        for (const auto& w : watched)
            if (w) w->removeEventFilter(this);
        watched.clear();
    }
    // Hands the keys to the like in the part taking them; false when that
    // part has none yet.
    bool handNow(const std::vector<QPointer<QWidget>>& going) {
        QWidget* to = target;
        if (!to) return false;
        bringIn(to);
        if (!to->isVisible()) return false;
        QWidget* like = likeIn(to, place, held, going, before);
        if (!like) return false;
        target = nullptr;
        before.clear();
        unwatch();
        giveKeys(like);
        return true;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const auto type = event->type();
        if ((type != QEvent::DeferredDelete && type != QEvent::Hide) || event->spontaneous()) return false;
        auto* part = static_cast<QWidget*>(object);
        if (!target || !held || QApplication::focusWidget() != held) {
            unwatch();
            return false;
        }
        if (handNow({QPointer<QWidget>(part)})) return false;
        // Its like is not made yet: the keys wait on what holds the part,
        // which the part would otherwise send on to the next stop, or drop.
        unwatch();
        park = to_park(part);
        if (park && !FocusFence::covers(park)) park->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QWidget* to_park(QWidget* part) {
        for (QWidget* up = part->parentWidget(); up; up = up->parentWidget())
            if (!up->isAncestorOf(held) || up == target || up->isWindow()) return up;
        return part->window();
    }
};

Handover& pending() {
    static Handover* handover = new Handover;
    return *handover;
}

void finishHandover(int tries) {
    Handover& h = pending();
    QWidget* target = h.target;
    if (!target) return;
    // Not shown yet, though not hidden: its show is still on its way.
    if (!target->isVisible()) {
        if (!target->isHidden() && tries > 0)
            QTimer::singleShot(0, target, [tries] { finishHandover(tries - 1); });
        else
            h.unwatch();
        return;
    }
    // The user has put the keys somewhere else meanwhile.
    QWidget* now = target->window()->focusWidget();
    if (now && now != h.held && now != h.park && now != target->window()) {
        h.target = nullptr;
        h.unwatch();
        return;
    }
    if (h.handNow({})) return;
    // Its controls may still be on their way to the screen, as it was.
    if (tries > 0) {
        QTimer::singleShot(0, target, [tries] { finishHandover(tries - 1); });
        return;
    }
    h.target = nullptr;
    h.unwatch();
    if (now == h.held && h.held) return;
    if (target->focusPolicy() != Qt::NoFocus && !FocusFence::covers(target))
        target->setFocus(Qt::OtherFocusReason);
}

}  // namespace

bool handOverFocusAtOnce(QWidget* from, QWidget* to) {
    if (!from || !to || !to->isVisible()) return false;
    QWidget* focused = from->window()->focusWidget();
    if (!focused || (focused != from && !from->isAncestorOf(focused))) return false;
    QWidget* like = namedLike(readingStops(to), focused->metaObject()->className(), nameOf(focused),
                              focused->accessibleName(), roleOf(focused));
    if (!like) return false;
    giveKeys(like);
    return true;
}

bool giveFirstStop(QWidget* root) {
    if (!root || !root->isVisible()) return false;
    bringIn(root);
    const auto stops = readingStops(root);
    if (stops.empty()) return false;
    giveKeys(stops.front());
    return true;
}

void handOverFocus(QWidget* from, QWidget* to) {
    if (!from || !to) return;
    Handover& h = pending();
    QWidget* focused = from->window()->focusWidget();
    const bool waiting = h.target == from && focused && (focused == h.held || focused == h.park);
    if (waiting) {
        // Replaced again before it took the keys: the newest part takes them.
        h.target = to;
    } else {
        if (!focused || (focused != from && !from->isAncestorOf(focused))) return;
        h.place = placeOf(focused, readingStops(from));
        h.park = nullptr;
        h.target = to;
        h.before.clear();
        if (from == to)
            for (QWidget* stop : readingStops(from)) h.before.emplace_back(stop);
        // A part built whole, beside the one it replaces: the keys go to
        // its like now, before the old part goes.
        if (to != from && !to->isAncestorOf(from) && h.handNow({QPointer<QWidget>(from)})) return;
        h.watch(focused, from == to ? nullptr : from);
    }
    // After the layout has placed `to` and shown its children (both posted).
    QTimer::singleShot(0, to, [] { finishHandover(8); });
}

namespace {

// The keeper of one area: it follows the control holding the keys inside
// the area, and when that control is hidden or deleted with them, puts them
// on its like among the area's stops.
class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QWidget* area) : QObject(area), area_(area) {
        setObjectName(QStringLiteral("focusKeeper"));
        connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::changed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window active again after the dialog, before it gives the keys
        // back: where the control it would give them to went meanwhile (its
        // part hidden or deleted), its like in the area takes them instead.
        if (watched == area_->window() && watched != area_ && event->type() == QEvent::WindowActivate) {
            if (std::exchange(away_, false) && !pending().target) {
                QWidget* keys = area_->window()->focusWidget();
                if (!keys || !keys->isVisible()) handWhileAway(nullptr);
            }
            return false;
        }
        // The control disabled with the keys can act again: they come back
        // to it from where they waited, unless they were moved meanwhile.
        if (watched == waiting_ && event->type() == QEvent::EnabledChange && waiting_->isEnabled()) {
            QPointer<QWidget> back = waiting_;
            waiting_->removeEventFilter(this);
            waiting_ = nullptr;
            QTimer::singleShot(0, this, [this, back] {
                if (!back || !back->isEnabled() || !back->isVisible() || !parked_ ||
                    QApplication::focusWidget() != parked_.data() || FocusFence::covers(back))
                    return;
                back->setFocus(Qt::OtherFocusReason);
                bringIntoView(back);
            });
            return false;
        }
        // Hidden while it holds the keys: Qt moves them on right after.
        if (watched == held_ && event->type() == QEvent::Hide && !event->spontaneous() &&
            QApplication::focusWidget() == held_)
            lost_ = true;
        // About to be deleted with the keys (a row of a list built again):
        // they go to its like now. Deleted with them, the control would be
        // heard taking the keys once more as it goes, then a dead object.
        if (event->type() == QEvent::DeferredDelete && held_ && QApplication::focusWidget() == held_ &&
            !pending().target && area_->window()->isActiveWindow())
            handBeforeDeletion(static_cast<QWidget*>(watched));
        // Deleted while a dialog over the window has the keys (a restore's
        // progress): the window is to give them back to the control's like
        // as it becomes active again. Left without it, the window would
        // give them to its first control, or they would come back to the
        // one gone and move on from there, each move heard.
        if (event->type() == QEvent::DeferredDelete && held_ && !area_->window()->isActiveWindow() &&
            area_->window()->focusWidget() == held_ && !pending().target)
            handWhileAway(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void changed(QWidget* old, QWidget* now) {
        // Gone to a dialog or another window: the control stays watched,
        // as the window's own holder of the keys, until they come back.
        if (old && old == held_.data() &&
            (now ? now->window() != area_->window() : !area_->window()->isActiveWindow()) &&
            area_->window()->focusWidget() == old) {
            away_ = true;
            area_->window()->installEventFilter(this);
            return;
        }
        if (now && now->window() == area_->window()) away_ = false;
        if (old && old == held_.data() && !old->isEnabled()) {
            // Disabled with the keys (a button that starts work it waits
            // on): Qt hands them to the next widget made, which may be
            // anywhere in the area and scrolled out of sight. Wherever Qt
            // put them, they go to the stop now in its place.
            lost_ = false;
            fallback_ = now;
            moved_ = true;
            unwatch();
            if (waiting_) waiting_->removeEventFilter(this);
            parked_ = nullptr;
            waiting_ = held_;
            waiting_->installEventFilter(this);
            held_ = nullptr;
            QTimer::singleShot(0, this, [this] { restore(8); });
            return;
        }
        if (now && now != area_ && area_->isAncestorOf(now)) {
            // Qt found a stop of the area itself.
            lost_ = false;
            follow(now);
            return;
        }
        // Deleted with the keys: they fall to nothing, or to the window.
        if (!lost_ && old && old == held_.data() && (!now || now == area_->window())) lost_ = true;
        if (!lost_) {
            follow(nullptr);
            return;
        }
        lost_ = false;
        fallback_ = now;
        unwatch();
        held_ = nullptr;
        QTimer::singleShot(0, this, [this] { restore(8); });
    }
    void follow(QWidget* now) {
        if (held_ == now) return;
        unwatch();
        held_ = now;
        if (!now) return;
        for (QWidget* w = now; w && w != area_; w = w->parentWidget()) {
            w->installEventFilter(this);
            chain_.emplace_back(w);
        }
        // Handed on to the same control built anew, while the old ones
        // are still there: its place is the one it had.
        if (!std::exchange(keepPlace_, false)) place_ = placeOf(now, readingStops(area_));
    }
    void unwatch() {
        for (const auto& w : chain_)
            if (w) w->removeEventFilter(this);
        chain_.clear();
    }
    void handBeforeDeletion(QWidget* going) {
        // What the area builds in place of what goes is on its way to the
        // screen: its like is there, never among the rest of what goes.
        const auto built = bringIn(area_);
        std::vector<QWidget*> stops;
        for (QWidget* stop : readingStops(area_))
            for (const auto& part : built)
                if (part && (part == stop || part->isAncestorOf(stop)) && !going->isAncestorOf(stop)) {
                    stops.push_back(stop);
                    break;
                }
        // Only the same control built anew: where it is gone for good, the
        // one in its place is known once the area is laid out without it.
        QWidget* like = namedLike(stops, place_.kind, place_.name, place_.spoken, place_.role);
        // Gone for good from a part that built nothing in its place (a row
        // of a list that keeps its other rows): the part was laid out
        // without it as it was taken out, so the one in its place is known
        // now. Left to go with the keys, it would be heard once more as it
        // goes, then as a dead object, before they came to that one.
        const bool goneForGood = !like && stops.empty() && !going->isWindow() && going->parentWidget() &&
                                 !inLayout(going->parentWidget()->layout(), going);
        if (goneForGood) {
            std::vector<QWidget*> rest;
            for (QWidget* stop : readingStops(area_))
                if (stop != going && !going->isAncestorOf(stop) && laidOut(stop)) rest.push_back(stop);
            if (!rest.empty()) like = likeTheOneGone(rest, place_);
        }
        if (!like) return;
        unwatch();
        held_ = nullptr;
        keepPlace_ = true;
        giveKeys(like);
        keepPlace_ = false;
        if (goneForGood) {
            // Its place is the one it took, under its own name.
            place_.kind = like->metaObject()->className();
            place_.name = nameOf(like);
            place_.role = roleOf(like);
        }
    }
    void handWhileAway(QWidget* going) {
        // Behind a sheet of the window, the area gives the keys to nothing:
        // the sheet takes them back as the window comes back.
        if (!area_->isVisible() || FocusFence::covers(area_)) return;
        const auto built = bringIn(area_);
        std::vector<QWidget*> fresh;
        std::vector<QWidget*> rest;
        for (QWidget* stop : readingStops(area_)) {
            if (stop == going || (going && going->isAncestorOf(stop)) || !laidOut(stop)) continue;
            rest.push_back(stop);
            for (const auto& part : built)
                if (part && (part == stop || part->isAncestorOf(stop))) {
                    fresh.push_back(stop);
                    break;
                }
        }
        // In what was built in its place, else among the rest of the area.
        const auto& among = fresh.empty() ? rest : fresh;
        if (among.empty()) return;
        QWidget* like = likeTheOneGone(among, place_);
        // The window is not active: this only names the control it gives
        // the keys to when it is, and nothing is heard now. It is watched
        // in turn, should it go too before then.
        like->setFocus(Qt::OtherFocusReason);
        keepPlace_ = true;
        follow(like);
        place_ = placeOf(like, rest);
    }
    // Whether every part from the stop up to the area stands in its
    // holder's layout (or in a holder without one): not on its way out.
    bool laidOut(QWidget* stop) const {
        for (QWidget* w = stop; w && w != area_; w = w->parentWidget()) {
            QWidget* holder = w->parentWidget();
            if (holder && holder->layout() && !inLayout(holder->layout(), w)) return false;
        }
        return true;
    }
    void restore(int tries) {
        // A handover under way, a sheet, a menu or the user has put the keys
        // somewhere since.
        if (pending().target || !area_->isVisible() || !area_->window()->isActiveWindow() ||
            QApplication::activePopupWidget())
            return;
        QWidget* now = QApplication::focusWidget();
        const bool moved = std::exchange(moved_, false);
        if (now && now != fallback_.data() && now != area_->window()) return;
        if (now && area_->isAncestorOf(now) && !moved) return;
        const auto stops = readingStops(area_);
        // What takes the place of the part may still be on its way.
        if (stops.empty()) {
            if (tries > 0) {
                moved_ = moved;
                QTimer::singleShot(0, this, [this, tries] { restore(tries - 1); });
            }
            return;
        }
        // A control disabled while it works keeps its place: the keys wait
        // on the stop before it, the one the person came from, and not on
        // the next card's control of its kind, where a second key press
        // would start other work.
        QWidget* target = moved && waiting_ ? stopBefore(stops, place_) : likeTheOneGone(stops, place_);
        if (FocusFence::covers(target)) return;
        target->setFocus(Qt::OtherFocusReason);
        bringIntoView(target);
        parked_ = moved && waiting_ ? target : nullptr;
    }
    static QWidget* stopBefore(const std::vector<QWidget*>& stops, const StopPlace& place) {
        if (place.index == 0) return stops.front();
        return stops[std::min(place.index, stops.size()) - 1];
    }

    QWidget* area_;
    QPointer<QWidget> held_;
    // The control with the keys and what holds it inside the area.
    std::vector<QPointer<QWidget>> chain_;
    // Disabled with the keys, and the stop they wait on until it is enabled.
    QPointer<QWidget> waiting_;
    QPointer<QWidget> parked_;
    QPointer<QWidget> fallback_;
    StopPlace place_;
    bool lost_ = false;
    bool keepPlace_ = false;
    // The keys are in another window (a dialog over this one) and come back
    // to the control held.
    bool away_ = false;
    // The keys go to the stop in its place even from inside the area.
    bool moved_ = false;
};

}  // namespace

QString focusRole(const QWidget* control) {
    return control ? roleOf(control) : QString();
}

void setFocusRole(QWidget* control, const QString& role) {
    if (control) control->setProperty(roleProperty, role);
}

void keepFocusInside(QWidget* area) {
    if (area && !area->findChild<QObject*>(QStringLiteral("focusKeeper"), Qt::FindDirectChildrenOnly))
        new FocusKeeper(area);
}

// ---- The ring ----------------------------------------------------------------

namespace {

// The layer the ring is painted on: a child of the control, raised above
// the control's own children, that lets every click through.
class RingLayer : public QWidget {
public:
    RingLayer(QWidget* control, FocusRing::Shape shape) : QWidget(control), shape_(std::move(shape)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("FocusRing"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        if (shape_) shape = shape_();
        if (shape.isEmpty()) {
            const QRectF box = QRectF(rect());
            const double radius = std::min(8.0, std::min(box.width(), box.height()) / 2);
            shape.addRoundedRect(box, radius, radius);
        }
        FocusRing::paint(p, shape);
    }

private:
    FocusRing::Shape shape_;
};

const char* const ringProperty = "quillmereFocusRing";

// Watches the user's input for the whole application: a key press puts
// the rings on, a press of a mouse button takes them off, and the control
// with the focus is drawn again when that changes.
class InputWatch : public QObject {
public:
    static InputWatch& get() {
        static InputWatch* watch = [] {
            auto* made = new InputWatch;
            qApp->installEventFilter(made);
            return made;
        }();
        return *watch;
    }
    bool keyboard = true;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
        const bool now = type == QEvent::KeyPress;
        if (now == keyboard) return false;
        keyboard = now;
        if (QWidget* focused = QApplication::focusWidget()) {
            if (FocusRing* ring = FocusRing::of(focused)) ring->refresh();
            focused->update();
        }
        return false;
    }
};

}  // namespace

bool FocusRing::keyboardInUse() {
    return InputWatch::get().keyboard;
}

FocusRing::FocusRing(QWidget* control, QWidget* taker, Shape shape)
    : QObject(control),
      control_(control),
      taker_(taker),
      layer_(new RingLayer(control, std::move(shape))),
      shape_() {
    control->setProperty(ringProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    control->installEventFilter(this);
    if (taker != control) {
        taker->setProperty(ringProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        taker->installEventFilter(this);
    }
    InputWatch::get();
    follow();
}

FocusRing* FocusRing::attach(QWidget* control, Shape shape) {
    if (FocusRing* ring = of(control)) return ring;
    return new FocusRing(control, control, std::move(shape));
}

FocusRing* FocusRing::around(QWidget* box, QWidget* taker, Shape shape) {
    if (FocusRing* ring = of(box)) return ring;
    return new FocusRing(box, taker, std::move(shape));
}

FocusRing* FocusRing::of(const QWidget* control) {
    if (!control) return nullptr;
    return static_cast<FocusRing*>(control->property(ringProperty).value<QObject*>());
}

bool FocusRing::shown() const {
    return layer_->isVisible();
}

void FocusRing::refresh() {
    follow();
}

void FocusRing::follow() {
    layer_->setGeometry(control_->rect());
    // A field's frame shows the focus of its editor whatever the input: the
    // caret alone is too faint a sign of where typing goes.
    const bool fieldFrame = taker_ && taker_ != control_;
    const bool focused = taker_ && taker_->hasFocus() && (keyboardInUse() || fieldFrame);
    if (focused) layer_->raise();
    layer_->setVisible(focused);
    if (focused) layer_->update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == taker_ && watched != control_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        follow();
    } else if (watched == control_) {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Resize:
            case QEvent::Show:
            // A child added later would cover the ring.
            case QEvent::ChildAdded:
                follow();
                break;
            default:
                break;
        }
    }
    return false;
}

void FocusRing::paint(QPainter& p, const QPainterPath& shape) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Strokes are centred on the path: the path is shrunk so both lines lie
    // inside the control's edge.
    const QRectF box = shape.boundingRect();
    auto shrunk = [&](double by) {
        if (box.width() <= 2 * by || box.height() <= 2 * by) return shape;
        QTransform t;
        t.translate(box.center().x(), box.center().y());
        t.scale((box.width() - 2 * by) / box.width(), (box.height() - 2 * by) / box.height());
        t.translate(-box.center().x(), -box.center().y());
        return t.map(shape);
    };
    p.setPen(QPen(Vedor::ping.now(), 2.5));
    p.drawPath(shrunk(1.25));
    p.setPen(QPen(Vedor::onPing.now(), 1.5));
    p.drawPath(shrunk(3.25));
    p.restore();
}

// ---- Return in a sheet --------------------------------------------------------------

namespace {

class DefaultButton : public QObject {
public:
    DefaultButton(QWidget* sheet, QAbstractButton* button) : QObject(sheet), button_(button) {
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        // A box of several lines takes Return as a line break.
        QWidget* focused = QApplication::focusWidget();
        if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused)) return false;
        if (!button_ || !button_->isVisible() || !button_->isEnabled()) return false;
        button_->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

}  // namespace

void setDefaultButton(QWidget* sheet, QAbstractButton* button) {
    new DefaultButton(sheet, button);
}

void closeByKeys(QWidget* window) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

}  // namespace quillmere
