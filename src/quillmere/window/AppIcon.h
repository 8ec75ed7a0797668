#pragma once
// The square icon of a tracked or found app. Until the icon cache has the
// image (and for apps without an icon address) it draws a monogram: the
// name's first letter on a gradient whose hue comes from a stable hash of the
// name, the same on every run and machine.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// The 64-bit hash of the icon names and the monogram hue.
std::uint64_t iconHash(std::string_view text);
// The cached file's name of an icon address: the hash in lower-case hex, ".png".
std::string iconFileName(std::string_view address);
// A number in [0, 1) from the text, in steps of 0.0001.
double stableUnit(std::string_view text);

class AppIcon : public QWidget {
public:
    AppIcon(std::optional<std::string> url, const QString& name, int size, QWidget* parent = nullptr);
    // The monogram's letter: the name's first character in upper case.
    static QString monogramLetter(const QString& name);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<std::string> url_;
    QString name_;
    int size_;
};

}  // namespace quillmere
