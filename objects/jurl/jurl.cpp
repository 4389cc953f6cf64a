// The "jurl" class: HTTP requests described by a dictionary, performed at once or on a worker
// thread whose result returns to the main thread.
#include <cstring>
#include <memory>

#include "common/method_cast.h"
#include "jurl/connection_worker.h"
#include "kiv/ipcwrapper.h"
#include "kiv/juce_text.h"

namespace {

using kiv::jurl::ConnectionWorker;
using kiv::jurl::Request;
using kiv::objects::add_method;
using kiv::objects::as_method;

struct t_jurl {
    object ob;
    // Owned by this object: null until the first request with a receiver, replaced by the next
    // such request and deleted with the object.
    ConnectionWorker* worker;
    t_atom_long maxresponsesize;  // bytes of a response body at most (0 or less: no limit)
};

// Enough for any document a patch asks for; a server that keeps sending is cut off there.
constexpr t_atom_long kDefaultMaxResponseSize = 64L * 1024 * 1024;

kivclass* s_jurl_class = nullptr;

// A missing key, a failed read and a null string all give "", so callers cannot tell an absent
// entry from an empty one.
juce::String dict_text(t_dictionary* d, const char* key)
{
    const char* s = nullptr;
    if (!dictionary_hasentry(d, gensym(key)) || dictionary_getstring(d, gensym(key), &s) != 0 || !s)
        return {};
    return kiv::utf8_string(s);
}

// Adds each entry of "params", in key order, with its value as bare text.
juce::URL with_params(juce::URL url, t_dictionary* d)
{
    object* params = nullptr;
    if (dictionary_getdictionary(d, gensym("params"), &params) != 0 || !params)
        return url;
    auto* p = reinterpret_cast<t_dictionary*>(params);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(p, &count, &keys);
    for (long i = 0; i < count; ++i) {
        atom a;
        dictionary_getatom(p, keys[i], &a);
        long size = 0;
        char* text = nullptr;
        // With size and text at zero atom_gettext allocates the buffer itself, so each pass has to
        // free it.
        atom_gettext(1, &a, &size, &text, ATOM_GETTEXT_BARE | ATOM_GETTEXT_NO_ESCAPE);
        url = url.withParameter(kiv::utf8_string(keys[i]->name), kiv::utf8_string(text ? text : ""));
        sysmem_freeptr(text);
    }
    if (keys)
        dictionary_freekeys(p, count, keys);
    return url;
}

// With a receiver in the dictionary the request runs on a worker thread and *out stays null.
// Without one it runs here, holding up the caller until perform() returns, and the body goes to
// *out in a sysmem block that passes to the caller.
void jurl_dictionary(t_jurl* x, t_dictionary* d, char** out)
{
    if (out)
        *out = nullptr;
    // A running worker turns away every new request, synchronous ones too. It also means that the
    // delete further down meets only a worker whose thread has ended.
    if (x->worker && x->worker->isThreadRunning()) {
        error("url is busy");
        return;
    }
    // A null dictionary ends in the same error as one without an address, so d is known to be
    // non-null from here on.
    const juce::String address = d ? dict_text(d, "url") : juce::String();
    if (address.isEmpty()) {
        object_error(&x->ob, "dictionary: no url");
        return;
    }
    Request r;
    r.url = with_params(juce::URL(address), d);
    if (!kiv::jurl::scheme_allowed(r.url)) {
        object_error(&x->ob, "dictionary: %s: only http and https are allowed", address.toRawUTF8());
        return;
    }
    if (dictionary_hasentry(d, gensym("postdata"))) {
        // The parameters stay in the address: the body is the POST data alone.
        r.url = juce::URL::createWithoutParsing(r.url.toString(true)).withPOSTData(dict_text(d, "postdata"));
        r.post = true;
        r.content_type = dict_text(d, "postdatamimetype");
        if (r.content_type.isEmpty())
            r.content_type = "application/json";
        // A line break would end the header and start another one.
        if (r.content_type.containsAnyOf("\r\n")) {
            object_error(&x->ob, "dictionary: postdatamimetype: line breaks are not allowed");
            return;
        }
    }
    t_atom_long timeout = 0;
    dictionary_getdeflong(d, gensym("timeout"), &timeout, 0);
    // Clamped before it is narrowed to int: -5 becomes 0, with which perform() sets no timeout,
    // and 3000000000 becomes 2147483647.
    r.timeout_ms = static_cast<int>(juce::jlimit<t_atom_long>(0, INT32_MAX, timeout));
    r.max_bytes = x->maxresponsesize > 0 ? x->maxresponsesize : 0;
    object* receiver = nullptr;
    if (dictionary_getobject(d, gensym("receiver"), &receiver) == 0 && receiver) {
        delete x->worker;
        x->worker = new ConnectionWorker(std::move(r), &x->ob, receiver, dict_text(d, "receiver_method"));
        x->worker->startThread();
        return;
    }
    // With neither a receiver nor an out pointer nobody could take the result, so nothing is sent.
    if (!out)
        return;
    const kiv::jurl::Response response = kiv::jurl::perform(r);
    if (response.too_large) {
        kiv::jurl::post_too_large(&x->ob, r.max_bytes);
        return;
    }
    if (response.no_transport) {
        kiv::jurl::post_no_transport(&x->ob);
        return;
    }
    // The HTTP status is not looked at: the text of a 404 page is returned like any other. An
    // empty body and a failed transfer both leave *out null.
    const juce::String body = kiv::jurl::body_text(response);
    if (body.isEmpty())
        return;
    // Counted in UTF-8 bytes, not characters, plus the closing 0: a body of one "é" needs 3.
    const size_t n = std::strlen(body.toRawUTF8()) + 1;
    *out = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (*out)
        std::memcpy(*out, body.toRawUTF8(), n);
}

// The receiver may be freed before its request ends, so the worker is told which object has gone.
t_kiv_err jurl_notify(t_jurl* x, symbol*, symbol* message, void* sender, void*)
{
    if (x->worker && message == gensym("free"))
        x->worker->forget_receiver(static_cast<object*>(sender));
    return 0;
}

void* jurl_new()
{
    auto* x = static_cast<t_jurl*>(object_alloc(s_jurl_class));
    if (!x)
        return nullptr;
    x->worker = nullptr;
    x->maxresponsesize = kDefaultMaxResponseSize;
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

void jurl_free(t_jurl* x)
{
    // The worker was given a pointer to this object, so it has to go first, while the object is
    // still whole.
    delete x->worker;
    x->worker = nullptr;
    object_unregister(x);
}

}  // namespace

extern "C" void jurl_initclass(void)
{
    if (s_jurl_class)
        return;
    // The thread that creates JUCE's message manager becomes its message thread, so the first call
    // belongs on the main thread.
    juce::MessageManager::getInstance();
    kivclass* c = class_new("jurl", as_method(&jurl_new), as_method(&jurl_free), sizeof(t_jurl), nullptr, 0);
    add_method(c, &jurl_dictionary, "dictionary", atomtype_cant);
    add_method(c, &jurl_notify, "notify", atomtype_cant);
    class_addattr(c, attr_offset_new("maxresponsesize", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_jurl, maxresponsesize)));
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only after registration succeeded, so a later call tries again after a failure.
    s_jurl_class = c;
}
