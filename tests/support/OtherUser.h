#pragma once
// For tests that run a built program as another user (the tests may run as
// root, who reads and writes everywhere). That user must reach the program
// and every library it loads: a checkout in a home folder that others cannot
// enter (0700, as every new home folder on Debian, and root's) would make the
// loader fail before the program starts. So the program is run from a copy,
// with the libraries of the build beside it, in a folder every user enters.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The user and group that the tests take as "another user".
inline constexpr uid_t otherUser = 65534;
inline constexpr gid_t otherGroup = 65534;

// The first place on the way to `path` that a user who neither owns it nor
// shares its group cannot use: a folder on the way that others cannot
// enter, or the thing itself when others cannot read it (or, with
// `execute`, run it). Nothing when others reach it.
std::optional<std::filesystem::path> closedToOthers(const std::filesystem::path& path, bool execute = false);

// A folder under the system's temporary folder (or /tmp) that every user can
// enter, holding a copy of a built program that every user can run.
class CopyForOthers {
public:
    // `beside` are files copied next to the program (modules it opens from
    // its own folder); their libraries are copied too.
    explicit CopyForOthers(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path>& beside = {});
    ~CopyForOthers();
    CopyForOthers(const CopyForOthers&) = delete;
    CopyForOthers& operator=(const CopyForOthers&) = delete;

    // Why no other user can run the copy here, in one sentence; empty when
    // one can. A library the program needs and the loader cannot find is no
    // such reason: it throws, since the build itself is broken.
    const std::string& whyNot() const { return whyNot_; }

    const std::filesystem::path& program() const { return program_; }

    // A fresh folder every user can enter and read (not write), for the
    // test's own files.
    const std::filesystem::path& shared() const { return shared_; }

    // A copy of a folder (plugins, say) that every user can read, with the
    // libraries its modules load added to the copy's own.
    std::filesystem::path copyFolder(const std::filesystem::path& folder);

    // The child's environment made to fit the copy: the loader looks in the
    // copy's library folder first, and a sanitizer's suppressions file named
    // in its options is read from a copy every user can read.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> env) const;

    // The command line that runs `args` (a program and its arguments) as the
    // other user, with no supplementary groups.
    static std::vector<std::string> asOtherUser(const std::vector<std::string>& args);

private:
    void copyLibrariesOf(const std::filesystem::path& binary);
    std::filesystem::path sharedCopy(const std::filesystem::path& file) const;

    std::optional<std::filesystem::path> root_;
    std::filesystem::path program_, libraries_, shared_;
    std::string whyNot_;
};

}  // namespace testsupport
