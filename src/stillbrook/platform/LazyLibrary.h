#pragma once
// A shared library opened the first time one of its functions is needed
// rather than by the dynamic loader at the program's start. Libraries that
// only some actions use (the network stack, picture decoders) bring dozens of
// their own dependencies, whose loading and relocation every start would
// otherwise pay before the window can open.
//
// Safe from any thread: the first caller opens the library, the others wait
// for it. A library that cannot be opened stays unopened, and every later
// call answers at once with the same sentence.
#include <mutex>
#include <string>

namespace stillbrook::platform {

class LazyLibrary {
public:
    // `name`: the library's file name as the dynamic loader looks it up (its
    // soname); `purpose`: what it is for, in words a user reads ("reading
    // HEIC pictures").
    LazyLibrary(std::string name, std::string purpose);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The library's function of that name; null when the library cannot be
    // opened or has no such function. Opens the library on first use.
    void* symbol(const char* function);
    // The same, as a pointer to a function of that type (the type of the
    // library's own declaration, `decltype(::name)`).
    template <typename Function>
    Function* function(const char* name) {
        return reinterpret_cast<Function*>(symbol(name));
    }
    // Whether the library is open (opening it when it was not yet tried).
    bool available();
    // The sentence of why the library is not open; empty when it is.
    std::string problem();

    const std::string& name() const { return name_; }

private:
    void open();

    std::string name_;
    std::string purpose_;
    std::once_flag once_;
    void* handle_ = nullptr;
    std::string problem_;
};

}  // namespace stillbrook::platform
