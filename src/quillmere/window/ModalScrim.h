#pragma once
// The frame of every modal sheet of the main window: it dims the window,
// centres the sheet (a tall one scrolls) and calls `dismiss` when the user
// clicks anywhere outside the sheet. The sheet draws its own card; the scrim
// keeps the keyboard inside the sheet while it is the top one (Tab goes
// round the sheet's own controls) and handles no other keys.
#include <QWidget>
#include <functional>

class QScrollArea;

namespace quillmere {

class FocusFence;

class ModalScrim : public QWidget {
    Q_OBJECT

public:
    // Takes the sheet as its child; `dismiss` ends the condition that shows it.
    ModalScrim(std::function<void()> dismiss, QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void clickedOutside(QMouseEvent* event, bool release);

    std::function<void()> dismiss_;
    QWidget* content_;
    QScrollArea* scroll_;
    QWidget* page_;
    FocusFence* fence_;
    bool pressed_ = false;
};

}  // namespace quillmere
