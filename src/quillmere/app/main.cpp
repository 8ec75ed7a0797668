#include "stillbrook/model/Version.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            // One line: the short version, a space and the build number.
            std::printf("%s %d\n", std::string(stillbrook::AppVersion::short_).c_str(), stillbrook::AppVersion::build);
            return 0;
        }
    }
    std::fprintf(stderr, "tessarine: this build only answers --version so far.\n");
    return 2;
}
