// jurl against a tiny HTTP server on 127.0.0.1: what a request sends, what comes back at once
// or to a receiver on the main thread, and the refusals.
#include <cstdlib>

#include "jurl/url_request.h"
#include "objects/jurl/tiny_http_server.h"
#include "objects/objects_test_support.h"

namespace {

using namespace kiv::test;

// One call of a receiver method, with the texts copied into strings so that they can be checked
// after the call has returned.
struct Received {
    std::string selector;
    void* jurl;
    std::string body;
    std::string header;  // the X-Kiv response header
    t_atom_long status;
    bool main_thread;
};

// Shared by all receivers and tests in this file. It is emptied in SetUp and again before each
// further request whose answer is awaited, because the waits below only ask whether it is
// non-empty.
std::vector<Received>& received()
{
    static std::vector<Received> r;
    return r;
}

struct Receiver {
    object ob;
};

void record(symbol* s, void* jurl, const char* body, t_hashtab* headers, t_atom_long status)
{
    // Stays null when the response has no such header, which is then recorded as an empty string.
    symbol* header = nullptr;
    hashtab_lookupsym(headers, gensym("X-Kiv"), &header);
    received().push_back({s->name, jurl, body, header ? header->name : "", status, systhread_ismainthread() != 0});
}
// The two methods differ only in the selector they record, which shows whether "receiver_method"
// was honoured or the default "response" was called.
void receiver_response(Receiver*, void* jurl, const char* body, t_hashtab* headers, t_atom_long status)
{
    record(gensym("response"), jurl, body, headers, status);
}
void receiver_custom(Receiver*, void* jurl, const char* body, t_hashtab* headers, t_atom_long status)
{
    record(gensym("custom"), jurl, body, headers, status);
}

Receiver* new_receiver()
{
    // The class is made and registered on the first call only; later receivers are further
    // instances of it.
    static kivclass* c = [] {
        kivclass* k = class_new("jurl_test_receiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(k, to_method(&receiver_response), "response", atomtype_cant, 0);
        class_addmethod(k, to_method(&receiver_custom), "custom", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<Receiver*>(object_alloc(c));
}

// Each test gets its own jurl object and server. The dictionaries made by the helpers are kept
// until TearDown, since an asynchronous request outlives the call that started it.
class Jurl : public ::testing::Test {
protected:
    void SetUp() override
    {
        jurl_ = object_new(gensym("nobox"), gensym("jurl"));
        ASSERT_NE(jurl_, nullptr);
        received().clear();
        // Drops console lines left from before the test, so that the first error found later
        // belongs to the test's own requests.
        console().take();
    }
    void TearDown() override
    {
        // The pointer is null when SetUp could not make the object, or when a test has seen the
        // object free itself and cleared the pointer.
        if (jurl_)
            object_free(jurl_);
        for (t_dictionary* d : dicts_) {
            // The tests free their receivers themselves, before TearDown runs. The entry is taken
            // out first so that freeing the dictionary never meets a pointer to a receiver that is
            // already gone.
            dictionary_chuckentry(d, gensym("receiver"));
            object_free(d);
        }
    }
    // A request dictionary: "url" plus the entries given as key and text (numbers stay numbers).
    t_dictionary* request(const std::string& url, std::initializer_list<std::pair<const char*, const char*>> entries = {})
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("url"), gensym(url.c_str()));
        for (const auto& [key, text] : entries)
            dictionary_appendstring(d, gensym(key), text);
        // From here the fixture frees the dictionary, so a test must not free it as well.
        dicts_.push_back(d);
        return d;
    }
    // An asynchronous request answered to the receiver (by the method, when one is named).
    t_dictionary* request_to(const std::string& url, Receiver* r, const char* method = nullptr)
    {
        t_dictionary* d = request(url);
        // Only the pointer is stored: the caller keeps the receiver and frees it at the end of the
        // test.
        dictionary_appendobject(d, gensym("receiver"), &r->ob);
        if (method)
            dictionary_appendstring(d, gensym("receiver_method"), method);
        return d;
    }
    // Performs a synchronous request: the out text, or "(null)".
    std::string fetch(t_dictionary* d)
    {
        // Starts as a non-null value that is no real address, so "(null)" can only come from the
        // method having written null, not from it having left the variable alone.
        char* out = reinterpret_cast<char*>(1);
        // The address of a text pointer asks for a synchronous request; the tests pass nullptr in
        // its place for an asynchronous one.
        object_method(jurl_, gensym("dictionary"), d, &out);
        std::string s = out ? out : "(null)";
        // The text belongs to the caller, who frees it once it has been copied. This is also
        // reached with null when there was no text.
        sysmem_freeptr(out);
        return s;
    }
    void* jurl_ = nullptr;
    std::vector<t_dictionary*> dicts_;
    TinyHttpServer server_;
};

// Cuts the request at its first CRLF, leaving method, address and protocol version.
std::string request_line(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

// The order is that in which the keys were added, not an alphabetical one: the second row adds "b"
// before "a" and expects "b" first in the address.
TEST_F(Jurl, ParametersAreSentWholeInKeyOrder)
{
    // Long enough to show a value cut short on its way into the address; the expected line holds
    // all 300 characters.
    const std::string long_text(300, 'z');
    struct Row {
        std::vector<std::pair<const char*, atom>> params;
        std::string line;
    };
    atom one, hello, longer, half;
    atom_setlong(&one, 1);
    atom_setsym(&hello, gensym("hello"));
    atom_setsym(&longer, gensym(long_text.c_str()));
    atom_setfloat(&half, 2.5);
    const Row rows[] = {
        {{{"a", one}, {"b", hello}}, "GET /echo?a=1&b=hello HTTP/1.1"},
        {{{"b", longer}, {"a", half}}, "GET /echo?b=" + long_text + "&a=2.5 HTTP/1.1"},
    };
    for (const Row& r : rows) {
        t_dictionary* d = request(server_.url("/echo"));
        t_dictionary* params = dictionary_new();
        for (const auto& [key, value] : r.params)
            dictionary_appendatom(params, gensym(key), &value);
        // The parameters become an entry of the request dictionary, and only that outer dictionary
        // is on the fixture's list to be freed.
        dictionary_appenddictionary(d, gensym("params"), reinterpret_cast<object*>(params));
        fetch(d);
        ASSERT_FALSE(server_.requests().empty());
        EXPECT_EQ(request_line(server_.requests().back()), r.line);
    }
}

TEST_F(Jurl, PostDataCarriesItsContentType)
{
    // A null type leaves the key out of the dictionary, while an empty one sets it to an empty
    // text. Both are expected to fall back to JSON.
    const std::tuple<const char*, const char*> rows[] = {
        {nullptr, "Content-Type: application/json\r\n"},
        {"", "Content-Type: application/json\r\n"},
        {"text/plain", "Content-Type: text/plain\r\n"},
    };
    for (const auto& [type, header] : rows) {
        t_dictionary* d = request(server_.url("/post"), {{"postdata", "{\"k\": 1}"}});
        if (type)
            dictionary_appendstring(d, gensym("postdatamimetype"), type);
        fetch(d);
        const std::string sent = server_.requests().back();
        EXPECT_EQ(request_line(sent), "POST /post HTTP/1.1");
        EXPECT_NE(sent.find(header), std::string::npos) << sent;
        // The body {"k": 1} is 8 characters long and must be the very end of what was sent.
        EXPECT_EQ(sent.substr(sent.size() - 8), "{\"k\": 1}");
    }
}

// With POST data the parameters stay in the address, also after a redirect that keeps the
// POST; the body is the POST data alone.
TEST_F(Jurl, ParametersOfAPostStayInTheAddress)
{
    // A 307 answer tells the client to repeat the request with the same method and body, so the
    // second request is again a POST. Its query comes from the Location alone.
    server_.answer("/hop", {"307 Temporary Redirect", "Location: /post?x=2\r\n", ""});
    const std::pair<const char*, const char*> rows[] = {
        {"/post", "POST /post?a=1 HTTP/1.1"},
        {"/hop", "POST /post?x=2 HTTP/1.1"},
    };
    for (const auto& [path, line] : rows) {
        t_dictionary* d = request(server_.url(path), {{"postdata", "{\"k\": 1}"}});
        // Only the direct row has parameters of its own. In the redirect row x=2 can therefore
        // only have come from the Location header.
        if (std::string(path) == "/post") {
            t_dictionary* params = dictionary_new();
            dictionary_appendlong(params, gensym("a"), 1);
            dictionary_appenddictionary(d, gensym("params"), reinterpret_cast<object*>(params));
        }
        fetch(d);
        ASSERT_FALSE(server_.requests().empty());
        const std::string sent = server_.requests().back();
        EXPECT_EQ(request_line(sent), line);
        // Skips the four characters of the blank line that ends the headers and compares
        // everything after it, so parameters added to the body would show up.
        EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), "{\"k\": 1}") << path;
    }
}

// A 404 with a body still hands out that body, while a 200 with an empty body gives null. The
// synchronous caller gets no status, so null alone does not tell an empty answer from a failed
// request.
TEST_F(Jurl, SynchronousRequestsHandOutTheBodyOrNull)
{
    server_.answer("/text", {"200 OK", "", "hello there"});
    server_.answer("/empty", {"200 OK", "", ""});
    server_.answer("/missing", {"404 Not Found", "", "no such page"});
    server_.answer("/moved", {"302 Found", "Location: /text\r\n", ""});
    server_.answer("/tofile", {"302 Found", "Location: file:///etc/hostname\r\n", ""});
    const std::pair<std::string, std::string> rows[] = {
        {server_.url("/text"), "hello there"},
        {server_.url("/empty"), "(null)"},
        {server_.url("/missing"), "no such page"},
        {server_.url("/moved"), "hello there"},
        // A redirect out of http and https is not followed.
        {server_.url("/tofile"), "(null)"},
        // Nothing listens there.
        {"http://127.0.0.1:1/", "(null)"},
    };
    for (const auto& [url, body] : rows)
        EXPECT_EQ(fetch(request(url)), body) << url;
}

TEST_F(Jurl, RequestsThatCannotBeMadeAreRefused)
{
    const std::pair<t_dictionary*, std::string> rows[] = {
        {request("", {}), "dictionary: no url"},
        {request("file:///etc/hostname"), "dictionary: file:///etc/hostname: only http and https are allowed"},
    };
    // The helper adds a "url" entry even for an empty address, so the entry is deleted to get a
    // dictionary that has none.
    dictionary_deleteentry(rows[0].first, gensym("url"));
    for (const auto& [d, error] : rows) {
        EXPECT_EQ(fetch(d), "(null)");
        EXPECT_EQ(console().first_error(), error);
    }
    // Both refusals happen before anything is sent.
    EXPECT_TRUE(server_.requests().empty());
}

// Run with libcurl refused (test_objects_jurl:WithoutLibcurl): both paths say why nothing came,
// and nothing is sent.
TEST_F(Jurl, WithoutLibcurlRequestsSayWhyNothingCame)
{
    // The environment variable marks the special run; in an ordinary run libcurl is there and this
    // test would fail, so it is skipped.
    if (!std::getenv("KIV_TEST_WITHOUT_LIBCURL"))
        GTEST_SKIP() << "run with libcurl refused";
    server_.answer("/text", {"200 OK", "", "hello there"});
    const std::string said = "HTTP requests need libcurl: ";
    EXPECT_EQ(fetch(request(server_.url("/text"))), "(null)");
    const std::string sync_error = console().first_error();
    EXPECT_EQ(sync_error.substr(0, said.size()), said);
    // The text after the prefix is the reason and may vary, so the test only asks that there is
    // one.
    EXPECT_GT(sync_error.size(), said.size());
    Receiver* r = new_receiver();
    object_method(jurl_, gensym("dictionary"), request_to(server_.url("/text"), r), nullptr);
    // The asynchronous path still answers its receiver, with an empty body and status 0, so a
    // caller waiting for the reply is not left hanging.
    ASSERT_TRUE(pump_until([] { return !received().empty(); }));
    EXPECT_EQ(received()[0].status, 0);
    EXPECT_EQ(received()[0].body, "");
    EXPECT_EQ(console().first_error(), sync_error);
    EXPECT_TRUE(server_.requests().empty());
    object_free(r);
}

TEST_F(Jurl, TheReceiverGetsBodyHeadersAndTheRealStatusOnTheMainThread)
{
    server_.answer("/made", {"201 Created", "X-Kiv: yes\r\n", "made it"});
    server_.answer("/missing", {"404 Not Found", "", "gone"});
    Receiver* r = new_receiver();
    struct Row {
        std::string url;
        const char* method;
        Received expected;
    };
    // An HTTP error is still an answer and keeps its body and status, as the 404 row shows. Status
    // 0 stands for no HTTP answer at all, as when nothing listens on the port.
    const Row rows[] = {
        {server_.url("/made"), nullptr, {"response", jurl_, "made it", "yes", 201, true}},
        {server_.url("/missing"), "custom", {"custom", jurl_, "gone", "", 404, true}},
        {"http://127.0.0.1:1/", nullptr, {"response", jurl_, "", "", 0, true}},
    };
    for (const Row& row : rows) {
        received().clear();
        t_dictionary* d = request_to(row.url, r, row.method);
        object_method(jurl_, gensym("dictionary"), d, nullptr);
        // The answer is delivered on the main thread, which is also the thread of the test, so the
        // test has to keep the message queue running while it waits.
        ASSERT_TRUE(pump_until([] { return !received().empty(); })) << row.url;
        const Received& got = received()[0];
        EXPECT_EQ(got.selector, row.expected.selector);
        EXPECT_EQ(got.jurl, row.expected.jurl);
        EXPECT_EQ(got.body, row.expected.body);
        EXPECT_EQ(got.header, row.expected.header);
        EXPECT_EQ(got.status, row.expected.status) << row.url;
        EXPECT_TRUE(got.main_thread);
    }
    object_free(r);
}

// A body that stops short of its announced length, by a close or a stall past the time-out,
// is a failure: no body and status 0, not a short success.
TEST_F(Jurl, ABodyShorterThanAnnouncedIsAFailure)
{
    // Announces 12 bytes but carries only 3, so the status line alone would look like a success.
    const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nyyy";
    server_.answer("/closed", {.raw = cut});
    // The server holds the connection for 5000 ms, well past the request's time-out of 1000 ms, so
    // it is the time-out that ends this request.
    server_.answer("/stalled", {.raw = cut, .hold_ms = 5000});
    // The same three bytes with a matching length: this row shows that the failures above come
    // from the missing bytes.
    server_.answer("/whole", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyyy"});
    Receiver* r = new_receiver();
    const std::pair<const char*, Received> rows[] = {
        {"/closed", {"response", jurl_, "", "", 0, true}},
        {"/stalled", {"response", jurl_, "", "", 0, true}},
        {"/whole", {"response", jurl_, "yyy", "", 200, true}},
    };
    for (const auto& [path, expected] : rows) {
        received().clear();
        t_dictionary* d = request_to(server_.url(path), r);
        dictionary_appendlong(d, gensym("timeout"), 1000);
        object_method(jurl_, gensym("dictionary"), d, nullptr);
        ASSERT_TRUE(pump_until([] { return !received().empty(); })) << path;
        EXPECT_EQ(received()[0].body, expected.body) << path;
        EXPECT_EQ(received()[0].status, expected.status) << path;
    }
    // The synchronous path must treat the short body as a failure too and give null instead of
    // "yyy".
    EXPECT_EQ(fetch(request(server_.url("/closed"))), "(null)");
    object_free(r);
}

// A body that is not clean UTF-8 reaches a receiver and a synchronous request as the same
// text: cut at its first 0 byte, each stray byte replaced by U+FFFD.
TEST_F(Jurl, BothPathsGiveTheSameCheckedText)
{
    const std::string replacement = "\xef\xbf\xbd";
    // Replacement goes byte by byte, not once per broken sequence: the two bytes of an unfinished
    // three-byte character give two marks, three of a four-byte one give three, and the overlong
    // pair C0 AF gives two. The literal "a\xff" "b" is split because the hex escape would
    // otherwise take the b as a further digit.
    const std::pair<std::string, std::string> rows[] = {
        {"plain \xc3\xa9t\xc3\xa9", "plain \xc3\xa9t\xc3\xa9"},
        {std::string("ab\0cd", 5), "ab"},
        {"a\xff" "b", "a" + replacement + "b"},
        {"x\xe2\x82", "x" + replacement + replacement},
        {"\xf0\x9f\x98", replacement + replacement + replacement},
        {"\xc0\xaf!", replacement + replacement + "!"},
    };
    Receiver* r = new_receiver();
    for (const auto& [sent, text] : rows) {
        server_.answer("/bytes", {.body = sent});
        received().clear();
        object_method(jurl_, gensym("dictionary"), request_to(server_.url("/bytes"), r), nullptr);
        ASSERT_TRUE(pump_until([] { return !received().empty(); })) << text;
        EXPECT_EQ(received()[0].body, text);
        // The same address is fetched again synchronously and must give the same text as the
        // receiver got.
        EXPECT_EQ(fetch(request(server_.url("/bytes"))), text);
    }
    object_free(r);
}

// A response body longer than "maxresponsesize", announced or not, ends the request with an
// error line: a receiver gets a failure (no body, status 0), a synchronous request no text.
TEST_F(Jurl, AResponseLongerThanTheLimitEndsTheRequestWithAnError)
{
    // The default limit is 64 MiB; the test lowers it so that small bodies are enough to pass it.
    EXPECT_EQ(object_attr_getlong(jurl_, gensym("maxresponsesize")), 64 * 1024 * 1024);
    ASSERT_EQ(object_attr_setlong(jurl_, gensym("maxresponsesize"), 1000), 0);
    const std::string body(5000, 'b');
    server_.answer("/announced", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body});
    // Without a Content-Length the size is not known beforehand, so the limit can only be noticed
    // while the body is being read.
    server_.answer("/unannounced", {.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body});
    // Exactly as long as the limit, which is still allowed: only a body of more than 1000 bytes is
    // refused.
    server_.answer("/within", {.body = std::string(1000, 'w')});
    const std::string error = "response larger than 1000 bytes (maxresponsesize): request ended";
    Receiver* r = new_receiver();
    const struct {
        const char* path;
        std::string body;
        t_atom_long status;
        std::string error;
    } rows[] = {
        {"/announced", "", 0, error},
        {"/unannounced", "", 0, error},
        {"/within", std::string(1000, 'w'), 200, ""},
    };
    for (const auto& row : rows) {
        received().clear();
        // Needed for the row without an error, where an empty result must mean that this request
        // printed nothing.
        console().take();
        object_method(jurl_, gensym("dictionary"), request_to(server_.url(row.path), r), nullptr);
        ASSERT_TRUE(pump_until([] { return !received().empty(); })) << row.path;
        EXPECT_EQ(received()[0].body, row.body) << row.path;
        EXPECT_EQ(received()[0].status, row.status) << row.path;
        EXPECT_EQ(console().first_error(), row.error) << row.path;
        // The limit holds on the synchronous path as well, where the expected empty body appears
        // as "(null)".
        EXPECT_EQ(fetch(request(server_.url(row.path))), row.body.empty() ? "(null)" : row.body) << row.path;
        EXPECT_EQ(console().first_error(), row.error) << row.path;
    }
    object_free(r);
}

// The header line right after the status line is a header like the others: a Location there
// is followed, and the receiver gets it.
TEST_F(Jurl, TheFirstHeaderLineCounts)
{
    server_.answer("/text", {"200 OK", "", "hello there"});
    // Given as raw text so that the test, not the server helper, decides which header comes first
    // after the status line.
    server_.answer("/first-location", {.raw = "HTTP/1.1 302 Found\r\nLocation: /text\r\nContent-Length: 0\r\n\r\n"});
    server_.answer("/first-header", {.raw = "HTTP/1.1 200 OK\r\nX-Kiv: first\r\nContent-Length: 2\r\n\r\nok"});
    EXPECT_EQ(fetch(request(server_.url("/first-location"))), "hello there");
    Receiver* r = new_receiver();
    object_method(jurl_, gensym("dictionary"), request_to(server_.url("/first-header"), r), nullptr);
    ASSERT_TRUE(pump_until([] { return !received().empty(); }));
    EXPECT_EQ(received()[0].header, "first");
    EXPECT_EQ(received()[0].body, "ok");
    object_free(r);
}

// A line break in the content type would add request headers of the caller's choosing.
TEST_F(Jurl, LineBreaksInTheContentTypeAreRefused)
{
    // Covers CRLF, a bare line feed and a lone carriage return at the very end, so a check for the
    // pair CRLF alone would not be enough.
    for (const char* type : {"text/plain\r\nX-Injected: 1", "text/plain\nX-Injected: 1", "text/plain\r"}) {
        t_dictionary* d = request(server_.url("/post"), {{"postdata", "x"}, {"postdatamimetype", type}});
        EXPECT_EQ(fetch(d), "(null)");
        EXPECT_EQ(console().first_error(), "dictionary: postdatamimetype: line breaks are not allowed");
    }
    // The whole request is refused; it is not sent with a trimmed or default content type.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Jurl, ASecondRequestWhileOneRunsIsRefused)
{
    // The answer is delayed by 400 ms so that the second call below comes while the first request
    // is still running.
    server_.answer("/slow", {"200 OK", "", "slow one", 400});
    Receiver* r = new_receiver();
    t_dictionary* d = request_to(server_.url("/slow"), r);
    object_method(jurl_, gensym("dictionary"), d, nullptr);
    object_method(jurl_, gensym("dictionary"), d, nullptr);
    EXPECT_EQ(console().first_error(), "url is busy");
    ASSERT_TRUE(pump_until([] { return !received().empty(); }));
    EXPECT_EQ(received()[0].body, "slow one");
    // Once it has ended, the next request runs.
    received().clear();
    // The same dictionary is used a third time, which shows that neither the finished request nor
    // the refused one made it unusable.
    object_method(jurl_, gensym("dictionary"), d, nullptr);
    ASSERT_TRUE(pump_until([] { return !received().empty(); }));
    // Three calls were made but only two requests arrived: the refused one was neither sent nor
    // queued for later.
    EXPECT_EQ(server_.requests().size(), 2U);
    object_free(r);
}

TEST_F(Jurl, AFreedReceiverIsNotCalledAndTheJurlFreesItself)
{
    server_.answer("/slow", {"200 OK", "", "late", 300});
    Receiver* r = new_receiver();
    t_dictionary* d = request_to(server_.url("/slow"), r);
    symbol* name_space = nullptr;
    symbol* name = nullptr;
    // The registered name is looked up while the object is certain to exist. Afterwards the test
    // can ask for the object by name without touching a pointer that may have been freed.
    ASSERT_EQ(object_findregisteredbyptr(&name_space, &name, jurl_), 0);
    object_method(jurl_, gensym("dictionary"), d, nullptr);
    // The server waits 300 ms before answering, so the receiver is gone by the time there is a
    // response to deliver.
    object_free(r);
    ASSERT_TRUE(pump_until([&] { return object_findregistered(name_space, name) == nullptr; }));
    // The object has freed itself; without this line TearDown would free it a second time.
    jurl_ = nullptr;
    EXPECT_TRUE(received().empty());
}

// Where a redirect leads, and whether it is taken.
TEST(JurlRedirects, LocationsResolveAndOnlySafeHopsAreTaken)
{
    // Each row holds the current address, the Location text, the resolved address and whether the
    // hop is allowed. A relative path replaces the last path segment and the old query is dropped,
    // so "/a/b" with "c/d" gives "/a/c/d". Going from http to https is allowed, but going from
    // https to http is not, nor is any scheme other than these two.
    const std::tuple<const char*, const char*, const char*, bool> rows[] = {
        {"http://h:8080/a/b?x=1", "/c", "http://h:8080/c", true},
        {"http://h/a/b", "c/d", "http://h/a/c/d", true},
        {"http://h", "c", "http://h/c", true},
        {"https://h/a", "//other/x", "https://other/x", true},
        {"http://h/a", "https://s/x", "https://s/x", true},
        {"https://h/a", "http://h/a", "http://h/a", false},
        {"http://h/a", "file:///etc/hostname", "file:///etc/hostname", false},
        {"http://h/a", "ftp://h/x", "ftp://h/x", false},
        // The origin keeps user information, IPv6 literals and ports as they were.
        {"http://u:p@127.0.0.1:81/a/b", "/c", "http://u:p@127.0.0.1:81/c", true},
        {"http://u:p@127.0.0.1:81/a/b", "c", "http://u:p@127.0.0.1:81/a/c", true},
        {"http://[::1]:8080/a", "/c", "http://[::1]:8080/c", true},
        {"http://h:8080?x=1", "c", "http://h:8080/c", true},
    };
    for (const auto& [from, location, to, allowed] : rows) {
        const juce::String resolved = kiv::jurl::resolve_location(juce::URL(from), location);
        EXPECT_EQ(resolved.toStdString(), to) << from << " + " << location;
        // The decision is made on the resolved address, so a relative Location is judged by the
        // scheme it takes over from the current one.
        EXPECT_EQ(kiv::jurl::redirect_allowed(juce::URL(from), juce::URL(resolved)), allowed) << to;
    }
}

}  // namespace
