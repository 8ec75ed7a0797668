#pragma once
// The side panel about one market's listing: its three searchable fields in
// full with their counts and a copy button each, the wasted keyword-field
// characters of its locale, and the listings that market searches. It only
// reads; Copy and Escape aside, it changes nothing.
#include <QWidget>
#include <functional>
#include <vector>

#include "quillmere/boardrules/BoardLogic.h"

class QLabel;
class QAbstractButton;

namespace quillmere {

class Feedback;

class ListingInspector : public QWidget {
    Q_OBJECT
public:
    ListingInspector(Feedback& feedback, ListingRef ref, const stillbrook::Board& board,
                     std::function<void()> close, QWidget* parent = nullptr);
    QString title() const;
    // The shown text of each field box, in field order.
    std::vector<QString> fieldTexts() const;
    // The copy button of a field; null when the field has none.
    QAbstractButton* copyButton(int field) const { return copies_[std::size_t(field)]; }
    QAbstractButton* closeButton() const { return close_; }
    bool outlined(int field) const;
    QStringList wasteLines() const;
    QStringList claimLines() const;
    bool showsClaims() const { return claims_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Feedback& feedback_;

    ListingRef ref_;
    std::function<void()> closeAction_;
    QLabel* title_ = nullptr;
    std::vector<QLabel*> values_;
    std::vector<QAbstractButton*> copies_;
    std::vector<QWidget*> boxes_;
    QWidget* waste_ = nullptr;
    QWidget* claims_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

}  // namespace quillmere
