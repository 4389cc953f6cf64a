// Typed calls: a selector and an atom list. The entry that answers is found by typed
// lookup; its method takes the atoms as they are (gimme) or checked and converted
// against its argument types.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "classes/dispatch_fast.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "messages/send_hold.h"

namespace kiv::objects {

namespace {

struct TypedSyms {
    symbol* anything = gensym("anything");
    symbol* list = gensym("list");
    symbol* usercanget = gensym("usercanget");
    symbol* usercanset = gensym("usercanset");
    symbol* creation = gensym("#N");
    symbol* missingarguments = gensym("missingarguments");
    symbol* badarguments = gensym("badarguments");
    symbol* dictionary = gensym("dictionary");
    symbol* string = gensym("string");
    symbol* atomarray = gensym("atomarray");
    symbol* array = gensym("array");
    symbol* empty = gensym("");
};

const TypedSyms& typed_syms()
{
    static const TypedSyms k;
    return k;
}

// Set by the creation receiver's typed calls; read by typed creation on the same thread
// that creates objects by name.
void* g_newest_object = nullptr;

// Codes 65 to 68 count as gimme for object_method_typedfun, which then passes the atoms
// unconverted; typedmess_fun compares with atomtype_gimme alone.
bool is_gimme_code(int code)
{
    return code == atomtype_gimme || (code >= 65 && code <= 68);
}

// object_isnogood, inline for the message path.
inline bool is_good_object(const void* x)
{
    // Reads the magic through x, so x must be null or point to readable memory.
    return x && static_cast<const object*>(x)->magic == KIV_OBJECT_MAGIC;
}

// The class's own "anything" entry, or null.
messlist* anything_entry(void* x)
{
    // Callers also compare this pointer with an entry they hold, to learn whether a lookup merely
    // fell back to "anything".
    kivclass* c = object_class(x);
    return c ? class_lookup_entry(c, typed_syms().anything) : nullptr;
}

// Step 6 of typed lookup: a registered-object selector is answered by a method named after
// the class of the object it names.
messlist* registered_selector_entry(void* x, symbol* s)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    void* target = nullptr;
    if (reg_object_singlesym_split_resolve(s, &ns, &name, &target) != 0 || !target)
        return nullptr;
    symbol* cname = object_classname(target);
    if (cname == typed_syms().empty)
        return nullptr;
    messlist* e = nullptr;
    if (cname == typed_syms().dictionary || cname == typed_syms().string) {
        e = typedmess_lookup(x, cname, 0);
        if (!e)
            e = typedmess_lookup(x, cname, 0);
    } else if (cname == typed_syms().atomarray) {
        e = typedmess_lookup(x, typed_syms().array, 0);
        if (!e)
            e = typedmess_lookup(x, typed_syms().atomarray, 0);
    } else {
        e = typedmess_lookup(x, cname, 0);
    }
    // The lookups above are not exact and may themselves fall back to "anything". That answer is
    // dropped, so an entry returned from here is a method found for the target's class name.
    return e && e != anything_entry(x) ? e : nullptr;
}

// An atom list that typedmess_fun may rewrite; it owns a block only when the list does
// not fit in place.
class ArgList {
public:
    // Borrows the caller's atoms without copying them, so they must outlive this object. Copying
    // is disabled because av_ may point into local_ or to the block that the destructor frees.
    ArgList(t_atom_long ac, atom* av) : ac_(ac), av_(av) {}
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    ~ArgList()
    {
        if (block_)
            sysmem_freeptr(block_);
    }

    t_atom_long count() const { return ac_; }
    atom* atoms() const { return av_; }

    // Puts the selector in front of the atoms; false when memory runs out.
    bool prepend(symbol* s)
    {
        // Seven atoms plus the selector make 8 and fit in local_; eight make 9 and need a block.
        // Call it once per list, since block_ keeps a single block.
        t_atom_long n = ac_ + 1;
        atom* dst = local_;
        if (n > kLocal) {
            block_ = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
            // The count and the atoms are still unchanged here, so the caller can go on with the
            // original message.
            if (!block_)
                return false;
            dst = block_;
        }
        if (ac_ > 0)
            std::memmove(dst + 1, av_, static_cast<std::size_t>(ac_) * sizeof(atom));
        atom_setsym(dst, s);
        ac_ = n;
        av_ = dst;
        return true;
    }

