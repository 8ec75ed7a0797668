/*
 * Builds a tree in a temporary folder from which a user without rights to the build can run a
 * program. The constructor finds a folder others can enter, then puts the program in bin and its
 * non-system libraries in lib, as ldd resolves them. Later calls add plugin folders and
 * suppressions files to the same tree, and the environment points the loader at lib. If no root
 * folder could be made, whyNot_ holds the reason and the later calls hand back their input
 * unchanged. The destructor removes the whole tree.
 */
#include "OtherUser.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "Shell.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Needs every bit asked for: mode 0754 fails for read and execute together, as others have only
// read. It follows links, and a missing file counts as no.
bool othersMay(const fs::path& path, mode_t bits) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & bits) == bits;
}

// The system's own library folders: their libraries are there for every user
// already, and copying them would only cost time.
bool systemLibrary(const fs::path& library) {
    // Only a match at the start counts, so a library under /usr/local/lib is copied. The caller
    // resolves links first, so a link into a system folder is recognised as well.
    const std::string text = library.string();
    for (const char* folder : {"/usr/lib/", "/usr/lib32/", "/usr/lib64/", "/usr/libx32/", "/lib/", "/lib32/",
                               "/lib64/", "/libx32/"})
        if (text.rfind(folder, 0) == 0) return true;
    return false;
}

struct Loaded {
    std::string name;  // as the binary asks for it
    fs::path file;     // where the loader finds it
};

// What the loader resolves for `binary`: each line of ldd that names a file.
// A library it cannot find is a broken build, not a reason to skip.
std::vector<Loaded> loadedLibraries(const fs::path& binary) {
    // Error output joins the text, so that the exception below can quote what ldd said.
    const std::string command = "ldd " + shellQuoted(binary) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start ldd for " + binary.string());
    std::string text;
    std::array<char, 4096> chunk{};
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        text.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    std::vector<Loaded> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("=> not found") != std::string::npos)
            throw std::runtime_error("the loader finds no " + line.substr(line.find_first_not_of(" \t")) +
                                     " for " + binary.string());
        // "\tname => /path (0x...)", or "\t/path (0x...)" for the loader itself.
        const auto arrow = line.find(" => ");
        // With an arrow the path starts 4 characters after its position, the length of " => ". A
        // line without any slash, such as the one for linux-vdso, names no file and is skipped.
        const auto start = arrow == std::string::npos ? line.find('/') : arrow + 4;
        if (start == std::string::npos || start >= line.size() || line[start] != '/') continue;
        const auto end = line.find(" (", start);
        const fs::path file = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto first = line.find_first_not_of(" \t");
        found.push_back(
            {arrow == std::string::npos ? file.filename().string() : line.substr(first, arrow - first),
             file});
    }
    // A failing exit matters only when no library was found; a successful run that lists none
    // gives an empty result.
    if (status != 0 && found.empty())
        throw std::runtime_error("ldd cannot read " + binary.string() + ": " + text);
    return found;
}

// A file that others may read already (and run, where it runs) is linked,
// not copied: the build's libraries weigh hundreds of megabytes, and a link
// to them is as good where only the folders on the way are closed. Another
// file system, or bits others lack, take a copy with those bits.
void copyReadable(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    const bool runnable = (fs::status(from).permissions() & fs::perms::owner_exec) != fs::perms::none;
    std::error_code ec;
    // A hard link cannot be made over an existing name, so an earlier copy goes first. Its absence
    // is no error.
    fs::remove(to, ec);
    if (othersMay(from, runnable ? S_IROTH | S_IXOTH : S_IROTH)) {
        fs::create_hard_link(from, to, ec);
        if (!ec) return;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    // Modes are set only on a real copy. A hard link shares its mode with the original, so
    // changing it here would change the build's file too.
    fs::permissions(to, runnable ? fs::perms(0755) : fs::perms(0644));
}

}  // namespace

// Checks each step from the root down: for /home/u/x that is /, /home, /home/u and then x. With
// /home/u at 0700 the answer is /home/u, whatever the mode of x.
std::optional<fs::path> closedToOthers(const fs::path& path, bool execute) {
    std::error_code ec;
    const fs::path whole = fs::absolute(path, ec).lexically_normal();
    if (ec) return path;
    fs::path walked = whole.root_path();
    if (!othersMay(walked, S_IXOTH)) return walked;
    const fs::path parts = whole.relative_path();
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        walked /= *part;
        // A trailing slash gives an empty last part, which names nothing new to check.
        if (part->empty()) continue;
        struct stat info {};
        if (::stat(walked.c_str(), &info) != 0) return walked;
        const bool last = std::next(part) == parts.end();
        // A folder needs only the execute bit, even as the last part: passing through is tested,
        // not listing.
        if (S_ISDIR(info.st_mode)) {
            if (!othersMay(walked, S_IXOTH)) return walked;
        } else if (!last) {
            return walked;
        } else if (!othersMay(walked, execute ? S_IROTH | S_IXOTH : S_IROTH)) {
            return walked;
        }
    }
    return std::nullopt;
}

