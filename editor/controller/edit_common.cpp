// Shared steps of the content edits.
#include <algorithm>
#include <cmath>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jbridges.h"
#include "kiv/jediting.h"
#include "kiv/jelementtexts.h"
#include "kiv/jnames.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// Stands in until a reader is installed, so preferences read as 0, that is, off.
t_atom_long no_preference(const char*)
{
    return 0;
}

// Shift in the toolkit's modifier bits.
constexpr long kShiftBit = 2;

bool toolkit_shift()
{
    return (jkeyboard_getcurrentmodifiers() & kShiftBit) != 0;
}

// The pointer's screen position through the view's "screentocanvas"; unknown without a view or
// for a view not on screen.
bool toolkit_mouse(object* view, t_pt* out)
{
    if (!view || !out)
        return false;
    int sx = 0, sy = 0;
    jmouse_getposition_global(&sx, &sy);
    // NaN marks a coordinate the view didn't fill in. Both have to be set before the point counts
    // as known.
    double cx = NAN, cy = NAN;
    patcherview_screen_to_canvas(view, sx, sy, &cx, &cy);
    if (std::isnan(cx) || std::isnan(cy))
        return false;
    *out = t_pt{cx, cy};
    return true;
}

// These three are never null: their setters put the default back when given null, so the wrappers
// call them without a test.
preference_fn s_preference = &no_preference;
modifier_fn s_shift = &toolkit_shift;
mouse_fn s_mouse = &toolkit_mouse;

// Accepts the forms in which an object may be named: a moniker dictionary, as recorded invocations
// carry it, a direct object pointer, or another atom that the patcher resolves to a box. The
// answer may be null or of another class, which is why the resolve functions check it.
object* named_object(t_jpatcher* p, const atom* a)
{
    if (atom_gettype(a) == atomtype_object) {
        void* o = atom_getobj(a);
        if (o && object_classname(o) == gensym("dictionary"))
            return static_cast<object*>(jpatcher_objectformoniker(p, o));
        return static_cast<object*>(o);
    }
    return reinterpret_cast<object*>(jpatcher_boxfromatom(p, a));
}

}  // namespace

// Edits ask this before opening transactions or recording, since a replay must not record itself
// again. Without an undo manager the answer is false.
bool replaying(t_jpatchercontroller* x)
{
    return x->undomanager && undomanager_isreplaying(x->undomanager);
}

bool recovering(t_jpatchercontroller* x)
{
    return x->undomanager && x->undomanager->recovering;
}

void begin_localized(t_jpatchercontroller* x, const char* key)
{
    jpatchercontroller_begintransaction_localized(x, gensym(key));
}

void begin_command(t_jpatchercontroller* x, const char* command)
{
    // Menu commands name their transactions by their label in the interface texts.
    begin_localized(x, command);
}

// An empty list is passed as count 0 with a null pointer.
t_invocation* make_invocation(t_jpatchercontroller* x, const char* selector, const std::vector<atom>& args)
{
    return invocation_new(reinterpret_cast<object*>(x), gensym(selector), static_cast<t_atom_long>(args.size()),
                          args.empty() ? nullptr : args.data());
}

// Takes over the invocation in every case: it goes to the command, or is freed when there is no
// command. Null is accepted, so the result of a builder such as remove_invocation can be passed
// straight in.
void record_do(t_undoable_command* c, t_invocation* inv)
{
    if (!inv)
        return;
    if (!c) {
        object_free(inv);
        return;
    }
    undoable_command_add_invocation(c, c->dolist, 0, inv, nullptr, nullptr);
}

// Same ownership rule as record_do, but for the undo list.
void record_undo(t_undoable_command* c, t_invocation* inv)
{
    if (!inv)
        return;
    if (!c) {
        object_free(inv);
        return;
    }
    undoable_command_add_invocation(c, c->undolist, 0, inv, nullptr, nullptr);
}

// Keeps the order and any repeats, and drops whatever isn't a box of this very patcher. The result
// can be shorter than argc, so its indices don't line up with argv.
std::vector<atom> resolve_boxes(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    std::vector<atom> out;
    for (t_atom_long i = 0; i < argc; ++i) {
        object* o = named_object(p, argv + i);
        if (o && jbox_isbox(o) && jbox_get_patcher(o) == reinterpret_cast<object*>(p)) {
            atom a;
            atom_setobj(&a, o);
            out.push_back(a);
        }
    }
    return out;
}

std::vector<atom> resolve_lines(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    std::vector<atom> out;
    for (t_atom_long i = 0; i < argc; ++i) {
        // Other atoms are skipped because named_object would look them up as boxes.
        if (atom_gettype(argv + i) != atomtype_object)
            continue;
        object* o = named_object(p, argv + i);
        if (o && object_classname(o) == gensym("jpatchline")) {
            atom a;
            atom_setobj(&a, o);
            out.push_back(a);
        }
    }
    return out;
}

