// HTTP requests through the toolkit's URL streams. Redirects are followed here rather than by
// the transport, so that each hop is checked before it is taken.
#include "jurl/url_request.h"

#include <utility>

namespace kiv::jurl {
namespace {

constexpr int kMaxRedirects = 5;

bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

juce::String resolve_location(const juce::URL& from, const juce::String& location)
{
    const juce::String scheme = from.getScheme();
    if (location.containsChar(':') && location.upToFirstOccurrenceOf(":", false, false).containsOnly(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return location;
    if (location.startsWith("//"))
        return scheme + ":" + location;
    // The origin is the address up to the path, taken as written: user information, IPv6
    // literals and ports stay as they are.
    const juce::String address = from.toString(false);
    const int host = address.indexOf("://") + 3;
    int end = address.length();
    for (const juce::juce_wchar c : {'/', '?', '#'})
        if (const int at = address.indexOfChar(host, c); at >= 0)
            end = juce::jmin(end, at);
    const juce::String origin = address.substring(0, end);
    if (location.startsWithChar('/'))
        return origin + location;
    const juce::String path = address.substring(end).upToFirstOccurrenceOf("?", false, false)
                                  .upToFirstOccurrenceOf("#", false, false);
    return origin + (path.isEmpty() ? juce::String("/") : path.upToLastOccurrenceOf("/", true, false)) + location;
}

bool redirect_allowed(const juce::URL& from, const juce::URL& to)
{
    return scheme_allowed(to) && !(from.getScheme().equalsIgnoreCase("https") && !to.getScheme().equalsIgnoreCase("https"));
}

namespace {

Response open_once(const juce::URL& url, bool post, const juce::String& headers, int timeout_ms)
{
    Response r;
    const auto handling = post ? juce::URL::ParameterHandling::inPostData : juce::URL::ParameterHandling::inAddress;
    auto stream = url.createInputStream(juce::URL::InputStreamOptions(handling)
                                            .withExtraHeaders(headers)
                                            .withConnectionTimeoutMs(timeout_ms)
                                            .withResponseHeaders(&r.headers)
                                            .withStatusCode(&r.status)
                                            .withNumRedirectsToFollow(0));
    if (r.status < 0)
        r.status = 0;
    if (stream) {
        r.opened = true;
        stream->readIntoMemoryBlock(r.body);
    }
    return r;
}

}  // namespace

bool scheme_allowed(const juce::URL& url)
{
    const juce::String s = url.getScheme();
    return s.equalsIgnoreCase("http") || s.equalsIgnoreCase("https");
}

Response perform(const Request& request)
{
    const juce::String headers =
        request.content_type.isNotEmpty() ? "Content-Type: " + request.content_type + "\r\n" : juce::String();
    juce::URL url = request.url;
    bool post = request.post;
    for (int hop = 0;; ++hop) {
        Response r = open_once(url, post, post ? headers : juce::String(), request.timeout_ms);
        const juce::String location = r.headers["Location"];
        if (!r.opened || !is_redirect(r.status) || location.isEmpty() || hop == kMaxRedirects)
            return r;
        // Taken as written: a query in the location stays in the address.
        juce::URL next = juce::URL::createWithoutParsing(resolve_location(url, location));
        if (!redirect_allowed(url, next))
            return r;
        // 307 and 308 repeat the request as it was; the others continue with a GET.
        if (post && (r.status == 307 || r.status == 308))
            next = next.withPOSTData(url.getPostDataAsMemoryBlock());
        else
            post = false;
        url = std::move(next);
    }
}

}  // namespace kiv::jurl
