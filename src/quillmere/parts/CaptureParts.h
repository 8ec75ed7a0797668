#pragma once
// The small painted pieces of the capture page: the header's status chip,
// simulator and app rows, language and shot rows, a tray row of captured
// slots and the phone frame of the live picture. Each draws what its owner
// tells it and reports clicks; none holds data of its own.
#include <QBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/capture/SimDevice.h"

namespace quillmere {

// Removes every item of a list that is rebuilt; its widgets go later, since
// one of them may be the control whose click caused the rebuild.
void clearRows(QLayout* layout);
// Adds a rebuilt row and shows it now: a child added to a visible widget
// would otherwise wait for the event loop.
void placeRow(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment = {});

// Hands a rebuilt list to its scroll area; the old list goes later, for the
// same reason as in clearRows.
void replaceScrolled(QScrollArea* scroll, QWidget* list);

// A check mark and one line of text in a hairline capsule.
class StatusChip : public QWidget {
    Q_OBJECT
public:
    explicit StatusChip(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// A section heading whose text follows the state (SectionLabel's look).
class SectionHeading : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeading(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// A 22-point square button with one symbol.
class SymbolButton : public PressButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double size, const DynColor& colour, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString symbol_;
    double size_;
    DynColor colour_;
};

// One simulator of the set-up list. A click on the row chooses a booted
// device; the action at its end chooses ("Use"/"Chosen") or boots ("Boot").
class DeviceRow : public QWidget {
    Q_OBJECT
public:
    DeviceRow(const stillbrook::SimDevice& device, bool chosen, QWidget* parent = nullptr);
    const stillbrook::SimDevice& device() const { return device_; }
    QString detail() const;
    QString actionTitle() const;
    QRectF actionRect() const;
    std::function<void()> onChoose;
    std::function<void()> onBoot;
    QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    stillbrook::SimDevice device_;
    bool chosen_;
};

// An installed app: name, bundle id and a check mark when it is the one.
class AppRow : public PressButton {
    Q_OBJECT
public:
    AppRow(const stillbrook::SimApp& app, bool selected, QWidget* parent = nullptr);
    const stillbrook::SimApp& app() const { return app_; }
    QSize sizeHint() const override { return {360, 28}; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    stillbrook::SimApp app_;
    bool selected_;
};

// A language of the set with its progress n/m.
class LanguageRow : public PressButton {
    Q_OBJECT
public:
    LanguageRow(const std::string& locale, int done, int shots, bool current, QWidget* parent = nullptr);
    const std::string& locale() const { return locale_; }
    QString progress() const;
    QSize sizeHint() const override { return {192, 32}; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    std::string locale_;
    int done_;
    int shots_;
    bool current_;
};

// A slot of the capture language: captured, next, or still to do.
class ShotRow : public PressButton {
    Q_OBJECT
public:
    ShotRow(int index, const QString& name, bool captured, bool current, QWidget* parent = nullptr);
    int index() const { return index_; }
    QSize sizeHint() const override { return {192, 24}; }

protected:
    void paintLabel(QPainter& painter) override;

private:
    int index_;
    QString name_;
    bool captured_;
    bool current_;
};

// The thumbnails the tray shows, decoded small once per file.
class ThumbCache {
public:
    QPixmap thumb(const std::string& path);

private:
    std::map<std::string, QPixmap> cache_;
};

// One language of the tray: its flag and one slot per shot.
class TrayRow : public QWidget {
    Q_OBJECT
public:
    struct Slot {
        std::optional<std::string> path;  // the stored file, when there is one
        bool filled = false;              // the tray names a file for it
        bool next = false;
    };
    TrayRow(const std::string& locale, std::vector<Slot> cells, ThumbCache& cache, QWidget* parent = nullptr);
    const std::vector<Slot>& cells() const { return cells_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string locale_;
    std::vector<Slot> cells_;
    ThumbCache& cache_;
};

// The device body with the live picture, centred in the area it gets.
class PhoneFrame : public QWidget {
    Q_OBJECT
public:
    explicit PhoneFrame(QWidget* parent = nullptr);
    void show(const QImage& picture, bool pad);
    // The frame's rectangle for an area of that size: never negative.
    static QRectF frameRect(const QSizeF& area, bool pad);
    QSize sizeHint() const override { return {300, 560}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
    bool pad_ = false;
};

// Draws the picture over the rectangle with its proportions kept, the excess
// cropped.
void drawFilled(QPainter& painter, const QRectF& box, const QImage& picture);

}  // namespace quillmere
