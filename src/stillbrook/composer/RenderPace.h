#pragma once
// How long this process takes to make a shot's image, measured as it works,
// so that the export sheet's estimate follows this computer rather than a
// fixed rate. Every export notes its wall time per image and every drawing
// of a shot its draw time; safe from any thread.
#include <cstdint>
#include <optional>

namespace stillbrook::RenderPace {

void noteExport(std::int64_t images, double seconds);
void noteDraw(double seconds);
// Seconds per image: the last export's pace when there is one (it holds the
// writing and the drawings side by side), else the mean of the recent
// drawings; none before either.
std::optional<double> measured();
// Forgets every measurement (for tests).
void forget();

}  // namespace stillbrook::RenderPace
