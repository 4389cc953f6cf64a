// The six requests a server answers, run on the main thread for one context each.
#include <cstring>

#include "common/method_cast.h"
#include "remote/server_state.h"
#include "remote/wire.h"

using kiv::objects::as_method;

namespace kiv::remote {
namespace {

// Words looked up without a match arrive as the empty symbol, so testing the first character of
// the name rejects an unknown word as well as a null symbol or a number.
bool is_name(const atom& a)
{
    return a.a_type == atomtype_symbol && a.a_w.w_sym && a.a_w.w_sym->name[0];
}

// A request's arguments with its data words made symbols, for a request that has found the
// object or class it is for: words reach the symbol table only then.
class DataArguments {
public:
    // Parses the kept argument text a second time. Positions 0 and 1 are still looked up only,
    // while later words go through gensym. With no text or a failed parse, the object holds no
    // arguments and count() gives 0.
    explicit DataArguments(t_kivservercontext* c)
    {
        static const long names[] = {0, 1};
        if (!c->request_args || parse_arguments(*c->request_args, names, &argc_, &argv_) != 0) {
            argc_ = 0;
            argv_ = nullptr;
        }
    }
    ~DataArguments() { sysmem_freeptr(argv_); }
    // The destructor frees argv_, so a copy would free the same block twice.
    DataArguments(const DataArguments&) = delete;
    DataArguments& operator=(const DataArguments&) = delete;

