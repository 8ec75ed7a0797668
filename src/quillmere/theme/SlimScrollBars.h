#pragma once
// Slim scroll bars in the window's own look: a flat track and a rounded
// thumb, no arrow buttons. Besides the look, they keep a scroll frame cheap:
// the thumb is one cached picture, and the track is one opaque fill, so a
// moving bar costs a blit instead of a full style drawing.
class QAbstractScrollArea;
class QScrollBar;

namespace quillmere::SlimScrollBars {

// Gives both scroll bars of the area the slim look.
void apply(QAbstractScrollArea* area);
// Gives one scroll bar the slim look.
void apply(QScrollBar* bar);

}  // namespace quillmere::SlimScrollBars
