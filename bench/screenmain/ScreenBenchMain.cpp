/*
 * Runs Google Benchmark inside one QApplication, then calls the functions queued through atEnd in
 * the order they were added.
 */
#include "ScreenBenchMain.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <vector>

namespace screenbench {

namespace {
std::vector<std::function<void()>>& endings() {
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void atEnd(std::function<void()> work) {
    endings().push_back(std::move(work));
}

}  // namespace screenbench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Queued work must not call atEnd itself: growing the list could invalidate this loop's
    // iterators.
    for (auto& work : screenbench::endings()) work();
    return 0;
}
