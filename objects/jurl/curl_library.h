// libcurl, loaded at the first HTTP request rather than with the program: loading it and the
// libraries it needs costs every start about 5 ms and 7 MB.
#pragma once

#include <curl/curl.h>

namespace kiv::jurl {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* easy);
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* easy);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);
    curl_version_info_data* (*version_info)(CURLversion stamp);
};

// The library, loaded and initialised once and kept for the life of the process; null when it
// cannot be loaded, lacks a function or fails to initialise.
const CurlLibrary* curl_library();
// Why curl_library() gives null (the loader's words); "" when it gives the library.
const char* curl_library_failure();

}  // namespace kiv::jurl
