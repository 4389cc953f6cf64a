// attr_init: makes and registers the attribute and filter classes (in "nobox"), once.
#include <atomic>
#include <mutex>

#include "kiv/symbol.h"
#include "attrs/attr_internal.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"

namespace kiv::objects {

// Builds the attribute and filter classes once and publishes each through an atomic slot that
// other threads may read at any time. attr_init runs the make functions one by one, and the
// attr_class functions only load the slots. A null slot means that its class is not made yet or
// could not be made, so callers must check for it.
kivclass* attr_make_generic_class();
kivclass* attr_make_threadspecific_class();
kivclass* attr_make_offset_class();
kivclass* attr_make_offset_array_class();
kivclass* attr_make_filter_clip_class();
kivclass* attr_make_filter_proc_class();

namespace {

struct AttrClasses {
    std::atomic<kivclass*> generic{nullptr};
    std::atomic<kivclass*> threadspecific{nullptr};
    std::atomic<kivclass*> offset{nullptr};
    std::atomic<kivclass*> offset_array{nullptr};
    std::atomic<kivclass*> filter_clip{nullptr};
    std::atomic<kivclass*> filter_proc{nullptr};
};

// Built on first use, so the slots do not depend on the order in which static objects are
// initialised.
AttrClasses& classes()
{
    static AttrClasses k;
    return k;
}

// A class that cannot be made leaves its slot null and does not stop the others.
void make_one(std::atomic<kivclass*>& slot, kivclass* (*make)())
{
    kivclass* c = make();
    if (!c)
        return;
    class_register(attr_syms().nobox, c);
    // Stored after registration: the release store pairs with the acquire loads below, so whoever
    // gets the pointer sees a finished, registered class.
    slot.store(c, std::memory_order_release);
}

}  // namespace

kivclass* attr_class_generic()
{
    return classes().generic.load(std::memory_order_acquire);
}

kivclass* attr_class_threadspecific()
{
    return classes().threadspecific.load(std::memory_order_acquire);
}

kivclass* attr_class_offset()
{
    return classes().offset.load(std::memory_order_acquire);
}

kivclass* attr_class_offset_array()
{
    return classes().offset_array.load(std::memory_order_acquire);
}

kivclass* attr_class_filter_clip()
{
    return classes().filter_clip.load(std::memory_order_acquire);
}

kivclass* attr_class_filter_proc()
{
    return classes().filter_proc.load(std::memory_order_acquire);
}

}  // namespace kiv::objects

extern "C" {

// Answers 0 even when a class could not be made; only the null slot shows that.
KIV_EXPORT t_kiv_err attr_init(void)
{
    using namespace kiv::objects;
    static std::once_flag once;
    // A second thread calling at the same time waits here until the first has finished.
    std::call_once(once, [] {
        AttrClasses& k = classes();
        make_one(k.generic, &attr_make_generic_class);
        make_one(k.threadspecific, &attr_make_threadspecific_class);
        make_one(k.offset, &attr_make_offset_class);
        make_one(k.offset_array, &attr_make_offset_array_class);
        make_one(k.filter_clip, &attr_make_filter_clip_class);
        make_one(k.filter_proc, &attr_make_filter_proc_class);
        // The results are dropped: the calls only enter these names in the symbol table.
        gensym("atom_long");
        gensym("get_ext");
        gensym("set_ext");
        // Dispatch reaches attribute accessors through these two entries.
        set_attr_entries(as_method(&object_attr_getdump), as_method(&object_attr_setvalueof));
    });
    return 0;
}

}  // extern "C"
