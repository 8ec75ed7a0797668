#pragma once
// The catalogue and composer pictures of the snapshot mode, drawn in one
// process per group instead of one program start each: the fonts, the
// off-screen application and the page renderer's browser are made once and
// shared by every picture of the group. CTest draws each group once (the
// fixture test SharedPictureRun.*) into a folder named by
// TESSARINE_SHARED_PICTURES, and every picture test then checks its own
// files; run without that variable, the first test of a group draws the
// group in its own process.
#include <filesystem>
#include <string>
#include <vector>

namespace sharedpictures {

// One picture: the snapshot's screen name, its options, and its look.
struct Picture {
    std::string screen;
    std::vector<std::string> options;
    bool light = false;

    // The picture's file name, e.g. "welcome-light.png".
    std::string file() const;
};

// What drawing one picture left.
struct Drawn {
    std::filesystem::path file;           // where the picture was written
    std::string lines;                    // everything the run printed
    bool ended = false;                   // the run returned (the program's status 0)
    std::vector<std::string> leftInTemp;  // run folders left in the temporary folder
};

// The groups: "catalogue", and the composer's "composer-simulator",
// "composer-preview" and "composer-captions".
const std::vector<Picture>& group(const std::string& name);

// Draws every picture of the group into `folder`, one after another in this
// process, with a temporary home, cache and temporary folder of its own.
void drawAll(const std::string& name, const std::filesystem::path& folder);

// The picture as the group's drawing left it: read from the fixture's
// folder, or drawn now (the whole group, once per process).
Drawn drawn(const std::string& groupName, const Picture& picture);

}  // namespace sharedpictures
