// The client side: proxies of the peer's objects, one connection per call.
#include <cstring>

#include "common/method_cast.h"
#include "connections/connection_classes.h"
#include "remote/server_state.h"

using kiv::objects::as_method;

namespace kiv::remote {
namespace {

// A call that gets no reply within this time fails.
constexpr int kClientTimeoutMs = 30000;

// Stands for one object held by the peer at url. An id of 0 means that there is no such object:
// calls through the proxy then fail, and freeing it sends nothing.
struct t_remoteobject {
    object ob;
    symbol* url;
    t_atom_long id;
};

// Owns the blocks that kivremote_readmessage hands over and frees them on every way out of the
// caller. Atoms or content needed after that have to be copied first.
struct Reply {
    long argc = 0;
    atom* argv = nullptr;
    t_atom_long contentlength = 0;
    char* content = nullptr;
    ~Reply()
    {
        sysmem_freeptr(argv);
        sysmem_freeptr(content);
    }
};

// One request and its reply on a fresh connection. 0 when the reply has the expected selector
// and at least `need` atoms.
t_kiv_err call(symbol* url, const char* selector, long argc, atom* argv, t_atom_long flags, t_atom_long contentlength,
               const char* content, long need, Reply& r)
{
    if (!url)
        return -1;
    auto* connection =
        static_cast<connections::t_tcpconnection*>(object_new_list(gensym("nobox"), gensym("tcpconnection"), 0, nullptr));
    if (!connection)
        return -1;
    kivremote_cpost(0, "remoteobject_createconnection: calling connect\n");
    if (connections::method_result(object_method(connection, gensym("connect"), url)) != 0) {
        object_free(connection);
        return -1;
    }
    // Set before the request is sent, so that the wait for its reply is bounded.
    connection->state->read_timeout_ms = kClientTimeoutMs;
    t_kiv_err err = kivremote_sendmessage(connection, gensym(selector), argc, argv, flags, contentlength, content);
    symbol* s = nullptr;
    if (!err)
        err = kivremote_readmessage(connection, &s, &r.argc, &r.argv, nullptr, &r.contentlength, &r.content);
    // Freed whether or not the exchange worked. The reply stays usable, as r holds its own blocks.
    object_free(connection);
    if (err)
        return err;
    const std::string expected = std::string(selector) + "_response";
    // The selector "object_get", for example, must be answered by "object_get_response". The check
    // against need lets callers read that many atoms of r.argv without testing the count again.
    return s && expected == s->name && r.argc >= need ? 0 : -1;
}

kivclass* make_remoteobject_class();

kivclass* remoteobject_class()
{
    return connections::nobox_class<make_remoteobject_class>();
}

// The id starts at 0, so a proxy freed before the peer has given it an object makes no connection.
t_remoteobject* proxy_new(const char* url)
{
    auto* x = static_cast<t_remoteobject*>(object_alloc(remoteobject_class()));
    if (x) {
        x->url = gensym(url ? url : "");
        x->id = 0;
    }
    return x;
}

// Frees the peer's object along with the proxy. This opens a connection and waits for the reply,
// so freeing a proxy can block. The outcome is ignored, and the proxy goes either way.
void proxy_free(t_remoteobject* x)
{
    if (!x->id)
        return;
    atom a;
    atom_setlong(&a, x->id);
    Reply r;
    call(x->url, "object_free", 1, &a, 0, 0, nullptr, 1, r);
}

// Forgets the peer's object without freeing it: proxy_free then sends nothing, and later calls
// through this proxy answer -1.
void proxy_detach(t_remoteobject* x)
{
    x->id = 0;
}

// The class has no constructor, because proxy_new allocates the proxies itself and fills in their
// fields.
kivclass* make_remoteobject_class()
{
    kivclass* c = class_new("remoteobject", nullptr, as_method(&proxy_free), sizeof(t_remoteobject), nullptr, 0, 0);
    if (c)
        class_addmethod(c, as_method(&proxy_detach), "detach", 0);
    return c;
}

// The proxy of a creation or lookup reply, or null.
void* proxy_from(const char* url, const char* selector, long argc, atom* argv, t_atom_long flags,
                 t_atom_long contentlength, const char* content)
{
    t_remoteobject* x = proxy_new(url);
    if (!x)
        return nullptr;
    Reply r;
    // The reply is an error code followed by the new id, hence the need for two atoms. A failed
    // exchange and a nonzero code from the peer both end in null.
    if (call(x->url, selector, argc, argv, flags, contentlength, content, 2, r) != 0 || atom_getlong(&r.argv[0]) != 0) {
        // The id is still 0 here, so this frees only the local proxy.
        object_free(x);
        return nullptr;
    }
    // From now on, freeing the proxy also frees the peer's object, unless it is detached first.
    x->id = atom_getlong(&r.argv[1]);
    return x;
}

// [id, name, atoms...]
std::vector<atom> with_id(const t_remoteobject* x, symbol* name, long argc, const atom* argv)
{
    // For id 7, the name "size" and the atoms 1 and 2, the result is [7, size, 1, 2]. The first
    // two places always exist; the atoms are added only when there are some.
    std::vector<atom> out(2);
    atom_setlong(&out[0], x->id);
    atom_setsym(&out[1], name);
    if (argc > 0 && argv)
        out.insert(out.end(), argv, argv + argc);
    return out;
}

}  // namespace
}  // namespace kiv::remote

