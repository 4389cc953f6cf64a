// The "mappings" box: switches the mapping mode of its top-level patcher ("midi 1", "key 0"),
// reads and writes mapping files ("read", "write", with a file name or the dialog), and loads
// the file named by its "file" attribute.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/qelem.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

struct t_mappings_box {
    object ob;
    void* obex;
    object* top;  // found on first use
    symbol* file;
};

// Looks the patcher up through "#P" and keeps its top-level patcher. A failed lookup stores
// nothing, so the next call tries again; until one succeeds the callers do nothing.
object* box_top(t_mappings_box* x)
{
    if (!x->top) {
        void* p = nullptr;
        if (object_obex_lookup(x, gensym("#P"), &p) == 0 && p)
            x->top = reinterpret_cast<object*>(jpatcher_gettoppatcher(static_cast<t_jpatcher*>(p)));
    }
    return x->top;
}

// Gives the empty name when the argument is missing or no symbol. Loading and saving take that as
// a request for the dialog.
symbol* box_file_argument(short argc, atom* argv)
{
    return argc > 0 && argv && atom_gettype(argv) == atomtype_symbol ? atom_getsym(argv) : gensym("");
}

// Handles both "midi" and "key": the message name in s is passed on as the source type. A first
// argument that is no number is ignored.
void box_mode(t_mappings_box* x, symbol* s, short argc, atom* argv)
{
    if (argc < 1 || !argv || (atom_gettype(argv) != atomtype_long && atom_gettype(argv) != atomtype_float))
        return;
    if (object* top = box_top(x))
        parameter_map_mappingenabled(top, s, atom_getlong(argv) != 0 ? 1 : 0);
}

void box_doread(t_mappings_box* x, symbol*, short argc, atom* argv)
{
    if (object* top = box_top(x))
        parameter_map_loadmappings(top, box_file_argument(argc, argv));
}

void box_dowrite(t_mappings_box* x, symbol*, short argc, atom* argv)
{
    if (object* top = box_top(x))
        parameter_map_savemappings(top, box_file_argument(argc, argv));
}

// Reduces the arguments to one symbol and leaves the file work, with its possible dialog, to
// box_doread through defer_low. Further arguments are dropped.
void box_read(t_mappings_box* x, symbol*, short argc, atom* argv)
{
    atom a;
    atom_setsym(&a, box_file_argument(argc, argv));
    defer_low(x, as_method(&box_doread), nullptr, 1, &a);
}

void box_write(t_mappings_box* x, symbol*, short argc, atom* argv)
{
    atom a;
    atom_setsym(&a, box_file_argument(argc, argv));
    defer_low(x, as_method(&box_dowrite), nullptr, 1, &a);
}

// A name loads that file; the attribute keeps its value. The empty name clears it.
t_kiv_err mappings_file_set(t_mappings_box* x, void*, t_atom_long ac, atom* av)
{
    // The count is cut to 0 or 1 before the cast, so a large one cannot be truncated to a wrong
    // short.
    symbol* name = box_file_argument(static_cast<short>(ac > 0 ? 1 : 0), av);
    // Handled apart because an empty name passed on to box_doread would open the dialog. Clearing
    // leaves the loaded mappings alone.
    if (!*name->name) {
        x->file = name;
        return 0;
    }
    atom a;
    atom_setsym(&a, name);
    defer_low(x, as_method(&box_doread), nullptr, 1, &a);
    return 0;
}

void* mappings_box_new(symbol* s, short argc, atom* argv)
{
    auto* x = static_cast<t_mappings_box*>(object_alloc(class_findbyname(gensym("box"), gensym("mappings"))));
    if (!x)
        return nullptr;
    // Set before the attribute arguments are processed, as the setter leaves the field unchanged
    // when it is given a name.
    x->file = gensym("");
    attr_args_process(x, argc, argv);
    return x;
}

}  // namespace

void mappings_box_initclass()
{
    // Makes a second call harmless, since the class is registered only once.
    if (class_findbyname(gensym("box"), gensym("mappings")))
        return;
    kivclass* c = class_new("mappings", as_method(&mappings_box_new), nullptr, sizeof(t_mappings_box), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_mappings_box, obex));
    // Both names share one handler, which tells them apart by the message name it receives.
    class_addmethod(c, as_method(&box_mode), "midi", atomtype_gimme, 0);
    class_addmethod(c, as_method(&box_mode), "key", atomtype_gimme, 0);
    class_addmethod(c, as_method(&box_read), "read", atomtype_gimme, 0);
    class_addmethod(c, as_method(&box_write), "write", atomtype_gimme, 0);
    // The null getter leaves reading to the field at the given offset, while writing goes through
    // mappings_file_set so that a name starts a load.
    class_addattr(c, attr_offset_new("file", gensym("symbol"), 0, nullptr, as_method(&mappings_file_set),
                                     offsetof(t_mappings_box, file)));
    class_attr_addattr_parse(c, "file", "style", gensym("symbol"), 0, "file");
    class_attr_addattr_parse(c, "file", "label", gensym("symbol"), 0, "\"Mappings File\"");
    class_attr_addattr_parse(c, "file", "save", gensym("long"), 0, "1");
    // The program's hook adds the window ("dblclick", "open").
    run_class_registration(c);
    // Comes last, so the class is registered with its methods and attributes complete, including
    // those the hook adds.
    class_register(gensym("box"), c);
}

}  // namespace kiv::params
