// The HTTP library opened when the first transfer needs it rather than when the program starts:
// libcurl and the libraries it brings (TLS, LDAP, SSH, IDN, ...) take several milliseconds to
// map and initialise, which every start would pay although the calendar may never connect.
// These definitions stand for the library's functions that the connectors call; each opens the
// library once (with its process-wide set-up) and forwards the call. They are hidden inside the
// program, so the library's own calls never reach them. Without the library every transfer
// fails with the library's "failed to initialise" answer.
#pragma GCC visibility push(hidden)
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#pragma GCC visibility pop

#include <dlfcn.h>

#include <cstdarg>

namespace {

constexpr const char* CurlLibraryName = "libcurl.so.4";
constexpr const char* NotLoadedText = "The HTTP library could not be loaded.";

struct TCurlLibrary {
    bool Ready = false;
    CURLcode (*GlobalInit)(long) = nullptr;
    void (*GlobalCleanup)() = nullptr;
    CURL* (*EasyInit)() = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL*) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    char* (*EasyUnescape)(CURL*, const char*, int, int*) = nullptr;
    void (*Free)(void*) = nullptr;
    curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
    void (*SlistFreeAll)(curl_slist*) = nullptr;
    CURLU* (*Url)() = nullptr;
    void (*UrlCleanup)(CURLU*) = nullptr;
    CURLUcode (*UrlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    CURLUcode (*UrlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

TCurlLibrary Open()
{
    TCurlLibrary l;
    // Never closed: handles and the set-up live until the process ends.
    void* library = ::dlopen(CurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return l;
    const bool bound = Bind(library, "curl_global_init", l.GlobalInit) &&
                       Bind(library, "curl_global_cleanup", l.GlobalCleanup) &&
                       Bind(library, "curl_easy_init", l.EasyInit) && Bind(library, "curl_easy_setopt", l.EasySetopt) &&
                       Bind(library, "curl_easy_perform", l.EasyPerform) &&
                       Bind(library, "curl_easy_getinfo", l.EasyGetinfo) &&
                       Bind(library, "curl_easy_cleanup", l.EasyCleanup) &&
                       Bind(library, "curl_easy_strerror", l.EasyStrerror) &&
                       Bind(library, "curl_easy_unescape", l.EasyUnescape) && Bind(library, "curl_free", l.Free) &&
                       Bind(library, "curl_slist_append", l.SlistAppend) &&
                       Bind(library, "curl_slist_free_all", l.SlistFreeAll) && Bind(library, "curl_url", l.Url) &&
                       Bind(library, "curl_url_cleanup", l.UrlCleanup) && Bind(library, "curl_url_get", l.UrlGet) &&
                       Bind(library, "curl_url_set", l.UrlSet);
    // The library's set-up is safe from any thread in this version; opening it once covers it.
    l.Ready = bound && l.GlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return l;
}

const TCurlLibrary& Curl()
{
    static const TCurlLibrary library = Open();
    return library;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long)
{
    return Curl().Ready ? CURLE_OK : CURLE_FAILED_INIT;
}

void curl_global_cleanup()
{
    // The set-up stays for the rest of the process: it was made once, at the first use.
}

CURL* curl_easy_init()
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.EasyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    const TCurlLibrary& c = Curl();
    if (!c.Ready)
        return CURLE_FAILED_INIT;
    // The option's number tells the type of its one argument, as the library reads it.
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = c.EasySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = c.EasySetopt(handle, option, va_arg(args, void*));  // objects, strings, callbacks
    else if (option < CURLOPTTYPE_BLOB)
        result = c.EasySetopt(handle, option, va_arg(args, curl_off_t));
    else
        result = c.EasySetopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.EasyPerform(handle) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    const TCurlLibrary& c = Curl();
    if (!c.Ready)
        return CURLE_FAILED_INIT;
    // Every piece of information is written through a pointer.
    va_list args;
    va_start(args, info);
    const CURLcode result = c.EasyGetinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

void curl_easy_cleanup(CURL* handle)
{
    const TCurlLibrary& c = Curl();
    if (c.Ready)
        c.EasyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.EasyStrerror(code) : NotLoadedText;
}

char* curl_easy_unescape(CURL* handle, const char* text, int length, int* outLength)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.EasyUnescape(handle, text, length, outLength) : nullptr;
}

void curl_free(void* pointer)
{
    const TCurlLibrary& c = Curl();
    if (c.Ready)
        c.Free(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.SlistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    const TCurlLibrary& c = Curl();
    if (c.Ready)
        c.SlistFreeAll(list);
}

CURLU* curl_url()
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.Url() : nullptr;
}

void curl_url_cleanup(CURLU* url)
{
    const TCurlLibrary& c = Curl();
    if (c.Ready)
        c.UrlCleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.UrlGet(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    const TCurlLibrary& c = Curl();
    return c.Ready ? c.UrlSet(url, part, text, flags) : CURLUE_BAD_HANDLE;
}

} // extern "C"
