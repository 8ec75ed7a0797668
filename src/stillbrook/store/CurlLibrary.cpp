// The curl functions the program uses, each handing the call to libcurl's
// own function, which is looked up when the library is first needed. Without
// the library every call fails the way libcurl reports a failure (no handle,
// an error code), so the callers' own error paths say what went wrong.
#define CURL_DISABLE_TYPECHECK 1
#include "stillbrook/store/private/CurlLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

#include "stillbrook/platform/LazyLibrary.h"

#ifndef TESSARINE_CURL_SONAME
#define TESSARINE_CURL_SONAME "libcurl.so.4"
#endif

namespace stillbrook::CurlLibrary {

namespace {

platform::LazyLibrary& library() {
    static platform::LazyLibrary curl(TESSARINE_CURL_SONAME, "network requests");
    return curl;
}

// libcurl's function of the same name and type; null without the library.
template <typename Function>
Function* real(const char* name) {
    return library().function<Function>(name);
}

}  // namespace

bool available() {
    return library().available();
}

std::string problem() {
    return library().problem();
}

}  // namespace stillbrook::CurlLibrary

using stillbrook::CurlLibrary::real;

#define TESSARINE_REAL(name) static auto* const to = real<decltype(::name)>(#name)

namespace {

// The one argument after an option, read as the type the option takes and
// handed on as that type. Options are numbered by the type of their value:
// longs from 0, pointers (objects and functions) from 10000, 64-bit offsets
// from 30000, blobs (pointers) from 40000.
template <typename Handle, typename Option, typename Code>
Code forwardOption(Code (*to)(Handle, Option, ...), Code missing, Handle handle, Option option,
                   va_list args) {
    if (!to) return missing;
    const long kind = static_cast<long>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT) return to(handle, option, va_arg(args, long));
    if (kind < CURLOPTTYPE_OFF_T) return to(handle, option, va_arg(args, void*));
    if (kind < CURLOPTTYPE_BLOB) return to(handle, option, va_arg(args, curl_off_t));
    return to(handle, option, va_arg(args, void*));
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    TESSARINE_REAL(curl_global_init);
    return to ? to(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    TESSARINE_REAL(curl_easy_init);
    return to ? to() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    TESSARINE_REAL(curl_easy_cleanup);
    if (to && handle) to(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    TESSARINE_REAL(curl_easy_setopt);
    va_list args;
    va_start(args, option);
    const CURLcode code = forwardOption(to, CURLE_FAILED_INIT, handle, option, args);
    va_end(args);
    return code;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    TESSARINE_REAL(curl_easy_getinfo);
    if (!to) return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list args;
    va_start(args, info);
    void* into = va_arg(args, void*);
    va_end(args);
    return to(handle, info, into);
}

const char* curl_easy_strerror(CURLcode code) {
    TESSARINE_REAL(curl_easy_strerror);
    return to ? to(code) : "The network library is not available";
}

void curl_free(void* p) {
    TESSARINE_REAL(curl_free);
    if (to && p) to(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
    TESSARINE_REAL(curl_slist_append);
    return to ? to(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    TESSARINE_REAL(curl_slist_free_all);
    if (to && list) to(list);
}

CURLM* curl_multi_init(void) {
    TESSARINE_REAL(curl_multi_init);
    return to ? to() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    TESSARINE_REAL(curl_multi_cleanup);
    return to ? to(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    TESSARINE_REAL(curl_multi_setopt);
    va_list args;
    va_start(args, option);
    const CURLMcode code = forwardOption(to, CURLM_BAD_HANDLE, multi, option, args);
    va_end(args);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    TESSARINE_REAL(curl_multi_add_handle);
    return to ? to(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    TESSARINE_REAL(curl_multi_remove_handle);
    return to ? to(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    TESSARINE_REAL(curl_multi_perform);
    return to ? to(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready) {
    TESSARINE_REAL(curl_multi_poll);
    return to ? to(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    TESSARINE_REAL(curl_multi_wakeup);
    return to ? to(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    TESSARINE_REAL(curl_multi_info_read);
    if (!to) {
        if (left) *left = 0;
        return nullptr;
    }
    return to(multi, left);
}

CURLSH* curl_share_init(void) {
    TESSARINE_REAL(curl_share_init);
    return to ? to() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
    TESSARINE_REAL(curl_share_cleanup);
    return to ? to(share) : CURLSHE_INVALID;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    TESSARINE_REAL(curl_share_setopt);
    if (!to) return CURLSHE_INVALID;
    va_list args;
    va_start(args, option);
    CURLSHcode code;
    // What to share or stop sharing is a lock-data number; the rest
    // (lock functions, their data) are pointers.
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        code = to(share, option, va_arg(args, int));
    else
        code = to(share, option, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLU* curl_url(void) {
    TESSARINE_REAL(curl_url);
    return to ? to() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    TESSARINE_REAL(curl_url_cleanup);
    if (to && url) to(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    TESSARINE_REAL(curl_url_get);
    if (part) *part = nullptr;
    return to ? to(url, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    TESSARINE_REAL(curl_url_set);
    return to ? to(url, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
