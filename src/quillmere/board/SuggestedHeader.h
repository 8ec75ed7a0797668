#pragma once
// The line the keyword grid puts above the phrases the first run suggested:
// how many there are, what they are, and "Keep all".
#include <QWidget>
#include <functional>

namespace quillmere {

class Pill;

class SuggestedHeader : public QWidget {
public:
    SuggestedHeader(int count, bool running, std::function<void()> onKeepAll, QWidget* parent = nullptr);
    static QString sectionText(int count);
    static QString hint(bool running);
    Pill* keepAll() const { return keepAll_; }

private:
    Pill* keepAll_;
};

}  // namespace quillmere
