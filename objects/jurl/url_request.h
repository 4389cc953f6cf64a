// One HTTP request: what it sends and what came back.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#include "kiv/kernel.h"

namespace kiv::jurl {

struct Request {
    juce::URL url;  // parameters and POST data applied
    bool post = false;
    juce::String content_type;
    int timeout_ms = 0;  // 0: the toolkit's default
    int64_t max_bytes = 0;  // a response body longer than this ends the request (0: no limit)
};

struct Response {
    bool opened = false;
    juce::MemoryBlock body;
    juce::StringPairArray headers;
    int status = 0;  // the HTTP status; 0 when no whole response came
    bool too_large = false;  // the body would have been longer than the request's limit
    bool no_transport = false;  // libcurl could not be loaded: nothing was sent
};

// True for the schemes a request may use (http and https).
bool scheme_allowed(const juce::URL& url);

// The target of a redirect's Location header, seen from the URL that answered with it.
juce::String resolve_location(const juce::URL& from, const juce::String& location);
// Whether a redirect may be followed: to http or https only, and never from https to http.
bool redirect_allowed(const juce::URL& from, const juce::URL& to);

// The response body as text, as both the receiver and a synchronous request get it: up to its
// first 0 byte, each byte that begins no well-formed UTF-8 character replaced by U+FFFD.
juce::String body_text(const Response& response);

// The console line for a response longer than the request's limit.
void post_too_large(object* jurl, int64_t max_bytes);
// The console line for a request that could not be sent as libcurl could not be loaded.
void post_no_transport(object* jurl);

// Performs the request, following at most five redirects; a redirect to another scheme, or
// from https to http, is not followed (its own response is returned).
Response perform(const Request& request);

}  // namespace kiv::jurl