    void set_one_symbol(symbol* s)
    {
        // Replaces the whole list; the one caller uses it when there are no atoms to lose.
        atom_setsym(local_, s);
        ac_ = 1;
        av_ = local_;
    }

private:
    static constexpr t_atom_long kLocal = 8;
    t_atom_long ac_;
    atom* av_;
    atom local_[kLocal];
    atom* block_ = nullptr;
};

// Step 1 of typedmess_fun: an "obj:" selector names a registered object.
void rewrite_registered_selector(messlist* m, symbol*& s, ArgList& args)
{
    // For a method "dictionary", the message "obj:dictionary:d1 1 2" becomes selector "dictionary"
    // with atoms "obj:dictionary:d1 1 2". In a namespace other than the three tested,
    // "obj:other:b1" without atoms becomes the method's selector with the atom "b1"; with atoms,
    // it stays as it is.
    symbol* ns = nullptr;
    symbol* name = nullptr;
    void* target = nullptr;
    if (reg_object_singlesym_split_resolve(s, &ns, &name, &target) != 0)
        return;
    if (ns == typed_syms().dictionary || ns == typed_syms().array || ns == typed_syms().string) {
        if (args.prepend(s))
            s = m->selector;
    } else if (args.count() == 0) {
        args.set_one_symbol(name);
        s = m->selector;
    }
}

// Who a conversion error is posted for.
object* error_source(void* x)
{
    return static_cast<object*>(x);
}

}  // namespace

void* dispatch_creation_receiver()
{
    // The binding is read on each call rather than cached, so a change of what "#N" is bound to is
    // seen at once.
    void* x = typed_syms().creation->binding;
    return object_isnogood(x) ? nullptr : x;
}

void* dispatch_newest_object()
{
    return g_newest_object;
}