using namespace kiv::remote;

// Called for its effect of setting up the class; the returned pointer is not needed.
void kiv::remote::client_init()
{
    remoteobject_class();
}

extern "C" {

// Makes no connection. The proxy has id 0, so method and attribute calls through it answer -1.
KIV_EXPORT void* remoteobject_new(const char* url)
{
    return proxy_new(url);
}

// Asks the peer to create an object, sending [name_space, classname, atoms...]. Gives a proxy that
// the caller must free, or null when the exchange fails or the peer reports an error.
KIV_EXPORT void* remote_object_new_typed_flags(const char* url, symbol* name_space, symbol* classname, long argc,
                                               atom* argv, t_atom_long flags, t_atom_long contentlength,
                                               const char* content)
{
    std::vector<atom> a(2);
    atom_setsym(&a[0], name_space);
    atom_setsym(&a[1], classname);
    if (argc > 0 && argv)
        a.insert(a.end(), argv, argv + argc);
    return proxy_from(url, "object_new_typed", static_cast<long>(a.size()), a.data(), flags, contentlength, content);
}

KIV_EXPORT void* remote_object_new_typed(const char* url, symbol* name_space, symbol* classname, long argc, atom* argv,
                                         t_atom_long contentlength, const char* content)
{
    return remote_object_new_typed_flags(url, name_space, classname, argc, argv, 0, contentlength, content);
}

// Looks up an object of the peer by name. The proxy is like that of a created object: freeing it
// asks the peer to free the object, so detach it first if the object is to stay.
KIV_EXPORT void* remote_object_get_flags(const char* url, symbol* name, t_atom_long flags, t_atom_long contentlength,
                                         const char* content)
{
    atom a;
    atom_setsym(&a, name);
    return proxy_from(url, "object_get", 1, &a, flags, contentlength, content);
}

KIV_EXPORT void* remote_object_get(const char* url, symbol* name, t_atom_long contentlength, const char* content)
{
    return remote_object_get_flags(url, name, 0, contentlength, content);
}

KIV_EXPORT t_kiv_err remote_object_method_typed_flags(void* proxy, symbol* s, long argc, atom* argv, atom* rv,
                                                      t_atom_long flags, t_atom_long contentlength,
                                                      const char* content)
{
    auto* x = static_cast<t_remoteobject*>(proxy);
    // Cleared before anything can fail, so that after an error, or a reply without a value, the
    // caller finds an atom of no type.
    if (rv)
        rv->a_type = atomtype_none;
    if (!x || !x->id)
        return -1;
    std::vector<atom> a = with_id(x, s, argc, argv);
    Reply r;
    t_kiv_err err = call(x->url, "object_method_typed", static_cast<long>(a.size()), a.data(), flags, contentlength,
                         content, 1, r);
    // The exchange itself failed, so there are no reply atoms to read.
    if (err)
        return err;
    // The peer's own error code. It is returned even when a value comes with it.
    err = static_cast<t_kiv_err>(atom_getlong(&r.argv[0]));
    if (!rv || r.argc < 2)
        return err;
    // Without content, the second atom is the value itself, copied before r frees its atoms.
    if (!r.content) {
        *rv = r.argv[1];
        return err;
    }
    // With content, the second atom names a "nobox" class, and the content is the serialized state
    // of an object of that class, rebuilt locally below.
    symbol* cls = atom_getsym(&r.argv[1]);
    if (!cls || !cls->name[0])
        return err;
    void* made = object_new(gensym("nobox"), cls);
    if (!made)
        return -1;
    const long answer = kiv::connections::method_result(
        object_method(made, gensym("deserializeblob"), made, r.contentlength, r.content));
    // An object that could not be restored is freed, and rv keeps no type.
    if (answer) {
        object_free(made);
        return static_cast<t_kiv_err>(answer);
    }
    // The object passes to the caller, who has to free it.
    atom_setobj(rv, made);
    return err;
}

KIV_EXPORT t_kiv_err remote_object_method_typed(void* proxy, symbol* s, long argc, atom* argv, atom* rv,
                                                t_atom_long contentlength, const char* content)
{
    return remote_object_method_typed_flags(proxy, s, argc, argv, rv, 0, contentlength, content);
}

KIV_EXPORT t_kiv_err remote_object_attr_setvalueof_flags(void* proxy, symbol* attr, long argc, atom* argv,
                                                         t_atom_long flags, t_atom_long contentlength,
                                                         const char* content)
{
    auto* x = static_cast<t_remoteobject*>(proxy);
    if (!x || !x->id)
        return -1;
    std::vector<atom> a = with_id(x, attr, argc, argv);
    Reply r;
    const t_kiv_err err = call(x->url, "object_attr_setvalueof", static_cast<long>(a.size()), a.data(), flags,
                               contentlength, content, 1, r);
    // A failure of the exchange comes first; otherwise the answer is the code the peer gave for
    // setting the attribute.
    return err ? err : static_cast<t_kiv_err>(atom_getlong(&r.argv[0]));
}

KIV_EXPORT t_kiv_err remote_object_attr_setvalueof(void* proxy, symbol* attr, long argc, atom* argv,
                                                   t_atom_long contentlength, const char* content)
{
    return remote_object_attr_setvalueof_flags(proxy, attr, argc, argv, 0, contentlength, content);
}

KIV_EXPORT t_kiv_err remote_object_attr_getvalueof_flags(void* proxy, symbol* attr, long* argc, atom** argv,
                                                         t_atom_long flags, t_atom_long contentlength,
                                                         const char* content)
{
    if (!argc || !argv)
        return -1;
    *argc = 0;
    *argv = nullptr;
    // The outputs are already empty at this point, so the error returns below leave a count of 0
    // and a null array.
    auto* x = static_cast<t_remoteobject*>(proxy);
    if (!x || !x->id)
        return -1;
    std::vector<atom> a = with_id(x, attr, 0, nullptr);
    Reply r;
    const t_kiv_err err = call(x->url, "object_attr_getvalueof", static_cast<long>(a.size()), a.data(), flags,
                               contentlength, content, 1, r);
    if (err)
        return err;
    // The first atom is the error code and the rest are the values: a reply of [0, 10, 20] gives a
    // count of 2 and the array 10, 20.
    if (r.argc > 1) {
        *argv = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(r.argc - 1) * sizeof(atom)));
        if (!*argv)
            return -1;
        // Copied into a block of its own, since r frees the reply's atoms on return. The caller
        // releases it with sysmem_freeptr.
        std::memcpy(*argv, r.argv + 1, static_cast<size_t>(r.argc - 1) * sizeof(atom));
        *argc = r.argc - 1;
    }
    // The peer's code is returned whether or not values came with it, so a caller may have an
    // array to free even when this is not 0.
    return static_cast<t_kiv_err>(atom_getlong(&r.argv[0]));
}

KIV_EXPORT t_kiv_err remote_object_attr_getvalueof(void* proxy, symbol* attr, long* argc, atom** argv,
                                                   t_atom_long contentlength, const char* content)
{
    return remote_object_attr_getvalueof_flags(proxy, attr, argc, argv, 0, contentlength, content);
}

}  // extern "C"