    // The arguments after the two names (none when there are not more).
    long count() const { return argc_ > 2 ? argc_ - 2 : 0; }
    // Points into argv_, so it is valid only while this object lives. For four parsed atoms,
    // count() is 2 and this is the address of the third.
    atom* data() const { return argc_ > 2 ? argv_ + 2 : nullptr; }

private:
    long argc_ = 0;
    atom* argv_ = nullptr;
};

// With an id the reply has two atoms, without one it has a single atom. Requests that make ids
// pass theirs even on failure, so the peer then reads -1 followed by 0.
t_kiv_err reply_codes(t_kivservercontext* c, const char* selector, t_atom_long err, const t_atom_long* id)
{
    atom out[2];
    atom_setlong(&out[0], err);
    if (id)
        atom_setlong(&out[1], *id);
    return reply(c, selector, id ? 2 : 1, out, 0, nullptr);
}

// The entry of an id the peer was given; end() for an id of another peer.
std::map<t_atom_long, ServerObject>::iterator entry_of(t_kivservercontext* c, t_atom_long id)
{
    ServerState* st = c->server->st;
    const auto it = st->ids.find(id);
    if (it != st->ids.end() && it->second.peer != c->peer) {
        kivlogger_log(nullptr, 3, "kivserver: process %ld asked for id %lld, which is not its own", c->peer,
                      static_cast<long long>(id));
        // An id of another peer looks the same to callers as one that does not exist, so a single
        // comparison with end() covers both.
        return st->ids.end();
    }
    return it;
}

// The object is read from the symbol's binding at each call, not stored with the id. An id whose
// symbol has since been unbound therefore gives null, just as an unknown id does.
void* object_of(t_kivservercontext* c, t_atom_long id)
{
    ServerState* st = c->server->st;
    const auto it = entry_of(c, id);
    void* obj = it == st->ids.end() ? nullptr : it->second.sym->binding;
    if (!obj)
        kivremote_cpost(0, "kivserver_getobjectfromid: NULL object: so=%p bound_symbol=%s\n",
                        it == st->ids.end() ? nullptr : static_cast<const void*>(&it->second),
                        it == st->ids.end() ? "" : it->second.sym->name);
    return obj;
}

// Ids count up from 1, and erasing an entry does not lower the counter. Handing out the same
// symbol twice makes two separate entries, each to be freed by its own id.
t_atom_long hand_out(t_kivservercontext* c, symbol* sym, bool owned)
{
    ServerState* st = c->server->st;
    const t_atom_long id = st->next_id++;
    st->ids[id] = ServerObject{sym, owned, c->peer};
    return id;
}

// Takes two names to find the class by, then the constructor's arguments. The object is kept under
// a fresh symbol and the peer gets only an id for it.
t_kiv_err ctx_object_new_typed(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    static const char* const response = "object_new_typed_response";
    t_kiv_err err = -1;
    t_atom_long id = 0;
    if (argc >= 2 && is_name(argv[0]) && is_name(argv[1])) {
        // The arguments become symbols only for a class that is there.
        auto make = [&]() -> void* {
            if (!class_findbyname(argv[0].a_w.w_sym, argv[1].a_w.w_sym))
                return nullptr;
            const DataArguments args(c);
            return object_new_typed(argv[0].a_w.w_sym, argv[1].a_w.w_sym, args.count(), args.data());
        };
        void* obj = make();
        // Entered only when the first make() gave nothing. The second and last make() comes after
        // the loading step of the first pass.
        for (int attempt = 0; !obj && attempt < 2; attempt++) {
            cpost("loading audio lib!\n");
            if (!gensym("dsp")->binding) {
                // The object is freed at once: only the side effect of creating it is wanted, and
                // only while "dsp" is bound to nothing.
                if (void* engine = object_new(gensym("nobox"), gensym("zarud~")))
                    object_free(engine);
            }
            if (attempt == 0)
                obj = make();
        }
        if (obj) {
            // The id table records symbols, so a new object needs one of its own. The entry is
            // marked owned, which is what makes ctx_object_free destroy the object later.
            symbol* sym = symbol_unique();
            sym->binding = obj;
            id = hand_out(c, sym, true);
            err = 0;
        }
    }
    // rv carries the outcome of the request, while the return value tells whether the reply was
    // sent. The other handlers do the same.
    atom_setlong(rv, err);
    return reply_codes(c, response, err, &id);
}

t_kiv_err ctx_object_get(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    t_kiv_err err = -1;
    t_atom_long id = 0;
    // The name must be bound to something that passes object_isnogood. The entry is not owned, so
    // freeing the id later leaves the object alone.
    if (argc >= 1 && is_name(argv[0]) && argv[0].a_w.w_sym->binding &&
        !object_isnogood(argv[0].a_w.w_sym->binding)) {
        id = hand_out(c, argv[0].a_w.w_sym, false);
        err = 0;
    }
    atom_setlong(rv, err);
    return reply_codes(c, "object_get_response", err, &id);
}

t_kiv_err ctx_object_free(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    ServerState* st = c->server->st;
    t_kiv_err err = -1;
    if (argc >= 1) {
        const auto it = entry_of(c, atom_getlong(&argv[0]));
        if (it != st->ids.end()) {
            // Copied because erase() destroys the entry that the iterator points to.
            const ServerObject entry = it->second;
            // The id goes before the object does, so code run by object_free can no longer reach
            // the object through it.
            st->ids.erase(it);
            if (entry.owned && entry.sym->binding) {
                void* obj = entry.sym->binding;
                // Unbound first, so that the symbol does not name an object being destroyed.
                entry.sym->binding = nullptr;
                object_free(obj);
            }
            // Dropping the id counts as success even when the object was not owned or its symbol
            // was no longer bound.
            err = 0;
        }
    }
    atom_setlong(rv, err);
    return reply_codes(c, "object_free_response", err, nullptr);
}

t_kiv_err ctx_object_method_typed(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    static symbol* const s_serializeblob = gensym("serializeblob");
    t_kiv_err err = -1;
    // Zeroed so that the reply has a defined second atom when no method was called.
    atom result{};
    t_handle blob = nullptr;
    void* obj = argc >= 2 ? object_of(c, atom_getlong(&argv[0])) : nullptr;
    // "free" would leave the id naming a freed object: the peer frees with "object_free".
    if (obj && is_name(argv[1]) && argv[1].a_w.w_sym != gensym("free")) {
        kivremote_cpost(0, "kivservercontext_object_method_typed: calling %s method on %p\n", argv[1].a_w.w_sym->name,
                        obj);
        const DataArguments args(c);
        err = object_method_typed(obj, argv[1].a_w.w_sym, args.count(), args.data(), &result);
        // A pointer means nothing in the peer's process. An object that can serialize itself is
        // sent as its class name with its bytes as content, and any other is replaced by the
        // number 0.
        if (result.a_type == atomtype_object) {
            void* made = result.a_w.w_obj;
            if (made && zgetfn(static_cast<object*>(made), s_serializeblob)) {
                atom_setsym(&result, object_classname(made));
                object_method(made, s_serializeblob, &blob);
            } else {
                cpost("kivservercontext_object_method_typed: object atom but no serializeblob\n");
                atom_setlong(&result, 0);
            }
            // The returned object is freed here, after its class name and bytes have been taken
            // from it.
            if (made)
                object_free(made);
        }
    }
    atom out[2];
    atom_setlong(&out[0], err);
    out[1] = result;
    // The handle is a pointer to the data pointer, so *blob is the content. It must stay allocated
    // until reply() has returned.
    const t_atom_long size = blob ? sysmem_handlesize(blob) : 0;
    const t_kiv_err sent = reply(c, "object_method_typed_response", 2, out, size, blob ? *blob : nullptr);
    if (blob)
        sysmem_freehandle(blob);
    atom_setlong(rv, err);
    return sent;
}

t_kiv_err ctx_object_attr_setvalueof(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    t_kiv_err err = -1;
    void* obj = argc >= 2 ? object_of(c, atom_getlong(&argv[0])) : nullptr;
    if (obj && is_name(argv[1])) {
        kivremote_cpost(0, "kivservercontext_object_attr_setvalueof: attrname=%s and obj=%p\n",
                        argv[1].a_w.w_sym->name, obj);
        const DataArguments args(c);
        // With no value after the attribute name, the setter is called with a count of 0 and a
        // null pointer.
        err = object_attr_setvalueof(obj, argv[1].a_w.w_sym, args.count(), args.data());
    }
    atom_setlong(rv, err);
    return reply_codes(c, "object_attr_setvalueof_response", err, nullptr);
}

t_kiv_err ctx_object_attr_getvalueof(t_kivservercontext* c, symbol*, long argc, atom* argv, atom* rv)
{
    static const char* const response = "object_attr_getvalueof_response";
    void* obj = argc >= 2 ? object_of(c, atom_getlong(&argv[0])) : nullptr;
    t_atom_long ac = 0;
    atom* av = nullptr;
    t_kiv_err err = -1;
    if (obj && is_name(argv[1])) {
        kivremote_cpost(0, "kivservercontext_object_attr_getvalueof: attrname=%s obj=%p\n", argv[1].a_w.w_sym->name,
                        obj);
        err = object_attr_getvalueof(obj, argv[1].a_w.w_sym, &ac, &av);
    }
    atom_setlong(rv, err);
    // The peer sees -1 for any failure, while rv keeps the getter's own code. An array handed back
    // along with a failure is still freed.
    if (err != 0 || ac < 0) {
        if (av)
            sysmem_freeptr(av);
        return reply_codes(c, response, -1, nullptr);
    }
    // The first slot is the error code, so three attribute values make a reply of four atoms.
    std::vector<atom> out(static_cast<size_t>(ac) + 1);
    atom_setlong(&out[0], 0);
    for (t_atom_long i = 0; i < ac; i++)
        out[static_cast<size_t>(i) + 1] = av[i];
    // The values are already copied into out, so the getter's array can go before the reply is
    // sent.
    if (av)
        sysmem_freeptr(av);
    return reply(c, response, static_cast<long>(out.size()), out.data(), 0, nullptr);
}

// A context owns its connection, arguments, content, strings, lock and condition variable. Its
// server and selector are only referred to and are left alone.
void context_free(t_kivservercontext* c)
{
    if (c->connection)
        object_free(c->connection);
    if (c->argv)
        sysmem_freeptr(c->argv);
    if (c->content)
        sysmem_freeptr(c->content);
    delete c->request_name;
    delete c->request_args;
    delete c->lock;
    delete c->cond;
}

// The names registered here must match those in is_request(): parse_request() drops the arguments
// of a selector missing from that list.
kivclass* make_context_class()
{
    kivclass* k = class_new("kivservercontext", nullptr, as_method(&context_free), sizeof(t_kivservercontext),
                            nullptr, 0, 0);
    if (!k)
        return nullptr;
    class_addmethod(k, as_method(&ctx_object_new_typed), "object_new_typed", atomtype_gimmeback, 0);
    class_addmethod(k, as_method(&ctx_object_get), "object_get", atomtype_gimmeback, 0);
    class_addmethod(k, as_method(&ctx_object_free), "object_free", atomtype_gimmeback, 0);
    class_addmethod(k, as_method(&ctx_object_method_typed), "object_method_typed", atomtype_gimmeback, 0);
    class_addmethod(k, as_method(&ctx_object_attr_setvalueof), "object_attr_setvalueof", atomtype_gimmeback, 0);
    class_addmethod(k, as_method(&ctx_object_attr_getvalueof), "object_attr_getvalueof", atomtype_gimmeback, 0);
    return k;
}

}  // namespace

kivclass* kivservercontext_class()
{
    return connections::nobox_class<make_context_class>();
}

long parse_request(symbol* selector, const std::string& args, long* argc, atom** argv)
{
    // Every word is looked up only: the ids, classes, bound names, methods and attributes a
    // request names, and its data, which becomes symbols once the request reaches an object
    // (DataArguments).
    if (is_request(selector))
        return parse_names(args, argc, argv);
    // Another request is answered with an error without its arguments.
    *argc = 0;
    *argv = nullptr;
    return 0;
}

// Symbols are unique for each name, so comparing pointers is enough. A null selector, which stands
// for a word with no symbol, matches none of them.
bool is_request(symbol* s)
{
    static const char* const names[] = {"object_new_typed",       "object_get",
                                        "object_free",            "object_method_typed",
                                        "object_attr_setvalueof", "object_attr_getvalueof"};
    for (const char* n : names)
        if (s == gensym(n))
            return true;
    return false;
}

}  // namespace kiv::remote
