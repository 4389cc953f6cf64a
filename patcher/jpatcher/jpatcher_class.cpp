// The "jpatcher" class: constructor, free function, the messages it needs itself, and its
// attribute table.
#include <mutex>

#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jlegacytext.h"
#include "kiv/jnewobject.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "messages/patcher_messages.h"

namespace kiv::patcher {
namespace {

// Builds the patcher class once and keeps it for jpatcher_class to hand out. jpatcher_initclass
// creates the class, adds attributes and messages, registers it, and only then makes the id and
// global name tables. The class pointer is stored last, so it stays null until setup has
// succeeded. The small helpers here serve the other patcher code.
kivclass* s_class = nullptr;
t_pt s_default_grid{15, 15};

void* jpatcher_getassoc(t_jpatcher* x)
{
    return x->assoc;
}

void jpatcher_setassoc(t_jpatcher* x, object* assoc)
{
    x->assoc = assoc;
}

}  // namespace

kivclass* jpatcher_class()
{
    return s_class;
}

t_pt default_gridsize()
{
    return s_default_grid;
}

void notify(t_jpatcher* x, const char* what)
{
    object_notify(x, gensym(what), nullptr);
}

void make_tables()
{
    make_id_table();
    make_globalname_table();
}

}  // namespace kiv::patcher

extern "C" t_kiv_err jpatcher_initclass(void)
{
    using namespace kiv::patcher;
    using kiv::objects::as_method;
    // Makes repeated calls harmless: a second one returns 0 without building another class.
    if (s_class)
        return 0;
    kivclass* c = class_new("jpatcher", as_method(&jpatcher_new), as_method(&jpatcher_free), sizeof(t_jpatcher),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_obexoffset_set(c, offsetof(t_jpatcher, obex));
    class_addmethod(c, as_method(&jpatcher_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getassoc), "getassoc", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_setassoc), "setassoc", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getoverriddenprototype), "getoverriddenprototype", atomtype_cant, 0);
    add_attributes(c);
    add_cord_messages(c);
    add_port_messages(c);
    add_tree_messages(c);
    add_loadbang_messages(c);
    add_view_messages(c);
    add_patcher_messages(c);
    add_file_messages(c);
    add_filelist_messages(c);
    add_cordbag_messages(c);
    add_editing_messages(c);
    add_script_messages(c);
    jpatcher_registerinternals(c);
    add_device_messages(c);
    // On failure the class is freed and s_class is still null, so a later call starts afresh, and
    // no tables have been made yet.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    make_tables();
    label_patcher_messages(c);
    s_class = c;
    return 0;
}
