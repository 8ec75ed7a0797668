// Linked into the ThreadSanitizer builds of the test programs whose window
// code starts programs through QProcess (tessarine_tsan_spawns).
//
// Qt starts a program by clone() with CLONE_VM | CLONE_VFORK: the child runs
// in the parent's memory until it execs. This ThreadSanitizer intercepts
// clone() as a fork and runs its after-fork bookkeeping in the child, which,
// sharing the parent's memory, lands in the parent: the parent then counts
// as a forked copy of a threaded program, stops checking its main thread,
// and dies at the next thread it starts ("starting new threads after
// multi-threaded fork is not supported"). A clone that shares the memory is
// no fork, so it goes straight to the C library's clone; every other clone
// (a real fork) goes through the checker as before.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

namespace {

using Clone = int (*)(int (*)(void*), void*, int, void*, ...);

Clone libcClone() {
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return libc ? reinterpret_cast<Clone>(dlsym(libc, "clone")) : nullptr;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) __THROW {
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    static const Clone direct = libcClone();
    static const Clone checked = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    const Clone chosen = (flags & CLONE_VM) && direct ? direct : checked;
    return chosen(fn, stack, flags, arg, parentTid, tls, childTid);
}
