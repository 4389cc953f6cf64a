// The preset box in patchers loaded from JSON text, with test boxes around it: "tdial" keeps a
// number and takes part in presets, "trecord" logs what reaches it, and "pattrstorage" stands in
// for the storage box a preset box can hand its slots to. What they are sent goes to one log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jaccess.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/jpreset.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/preset_capture.h"
#include "kiv/sysmem.h"
#include "preset/preset_box.h"
#include "support/atoms.h"

namespace kiv::test::preset {

using kiv::controls::preset::t_preset;
using kiv::objects::as_method;

// Every test box appends to this one list, so entries keep the order in which messages arrived
// across boxes. It lives as long as the process and is returned by reference, so a test can empty
// it between steps; loading a Patch empties it too.
inline std::vector<std::string>& sent()
{
    static std::vector<std::string> log;
    return log;
}

// Puts a space before each atom, so the result can be appended straight to a selector: one long 3
// gives " 3", and "store" becomes "store 3". An empty list gives an empty string, and atoms other
// than longs and symbols show as "?".
inline std::string text_of(long ac, const atom* av)
{
    std::string out;
    for (long i = 0; i < ac; ++i) {
        out += " ";
        if (atom_gettype(av + i) == atomtype_long)
            out += std::to_string(atom_getlong(av + i));
        else if (atom_gettype(av + i) == atomtype_symbol)
            out += atom_getsym(av + i)->name;
        else
            out += "?";
    }
    return out;
}

// The t_jbox has to stay the first member, because pointers to these structs are cast to and from
// object and t_jbox pointers.
struct tdial {
    t_jbox b;
    t_atom_long value;
    // Lets a dial accept records stored under another class name: with "knob" here, a record for
    // "knob" reaches it although its class is "tdial".
    symbol* realclass;
    symbol* tag;
    object* poke;  // a preset box this dial sends "store", "clear" and "int" to when it is set
};

inline std::string name_of(t_jbox* b)
{
    return b->b_name && b->b_name->name[0] ? b->b_name->name : "?";
}

// Logs before poking, so the recalled value is in the log whatever the poked box does. Slots 5, 1
// and 2 differ so that a nested store, clear or recall that got through would each leave its own
// trace.
inline void tdial_int(tdial* x, t_atom_long v)
{
    x->value = v;
    sent().push_back(name_of(&x->b) + " int " + std::to_string(v));
    if (object* p = x->poke) {
        atom a = L(5);
        object_method_typed(p, gensym("store"), 1, &a, nullptr);
        a = L(1);
        object_method_typed(p, gensym("clear"), 1, &a, nullptr);
        a = L(2);
        object_method_typed(p, gensym("int"), 1, &a, nullptr);
    }
}

// The value handed over here comes back through tdial_int on recall. A value of 10 is kept as "5
// @d1 tdial int 10", where 5 counts the atoms that follow up to the value, less the count itself.
inline void tdial_preset(tdial* x)
{
    preset_int(&x->b.b_ob, x->value);
}

// Has no "preset" method, so a store without cords passes it over and it can sit on an outlet as a
// pure listener.
struct trecord {
    t_jbox b;
};

inline void trecord_int(trecord* x, t_atom_long v)
{
    sent().push_back(name_of(&x->b) + " got " + std::to_string(v));
}

struct tpattr {
    t_jbox b;
};

inline void tpattr_message(tpattr*, symbol* s, long ac, atom* av)
{
    sent().push_back(std::string("pattrstorage ") + s->name + text_of(ac, av));
}

// Allocates a new array on each call and keeps no pointer to it, so releasing it falls to the
// caller.
inline void tpattr_usedslotlist(tpattr*, long* count, long** slots)
{
    *count = 2;
    *slots = reinterpret_cast<long*>(sysmem_newptr(2 * sizeof(long)));
    (*slots)[0] = 2;
    (*slots)[1] = 5;
}

// Slot 5 is in use but has the empty symbol as its name, which is not a null pointer; the tests
// expect the preset box to treat it as unnamed.
inline symbol* tpattr_slotname(tpattr*, t_atom_long n)
{
    return gensym(n == 2 ? "soft" : "");
}

// Holds one class pointer per box type, so box_new can find its class from T alone. It is null
// until box_class<T> has run, and box_new then returns null.
template <class T>
kivclass*& class_of()
{
    static kivclass* c = nullptr;
    return c;
}

template <class T>
void* box_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    kivclass* c = class_of<T>();
    if (!d || !c)
        return nullptr;
    auto* x = static_cast<T*>(object_alloc(c));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    // Makes the box itself the receiver of what arrives at its first inlet, so a cord from the
    // preset box ends in methods such as trecord_int.
    x->b.b_firstin = &x->b.b_ob;
    // Attributes from the box text are applied once the box part is set up and before jbox_ready
    // declares the box complete.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

template <class T>
void box_free(T* x)
{
    jbox_free(&x->b);
}

// Leaves registration to the caller, so that methods and attributes can be added first.
template <class T>
kivclass* box_class(const char* name)
{
    kivclass* c = class_new(name, as_method(&box_new<T>), as_method(&box_free<T>), sizeof(T), nullptr, atomtype_gimme, 0);
    // Makes the constructor receive the box's dictionary among its arguments; box_new gives up
    // without one.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_of<T>() = c;
    return c;
}

inline void make_test_classes()
{
    kivclass* d = box_class<tdial>("tdial");
    class_addmethod(d, as_method(&tdial_int), "int", atomtype_long, 0);
    class_addmethod(d, as_method(&tdial_preset), "preset", 0);
    class_addattr(d, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(tdial, value)));
    class_addattr(d, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdial, realclass)));
    class_addattr(d, attr_offset_new("tag", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdial, tag)));
    class_register(gensym("box"), d);
    kivclass* r = box_class<trecord>("trecord");
    class_addmethod(r, as_method(&trecord_int), "int", atomtype_long, 0);
    class_register(gensym("box"), r);
    kivclass* p = box_class<tpattr>("pattrstorage");
    for (const char* m : {"store", "int", "delete", "read", "write"})
        class_addmethod(p, as_method(&tpattr_message), m, atomtype_gimme, 0);
    // These two take raw pointers or return one, so they are marked as not callable by typed
    // messages.
    class_addmethod(p, as_method(&tpattr_usedslotlist), "usedslotlist", atomtype_cant, 0);
    class_addmethod(p, as_method(&tpattr_slotname), "slotname_get", atomtype_cant, 0);
    class_register(gensym("box"), p);
}

