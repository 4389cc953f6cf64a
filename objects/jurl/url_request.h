// One HTTP request: what it sends and what came back.
#pragma once

#include <juce_core/juce_core.h>

namespace kiv::jurl {

struct Request {
    juce::URL url;  // parameters and POST data applied
    bool post = false;
    juce::String content_type;
    int timeout_ms = 0;  // 0: the toolkit's default
};

struct Response {
    bool opened = false;
    juce::MemoryBlock body;
    juce::StringPairArray headers;
    int status = 0;  // the HTTP status; 0 when no whole response came
};

// True for the schemes a request may use (http and https).
bool scheme_allowed(const juce::URL& url);

// The target of a redirect's Location header, seen from the URL that answered with it.
juce::String resolve_location(const juce::URL& from, const juce::String& location);
// Whether a redirect may be followed: to http or https only, and never from https to http.
bool redirect_allowed(const juce::URL& from, const juce::URL& to);

// Performs the request, following at most five redirects; a redirect to another scheme, or
// from https to http, is not followed (its own response is returned).
Response perform(const Request& request);

}  // namespace kiv::jurl
