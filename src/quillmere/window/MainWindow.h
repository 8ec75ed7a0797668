#pragma once
// The main window: the backdrop, the sidebar beside the screen area, the
// notice bar and the toast over them, and the menu bar. Every menu item is
// one action with at most one shortcut; no control of the window binds a
// shortcut of its own, so no key is bound twice.
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "quillmere/model/Navigation.h"
#include "quillmere/window/Backdrop.h"
#include "stillbrook/model/TrackedApp.h"

class QAction;
class QStackedWidget;

namespace quillmere {

class AboutView;
class AppModel;
class HelpView;
class DataNoteBar;
class SlideFade;
class EmptyScene;
class SheetLayers;
class Sidebar;
class ToastView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(AppModel& model, std::string executable, QWidget* parent = nullptr);
    ~MainWindow() override;
    // The menu action with the given title ("Check Now", "Board" ...).
    QAction* action(const QString& title) const;
    QWidget* screenArea() const;
    Sidebar* sidebar() const { return sidebar_; }
    ToastView* toast() const { return toast_; }
    HelpView* helpWindow() const { return help_.get(); }
    AboutView* aboutWindow() const { return about_.get(); }
    // The modal sheets over the window.
    SheetLayers* sheets() const { return sheets_; }
    // The window's own size, and the least room its content is laid out in
    // where the screen has it; on a smaller screen the content's least room
    // is what the screen leaves (contentLeast), so the window as a whole
    // does not scroll.
    static constexpr QSize preferredSize{1440, 900};
    static constexpr QSize contentMinimum{1100, 700};
    // The frame a window manager puts around the window, until the
    // window's own is known: a title bar and thin borders.
    static constexpr QMargins assumedFrame{4, 32, 4, 4};
    // Fits the window with its frame into a screen's free area: neither its
    // size nor its minimum with the frame exceeds the room, and it is
    // centred in it; where its own size does not fit, it opens maximised.
    // The frame is the window's own once the window manager has told it,
    // else assumedFrame; each time it is told anew, the window is fitted again.
    void fitInto(const QRect& room);
    // The frame around the window as far as it is known.
    QMargins frame() const;
    // The least size that shows the content whole: its least room and the
    // menu bar above it.
    QSize leastSize();
    // The content's least room on the screen the window was fitted to.
    QSize contentLeast() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void showEvent(QShowEvent*) override;
    // Tab goes through the window's controls in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    void buildMenus();
    // Brings the content's least room down to what a window filling
    // `inner` leaves below the menu bar.
    void fitContent(const QSize& inner);
    // Where a toast of `size` shows: at the window's foot, or near the
    // focused control where the foot would cover it.
    QRect toastPlace(const QSize& size) const;
    void refreshScreen();
    void showTab();
    // Shows the tab's board or map on a brainstorm entry's page; false when
    // no brainstorm page is shown.
    bool followBrainstorm();
    QWidget* tabScreen(QWidget* page);
    // Whether two versions of an app need the same page below the header.
    // Whether the screen shown holds the composer's export sheet open.
    bool composerSheetOpen() const;
    static bool samePage(const stillbrook::TrackedApp& a, const stillbrook::TrackedApp& b);
    void refreshEnabled();
    // The app Settings goes back to: the one shown before it, else the
    // first own app; none without apps.
    std::optional<stillbrook::TrackedApp> appBehindSettings() const;
    // Leaves Settings for appBehindSettings (the welcome page without one);
    // nothing elsewhere.
    void leaveSettings();
    // Shows the researcher at the right edge while it is open and an app is selected.
    void refreshResearcher();
    void placeOverlays();
    // Fits the window again the first time its real frame is known.
    void followFrame();
    void chooseRestore();
    void chooseExport();
    void openHelp();
    void openAbout();

    AppModel& model_;
    std::string executable_;
    // What the window shows below its menus, inside the area that scrolls it
    // when the window is smaller than it.
    QWidget* content_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QStackedWidget* area_ = nullptr;
    EmptyScene* empty_ = nullptr;
    QWidget* settings_ = nullptr;
    // Where the keys were as Settings opened, for them to go back to.
    QPointer<QWidget> beforeSettings_;
    QWidget* appPage_ = nullptr;
    // The shown app's page: whose it is and the screen of its current tab
    // (none for a brainstorm entry).
    std::int64_t appPageId_ = 0;
    bool drawn_ = false;  // the first frame has been painted
    BackdropPicture backdrop_;
    // The room the window was fitted into, the size it was given there, and
    // whether its real frame has been met since.
    QRect room_;
    QSize fitted_;
    QSize contentLeast_ = contentMinimum;
    bool frameMet_ = false;
    QMargins metFrame_;
    // The fit asked for the whole room (its own size does not fit).
    bool askedWhole_ = false;
    stillbrook::TrackedApp shownApp_;
    QWidget* header_ = nullptr;
    QWidget* tabScreen_ = nullptr;
    DataNoteBar* note_ = nullptr;
    ToastView* toast_ = nullptr;
    SlideFade* noteMotion_ = nullptr;
    SlideFade* toastMotion_ = nullptr;
    std::map<QString, QAction*> actions_;
    // The two secondary windows, made when first opened.
    std::unique_ptr<HelpView> help_;
    std::unique_ptr<AboutView> about_;
    SheetLayers* sheets_ = nullptr;
    QWidget* researcher_ = nullptr;
    QWidget* researcherLine_ = nullptr;
};

}  // namespace quillmere
