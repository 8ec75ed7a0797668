// Build-time tool: writes the drawn product icon as the desktop's icon theme
// files, PNGs at each size the desktop asks for and one scalable SVG, under
// the folder given (hicolor/<N>x<N>/apps/, hicolor/scalable/apps/).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "quillmere/services/AppBus.h"
#include "quillmere/theme/TessarineIcon.h"

using quillmere::TessarineIcon::Detail;

namespace {

// The artwork's detail suited to a size: small icons drop the fine parts
// that would blur into noise.
Detail detailFor(int pixels) {
    if (pixels < 32) return Detail::tiny;
    if (pixels < 128) return Detail::small;
    return Detail::full;
}

bool writeSvg(const QString& path) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(1024, 1024));
    svg.setViewBox(QRect(0, 0, 1024, 1024));
    svg.setTitle(QStringLiteral("Tessarine"));
    QPainter p;
    if (!p.begin(&svg)) return false;
    quillmere::TessarineIcon::icon(p, Detail::full, true);
    return p.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_icons <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");  // text needs a font database, not a display
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");
    const QString name = QString::fromLatin1(quillmere::applicationId);
    for (int pixels : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(pixels);
        QImage image = quillmere::TessarineIcon::render(pixels, detailFor(pixels));
        if (!QDir().mkpath(folder) || !image.save(folder + "/" + name + ".png", "PNG")) {
            std::fprintf(stderr, "desktop_icons: could not write %s\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable) || !writeSvg(scalable + "/" + name + ".svg")) {
        std::fprintf(stderr, "desktop_icons: could not write %s\n", qPrintable(scalable));
        return 1;
    }
    return 0;
}