// Objects for which the patcher has no moniker are left out, so the result may be shorter than the
// input.
std::vector<atom> monikers(t_jpatcher* p, const std::vector<atom>& objects)
{
    std::vector<atom> out;
    for (const atom& a : objects) {
        if (t_dictionary* m = jpatcher_monikerforobject(p, atom_getobj(&a))) {
            atom ma;
            atom_setobj(&ma, m);
            out.push_back(ma);
        }
    }
    return out;
}

// Reads the view's current list, appends the objects not yet in it, comparing by pointer, and
// writes the whole list back. Setting only the new objects would lose the existing selection.
void add_to_selection(object* view, const char* which, const std::vector<atom>& objects)
{
    t_atom_long n = 0;
    atom* old = nullptr;
    object_attr_getvalueof(view, gensym(which), &n, &old);
    std::vector<atom> all(old, old + n);
    if (old)
        sysmem_freeptr(old);
    for (const atom& a : objects) {
        if (std::none_of(all.begin(), all.end(), [&](const atom& b) { return atom_getobj(&b) == atom_getobj(&a); }))
            all.push_back(a);
    }
    object_attr_setvalueof(view, gensym(which), static_cast<t_atom_long>(all.size()), all.data());
}

// Call this while the objects still exist, since their monikers are taken here. With norefresh a
// leading 0 is put before the names. An empty list gives null, which the record functions ignore.
t_invocation* remove_invocation(t_jpatchercontroller* x, const char* selector, const std::vector<atom>& objects,
                                bool norefresh)
{
    if (objects.empty())
        return nullptr;
    std::vector<atom> args;
    if (norefresh) {
        atom zero;
        atom_setlong(&zero, 0);
        args.push_back(zero);
    }
    const std::vector<atom> names = monikers(x->patcher, objects);
    args.insert(args.end(), names.begin(), names.end());
    return make_invocation(x, selector, args);
}

// Describes living cords as dictionaries from which "newlines" can make them again. Answers null
// if there are no cords or none could be described.
t_invocation* newlines_invocation(t_jpatchercontroller* x, const std::vector<atom>& cords)
{
    if (cords.empty())
        return nullptr;
    t_atom_long n = 0;
    atom* dicts = nullptr;
    if (jpatcher_linestodictionaries(x->patcher, static_cast<t_atom_long>(cords.size()),
                                     const_cast<atom*>(cords.data()), &n, &dicts) != 0 ||
        n == 0) {
        if (dicts)
            sysmem_freeptr(dicts);
        return nullptr;
    }
    // Each cord keeps its place in the patcher's cord list, which decides the order its outlet
    // fires in once the patcher is saved and loaded again.
    if (n == static_cast<t_atom_long>(cords.size()))
        for (t_atom_long i = 0; i < n; ++i)
            dictionary_appendlong(static_cast<t_dictionary*>(atom_getobj(dicts + i)), gensym("lineindex"),
                                  linklist_objptr2index(x->patcher->lines, atom_getobj(&cords[static_cast<size_t>(i)])));
    t_invocation* inv = invocation_new(reinterpret_cast<object*>(x), gensym("newlines"), n, dicts);
    // Frees just the array of atoms; the dictionaries it pointed to are left alone.
    sysmem_freeptr(dicts);
    return inv;
}

// Expects made to run parallel to argv, with a null object where a cord couldn't be made. Entries
// without a usable "lineindex" keep the place they got on creation.
void restore_line_places(t_jpatcher* p, t_atom_long argc, const atom* argv, const std::vector<atom>& made)
{
    std::vector<std::pair<t_atom_long, void*>> places;
    for (size_t i = 0; i < made.size() && static_cast<t_atom_long>(i) < argc; ++i) {
        auto* d = static_cast<t_dictionary*>(atom_getobj(argv + i));
        t_atom_long index = -1;
        if (atom_gettype(argv + i) == atomtype_object && d && object_classname(d) == gensym("dictionary") &&
            dictionary_getlong(d, gensym("lineindex"), &index) == 0 && index >= 0 && atom_getobj(&made[i]))
            places.emplace_back(index, atom_getobj(&made[i]));
    }
    // Put back front to back, each cord goes where it was among the cords before it.
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Take the list A, D, B, C, where B and C were just remade with places 1 and 2. B moves to 1,
    // giving A, B, D, C, and then C moves to 2, giving A, B, C, D. The size is read after the cord
    // is taken out, so an index beyond the end simply appends.
    for (const auto& [index, cord] : places) {
        if (linklist_chuckobject(p->lines, cord) != 0)
            continue;
        linklist_insertindex(p->lines, cord, std::min(index, linklist_getsize(p->lines)));
    }
}

// Without a view the patching rectangle is used.
symbol* rect_attr(object* view)
{
    return view && object_attr_getlong(view, gensym("presentation")) ? gensym("presentation_rect")
                                                                      : gensym("patching_rect");
}

t_rect box_rect(object* box, symbol* which)
{
    // Starts as zeros, so a rectangle that isn't filled in reads as empty at 0, 0.
    t_rect r{};
    jbox_get_rect_for_sym(box, which, &r);
    return r;
}

