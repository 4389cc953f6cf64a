// The "eventreporter" box, which reports the current event context as a message, and the
// global event notifier through which input events reach their listeners.
#include <mutex>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/app_patcher_interface.h"
#include "classes/method_call.h"
#include "objects/patcher_query.h"

using kiv::objects::as_method;

namespace {

// The object header has to stay the first member, since the same pointer is used as the object and
// as this struct.
struct t_eventreporter {
    object ob;
    void* outlet;
};
static_assert(sizeof(t_eventreporter) == 40, "an event reporter is five words");

std::mutex s_reporter_mutex;
kivclass* s_reporter_class = nullptr;

std::mutex s_notifier_mutex;
kivclass* s_notifier_class = nullptr;
void* s_notifier = nullptr;

constexpr const char* kNotifierClassName = "##global_eventnotifier##";

symbol* kind_name(t_atom_long kind)
{
    static const char* const names[] = {"class_unknown", "class_startup", "class_ui",
                                        "class_queue",   "class_scheduler", "class_sysqueue",
                                        "class_audio",   "class_midi",      "class_loading"};
    // The kind is the index into names, so the table must keep the order and length of the
    // EVENTCONTEXT_KIND_ values: 0 gives class_unknown, while a negative kind or one past
    // EVENTCONTEXT_KIND_LOADING gives class_other.
    if (kind >= 0 && kind <= EVENTCONTEXT_KIND_LOADING)
        return gensym(names[kind]);
    return gensym("class_other");
}

symbol* variant_name(t_atom_long variant)
{
    switch (variant) {
    case EVENTCONTEXT_VARIANT_NONE: return gensym("variant_none");
    case EVENTCONTEXT_VARIANT_COMMAND: return gensym("variant_command");
    case EVENTCONTEXT_VARIANT_MOUSE: return gensym("variant_mouse");
    case EVENTCONTEXT_VARIANT_KEYBOARD: return gensym("variant_keyboard");
    case EVENTCONTEXT_VARIANT_ENTERTEXT: return gensym("variant_entertext");
    case EVENTCONTEXT_VARIANT_PAINT: return gensym("variant_paint");
    case EVENTCONTEXT_VARIANT_WINDOW: return gensym("variant_window");
    case EVENTCONTEXT_VARIANT_CONSTRUCTION: return gensym("variant_construction");
    case EVENTCONTEXT_VARIANT_LOADBANG: return gensym("variant_loadbang");
    case EVENTCONTEXT_VARIANT_KIVTILDE: return gensym("variant_kivtilde");
    case EVENTCONTEXT_VARIANT_AQVD: return gensym("variant_aqvd");
    default: return gensym("variant_other");
    }
}

// A symbol attribute, or `fallback` when it is missing or empty.
symbol* name_or(void* x, const char* attr, const char* fallback)
{
    symbol* s = object_attr_getsym(x, gensym(attr));
    return (s && s->name && s->name[0]) ? s : gensym(fallback);
}

}  // namespace

extern "C" {

void* eventreporter_new(symbol*, t_atom_long, atom*)
{
    if (!s_reporter_class)
        return nullptr;
    auto x = static_cast<t_eventreporter*>(object_alloc(s_reporter_class));
    if (x)
        x->outlet = outlet_new(x, nullptr);
    return x;
}

void eventreporter_anything(void* xv, symbol*, t_atom_long, atom*)
{
    auto x = static_cast<t_eventreporter*>(xv);
    symbol* none = gensym("<none>");
    // Every slot starts as the none symbol and keeps it when its lookup cannot be made, so the
    // message has six arguments in every case; with no context, five are that symbol and the value
    // is 0.
    symbol* names[5] = {none, none, none, none, none};  // kind, variant, class, patcher, project
    t_atom_long value = 0;
    t_eventcontext* ec = eventcontext_get();
    if (!ec) {
        object_post(&x->ob, "no event context");
    } else {
        names[0] = kind_name(ec->kind);
        names[1] = variant_name(ec->variant);
        value = ec->value;
        void* data = ec->data;
        // The context's object may be absent or no longer valid; then class, patcher and project
        // all keep the none symbol, while kind, variant and value are still reported.
        if (data && !object_isnogood(data)) {
            names[2] = object_classname(data);
            object* patcher = kiv::objects::object_own_patcher(data);
            object* top = patcher ? interface_jpatcher_get_toppatcher(patcher) : nullptr;
            if (top) {
                names[3] = name_or(top, "filename", "patcher_untitled");
                void* project = object_attr_getobj(top, gensym("project"));
                if (project && !object_isnogood(project))
                    names[4] = name_or(project, "name", "project_untitled");
            } else if (!patcher && object_classname(data) == gensym("project")) {
                // An object without a patcher that is itself a project names itself; one whose
                // patcher has no top patcher leaves both slots alone.
                names[4] = name_or(data, "name", "project_untitled");
            }
        }
    }
    // The value sits third in the list, so from there on each name goes one place after its index:
    // names[2] lands in out[3].
    atom out[6];
    atom_setsym(&out[0], names[0]);
    atom_setsym(&out[1], names[1]);
    atom_setlong(&out[2], value);
    atom_setsym(&out[3], names[2]);
    atom_setsym(&out[4], names[3]);
    atom_setsym(&out[5], names[4]);
    outlet_anything(x->outlet, gensym("event"), 6, out);
}

// Returns 0 on success and also when the class already exists. The class pointer is stored last,
// so a failed class_new leaves it null and a later call tries again.
t_kiv_err eventreporter_init(void)
{
    std::lock_guard<std::mutex> hold(s_reporter_mutex);
    if (s_reporter_class)
        return 0;
    kivclass* c = class_new("eventreporter", as_method(&eventreporter_new), nullptr,
                            sizeof(t_eventreporter), nullptr, atomtype_gimme, 0);
    if (!c)
        return -1;
    class_addmethod(c, as_method(&eventreporter_anything), "anything", atomtype_gimme, 0);
    class_register(gensym("box"), c);
    s_reporter_class = c;
    return 0;
}

void* global_eventnotifier_new(void)
{
    return s_notifier_class ? object_alloc(s_notifier_class) : nullptr;
}

void global_eventnotifier_free(void*) {}

// Unlike eventreporter_init, 1 means success and 0 failure. Class, instance and symbol binding are
// made in that order, and a repeated call returns 1 as long as the binding still points to the
// instance.
t_atom_long global_eventnotifier_init(void)
{
    std::lock_guard<std::mutex> hold(s_notifier_mutex);
    symbol* binding = gensym("##eventnotifier##");
    if (s_notifier_class && s_notifier && binding->binding == s_notifier)
        return 1;
    // If an earlier call registered the class but got no instance, this step is skipped and only
    // the instance is tried again.
    if (!s_notifier_class) {
        kivclass* c = class_new(kNotifierClassName, as_method(&global_eventnotifier_new),
                                as_method(&global_eventnotifier_free), sizeof(object), nullptr, 0);
        if (!c)
            return 0;
        class_register(gensym("nobox"), c);
        s_notifier_class = c;
    }
    // An instance already exists but the symbol is bound to something else: report failure and
    // leave that binding as it is.
    if (s_notifier)
        return 0;
    s_notifier = global_eventnotifier_new();
    if (!s_notifier)
        return 0;
    binding->binding = s_notifier;
    return 1;
}

}  // extern "C"
