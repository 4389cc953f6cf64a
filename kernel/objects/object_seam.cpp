#include "objects/object_seam.h"

#include <cstring>

#include "kiv/symbol.h"
#include "kiv/systhread.h"

namespace {

// The start of every object: its class's message list (entry 1) and the magic word.
struct header {
    const void* message_list;
    t_atom_ulong magic;
    void* inlets;
    void* outlets;
};

// One message-list entry; entry 0's selector word holds the class record.
struct messlist_entry {
    void* selector;
    void* method;
    char types[8];
};

// The class record starts with its name.
struct class_head {
    symbol* name;
};

// Fields of a string object after the header.
struct string_object {
    header head;
    char* text;
    t_atom_long capacity;
    t_atom_long length;
    t_atom_ulong flags;
    t_systhread_rwlock lock;
};

constexpr t_atom_ulong string_flag_locked = 1;

}  // namespace

bool kiv_object_isvalid(const void* o)
{
    return o && static_cast<const header*>(o)->magic == kiv_object_magic;
}

symbol* kiv_object_classname(const void* o)
{
    if (!o)
        return ps_;
    auto entry = static_cast<const messlist_entry*>(static_cast<const header*>(o)->message_list);
    if (!entry)
        return ps_;
    auto cls = static_cast<const class_head*>((entry - 1)->selector);
    if (!cls || !cls->name)
        return ps_;
    return cls->name;
}

std::string kiv_string_text(const void* o)
{
    auto s = static_cast<const string_object*>(o);
    bool locked = (s->flags & string_flag_locked) && s->lock;
    if (locked)
        systhread_rwlock_rdlock(s->lock);
    std::string text = s->text ? std::string(s->text) : std::string();
    if (locked)
        systhread_rwlock_rdunlock(s->lock);
    return text;
}

void* kiv_string_new(const char*)
{
    // No string class yet: nothing can be made.
    return nullptr;
}

void kiv_object_free(void*)
{
    // No class free methods yet: objects are owned and freed by whoever made them.
}
