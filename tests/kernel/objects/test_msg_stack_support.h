// A small patch for the message debugger's tests: a sender with one outlet, a receiver with
// two extra inlets, and a fake application whose "run" plays scripted commands until "quit".
#pragma once

#include <functional>
#include <vector>

#include "kiv/inlet.h"
#include "kiv/kernel.h"
#include "kiv/msgstack.h"
#include "kiv/outlet.h"
#include "classes/method_call.h"
#include "objects/obex_container.h"
#include "messages/msg_stack_internal.h"
#include "messages/outlet_internal.h"

namespace kiv::test {

struct sender {
    object ob;
    void* out;
};

// What the receiver saw of the stack while its "bang" ran.
struct bang_seen {
    t_atom_long receiver_on_stack;
    t_atom_long sender_on_stack;
    object* top_destination;
    object* top_source;
    long top_outlet_number;
};

struct receiver {
    object ob;
    std::vector<bang_seen>* seen;
};

inline void receiver_bang(receiver* x)
{
    t_msg_stack* stack = msg_stack_current();
    t_msg_stack_node* top = stack ? stack->top : nullptr;
    x->seen->push_back({msg_stack_contains_object(x), 0, top ? top->destination : nullptr,
                        top ? top->source : nullptr, top ? top->outlet_number : -1});
    if (top)
        x->seen->back().sender_on_stack = msg_stack_contains_object(top->source);
}

// The application's nested loop: each "run" takes the next scripted step and plays it; a
// step must end the loop (a debugger command that sends "quit").
struct fake_app {
    object ob;
    long runs;
    long quits;
    long running;
    std::vector<std::function<void()>>* script;
};

inline void app_run(fake_app* x)
{
    ++x->runs;
    x->running = 1;
    while (x->running && !x->script->empty()) {
        auto step = x->script->front();
        x->script->erase(x->script->begin());
        step();
    }
    x->running = 0;
}

inline void app_quit(fake_app* x)
{
    ++x->quits;
    x->running = 0;
}

class DebuggerPatch {
public:
    DebuggerPatch()
    {
        using kiv::objects::as_method;
        static kivclass* s_sender = nullptr;
        static kivclass* s_receiver = nullptr;
        static kivclass* s_app = nullptr;
        if (!s_sender) {
            s_sender = class_new("dbg_sender", nullptr, nullptr, sizeof(sender), nullptr, 0);
            class_register(gensym("nobox"), s_sender);
            s_receiver = class_new("dbg_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
            class_addmethod(s_receiver, as_method(&receiver_bang), "bang", 0);
            class_register(gensym("nobox"), s_receiver);
            s_app = class_new("dbg_app", nullptr, nullptr, sizeof(fake_app), nullptr, 0);
            class_addmethod(s_app, as_method(&app_run), "run", atomtype_cant, 0);
            class_addmethod(s_app, as_method(&app_quit), "quit", atomtype_cant, 0);
            class_register(gensym("nobox"), s_app);
        }
        src = static_cast<sender*>(object_alloc(s_sender));
        src->out = outlet_new(src, nullptr);
        dst = static_cast<receiver*>(object_alloc(s_receiver));
        dst->seen = &seen;
        inlet_new(dst, nullptr);               // inlet 1
        inlet_new(dst, nullptr);               // inlet 2
        inlet2 = inlet_nth_of(dst, 2);
        outlet_add(src->out, inlet2);
        app = static_cast<fake_app*>(object_alloc(s_app));
        app->script = &script;
        saved_app = gensym("kivapplication")->binding;
        gensym("kivapplication")->binding = app;
    }
    ~DebuggerPatch()
    {
        gensym("kivapplication")->binding = saved_app;
        object_free(src);
        object_free(dst);
        object_free(app);
    }

    // The inlet at position n (1 = first extra inlet) of the object.
    static void* inlet_nth_of(receiver* x, int n)
    {
        auto in = static_cast<kiv::objects::inlet_shape*>(x->ob.inlets);
        for (int i = 1; in && i < n; ++i)
            in = static_cast<kiv::objects::inlet_shape*>(in->next);
        return in;
    }
    t_dll* connection() { return static_cast<t_outlet*>(src->out)->connections; }

    sender* src = nullptr;
    receiver* dst = nullptr;
    void* inlet2 = nullptr;
    fake_app* app = nullptr;
    void* saved_app = nullptr;
    std::vector<bang_seen> seen;
    std::vector<std::function<void()>> script;
};

}  // namespace kiv::test
