#include "stillbrook/platform/LazyLibrary.h"

#include <dlfcn.h>

namespace stillbrook::platform {

LazyLibrary::LazyLibrary(std::string name, std::string purpose)
    : name_(std::move(name)), purpose_(std::move(purpose)) {}

void LazyLibrary::open() {
    std::call_once(once_, [this] {
        // Local: its symbols must not stand in for those of other libraries,
        // nor ours for its. It stays open for the rest of the process.
        handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            problem_ = "The library for " + purpose_ + " (" + name_ + ") could not be loaded" +
                       (why ? std::string(": ") + why : std::string()) + ".";
        }
    });
}

void* LazyLibrary::symbol(const char* function) {
    open();
    return handle_ ? ::dlsym(handle_, function) : nullptr;
}

bool LazyLibrary::available() {
    open();
    return handle_ != nullptr;
}

std::string LazyLibrary::problem() {
    open();
    return problem_;
}

}  // namespace stillbrook::platform
