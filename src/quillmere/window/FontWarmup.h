#pragma once
// Reads the fonts ahead of the window that draws with them. The first text
// the window lays out would otherwise parse the font configuration and list
// every installed face on the GUI thread; a worker does both while the
// display connection and the database are opened.
#include <memory>

namespace quillmere {

class FontWarmup {
public:
    // Starts reading the font configuration; safe before the application
    // object exists.
    FontWarmup();
    // Waits for the worker: the application object must outlive it.
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

    // Once the application object exists: the worker goes on to fill the
    // application's font list and the default face's fallbacks.
    void applicationReady();
    // Waits until the worker is done.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmere
