// Message requests of the background-task pool: the record with its atom copies, and the
// task and completion that send its two messages.

#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "sched/backgroundtask_internal.h"

namespace kiv::backgroundtask {
namespace {

// A copy of the atoms in a new block, or null for none. False when it cannot be made.
bool copy_atoms(t_atom_long ac, const atom* av, atom** out)
{
    *out = nullptr;
    // Success with a null block means there was nothing to copy, so the caller must take the count
    // from the block and not from its own argument.
    if (ac <= 0 || !av)
        return true;
    *out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(atom)));
    if (!*out)
        return false;
    // Only the atoms are copied; whatever their pointers refer to is still shared with the caller.
    for (t_atom_long i = 0; i < ac; ++i)
        (*out)[i] = av[i];
    return true;
}

// First argument types that take the whole message: gimme, and the flag bits above 64.
constexpr int kFirstFlagType = 65;

void send(object* target, symbol* s, t_atom_long ac, atom* av)
{
    if (!target)
        return;
    // Without a selector the atoms decide: "foo 1 2" sends foo with 1 and 2, while "1 2" sends
    // list with both. Just the local av moves forward; the record keeps the start of the block,
    // which method_caller_free needs.
    if (!s) {
        if (ac <= 0 || !av)
            return;
        if (av[0].a_type == atomtype_symbol) {
            s = av[0].a_w.w_sym;
            ++av;
            --ac;
        } else {
            s = gensym("list");
        }
    }
    if (object_isnogood(target) || !object_class(target)) {
        object_warn(nullptr, "method %s called on invalid object", s->name);
        return;
    }
    method_object* mo = object_getmethod_object(target, s);
    messlist* m = mo ? method_object_getmesslist(mo) : nullptr;
    if (!m || !m->method)
        return;
    // The cast keeps type bytes of 128 and up positive. As a signed char, 0x80 would read as -128
    // and fail the flag test below.
    const int first = static_cast<unsigned char>(m->types[0]);
    if (first == atomtype_gimme || first >= kFirstFlagType) {
        m->method(target, s, ac, av);
        return;
    }
    if (first == atomtype_cant || first == atomtype_gimmeback)
        return;
    // The method's return value lands here and is dropped, as a message request has no way to
    // report it.
    atom result{};
    object_method_typedfun(target, m, s, ac, av, &result);
}

}  // namespace

void method_caller_task(void* owner, void*, t_backgroundtask_request*)
{
    auto* m = static_cast<MessageRecord*>(owner);
    send(m->target, m->selector, m->ac, m->av);
}

// Runs on the worker straight after the task, or on the main thread if the request has the
// main-thread flag. A null completion target makes send return at once, so the completion message
// is optional.
void method_caller_complete(void* owner, void*, t_backgroundtask_request*)
{
    auto* m = static_cast<MessageRecord*>(owner);
    send(m->completion_target, m->completion_selector, m->completion_ac, m->completion_av);
}

// The pool calls this for requests whose task is method_caller_task. It also clears up a
// half-built record, where a copy that was not made is still null.
void method_caller_free(MessageRecord* record)
{
    if (!record)
        return;
    sysmem_freeptr(record->av);
    sysmem_freeptr(record->completion_av);
    sysmem_freeptr(record);
}

}  // namespace kiv::backgroundtask

extern "C" KIV_EXPORT t_kiv_err backgroundtask_execute_method(object* target, symbol* s, t_atom_long ac, atom* av,
                                                              object* completion_target, symbol* completion_s,
                                                              t_atom_long completion_ac, atom* completion_av,
                                                              t_backgroundtask_request** request, t_atom_ulong flags)
{
    using namespace kiv::backgroundtask;
    if (request)
        *request = nullptr;
    auto* m = reinterpret_cast<MessageRecord*>(sysmem_newptrclear(sizeof(MessageRecord)));
    if (!m)
        return -1;
    m->target = target;
    m->selector = s;
    m->completion_target = completion_target;
    m->completion_selector = completion_s;
    if (!copy_atoms(ac, av, &m->av) || !copy_atoms(completion_ac, completion_av, &m->completion_av)) {
        method_caller_free(m);
        return -1;
    }
    // A count without a block becomes 0, so 3 atoms passed with a null av are sent as none.
    m->ac = m->av ? ac : 0;
    m->completion_ac = m->completion_av ? completion_ac : 0;
    const t_kiv_err err =
        backgroundtask_execute(m, nullptr, method_caller_task, method_caller_complete, request, flags);
    // The pool refuses a request only before queueing it, so on an error the record still belongs
    // to this function. After success the pool owns it and a worker may already have freed it: do
    // not touch m then.
    if (err != 0)
        method_caller_free(m);
    return err;
}
