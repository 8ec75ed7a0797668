#pragma once
// Outside text (phrases, app names, listing text, job messages) is shown as
// plain text only: elided with "…" where it could outgrow its place, and
// never read as markup, whatever characters it holds.
#include <QString>

namespace quillmere {

// The text elided at its end to fit the width in points (system font, 13).
QString elidePlain(const QString& text, double width);
// A tooltip that shows the text literally: each line elided to a bounded
// width, then escaped, so that a phrase such as "<b>" reads as written.
QString plainTooltip(const QString& text);

}  // namespace quillmere
