/* Preloaded into the program under test (LD_PRELOAD) where a local server holds an update
 * answer until the test releases it: the program's own HTTP time-outs (a few seconds) would
 * otherwise race the test's steps, which take longer on a loaded machine.
 *   LUMARIS_TEST_CURL_STRETCH  factor for every connect and transfer time-out libcurl is given
 *   LUMARIS_TEST_CURL_LOG      file that gets "<curl code> <url>" as each transfer ends, so the
 *                              test knows when the program has its answer
 * Everything else goes to libcurl unchanged. */
#define _GNU_SOURCE
#include <curl/curl.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#undef curl_easy_setopt

typedef CURLcode (*SetOpt)(CURL*, CURLoption, ...);
typedef CURLcode (*Perform)(CURL*);
typedef CURLcode (*GetInfo)(CURL*, CURLINFO, ...);

static long stretch(void)
{
    const char* text = getenv("LUMARIS_TEST_CURL_STRETCH");
    const long factor = text ? strtol(text, NULL, 10) : 1;
    return factor > 0 && factor <= 10000 ? factor : 1;
}

static int isTimeOut(CURLoption option)
{
    return option == CURLOPT_TIMEOUT || option == CURLOPT_TIMEOUT_MS || option == CURLOPT_CONNECTTIMEOUT ||
           option == CURLOPT_CONNECTTIMEOUT_MS;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    static SetOpt real;
    if (!real)
        real = (SetOpt)dlsym(RTLD_NEXT, "curl_easy_setopt");
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode code;
    /* The option's number tells the type of its argument. */
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(args, long);
        if (isTimeOut(option) && value > 0)
            value *= stretch();
        code = real(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        code = real(handle, option, va_arg(args, curl_off_t));
    } else {
        code = real(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
    static Perform real;
    if (!real)
        real = (Perform)dlsym(RTLD_NEXT, "curl_easy_perform");
    if (!real)
        return CURLE_FAILED_INIT;
    const CURLcode code = real(handle);
    const char* path = getenv("LUMARIS_TEST_CURL_LOG");
    if (path) {
        /* Looked up, not linked: the programs this one starts never load libcurl. */
        const GetInfo getInfo = (GetInfo)dlsym(RTLD_NEXT, "curl_easy_getinfo");
        char* url = NULL;
        if (getInfo)
            getInfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        FILE* log = fopen(path, "a");
        if (log) {
            fprintf(log, "%d %s\n", (int)code, url ? url : "-");
            fclose(log);
        }
    }
    return code;
}
