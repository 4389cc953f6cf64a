// A box's life: construction from its dictionary, finishing, and tear-down.
#include <cstddef>
#include <cstring>

#include "box/jbox_attr.h"
#include "box/jbox_internal.h"
#include "stacking/stacking_internal.h"
#include "boxargs/boxargs_internal.h"
#include "boxsave/boxsave_internal.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jboxsave.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jpatchline.h"
#include "kiv/kivdebug.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/dispatch_internal.h"
#include "objects/object_live.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Obex entries held by reference (not freed with the box).
constexpr t_atom_long kByReference = 0x1;

// Gives null for anything but an object atom holding a usable object of class "dictionary", so
// callers can treat a bad argument the same as a missing one. The class test compares symbol
// pointers, which works because gensym returns one symbol per name.
t_dictionary* as_dictionary(const atom* a)
{
    if (!a || atom_gettype(a) != atomtype_object)
        return nullptr;
    void* o = atom_getobj(a);
    static symbol* const s_dictionary = gensym("dictionary");
    return (o && !object_isnogood(o) && object_classname(o) == s_dictionary) ? static_cast<t_dictionary*>(o) : nullptr;
}

// Applies the dictionary entry to the box attribute of the same name, when both exist.
void apply_entry(t_jbox* b, t_dictionary* d, symbol* s)
{
    // An entry with no matching box attribute is passed over without an error and stays in the
    // dictionary.
    if (!dictionary_hasentry(d, s) || !object_attr_get(b, s))
        return;
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, s, &ac, &av) == 0 && ac > 0)
        object_attr_setvalueof(b, s, ac, av);
}

// Needs at least four atoms with a positive width and height. An entry of 10 20 0 15 is skipped
// because its width is 0, and the box keeps the rectangle it had.
void apply_presentation_rect(t_jbox* b, t_dictionary* d)
{
    static symbol* const s = gensym("presentation_rect");
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, s, &ac, &av) == 0 && ac >= 4 && atom_getfloat(av + 2) > 0 && atom_getfloat(av + 3) > 0)
        object_attr_setvalueof(b, s, ac, av);
}

// Applies the entries in three passes, with the presentation rectangle between the first and
// second and the id between the second and third. given_id is written only when the dictionary has
// a non-empty id, so the caller must set it to null beforehand.
void read_dictionary(t_jbox* b, t_dictionary* d, symbol** given_id)
{
    static symbol* const s_patching_rect = gensym("patching_rect");
    static symbol* const s_rect = gensym("rect");
    static symbol* const s_id = gensym("id");
    static symbol* const s_prototypename = gensym("prototypename");
    static symbol* const kFirst[] = {s_patching_rect, gensym("patching_position"), gensym("presentation")};
    static symbol* const kSecond[] = {gensym("presentation_position"), gensym("hint"),     gensym("hidden"),
                                      lit<"fontname">(),              lit<"fontface">(), lit<"fontsize">(),
                                      lit<"color">(),                 lit<"varname">()};
    static symbol* const kThird[] = {gensym("background"), gensym("ignoreclick"), gensym("boxalpha"),
                                     lit<"annotation">()};
    // A dictionary that has only "rect" gets a copy of it under "patching_rect", which has to be
    // there before the first pass looks for that key.
    if (!dictionary_hasentry(d, s_patching_rect)) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, s_rect, &ac, &av) == 0 && ac > 0)
            dictionary_appendatoms(d, s_patching_rect, ac, av);
    }
    for (symbol* key : kFirst)
        apply_entry(b, d, key);
    apply_presentation_rect(b, d);
    for (symbol* key : kSecond)
        apply_entry(b, d, key);
    symbol* id = nullptr;
    if (dictionary_getsym(d, s_id, &id) == 0 && id && id->name[0])
        *given_id = id;
    for (symbol* key : kThird)
        apply_entry(b, d, key);
    symbol* proto = nullptr;
    if (dictionary_getsym(d, s_prototypename, &proto) == 0 && proto)
        b->b_prototypename = proto;
}

// A given id that no other box has is kept; otherwise a new one, with the change recorded so
// that cords naming the given id still find the box.
void assign_id(t_jbox* b, t_jpatcher* p, symbol* given)
{
    if (given && !box_from_id(p, given)) {
        b->b_id = given;
        return;
    }
    b->b_id = new_box_id(p);
    if (!given)
        return;
    if (!p->namechanges)
        p->namechanges = dictionary_new();
    // The given id is the key and the new id the value, so whoever connects the cords can go from
    // the name they hold to the box. The given id belongs to another box at this point.
    if (p->namechanges)
        dictionary_appendsym(p->namechanges, given, b->b_id);
}

