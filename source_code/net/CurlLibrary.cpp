// The HTTP library is opened when the first request is made, not at the
// program's start: the login window is drawn before its thirty-odd
// libraries are mapped. Every function of it the program calls is defined
// here as a call through the library's own; without the library a call
// fails as the library fails a call it cannot do.
#include <curl/curl.h>

#include <cstdarg>

#include "platform/win/LazyLibrary.h"

namespace {
LazyLibrary& curlLibrary() {
    static LazyLibrary library("libcurl.so.4");
    return library;
}
}  // namespace

QM_LAZY_FORWARD(curlLibrary(), CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
QM_LAZY_FORWARD(curlLibrary(), CURL*, curl_easy_init, (void), (), nullptr)
QM_LAZY_FORWARD(curlLibrary(), void, curl_easy_cleanup, (CURL * handle), (handle), )
QM_LAZY_FORWARD(curlLibrary(), void, curl_easy_reset, (CURL * handle), (handle), )
QM_LAZY_FORWARD(curlLibrary(), void, curl_free, (void* p), (p), )
QM_LAZY_FORWARD(curlLibrary(), curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text),
                nullptr)
QM_LAZY_FORWARD(curlLibrary(), void, curl_slist_free_all, (curl_slist * list), (list), )
QM_LAZY_FORWARD(curlLibrary(), CURLU*, curl_url, (void), (), nullptr)
QM_LAZY_FORWARD(curlLibrary(), void, curl_url_cleanup, (CURLU * url), (url), )
QM_LAZY_FORWARD(curlLibrary(), CURLUcode, curl_url_get,
                (CURLU * url, CURLUPart what, char** part, unsigned int flags), (url, what, part, flags),
                CURLUE_OUT_OF_MEMORY)
QM_LAZY_FORWARD(curlLibrary(), CURLUcode, curl_url_set,
                (CURLU * url, CURLUPart what, const char* part, unsigned int flags), (url, what, part, flags),
                CURLUE_OUT_OF_MEMORY)
QM_LAZY_FORWARD(curlLibrary(), CURLM*, curl_multi_init, (void), (), nullptr)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy),
                CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy),
                CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
                CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_poll,
                (CURLM * multi, curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready),
                (multi, extra, count, timeoutMs, ready), CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), CURLM_INTERNAL_ERROR)
QM_LAZY_FORWARD(curlLibrary(), CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left), nullptr)

// The option's type, told by its number, says what the one argument is.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    static const auto real = reinterpret_cast<decltype(&(curl_easy_setopt))>(curlLibrary().symbol("curl_easy_setopt"));
    if (!real) return CURLE_FAILED_INIT;
    std::va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(handle, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = real(handle, option, va_arg(args, curl_off_t));
    else  // objects, strings, lists, callbacks and blobs: pointers
        result = real(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    static const auto real =
        reinterpret_cast<decltype(&(curl_easy_getinfo))>(curlLibrary().symbol("curl_easy_getinfo"));
    if (!real) return CURLE_FAILED_INIT;
    std::va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return real(handle, info, out);
}