CopyForOthers::CopyForOthers(const fs::path& program, const std::vector<fs::path>& beside) {
    std::vector<fs::path> bases = {fs::temp_directory_path()};
    if (bases.front() != "/tmp") bases.emplace_back("/tmp");
    for (const auto& base : bases) {
        std::string pattern = (base / "tess-shared-XXXXXX").string();
        // The base is tested before mkdtemp, so nothing is created in a closed one. mkdtemp
        // replaces the X's in pattern with the name it chose.
        if (!closedToOthers(base) && ::mkdtemp(pattern.data())) {
            root_ = fs::canonical(pattern);
            break;
        }
    }
    if (!root_) {
        whyNot_ =
            "no temporary folder here lets other users in (" + bases.front().string() + " is closed to them)";
        return;
    }
    // mkdtemp makes the folder 0700, so it has to be opened. The folders below get their mode
    // explicitly because the umask would otherwise limit them.
    fs::permissions(*root_, fs::perms(0755));
    if (const auto closed = closedToOthers(*root_)) {
        whyNot_ = "other users cannot enter " + closed->string();
        return;
    }
    libraries_ = *root_ / "lib";
    shared_ = *root_ / "shared";
    fs::create_directories(libraries_);
    fs::create_directories(shared_);
    fs::permissions(libraries_, fs::perms(0755));
    fs::permissions(shared_, fs::perms(0755));
    const fs::path bin = *root_ / "bin";
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms(0755));
    program_ = bin / program.filename();
    copyReadable(program, program_);
    // ldd is asked about the original, not the copy, since a library path relative to the binary's
    // own place resolves only there.
    copyLibrariesOf(program);
    for (const auto& file : beside) {
        copyReadable(file, bin / file.filename());
        copyLibrariesOf(file);
    }
}

CopyForOthers::~CopyForOthers() {
    std::error_code ec;
    // Removing a hard link drops only that name, so the build's files stay. The error code keeps a
    // failed removal from throwing out of the destructor.
    if (root_) fs::remove_all(*root_, ec);
}

// ldd also lists the libraries of libraries, so one pass over its result is enough. Expects
// libraries_ to be set.
void CopyForOthers::copyLibrariesOf(const fs::path& binary) {
    for (const auto& library : loadedLibraries(binary)) {
        const fs::path real = fs::weakly_canonical(library.file);
        if (systemLibrary(real)) {
            if (closedToOthers(real))
                whyNot_ = "other users cannot read the system's library " + real.string();
            continue;
        }
        // Under the name the loader asks for, which may be a link's.
        copyReadable(real, libraries_ / library.name);
    }
}

fs::path CopyForOthers::copyFolder(const fs::path& folder) {
    if (!root_) return folder;
    const fs::path to = *root_ / "folders" / folder.filename();
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path target = to / fs::relative(entry.path(), folder);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else if (entry.is_regular_file()) {
            copyReadable(entry.path(), target);
            // Looks for ".so" anywhere in the name, so that versioned names such as libx.so.1
            // count too.
            if (target.filename().string().find(".so") != std::string::npos) copyLibrariesOf(entry.path());
        }
    }
    // Opens the copy and the folders above it, stopping below root_, which is open already. Under
    // a umask of 077 they were created 0700. The next loop does the same for the folders inside.
    for (fs::path up = to; up != (*root_); up = up.parent_path()) fs::permissions(up, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(to))
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms(0755));
    return to;
}

// Needs root_, which environment() checks before it calls this. Files are kept by name alone, so a
// second file of the same name replaces the first.
fs::path CopyForOthers::sharedCopy(const fs::path& file) const {
    const fs::path to = *root_ / "read" / file.filename();
    copyReadable(file, to);
    fs::permissions(to.parent_path(), fs::perms(0755));
    return to;
}

std::map<std::string, std::string> CopyForOthers::environment(std::map<std::string, std::string> env) const {
    if (!root_) return env;
    const auto before = env.find("LD_LIBRARY_PATH");
    // The copy's folder goes before an earlier value: "/opt/x" becomes "<root>/lib:/opt/x". An
    // empty earlier value adds no colon, because the loader reads an empty entry as the current
    // folder.
    env["LD_LIBRARY_PATH"] =
        libraries_.string() + (before != env.end() && !before->second.empty() ? ":" + before->second : "");
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const auto options = env.find(name);
        if (options == env.end()) continue;
        std::string rewritten;
        std::istringstream in(options->second);
        // Options are split at colons and joined again in order: "a=1:suppressions=/src/t.supp"
        // becomes "a=1:suppressions=<root>/read/t.supp". A suppressions path that names no regular
        // file stays as it is.
        for (std::string option; std::getline(in, option, ':');) {
            const std::string key = "suppressions=";
            if (option.rfind(key, 0) == 0 && fs::is_regular_file(option.substr(key.size())))
                option = key + sharedCopy(option.substr(key.size())).string();
            rewritten += (rewritten.empty() ? "" : ":") + option;
        }
        options->second = rewritten;
    }
    return env;
}

std::vector<std::string> CopyForOthers::asOtherUser(const std::vector<std::string>& args) {
    // setpriv takes a group change only together with a choice about supplementary groups, here to
    // drop them. It then runs the rest of the list as the command.
    std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(otherUser),
                                        "--regid=" + std::to_string(otherGroup), "--clear-groups"};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

}  // namespace testsupport
