// The key and keyup boxes and the key-event entry points. Each class keeps four master
// outlets owned by no object; every box connects them to its own outlets, so one send through
// a master outlet reaches every box of the class in every patcher.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "keyboard/keyboard_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Outlet order, left to right: character, platform key code, modifiers, independent code.
constexpr int kOutlets = 4;

// The master outlets of one class and the lock under which they are made. Once made is true it
// stays true, and the outlets are not replaced.
struct Masters {
    std::mutex lock;
    std::atomic<bool> made{false};
    void* outlets[kOutlets] = {};
};

Masters& masters(bool up)
{
    static Masters down_masters;
    static Masters up_masters;
    return up ? up_masters : down_masters;
}

// Every new box calls this; the first call makes the outlets and later ones return early. A
// relaxed read is enough here, as the lock already orders the callers among themselves.
void make_masters(Masters& m)
{
    std::lock_guard<std::mutex> hold(m.lock);
    if (m.made.load(std::memory_order_relaxed))
        return;
    for (void*& o : m.outlets)
        o = outlet_new(nullptr, "int");
    // Pairs with the acquire in report(), which reads without the lock: a thread that sees true
    // also sees the four pointers stored before it.
    m.made.store(true, std::memory_order_release);
}

struct t_key {
    object ob;
    void* outlets[kOutlets];
};

const char* const kDownTexts[] = {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
                                  "Modifier Keys of Key Pressed", "Platform-Independent Keyboard Code of Key Pressed"};
const char* const kUpTexts[] = {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
                                "Modifier Keys of Key Released",
                                "Platform-Independent Keyboard Code of Key Released"};

template <bool Up>
void key_assist(t_key*, void*, long, long a, char* s)
{
    const char* const* texts = Up ? kUpTexts : kDownTexts;
    std::snprintf(s, kiv::objects::kAssistSize, "%s", a >= 0 && a < kOutlets ? texts[a] : "");
}

// The masters outlive the box, so it must be disconnected here; otherwise the next key event would
// be sent through outlets of a freed box.
template <bool Up>
void key_free(t_key* x)
{
    Masters& m = masters(Up);
    for (int i = 0; i < kOutlets; ++i)
        outlet_rm(m.outlets[i], x->outlets[i]);
}

// Declared ahead because key_new takes these functions as template arguments, while they in turn
// build the class from key_new.
kivclass* make_key_class();
kivclass* make_keyup_class();

template <bool Up>
void* key_new()
{
    auto* x = static_cast<t_key*>(object_alloc(Up ? kiv::objects::box_class<make_keyup_class>()
                                                  : kiv::objects::box_class<make_key_class>()));
    if (!x)
        return nullptr;
    Masters& m = masters(Up);
    make_masters(m);
    // A new outlet goes to the left of those already there, so the loop counts down to make index
    // 0 the leftmost.
    for (int i = kOutlets; i-- > 0;)
        x->outlets[i] = outlet_new(x, "int");
    // Index i of the master feeds index i of the box, so both arrays must keep the same outlet
    // order.
    for (int i = 0; i < kOutlets; ++i)
        outlet_add(m.outlets[i], x->outlets[i]);
    return x;
}

template <bool Up>
kivclass* make_class(const char* name)
{
    kivclass* c = class_new(name, as_method(&key_new<Up>), as_method(&key_free<Up>), sizeof(t_key), nullptr, 0);
    if (!c)
        return nullptr;
    class_setnoinlet(c);
    add_method(c, &key_assist<Up>, "assist", atomtype_cant);
    add_method(c, &method_true, "(keyboard)", atomtype_cant);
    kiv::objects::add_method_attr(c, "(keyboard)", "documentable", "long", "1");
    return c;
}

kivclass* make_key_class()
{
    return make_class<false>("key");
}

kivclass* make_keyup_class()
{
    return make_class<true>("keyup");
}

// The modifiers as the boxes send them: command 256, shift 512, caps lock 1024, option 2048,
// control 4096; mouse buttons and the repeat flag are dropped.
t_atom_long box_modifiers(t_atom_long mods)
{
    t_atom_long out = 0;
    if (mods & KIV_MOD_COMMAND)
        out += 256;
    if (mods & KIV_MOD_SHIFT)
        out += 512;
    if (mods & KIV_MOD_CAPSLOCK)
        out += 1024;
    if (mods & KIV_MOD_OPTION)
        out += 2048;
    if (mods & KIV_MOD_CONTROL)
        out += 4096;
    return out;
}

// Gives 0 when no box of the class has been made yet and the event was not for listeners only,
// otherwise 1. Deleting the last box does not bring the 0 back, since the masters remain. The
// listener is told first, and also hears repeats, which the boxes do not send.
t_atom_long report(bool up, const t_keyevent& e, t_atom_long flags)
{
    static symbol* const s_notifier = gensym("##eventnotifier##");
    static symbol* const s_key = gensym("key");
    static symbol* const s_keyup = gensym("keyup");
    // The listener gets a pointer to a copy it may write to; the boxes below still send the values
    // in e.
    t_keyevent record = e;
    if (void* listener = s_notifier->binding; listener && !object_isnogood(listener))
        object_notify(listener, up ? s_keyup : s_key, &record);
    // Only a press is held back from the boxes by this flag; a release carrying it goes on.
    if (!up && (flags & KIV_KEYEVENT_LISTENERS_ONLY))
        return 1;
    Masters& m = masters(up);
    if (!m.made.load(std::memory_order_acquire))
        return 0;
    if (e.modifiers & KIV_MOD_REPEAT)
        return 1;
    // Sent right to left, so the codes and modifiers are already out when the character arrives. A
    // key code of -1 and a character of 0 are left out: character 97, key code -1 and shift send
    // the independent code, then 512, then 97.
    outlet_int(m.outlets[3], e.independent);
    outlet_int(m.outlets[2], box_modifiers(e.modifiers));
    if (e.keycode != -1)
        outlet_int(m.outlets[1], e.keycode);
    if (e.character != 0)
        outlet_int(m.outlets[0], e.character);
    return 1;
}

}  // namespace

extern "C" {

KIV_EXPORT void key_initclass(void)
{
    // key_new asks box_class for the same class, so the maker function named here and there must
    // be the same.
    kiv::objects::box_class<make_key_class>();
}

KIV_EXPORT void keyup_initclass(void)
{
    kiv::objects::box_class<make_keyup_class>();
}

KIV_EXPORT t_atom_long kiv_unicodekeydown_flags(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                                t_atom_long independent, t_atom_long flags)
{
    return report(false, {character, keycode, modifiers, independent}, flags);
}

KIV_EXPORT t_atom_long kiv_unicodekeydown(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                          t_atom_long independent)
{
    // Without flags the press goes to the boxes as well as to the listener.
    return kiv_unicodekeydown_flags(character, keycode, modifiers, independent, 0);
}

KIV_EXPORT t_atom_long kiv_unicodekeyup_flags(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                              t_atom_long independent, t_atom_long flags)
{
    return report(true, {character, keycode, modifiers, independent}, flags);
}

KIV_EXPORT t_atom_long kiv_unicodekeyup(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                        t_atom_long independent)
{
    return kiv_unicodekeyup_flags(character, keycode, modifiers, independent, 0);
}

}  // extern "C"
