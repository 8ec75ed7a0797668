/*
 * Shortens outside text by measured width and turns it into a literal tooltip.
 */
#include "quillmere/parts/PlainText.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextDocument>

#include "quillmere/theme/Motion.h"

namespace quillmere {

QString elidePlain(const QString& text, double width) {
    return QFontMetricsF(Fonts::system(13)).elidedText(text, Qt::ElideRight, width);
}

QString plainTooltip(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // Elided before escaping, so that the cut can't fall inside an escaped character.
    for (QString& line : lines) line = elidePlain(line, 560);
    return Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal);
}

}  // namespace quillmere
