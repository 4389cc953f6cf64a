// HTTP requests made with libcurl from the toolkit's URLs. Redirects are followed here rather
// than by the transport, so that each hop is checked before it is taken.
#include "jurl/url_request.h"

#include "jurl/curl_library.h"

#include <string>
#include <utility>
#include "kiv/juce_text.h"

#include "kiv/kernel.h"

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

// A transfer's response as it arrives: each new status line (an interim or redirected
// response) starts the headers afresh, so the headers are those of the last response.
struct Transfer {
    std::string body;  // grows by doubling: a long body is not copied again for each piece
    juce::StringPairArray headers;
    int64_t max_bytes = 0;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // Past the limit the transfer is ended (a short count stops it).
    if (t->max_bytes > 0 && static_cast<int64_t>(t->body.size() + size * count) > t->max_bytes) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, size * count);
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const juce::String line = kiv::utf8_string(data, static_cast<int>(size * count)).trimEnd();
    if (line.startsWith("HTTP/")) {
        t->headers.clear();
    } else if (const int colon = line.indexOfChar(':'); colon > 0) {
        // A repeated header is joined to the earlier value with a comma.
        const juce::String key = line.substring(0, colon);
        const juce::String value = line.substring(colon + 1).trimStart();
        const juce::String earlier = t->headers[key];
        t->headers.set(key, earlier.isNotEmpty() ? earlier + "," + value : value);
    }
    return size * count;
}

struct CurlHandle {
    explicit CurlHandle(const CurlLibrary& lib) : lib(lib), easy(lib.easy_init()) {}
    ~CurlHandle()
    {
        lib.slist_free_all(list);
        if (easy)
            lib.easy_cleanup(easy);
    }
    const CurlLibrary& lib;
    CURL* easy;
    curl_slist* list = nullptr;
};

bool set_options(CurlHandle& h, const juce::URL& url, bool post, const juce::String& headers, int timeout_ms,
                 Transfer& t, const juce::MemoryBlock& post_data)
{
    const CurlLibrary& lib = h.lib;
    static const juce::String agent = juce::String("curl/") + lib.version_info(CURLVERSION_NOW)->version;
    CURL* c = h.easy;
    bool ok = lib.easy_setopt(c, CURLOPT_URL, url.toString(!post).toRawUTF8()) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_USERAGENT, agent.toRawUTF8()) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              lib.easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK;
    // A body announced longer than the limit is not taken at all.
    if (ok && t.max_bytes > 0)
        ok = lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_bytes)) == CURLE_OK;
    if (ok && post)
        ok = lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_data.getSize())) == CURLE_OK &&
             lib.easy_setopt(c, CURLOPT_COPYPOSTFIELDS, post_data.isEmpty() ? "" : post_data.getData()) == CURLE_OK;
    if (ok && timeout_ms > 0) {
        // Connecting, and then any stretch of 100 bytes a second or fewer, may take this long.
        const long seconds = (static_cast<long>(timeout_ms) + 999) / 1000;
        ok = lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds) == CURLE_OK &&
             lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK &&
             lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
    }
    for (const juce::String& line : juce::StringArray::fromLines(headers))
        if (line.isNotEmpty())
            h.list = lib.slist_append(h.list, line.toRawUTF8());
    if (post)
        h.list = lib.slist_append(h.list, "Expect:");
    return ok && (!h.list || lib.easy_setopt(c, CURLOPT_HTTPHEADER, h.list) == CURLE_OK);
}

// One request without following redirects. A transfer that fails on the way, or whose body is
// shorter or longer than announced, gives no response (status 0, no body).
Response open_once(const juce::URL& url, bool post, const juce::String& headers, int timeout_ms, int64_t max_bytes)
{
    Response r;
    const CurlLibrary* lib = curl_library();
    if (!lib) {
        r.no_transport = true;
        return r;
    }
    CurlHandle h(*lib);
    Transfer t;
    t.max_bytes = max_bytes;
    const juce::MemoryBlock post_data = post ? url.getPostDataAsMemoryBlock() : juce::MemoryBlock();
    if (!h.easy || !set_options(h, url, post, headers, timeout_ms, t, post_data))
        return r;
    if (const CURLcode done = lib->easy_perform(h.easy); done != CURLE_OK) {
        r.too_large = t.too_large || done == CURLE_FILESIZE_EXCEEDED;
        return r;
    }
    long status = 0;
    curl_off_t announced = -1;
    lib->easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
    lib->easy_getinfo(h.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (status <= 0 || (announced >= 0 && static_cast<curl_off_t>(t.body.size()) != announced))
        return r;
    r.opened = true;
    r.status = static_cast<int>(status);
    r.body = juce::MemoryBlock(t.body.data(), t.body.size());
    r.headers = std::move(t.headers);
    return r;
}

}  // namespace

juce::String body_text(const Response& response)
{
    return kiv::utf8_string(static_cast<const char*>(response.body.getData()),
                            static_cast<long>(response.body.getSize()));
}

void post_too_large(object* jurl, int64_t max_bytes)
{
    object_error(jurl, "response larger than %lld bytes (maxresponsesize): request ended",
                 static_cast<long long>(max_bytes));
}

void post_no_transport(object* jurl)
{
    object_error(jurl, "HTTP requests need libcurl: %s", curl_library_failure());
}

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
        Response r = open_once(url, post, post ? headers : juce::String(), request.timeout_ms, request.max_bytes);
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
