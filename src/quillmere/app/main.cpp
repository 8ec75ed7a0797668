/*
 * Hands the arguments, without the program name, the environment and the standard streams to
 * Entry::main().
 */
#include <iostream>

#include "quillmere/app/Entry.h"
#include "stillbrook/platform/Subprocess.h"

int main(int argc, char** argv) {
    quillmere::Arguments args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return quillmere::Entry::main(args, stillbrook::Subprocess::currentEnvironment(), std::cout, std::cerr);
}
