#pragma once
// The pieces of the screen area: the tab strip, the screens that later parts
// of the program fill (each says which screen comes there), the empty scene
// with the welcome page, the toast and the data notice bar.
#include <QWidget>
#include <map>

#include "quillmere/model/Navigation.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"

class QLabel;
class QAbstractButton;
class QBoxLayout;

namespace quillmere {

class AppModel;
class Segments;

class TabStrip : public QWidget {
    Q_OBJECT

public:
    explicit TabStrip(AppModel& model, QWidget* parent = nullptr);
    // Whether the model's current app may switch between the stores: an app
    // with a Google Play package; a brainstorm entry has no tab strip. The
    // View menu's store items follow the same rule.
    static bool switchesStore(const AppModel& model);
    QAbstractButton* tabButton(MainTab tab) const { return buttons_.at(tab); }
    Segments* storeSwitch() const { return store_; }
    // The accent under the current tab as drawn now, and where it is going.
    QRectF accentRect() const;
    QRectF accentTarget() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the accent under the current tab; it glides with the quick
    // spring when animated, and jumps on layout.
    void placeAccent(bool animate);
    // Narrows the tabs' room and moves the store switch below them where the
    // strip is too narrow for one line.
    void fitToWidth();

    AppModel& model_;
    QBoxLayout* line_ = nullptr;
    int padding_ = 12;
    std::map<MainTab, QAbstractButton*> buttons_;
    Segments* store_ = nullptr;
    SpringValue* accentX_ = nullptr;
    SpringValue* accentWidth_ = nullptr;
};

class EmptyScene : public QWidget {
    Q_OBJECT

public:
    explicit EmptyScene(AppModel& model, QWidget* parent = nullptr);
    bool showsWelcome() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // The page that fits the apps, made the first time it is shown: a
    // window that opens on an app never shows this scene.
    void buildPick();
    AppModel& model_;
    QWidget* welcome_ = nullptr;
    QWidget* pick_ = nullptr;
};

class ToastView : public QWidget {
    Q_OBJECT

public:
    explicit ToastView(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // The lines as shown: at most four, the fourth cut with "…".
    QStringList shownLines() const;
    // The panel inside the room its shadow takes.
    QRect panelRect() const;
    QSize sizeHint() const override;
    // The room around the panel for its shadow.
    static constexpr int margin = glassShadowMargin;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    ThemedLabel* label_;
};

class DataNoteBar : public QWidget {
    Q_OBJECT

public:
    DataNoteBar(AppModel& model, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // The width the bar takes with its text on one line.
    int preferredWidth() const;
    // The room around the panel for its glow.
    static constexpr int margin = glassShadowMargin;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* label_;
    QWidget* ok_;
};

}  // namespace quillmere
