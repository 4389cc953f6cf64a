// The send box: every message it gets goes through the hub of its name to all receivers of
// that name. "preset" gathers the preset records of the objects below the receivers as
// records of this send.
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/forward_methods.h"
#include "kiv/preset_capture.h"
#include "kiv/through.h"
#include "sendreceive/named_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Forwards what it receives to a hub that send_new obtains and send_free detaches from. The
// message preset is handled apart: send_preset puts a temporary binbuf in place of the capture
// buffer, sends preset through the hub, and has copy_records rewrite what was stored so that it
// belongs to this box.
struct t_send {
    object ob;
    t_through* hub;
    t_scheduler* scheduler;
    void* device;
};

kivclass* make_send_class();

void send_message(t_send* x, symbol* s, long ac, atom* av)
{
    through_scheduler_sendit(x->hub, x->scheduler, x->device, 0, s, ac, av);
}

// Copies the records of `from` into `to` as records of x: the object and class atoms that
// open each record become x and "send".
void copy_records(t_send* x, binbuf* from, binbuf* to)
{
    std::vector<atom> record;
    auto flush = [&] {
        // Lets the closing flush do nothing when the last record ended in a semicolon.
        if (record.empty())
            return;
        // A record such as object, class, set, 5 becomes x, send, set, 5; a record of one atom
        // gets the object alone.
        atom_setobj(&record[0], x);
        if (record.size() > 1)
            atom_setsym(&record[1], gensym("send"));
        // The limit also keeps the size within the short that binbuf_insert is given.
        if (record.size() > 4096)
            object_error(&x->ob, "preset record of %zu atoms is too long", record.size());
        else
            binbuf_insert(to, nullptr, static_cast<short>(record.size()), record.data());
        record.clear();
    };
    long index = 0;
    long word = 0;
    atom a;
    while (binbuf_getatom(from, &index, &word, &a) == 0) {
        if (a.a_type == atomtype_semicolon)
            flush();
        else
            record.push_back(a);
    }
    flush();
}

void send_preset(t_send* x)
{
    binbuf* gathered = binbuf_new();
    if (!gathered)
        return;
    // Read before the swap, as afterwards the call would find gathered. The raw binding is kept
    // separately in was because it may hold something other than a binbuf, for which capture is
    // null.
    binbuf* capture = preset_capture_get();
    void* was = preset_capture_set(gathered);
    through_scheduler_sendit(x->hub, x->scheduler, nullptr, THROUGH_FLAG_LOCAL_ONLY, gensym("preset"), 0, nullptr);
    // Without a capture buffer the gathered records are discarded.
    if (capture)
        copy_records(x, gathered, capture);
    // Restored before gathered is freed, so that the binding is not left pointing at freed memory.
    preset_capture_set(was);
    freeobject(gathered);
}

void send_assist(t_send* x, void*, long, long, char* s)
{
    std::snprintf(s, kiv::objects::kAssistSize, "Message to Send to receive %s", through_name(x->hub)->name);
}

t_atom_long send_checkin(t_send*)
{
    return 0;
}

void send_nothing(t_send*) {}

void send_free(t_send* x)
{
    through_detach(x->hub);
}

void* send_new(symbol* s)
{
    auto* x = static_cast<t_send*>(object_alloc(kiv::objects::box_class<make_send_class>()));
    if (!x)
        return nullptr;
    x->scheduler = scheduler_fromobject(x);
    // A box without a hub is not kept, which is why send_message and send_assist use hub untested.
    if (!(x->hub = through_new(s))) {
        object_free(x);
        return nullptr;
    }
    return x;
}

kivclass* make_send_class()
{
    kivclass* c =
        class_new("send", as_method(&send_new), as_method(&send_free), sizeof(t_send), nullptr, atomtype_symbol, 0);
    if (!c)
        return nullptr;
    kiv::objects::Forward<t_send, send_message>::add(c);
    add_method(c, &send_preset, "preset");
    add_method(c, &send_assist, "assist", atomtype_cant);
    add_method(c, &send_checkin, "checkin", atomtype_cant);
    add_method(c, &send_nothing, "dblclick", atomtype_cant);
    add_method(c, &send_nothing, "objectspecific_enumerate", atomtype_cant);
    add_method(c, &send_nothing, "objectspecific_itemchosen", atomtype_cant);
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    return c;
}

}  // namespace

namespace kiv::objects {

void send_initclass()
{
    if (kivclass* c = box_class<make_send_class>())
        class_alias(c, gensym("s"));
}

}  // namespace kiv::objects