void dispatch_set_newest_object(void* x)
{
    // Null is stored too, so a failed creation does not leave the previous object as the newest.
    g_newest_object = x;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// Tries, in order, a method of the object or class, an attribute accessor, a registered-object
// method and "anything". A nonzero exact stops the search before the last two.
KIV_EXPORT messlist* typedmess_lookup_quiet(void* x, symbol* s, t_atom_long exact)
{
    if (!is_good_object(x)) {
        bug("typedmess: %s: corrupt object", selector_name(s));
        return nullptr;
    }
    kivclass* c = class_from_entry1(static_cast<object*>(x)->message_list);
    if (!c || !s)
        return nullptr;
    if (c->flags & CLASS_FLAG_OBJECT_METHODS) {
        if (method_object* mo = object_getmethod_object(x, s)) {
            // The wrapper's answer is final here: when there is none, null is returned without
            // trying attributes or "anything". The class branch below instead returns the untyped
            // entry itself, which object_method_typedfun refuses with -1.
            if (mo->entry.types[0] == atomtype_cant)
                return object_typedwrapper_get(x, s);
            return &mo->entry;
        }
    } else if (messlist* e = class_lookup_entry(c, s)) {
        if (e->types[0] == atomtype_cant) {
            if (messlist* w = class_typedwrapper_get(c, s))
                return w;
        }
        return e;
    }
    if (!(c->flags & CLASS_FLAG_NOATTRIBUTES)) {
        void* attr = nullptr;
        t_atom_long isget = 0;
        if (object_attr_method(x, s, &attr, &isget) && attr) {
            // One shared entry serves every attribute get and another every set, so the entry
            // alone does not tell which attribute is meant.
            if (object_method(attr, isget ? typed_syms().usercanget : typed_syms().usercanset))
                return isget ? mess_attr_getdump() : mess_attr_set();
            // The attribute exists but may not be used this way. Clearing exact lets the message
            // go on to "anything", even for a caller that asked for an exact match.
            exact = 0;
        }
    }
    if (exact)
        return nullptr;
    if (is_registered_selector(s)) {
        if (messlist* e = registered_selector_entry(x, s))
            return e;
    }
    return class_lookup_entry(c, typed_syms().anything);
}

KIV_EXPORT messlist* typedmess_lookup(void* x, symbol* s, t_atom_long exact)
{
    messlist* m = typedmess_lookup_quiet(x, s, exact);
    // A corrupt object is not passed on as the source of the error; the message is then posted
    // without one.
    if (!m)
        object_error(object_isnogood(x) ? nullptr : static_cast<object*>(x), "doesn't understand \"%s\"",
                     selector_name(s));
    return m;
}

// Tries the fast call, then rewrites an "obj:" selector, and finally passes the atoms raw for
// gimme or converted for other types. On the creation receiver the method is called as a
// constructor, without x, and what it returns is recorded as the newest object.
KIV_EXPORT void* typedmess_fun(void* x, messlist* m, symbol* s, t_atom_long ac, atom* av)
{
    if (!m || !m->method || !s)
        return nullptr;
    // The bool, not the result, tells whether the method ran. A method that returned null is
    // therefore not called a second time below.
    if (void* result = nullptr; typed_call_fast(x, m, s, ac, av, result))
        return result;
    if (ac < 0 || !av)
        ac = 0;
    ArgList args(ac, av);
    // An "anything" method must see the selector that was sent, so its message is not rewritten.
    if (is_registered_selector(s) && m != anything_entry(x))
        rewrite_registered_selector(m, s, args);

    // x is the creation receiver (dispatch_creation_receiver), tested cheapest first.
    void* receiver = typed_syms().creation->binding;
    const bool creating = receiver && x == receiver && is_good_object(receiver);
    if (m->types[0] == atomtype_gimme) {
        if (!creating)
            return call_method_gimme(m->method, x, s, args.count(), args.atoms());
        void* made = call_constructor_gimme(m->method, s, args.count(), args.atoms());
        dispatch_set_newest_object(made);
        return made;
    }

    // Seven values are enough: the check stops at an eighth atom and fills defaults for at most
    // seven type codes. For a float and an optional integer, the single atom 3 gives 3.0 and 0
    // with used 2.
    atom buf[7];
    t_atom_long used = 0;
    t_kiv_err err = typedmess_checkandconverttypes(m, args.count(), args.atoms(), &used, buf);
    switch (err) {
    case -3:
        if (creating) {
            // While creating, nothing is posted here. The selector is left on the receiver under
            // "missingarguments", and bad arguments are noted the same way under their own key.
            object_obex_storeflags(x, typed_syms().missingarguments, s, HASHTAB_FLAG_DATA);
            return nullptr;
        }
        object_error(error_source(x), "missing arguments for message \"%s\"", s->name);
        return nullptr;
    case -1:
        if (creating) {
            object_obex_storeflags(x, typed_syms().badarguments, s, HASHTAB_FLAG_DATA);
            return nullptr;
        }
        object_error(error_source(x), "bad arguments for message \"%s\"", s->name);
        return nullptr;
    // Extra atoms do not stop the call: used holds the number converted before the first extra
    // one. A method with one integer argument sent 1 2 3 is called with 1.
    case -2:
        if (!creating)
            object_warn(error_source(x), "extra arguments for message \"%s\"", s->name);
        break;
    default:
        break;
    }

    if (!creating)
        return ob_funcall(m->method, x, s, used, buf);
    void* made = funcall(m->method, s, used, buf);
    dispatch_set_newest_object(made);
    // The warning waits until the constructor has run, so that it can be posted for the new
    // object; the receiver stands in when none was made.
    if (err == -2) {
        if (made)
            object_warn(static_cast<object*>(made), "extra arguments creating object");
        else
            object_warn(static_cast<object*>(x), "extra arguments for message \"%s\"", s->name);
    }
    return made;
}

KIV_EXPORT void* typedmess(void* x, symbol* s, t_atom_long ac, atom* av)
{
    // Declared before the lookup, so the hold covers both the lookup and the call and ends on
    // return.
    const send_hold hold;
    messlist* m = typedmess_lookup(x, s, 0);
    return m ? typedmess_fun(x, m, s, ac, av) : nullptr;
}

// Returns -1 when there is no method, when the entry is untyped, or when a gimmeback method has no
// rv to fill. Other typed methods give 0 even if typedmess_fun rejected the arguments, and their
// result is dropped, leaving rv empty.
KIV_EXPORT t_kiv_err object_method_typedfun(void* x, messlist* m, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    if (rv) {
        rv->a_type = atomtype_none;
        rv->a_w.w_long = 0;
    }
    if (!m || !m->method)
        return -1;
    const int code = m->types[0];
    if (is_gimme_code(code)) {
        call_method_gimme_result(m->method, x, s, ac, av, rv);
        return 0;
    }
    if (code == atomtype_cant)
        return -1;
    if (code == atomtype_gimmeback) {
        if (!rv)
            return -1;
        // A gimmeback method writes its result through rv, and the word it returns is passed on as
        // the error code.
        return reinterpret_cast<t_kiv_err>(call_method_gimme_result(m->method, x, s, ac, av, rv));
    }
    typedmess_fun(x, m, s, ac, av);
    return 0;
}

KIV_EXPORT t_kiv_err object_method_typed(void* x, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    if (ac < 0 || !av)
        ac = 0;
    // Without a selector the atoms supply it: "set 5" becomes selector "set" with the atom 5,
    // while "1 2" becomes "list" with both atoms kept.
    if (!s) {
        if (ac == 0)
            return -1;  // nothing to send
        if (av[0].a_type == atomtype_symbol && av[0].a_w.w_sym) {
            s = av[0].a_w.w_sym;
            ++av;
            --ac;
        } else {
            s = typed_syms().list;
        }
    }
    auto o = static_cast<object*>(x);
    // Checked here because the lookup reads through the message list. From this point s is not
    // null, so its name can be posted.
    if (!o || !o->message_list) {
        warn("method %s called on invalid object", s->name);
        return -1;
    }
    messlist* m = typedmess_lookup(x, s, 0);
    // Cleared before the test of m, so rv is empty when the message is not understood. The earlier
    // failures return without touching it.
    if (rv) {
        rv->a_type = atomtype_none;
        rv->a_w.w_long = 0;
    }
    if (!m)
        return -1;
    const send_hold hold;
    return object_method_typedfun(x, m, s, ac, av, rv);
}

}  // extern "C"
