#pragma once
// One caption idea of a shot as one button: whether it is the shot's
// caption now, the caption with its accent words, the subline, the phrase it
// carries, its pattern and whether it fits. A click writes it into the shot.
#include <QRectF>
#include <QString>
#include <QWidget>

#include "quillmere/theme/Panels.h"
#include "stillbrook/captions/CaptionFit.h"
#include "stillbrook/captions/CaptionRules.h"
#include "stillbrook/composer/ShotSet.h"

namespace quillmere {

class CaptionsModel;

// Caption markup drawn on one line: accent runs in the accent colour and a
// heavier weight when the markers pair up, markers never shown, cut with "…"
// when it does not fit. Returns the width drawn.
double paintCaptionLine(QPainter& painter, const QRectF& box, const QString& markup, const QFont& font,
                        const QColor& ink, const QColor& accent);

namespace FitLabel {
// "1 line", "2 lines", "Too long on 6.3\"", "4 lines on 6.3\"", "Not measured", "Checking…".
QString text(const stillbrook::CaptionFit& fit);
DynColor colour(const stillbrook::CaptionFit& fit);
extern const char* const tooltip;
}  // namespace FitLabel

class IdeaRow : public PressButton {
public:
    IdeaRow(CaptionsModel* model, stillbrook::Shot shot, stillbrook::CaptionIdea idea,
            QWidget* parent = nullptr);

    const stillbrook::CaptionIdea& idea() const { return idea_; }
    bool current() const;
    stillbrook::CaptionFit fit() const;
    QString phraseText() const;
    QString patternTooltip() const;
    QString phraseTooltip() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* event) override;

private:
    struct Areas {
        QRectF marker, texts, phrase, pattern, fit;
    };
    Areas areas() const;

    CaptionsModel* model_;
    stillbrook::Shot shot_;
    stillbrook::CaptionIdea idea_;
    bool hover_ = false;
};

}  // namespace quillmere