// Does nothing while the patcher itself is being freed, nor for a box without a patcher.
void free_cords_of(t_jpatcher* p, t_jbox* b)
{
    if (!p || !p->lines || p->freeing)
        return;
    // Runs from the end so that a cord leaving the list as it is freed shifts only places already
    // visited: if the cord at 3 goes, those at 0 to 2 stay where they are.
    for (t_atom_long i = linklist_getsize(p->lines) - 1; i >= 0; --i) {
        auto cord = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        if (cord && (cord->box1 == b || cord->box2 == b))
            object_free(cord);
    }
}

}  // namespace

// Takes the box out of its patcher together with its cords, but leaves the box itself alive. The
// steps and their order are the same as in jbox_free.
void detach_box(t_jbox* b)
{
    t_jpatcher* p = patcher_of(b);
    unlink_box(p, b);
    free_cords_of(p, b);
}

// The debug values' box count and bytes.
void count_box(t_jbox* b, t_atom_long delta)
{
    // Both totals are static, so they run over all boxes and not per box. A box whose class can't
    // be found adds 0 bytes.
    static t_atom_long s_count = 0;
    static t_atom_long s_bytes = 0;
    kivclass* c = object_class(b);
    kivdebug_instances(&s_count, &s_bytes, "jbox_instances", "jbox_bytecount", delta, c ? c->instance_size : 0);
}

}  // namespace kiv::patcher

extern "C" {

// First half of a box's construction; jbox_ready is the second. Only a null box gives -1: a
// missing patcher or dictionary just skips the steps that need it.
t_kiv_err jbox_new(t_jbox* b, t_atom_ulong flags, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!b)
        return -1;
    // Building the box's inner objects never changes which object counts as the newest.
    void* newest = kiv::objects::dispatch_newest_object();
    // Clears from b_patcher to the end of t_jbox. Fields in front of it keep their values, and so
    // does whatever a larger box struct holds after its t_jbox.
    std::memset(&b->b_patcher, 0, sizeof(t_jbox) - offsetof(t_jbox, b_patcher));

    static symbol* const s_patcher = gensym("#P");
    static symbol* const s_box = gensym("#B");
    static symbol* const s_jpatcher = gensym("jpatcher");
    static symbol* const s_empty = gensym("");
    static symbol* const s_nextfocus = gensym("nextfocus");
    t_jpatcher* p = nullptr;
    t_dictionary* d = nullptr;
    kivclass* c = object_class(b);
    // The class flag picks the argument form. With it, argv[0] is the dictionary and the patcher
    // is found inside under "#P". Without it, argv[0] is the patcher and argv[1] may be a
    // dictionary.
    if (c && (c->flags & CLASS_FLAG_NEWDICTIONARY)) {
        d = argc > 0 ? as_dictionary(argv) : nullptr;
        object* held = nullptr;
        if (d && dictionary_getobject(d, s_patcher, &held) == 0)
            p = reinterpret_cast<t_jpatcher*>(held);
        if (!p)
            object_error(reinterpret_cast<object*>(b), "no patcher in box dictionary constructor");
    } else {
        if (argc > 0 && argv && atom_gettype(argv) == atomtype_object)
            p = static_cast<t_jpatcher*>(atom_getobj(argv));
        if (argc > 1)
            d = as_dictionary(argv + 1);
    }
    // Both forms can deliver some other object, so only a valid "jpatcher" is kept. From here on p
    // is either null or a patcher.
    if (p && (object_isnogood(p) || object_classname(p) != s_jpatcher))
        p = nullptr;
    object_obex_chuck(b, s_box);
    // The entry is the box itself, so it is held by reference; an owning entry would have the box
    // freed through its own obex.
    object_obex_storeflags(b, s_box, b, kByReference);

    b->b_patcher = reinterpret_cast<object*>(p);
    // The names start as the empty symbol and not null, so code that looks at the first character
    // of a name can do so directly.
    b->b_name = s_empty;
    b->b_id = s_empty;
    b->b_prototypename = s_empty;
    b->b_color = t_jrgba{1, 1, 1, 1};
    b->b_useimagebuffer = 1;
    // The one flag here that works in reverse: JBOX_NODRAWBOX turns the outline off.
    b->b_outline = (flags & JBOX_NODRAWBOX) ? 0 : 1;
    b->b_drawfirstin = (flags & JBOX_DRAWFIRSTIN) ? 1 : 0;
    b->b_drawinlast = (flags & JBOX_DRAWINLAST) ? 1 : 0;
    b->b_nogrow = (flags & JBOX_NOGROW) ? 1 : 0;
    b->b_growy = (flags & JBOX_GROWY) ? 1 : 0;
    b->b_growboth = (flags & JBOX_GROWBOTH) ? 1 : 0;
    b->b_ignoreclick = (flags & JBOX_IGNORELOCKCLICK) ? 1 : 0;
    b->b_hilitable = ((flags & JBOX_HILITE) || object_attr_get(b, s_nextfocus)) ? 1 : 0;
    b->b_background = (flags & JBOX_BACKGROUND) ? 1 : 0;
    b->b_mousedragdelta = (flags & JBOX_MOUSEDRAGDELTA) ? 1 : 0;
    b->b_drawiolocked = (flags & JBOX_DRAWIOLOCKED) ? 1 : 0;
    b->b_drawbackground = (flags & JBOX_DRAWBACKGROUND) ? 1 : 0;
    b->b_noinspectfirstin = (flags & JBOX_NOINSPECTFIRSTIN) ? 1 : 0;
    // The patcher's font is only a starting point, since font entries in the dictionary are
    // applied later and replace it. A box made while the patcher has no views gets
    // JBOX_STATE_DEFERSIZE, which keeps jbox_fontchanged from validating its rectangles.
    if (p) {
        b->b_fontname = p->fontname;
        b->b_fontsize = p->fontsize;
        b->b_fontface = static_cast<char>(p->fontface);
        b->b_hidden = p->hiddenmode ? 1 : 0;
        b->b_state = (p->views && linklist_getsize(p->views) > 0) ? 0 : JBOX_STATE_DEFERSIZE;
    }

    symbol* given_id = nullptr;
    // Has to come before read_dictionary: an entry holding "#1" must already carry the patcher's
    // argument when it is applied to the attribute.
    if (d && p)
        jbox_substitute_arguments(b, p, d, (flags & JBOX_TEXTFIELD) != 0);
    if (d)
        read_dictionary(b, d, &given_id);
    jbox_deferred_textinfo(b, d);
    // Waits for read_dictionary, which fills given_id, and runs before link_box so that the box
    // joins the patcher with its final id.
    if (p)
        assign_id(b, p, given_id);
    if (d) {
        // These three calls pick up attribute state from the dictionary; jbox_ready carries on
        // with freeze_pending_attributes and jbox_process_saved_attr_attributes.
        jbox_getinstanceattributes(b, d);
        pend_frozen_attributes(b, d);
        jbox_cache_saved_attr_attributes(b, d);
    }
    if (p)
        link_box(p, b);
    if (p && d)
        apply_saved_order(b, d);
    if (auto style_process = jpatcher_hooks()->style_process; d && style_process)
        style_process(b, d);
    kiv::objects::dispatch_set_newest_object(newest);
    return 0;
}

