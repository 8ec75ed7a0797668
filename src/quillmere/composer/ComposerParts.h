#pragma once
// Small views the composer's screens share: a shot's picture and its status
// line, a caption with its accent, the toolbar's pop-up selector, the status
// dot of a language thumbnail and a few layout helpers.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/ThemedLabel.h"

class QLayout;
class QScrollArea;
class QMenu;

namespace quillmere {

// Deletes every item of a layout and the widgets in it.
void clearLayout(QLayout* layout);
// The rendered page of a box, or the placeholder: glassHigh without a box,
// at 0.7 opacity while the box has no picture. Rounded, hairline edge.
class ShotPicture : public QWidget {
public:
    ShotPicture(std::shared_ptr<ThumbBox> box, double width, double ratio, double radius,
                QWidget* parent = nullptr);
    const std::shared_ptr<ThumbBox>& box() const { return box_; }
    // A ring 2 points wide `gap` points outside the picture (selection).
    void setRing(std::optional<DynColor> colour, double gap, double radius);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<ThumbBox> box_;
    double radius_;
    std::optional<DynColor> ring_;
    double ringGap_ = 0;
    double ringRadius_ = 0;
    double inset_ = 0;
    // The picture (or its stand-in fill) scaled and rounded at the size
    // shown, redrawn only when what it shows changes: a paint then copies
    // it instead of scaling through a rounded clip.
    QImage rounded_;
    QString roundedKey_;
};

// The one-line verdict under a picture.
class ShotStatus : public QWidget {
public:
    ShotStatus(std::shared_ptr<ThumbBox> box, std::vector<stillbrook::ComposerIssue> notes,
               QWidget* parent = nullptr);
    QString shownText() const;
    DynColor shownColour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    std::shared_ptr<ThumbBox> box_;
    std::vector<stillbrook::ComposerIssue> notes_;
    QString text_;
    DynColor colour_ = Vedor::inkFaint;
    bool check_ = false;
};

// The findings of a box followed by the planning notes; empty while the box
// has not finished.
std::vector<stillbrook::ComposerIssue> findingsOf(const ThumbBox* box,
                                                  const std::vector<stillbrook::ComposerIssue>& notes);
// The first failure, else the first finding.
const stillbrook::ComposerIssue* topFinding(const std::vector<stillbrook::ComposerIssue>& findings);

// A caption with its accented words in the accent colour (only when the
// markers pair up), never showing the markers; "No caption yet" when empty.
class CaptionLine : public QWidget {
public:
    CaptionLine(const QString& markup, double size, QFont::Weight weight, int maxLines,
                QWidget* parent = nullptr);
    // The parts as drawn, with whether each is accented.
    std::vector<std::pair<QString, bool>> parts() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int layoutLines(int width, QPainter* painter) const;
    QString markup_;
    int maxLines_;
};

// The look of a pop-up selector: text and a chevron on a rounded field; a
// click opens its menu.
class ToolbarSelect : public PressButton {
public:
    explicit ToolbarSelect(const QString& text, QWidget* parent = nullptr);
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title as drawn at the present width (cut with "…" where it must be).
    QString shownText() const;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QMenu* menu_ = nullptr;
};

// A frameless scroll area that paints nothing of its own and leaves the
// palette of what it holds alone (fields inside keep their look); the
// content is set with setScrolled.
QScrollArea* plainScroll(QWidget* parent, Qt::Orientation orientation = Qt::Vertical);
void setScrolled(QScrollArea* scroll, QWidget* content);

// A dashed outline inside the rectangle: `line` wide, dashes `on` and gaps
// `off` points long, in hairlineStrong.
void paintDashedOutline(QPainter& painter, const QRectF& rect, double radius, double line, double on,
                        double off);

// "<flag> <language name>" of a locale code.
QString languageTitle(const std::string& code);

}  // namespace quillmere

namespace quillmere {

// The templates a shot may use, in gallery order: the built-in templates of
// the resource folder but the store feature graphic's own. The user's
// templates join this list when their library is part of the program.
std::vector<stillbrook::ComposerTemplate> templateChoices();
// The name of a template id, or none when no template has it.
std::optional<QString> templateName(const std::string& id);

}  // namespace quillmere

namespace quillmere {

// What a shot's picture in a language depends on, as one text: a view keeps
// the picture while this stays the same.
std::string shotSignature(const stillbrook::ShotSet& set, const stillbrook::Shot& shot,
                          const std::string& locale);

}  // namespace quillmere