// Boxes at 10, 10 sized 20 by 20 and at 50, 0 sized 10 by 10 give 10, 0 sized 50 by 30. The first
// box sets all four edges, since starting from 0 would pull the origin into the span. No boxes
// give a zero rectangle.
t_rect span_of(const std::vector<atom>& boxes, symbol* which)
{
    bool first = true;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const atom& a : boxes) {
        const t_rect r = box_rect(static_cast<object*>(atom_getobj(&a)), which);
        left = first ? r.x : std::min(left, r.x);
        top = first ? r.y : std::min(top, r.y);
        right = first ? r.x + r.width : std::max(right, r.x + r.width);
        bottom = first ? r.y + r.height : std::max(bottom, r.y + r.height);
        first = false;
    }
    return t_rect{left, top, right - left, bottom - top};
}

// Sends nothing when there are no boxes or no distance. Otherwise the message carries the
// rectangle name, dx and dy ahead of the boxes.
void move_boxes(t_jpatcher* p, symbol* which, double dx, double dy, const std::vector<atom>& boxes)
{
    if (boxes.empty() || (dx == 0 && dy == 0))
        return;
    std::vector<atom> args(3);
    atom_setsym(&args[0], which);
    atom_setfloat(&args[1], dx);
    atom_setfloat(&args[2], dy);
    args.insert(args.end(), boxes.begin(), boxes.end());
    jpatcher_moveboxes(p, gensym("moveboxes"), static_cast<t_atom_long>(args.size()), args.data());
}

t_atom_long preference(const char* name)
{
    return s_preference(name);
}

// Returns the former reader so that a caller can restore it; the Shift and mouse setters work the
// same way.
preference_fn set_preference_reader(preference_fn fn)
{
    preference_fn old = s_preference;
    s_preference = fn ? fn : &no_preference;
    return old;
}

bool shift_held()
{
    return s_shift();
}

modifier_fn set_shift_reader(modifier_fn fn)
{
    modifier_fn old = s_shift;
    s_shift = fn ? fn : &toolkit_shift;
    return old;
}

bool mouse_in_canvas(object* view, t_pt* out)
{
    return s_mouse(view, out);
}

mouse_fn set_mouse_reader(mouse_fn fn)
{
    mouse_fn old = s_mouse;
    s_mouse = fn ? fn : &toolkit_mouse;
    return old;
}

// Does nothing for a box without a "bfixwidth" method. With a view, the view itself is the
// argument. Without one the rectangle is named instead, and a box in the presentation gets a
// second call for its presentation rectangle.
void fix_width(object* box, object* view)
{
    if (!box || !zgetfn(box, gensym("bfixwidth")))
        return;
    atom a;
    if (view)
        atom_setobj(&a, view);
    else
        atom_setsym(&a, gensym("patching_rect"));
    object_method_typed(box, gensym("bfixwidth"), 1, &a, nullptr);
    if (!view && jbox_get_presentation(box)) {
        atom_setsym(&a, gensym("presentation_rect"));
        object_method_typed(box, gensym("bfixwidth"), 1, &a, nullptr);
    }
}

// Resets pointers and counts together, so a second call finds nothing to free.
void release_selection(t_jpatchercontroller* x)
{
    if (x->selectedboxes)
        sysmem_freeptr(x->selectedboxes);
    if (x->selectedlines)
        sysmem_freeptr(x->selectedlines);
    x->selectedboxes = x->selectedlines = nullptr;
    x->selectedboxcount = x->selectedlinecount = 0;
}

void save_selection(t_jpatchercontroller* x)
{
    // Frees an earlier saved selection before its pointers are overwritten. Without a view the
    // saved selection stays empty.
    release_selection(x);
    if (!x->view)
        return;
    object_attr_getvalueof(x->view, gensym("selectedboxes"), &x->selectedboxcount, &x->selectedboxes);
    object_attr_getvalueof(x->view, gensym("selectedlines"), &x->selectedlinecount, &x->selectedlines);
}

void send_to_self(t_jpatchercontroller* x, const char* selector, std::vector<atom> args)
{
    object_method_typed(x, gensym(selector), static_cast<t_atom_long>(args.size()), args.empty() ? nullptr : args.data(),
                        nullptr);
}

}  // namespace kiv::editor::controller

extern "C" t_kiv_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller* x, symbol* key)
{
    if (!x)
        return -1;
    // The key's own name is the fallback if the lookup leaves text unchanged.
    const char* text = key ? key->name : "";
    if (key)
        localize_lookupstring(gensym("transactions"), key, &text);
    return jpatchercontroller_begintransaction(x, text);
}

// Success is judged by whether a command is current afterwards, as begin_command itself answers
// nothing.
extern "C" t_kiv_err jpatchercontroller_begintransaction_command(t_jpatchercontroller* x, symbol* command)
{
    if (!x)
        return -1;
    kiv::editor::controller::begin_command(x, command ? command->name : "");
    return x->current ? 0 : -1;
}

extern "C" void jpatchercontroller_setpreferencereader(t_jpatchercontroller_preference_fn fn)
{
    kiv::editor::controller::set_preference_reader(fn);
}