// Second half of construction, to be called once after jbox_new: each call adds the box to the
// debug count, while jbox_free takes it off a single time.
void jbox_ready(t_jbox* b)
{
    if (!b)
        return;
    kiv::patcher::freeze_pending_attributes(b);
    jbox_process_saved_attr_attributes(b);
    jbox_io(b);
    if (b->b_textfield)
        object_attr_setchar(b->b_textfield, lit<"ready">(), 1);
    jbox_validaterects(b);
    kiv::patcher::box_notify(b, "newobject");
    kiv::patcher::count_box(b, 1);
    lit<"g_kiv_newest_box">()->binding = reinterpret_cast<object*>(b);
    // Set last. Until then jbox_prepareforfontchanges measures nothing, so font changes made
    // during construction just store their value.
    b->b_state |= JBOX_STATE_READY;
}

// Releases what the box holds and its ties to the patcher; the box's own memory is not freed here.
// The "free" notice goes out first, while the box is still linked and has its cords.
void jbox_free(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b)
        return;
    // A box whose free waited for a send may outlive the patcher it was taken out of.
    if (b->b_patcher && !kiv::objects::live_object_contains(b->b_patcher))
        b->b_patcher = nullptr;
    t_jpatcher* p = patcher_of(b);
    // Only a box that went through jbox_ready was counted, so one that failed during construction
    // must not be subtracted.
    if (b->b_state & JBOX_STATE_READY)
        count_box(b, -1);
    box_notify(b, "free");
    unlink_box(p, b);
    free_cords_of(p, b);
    if (b->b_textfield)
        object_free(b->b_textfield);
    b->b_textfield = nullptr;
    set_owned_text(b->b_annotation, nullptr);
    set_owned_text(b->b_hint, nullptr);
    symbol* s_newest_box = lit<"g_kiv_newest_box">();
    // The binding is cleared only if it still names this box; a box made later stays the newest.
    if (s_newest_box->binding == reinterpret_cast<object*>(b))
        s_newest_box->binding = nullptr;
}

// The object that owns the box's ports: b_firstin when set, otherwise the box itself. Null only
// for a null box.
object* jbox_getobject(t_jbox* b)
{
    if (!b)
        return nullptr;
    return b->b_firstin ? b->b_firstin : reinterpret_cast<object*>(b);
}

// Names the class of the object from jbox_getobject, which can differ from the class of the box.
symbol* jbox_getclassname(t_jbox* b)
{
    object* o = jbox_getobject(b);
    return o ? object_classname(o) : nullptr;
}

char jbox_get_bogus(t_jbox* b)
{
    return b ? b->b_bogus : 0;
}

}