class PresetLayers : public EditorLayers {
public:
    // As a gtest environment this runs once before the tests, so the box classes are registered by
    // the time a Patch loads its text.
    void SetUp() override
    {
        EditorLayers::SetUp();
        jpreset_initclass();
        make_test_classes();
    }
};

// Box texts of the test patchers.
inline std::string ui(const char* id, const char* cls, const char* name, const std::string& extra = "")
{
    // The extra text lands after the last key inside the box, so it has to begin with a comma, as
    // in ', "value": 6'.
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": ")" + cls + R"(", "varname": ")" + name +
           R"(", "patching_rect": [10.0, 10.0, 40.0, 20.0])" + extra + "}}";
}

inline std::string newobj(const char* id, const char* text)
{
    return std::string(R"({"box": {"id": ")") + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [10.0, 10.0, 80.0, 22.0]}})";
}

// The id is fixed because cords and Patch::preset() refer to "obj-p", so a patch should hold one
// such box.
inline std::string preset(const std::string& extra = "")
{
    return R"({"box": {"id": "obj-p", "kivclass": "preset", "patching_rect": [100.0, 100.0, 100.0, 40.0])" + extra +
           "}}";
}

inline std::string cord(const char* from, int outlet, const char* to)
{
    return std::string(R"({"patchline": {"source": [")") + from + R"(", )" + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", 0]}})";
}

inline std::string patch(const std::vector<std::string>& boxes, const std::vector<std::string>& lines = {})
{
    auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts)
            out += (out.empty() ? "" : ", ") + p;
        return out;
    };
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [)" + join(boxes) +
           R"(], "lines": [)" + join(lines) + "]}}";
}

// A loaded test patcher, freed with this object.
class Patch {
public:
    // The log is emptied after loading, so messages sent while the patcher was built don't show up
    // in a test's expectations.
    explicit Patch(const std::string& text) : p_(load_patch(text)) { sent().clear(); }
    ~Patch()
    {
        if (p_)
            object_free(p_);
    }
    // A copy would free the same patcher a second time.
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    t_jpatcher* patcher() const { return p_; }
    object* box(const char* id) const
    {
        t_jbox* b = p_ ? box_with_id(p_, id) : nullptr;
        return b ? jbox_get_object(reinterpret_cast<object*>(b)) : nullptr;
    }
    t_preset* preset() const { return reinterpret_cast<t_preset*>(box("obj-p")); }
    // The cast is unchecked: the id has to name a "tdial" box, and an unknown id gives null.
    tdial* dial(const char* id) const { return reinterpret_cast<tdial*>(box(id)); }

private:
    t_jpatcher* p_;
};

inline void send(void* x, const char* selector, std::vector<atom> args = {})
{
    object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()), args.empty() ? nullptr : args.data(),
                        nullptr);
}

// The slot's atoms as text (objects shown by the varname of their box).
inline std::string slot_text(t_preset* x, long n)
{
    t_preobj* slot = kiv::controls::preset::slot_at(x, n);
    if (!slot)
        return "<none>";
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(slot->atoms, &ac, &av);
    std::string out;
    for (long i = 0; i < ac; ++i) {
        out += i ? " " : "";
        if (atom_gettype(av + i) == atomtype_object)
            out += av[i].a_w.w_obj ? "@" + name_of(reinterpret_cast<t_jbox*>(av[i].a_w.w_obj)) : "@null";
        else
            out += text_of(1, av + i).substr(1);
    }
    return out;
}

}  // namespace kiv::test::preset
