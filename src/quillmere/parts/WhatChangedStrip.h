#pragma once
// The strip "What changed in the last check" above the board: the summary
// of the last check run's rank changes for the shown app and store, a button
// that lists every change (each row opens its board cell) and a close that
// lasts until the next check.
#include <QWidget>
#include <string>
#include <vector>

#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/model/Clock.h"

class QAbstractButton;
class QPainter;
class QLabel;
class QScrollArea;

namespace quillmere {

class BoardModel;
class Pill;
class ShownAppModel;

// The 18-point icon of a change kind: a green chevron up (with a line under
// it for entering the top 10), a coral chevron down (a line over it for
// leaving), or two dots with a passing arc for a competitor overtaking.
class ChangeGlyph : public QWidget {
public:
    explicit ChangeGlyph(stillbrook::RankChange::Kind kind, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    static void paint(QPainter& painter, const QRectF& box, stillbrook::RankChange::Kind kind);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    stillbrook::RankChange::Kind kind_;
};

class WhatChangedStrip : public QWidget {
    Q_OBJECT
public:
    WhatChangedStrip(ShownAppModel& shown, BoardModel& board, stillbrook::ChangeDigest digest,
                     QWidget* parent = nullptr);

    const stillbrook::ChangeDigest& digest() const { return digest_; }
    QString summary() const;
    Pill* expandButton() const { return expand_; }
    QAbstractButton* closeButton() const { return close_; }
    // The change rows, while the list is open.
    const std::vector<QAbstractButton*>& rows() const { return rows_; }
    // The counters: good changes (none when 0) and bad ones (none when 0).
    int good() const;
    int bad() const { return int(digest_.changes.size()) - good(); }
    int listHeight() const;

    // " · just now" within a minute of `now`, otherwise " · " and how long
    // ago (or ahead); empty for a time that cannot be read.
    static QString when(const std::string& checkedAt, stillbrook::Moment now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshList();

    ShownAppModel& shown_;
    BoardModel& board_;

    stillbrook::ChangeDigest digest_;
    QLabel* summary_ = nullptr;
    Pill* expand_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QWidget* line_ = nullptr;
    QScrollArea* list_ = nullptr;
    std::vector<QAbstractButton*> rows_;
};

}  // namespace quillmere
