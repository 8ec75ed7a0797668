#pragma once
// The small pieces of the template editor's chat column: the version label
// (a chip in the history row, a plain label under the AI's lines), the
// thumbnail of a reference picture, a text button with an optional symbol
// and capsule, a rounded bubble behind a line, and a button whose wrapping
// text is an example prompt. Each draws from its own fields only.
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>

#include "quillmere/theme/Panels.h"

namespace quillmere {

class VersionChip : public PressButton {
public:
    VersionChip(int n, bool current, bool tweak, QWidget* parent = nullptr);
    int n() const { return n_; }
    bool current() const { return current_; }
    bool tweak() const { return tweak_; }
    // "v" and the number.
    QString text() const { return QStringLiteral("v") + QString::number(n_); }
    // Under an AI line the chip is only a label: it takes no clicks.
    void setLabelOnly(bool labelOnly);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& painter) override;

private:
    int n_;
    bool current_;
    bool tweak_;
};

class RefThumb : public QWidget {
public:
    RefThumb(std::filesystem::path url, double height, QWidget* parent = nullptr);
    const std::filesystem::path& url() const { return url_; }
    // Whether the thumbnail has been made (false while decoding, and for a
    // file that is missing or not a picture).
    bool hasImage() const { return !image_.isNull(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void take(const QImage& image);

    std::filesystem::path url_;
    double height_;
    QImage image_;
};

// A text button with an optional leading symbol: plain, or inside a 1-point
// capsule. Disabled, it draws in `Vedor.inkGhost`.
class WrenlowButton : public PressButton {
public:
    struct Look {
        std::optional<QString> symbol;
        double symbolSize = 11;
        QFont::Weight symbolWeight = QFont::DemiBold;
        double textSize = 11.5;
        QFont::Weight textWeight = QFont::Normal;
        DynColor colour = Vedor::inkSoft;
        bool capsule = false;
        double insetX = 0;
        double height = 0;  // 0: as tall as the text
    };
    WrenlowButton(QString text, Look look, QWidget* parent = nullptr);
    QString text() const { return text_; }
    const Look& look() const { return look_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLabel(QPainter& painter) override;

private:
    // Between the symbol and the text; none for a symbol alone.
    double gap() const { return text_.isEmpty() ? 0 : 4; }

    QString text_;
    Look look_;
};

// A rounded rectangle behind a chat line or the prompt: a fill and a
// 1-point border inside the edge, each optional.
class Bubble : public QWidget {
public:
    Bubble(std::optional<DynColor> fill, double fillAlpha, std::optional<DynColor> border, double radius = 12,
           QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<DynColor> fill_;
    double fillAlpha_;
    std::optional<DynColor> border_;
    double radius_;
};

// One example prompt of the empty chat: its text wraps inside a rounded
// box that fills the width.
class ExampleButton : public PressButton {
public:
    explicit ExampleButton(QString text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString text_;
};

}  // namespace quillmere
