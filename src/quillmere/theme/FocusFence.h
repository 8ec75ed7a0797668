#pragma once
// Keeps the keyboard inside a modal overlay while it is shown: on showing it
// takes the focus (unless one of its own controls has it already), Tab and
// Shift+Tab go round its own controls only, focus that a shortcut of the
// window behind moves out comes straight back, and when the overlay goes
// the control that had the focus before gets it again. Of several overlays
// shown one above another, only the top one holds the keyboard.
#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

namespace quillmere {

class FocusFence : public QObject {
    Q_OBJECT

public:
    // Fences `root` in; the fence is a child of `root`. The owner's
    // focusNextPrevChild hands Tab to step().
    explicit FocusFence(QWidget* root);
    ~FocusFence() override;

    // The controls inside the overlay that Tab stops at, in reading order.
    std::vector<QWidget*> stops() const;
    // Moves the focus to the next (or previous) stop, going round; with no
    // stop the overlay itself holds the focus. Always true: Tab never leaves.
    bool step(bool next);
    // Whether this overlay holds the keyboard now: shown, and no other
    // fenced overlay shown above it.
    bool holds() const;
    // Whether an overlay shown over `widget`'s window holds the keyboard
    // and `widget` lies outside it, behind the overlay: a control no
    // handover may give the keys to while the overlay is open.
    static bool covers(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeFocus();
    // The window active again (a dialog over it closed): where the control
    // it is about to give the keys back to lies behind the overlay, or is
    // gone, the overlay's own control takes its place first, so that the
    // keys never land behind it on the way.
    void windowActivated();
    void focusChanged(QWidget* now);
    // The fence of the window that holds the keyboard now, if any.
    static FocusFence* holder(const QWidget* window);

    QWidget* root_;
    QPointer<QWidget> before_;
    // The control inside that last had the keys.
    QPointer<QWidget> last_;
    // Retries left for handing the keys to a control laid out late.
    int tries_ = 8;
};

}  // namespace quillmere
