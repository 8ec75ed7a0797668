/*
 * Builds one fixed-size row: the suggestion count, a hint worded by whether the check still runs,
 * and the Keep all pill. Count and hint are set in the constructor and have no setter, so a new
 * value needs a new header.
 */
#include "quillmere/board/SuggestedHeader.h"

#include <QHBoxLayout>

#include "quillmere/parts/CardText.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

SuggestedHeader::SuggestedHeader(int count, bool running, std::function<void()> onKeepAll, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SectionLabel(sectionText(count), this), 0, Qt::AlignVCenter);
    row->addWidget(new CardText(hint(running), Fonts::system(11.5), Vedor::inkFaint, 1, this), 0,
                   Qt::AlignVCenter);
    keepAll_ = new Pill(QStringLiteral("Keep all"), QStringLiteral("checkmark"), PillKind::primary,
                        std::nullopt, this);
    keepAll_->setToolTip(QStringLiteral("Move every suggested phrase into your keywords"));
    // The callback is moved into the connection and kept there for later clicks. An empty one is
    // allowed and makes a click do nothing.
    connect(keepAll_, &QAbstractButton::clicked, this, [onKeepAll = std::move(onKeepAll)] {
        if (onKeepAll) onKeepAll();
    });
    row->addWidget(keepAll_, 0, Qt::AlignVCenter);
}

QString SuggestedHeader::sectionText(int count) {
    return QStringLiteral("Suggested \u00B7 ") + QString::number(count);
}

// Both wordings name the same sources; the running one warns that the count may still grow.
QString SuggestedHeader::hint(bool running) {
    return running
               ? QStringLiteral(
                     "From your listing and Apple's suggestions. More may join while the check runs.")
               : QStringLiteral(
                     "From your listing and Apple's suggestions. Keep the ones you want, remove the rest.");
}

}  // namespace quillmere
