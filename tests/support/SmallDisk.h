#pragma once
// A small file system of its own (tmpfs) that a test can fill for real.
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Mounted at `at` for the life of the object; none when this process may
// not mount one (a test then skips what needs it).
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& at, const char* size) : path_(at) {
        std::filesystem::create_directories(at);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

    // Writes a ballast file until the disk takes no more; removing it gives
    // the space back.
    std::filesystem::path fill() const {
        const auto ballast = path_ / "ballast";
        std::ofstream out(ballast, std::ios::binary | std::ios::app);
        const std::string block(4096, 'b');
        for (int i = 0; i < 1 << 20 && out; ++i) out.write(block.data(), block.size()).flush();
        return ballast;
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace testsupport
