/*
 * Lays out a centred column of symbol, title, wrapped text and an optional button. The equal
 * stretches above and below keep it in the middle when the widget grows.
 */
#include "quillmere/map/EmptyHint.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

namespace {

class Symbol : public QWidget {
public:
    // The fixed size gives the layout something to go by, as the widget has no size hint of its
    // own.
    Symbol(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) { setFixedSize(34, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Icons::paint(p, name_, QRectF(rect()), Vedor::inkFaint.now());
    }

private:
    QString name_;
};

}  // namespace

// A null action leaves the button out; otherwise the hint becomes its parent and deletes it along
// with itself.
EmptyHint::EmptyHint(const QString& icon, const QString& title, const QString& text, Pill* action, QWidget* parent)
    : QWidget(parent), icon_(icon), action_(action) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    symbol_ = new Symbol(icon, this);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = themedLabel(title, 17, QFont::Bold, Vedor::ink, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    // The text may carry a job's message, which holds outside phrases.
    text_ = themedLabel(text, 13, QFont::Normal, Vedor::inkSoft, this);
    // Without this, QLabel guesses the format, and a phrase such as <b>x</b> would show as bold x.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMaximumWidth(460);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    if (action_) {
        action_->setParent(this);
        column->addSpacing(4);
        column->addWidget(action_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

QString EmptyHint::title() const {
    return title_->text();
}

QString EmptyHint::text() const {
    return text_->text();
}

// Paints nothing itself; the child widgets draw all there is to see.
void EmptyHint::paintEvent(QPaintEvent*) {}

}  // namespace quillmere
