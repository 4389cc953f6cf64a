// Script sub-commands on named boxes: cords, messages, geometry, switches, replacing and
// duplicating.
#include <algorithm>
#include <vector>

#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordbags.h"
#include "kiv/jediting.h"
#include "kiv/jnames.h"
#include "kiv/jpatchline.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "scripting/script_internal.h"

namespace kiv::patcher {
namespace {

// Carries out script sub-commands on boxes found by their scripting names. Each command first
// checks its atoms with script_fits, then turns names into boxes with script_box, and passes the
// work on to the patcher, the box or the patcher's controller. The cord commands share one list
// layout built by cord_ends, and the two that make cords must pass connectable before building it.
// Nothing is kept between calls, and the commands that act on a single named box do nothing when
// the name finds none.
constexpr t_atom_long kMaxPatchlineArgs = 251;

atom object_atom(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

// The four atoms of a cord: source box, outlet, destination box, inlet (given as ints).
std::vector<atom> cord_ends(const ScriptCall& c)
{
    // Reads argv[0] to argv[3] without a length check, so the caller must have matched the atom
    // types first. A name without a box gives an atom holding a null object.
    return {object_atom(script_box(c, 0)), c.argv[1], object_atom(script_box(c, 2)), c.argv[3]};
}

// A cord that cannot be made is reported unless one with these ends exists; true when the
// cord can be made.
bool connectable(const ScriptCall& c)
{
    t_jbox* from = script_box(c, 0);
    t_jbox* to = script_box(c, 2);
    const t_atom_long outlet = atom_getlong(c.argv + 1);
    const t_atom_long inlet = atom_getlong(c.argv + 3);
    // Negative numbers and missing boxes are ruled out before the box code is asked. That call
    // takes the destination box first and the source second, the reverse of the script's order.
    if (outlet >= 0 && inlet >= 0 && from && to && jbox_outletcanconnecttoinlet(to, from, outlet, inlet))
        return true;
    // The test above can also fail because the cord is already there. That case ends quietly, so
    // repeating a connect posts no error.
    if (!jpatcher_getpatchline(c.p, from, outlet, to, inlet))
        object_post(nullptr, "script connect: can't make connection (%s %lld -> %s %lld)", script_name(c, 0)->name,
                    static_cast<long long>(outlet), script_name(c, 2)->name, static_cast<long long>(inlet));
    return false;
}

bool cord_pattern(const ScriptCall& c)
{
    return script_fits(c, {atomtype_symbol, atomtype_long, atomtype_symbol, atomtype_long});
}

}  // namespace

void script_connect(const ScriptCall& c)
{
    if (!cord_pattern(c) || !connectable(c))
        return;
    std::vector<atom> av = cord_ends(c);
    // A hidden cord is asked for by a fifth atom of -1; otherwise the list stays at four atoms.
    if (c.hidden) {
        av.emplace_back();
        atom_setlong(&av.back(), -1);
    }
    // A result of 0 means the connect went through, and the source outlet is looked up afterwards
    // to confirm that it exists.
    if (jpatcher_connect(c.p, gensym("connect"), static_cast<t_atom_long>(av.size()), av.data()) == 0 &&
        !jbox_getoutlet(script_box(c, 0), atom_getlong(c.argv + 1)))
        object_error(reinterpret_cast<object*>(c.p), "script connect: NULL outlet returned");
}

void script_connectcolor(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol, atomtype_long, atomtype_symbol, atomtype_long, atomtype_long}) ||
        !connectable(c))
        return;
    std::vector<atom> av = cord_ends(c);
    // The colour takes the fifth place, the one script_connect fills with -1 for a hidden cord.
    av.push_back(c.argv[4]);
    jpatcher_connect(c.p, gensym("connect"), static_cast<t_atom_long>(av.size()), av.data());
}

void script_disconnect(const ScriptCall& c)
{
    if (!cord_pattern(c))
        return;
    std::vector<atom> av = cord_ends(c);
    // Any result other than 0 is reported as a missing cord.
    if (jpatcher_disconnect(c.p, gensym("disconnect"), 4, av.data()) != 0)
        object_error(reinterpret_cast<object*>(c.p), "script disconnect: connection not found");
}

void script_sendpatchline(const ScriptCall& c)
{
    if (!cord_pattern(c) || c.argc < 5)
        return;
    std::vector<atom> av = cord_ends(c);
    // Copies the fifth atom and at most 251 after it, so the list holds no more than 4 + 1 + 251 =
    // 256 atoms. With argc 7, min(2, 251) gives 2 and argv[4] to argv[6] are copied.
    av.insert(av.end(), c.argv + 4, c.argv + 5 + std::min(c.argc - 5, kMaxPatchlineArgs));
    jpatcher_sendpatchline(c.p, gensym("sendpatchline"), static_cast<t_atom_long>(av.size()), av.data());
}

void script_delete(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol}))
        return;
    if (t_jbox* b = script_box(c, 0)) {
        // The name is changed while the box still exists, because b must not be used after the
        // delete call.
        jbox_set_varname(reinterpret_cast<object*>(b), gensym(""));
        jpatcher_deleteobj(c.p, b);
    }
}

void script_send(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol}))
        return;
    // The receiver is the object inside the box, unlike script_sendbox. The name atom is dropped,
    // so the message starts at argv[1]; a call with the name alone passes a count of 0.
    if (t_jbox* b = script_box(c, 0))
        jpatcher_sendmessage(jbox_getobject(b), c.argc - 1, c.argv + 1);
}

void script_sendbox(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol}))
        return;
    // The box itself receives the message, which reaches what the box handles rather than what its
    // object handles.
    if (t_jbox* b = script_box(c, 0))
        jpatcher_sendmessage(b, c.argc - 1, c.argv + 1);
}

void script_move(const ScriptCall& c)
{
    t_jbox* b = script_fits(c, {atomtype_symbol, atomtype_long, atomtype_long}) ? script_box(c, 0) : nullptr;
    if (!b)
        return;
    t_rect r{};
    // The current rectangle is read first so that width and height survive; x and y are then
    // overwritten with absolute values.
    jbox_get_patching_rect(reinterpret_cast<object*>(b), &r);
    r.x = static_cast<double>(atom_getlong(c.argv + 1));
    r.y = static_cast<double>(atom_getlong(c.argv + 2));
    jbox_set_patching_rect(reinterpret_cast<object*>(b), &r);
}

void script_offset(const ScriptCall& c)
{
    t_jbox* b = script_fits(c, {atomtype_symbol, atomtype_long, atomtype_long}) ? script_box(c, 0) : nullptr;
    // The two numbers are distances from the present position, where script_move takes them as the
    // new position.
    if (b)
        jpatcher_movebox(nullptr, b, gensym("patching_rect"), static_cast<double>(atom_getlong(c.argv + 1)),
                         static_cast<double>(atom_getlong(c.argv + 2)));
}

void script_size(const ScriptCall& c)
{
    t_jbox* b = script_fits(c, {atomtype_symbol, atomtype_long, atomtype_long}) ? script_box(c, 0) : nullptr;
    if (!b)
        return;
    // Sets width and height alone, so no rectangle has to be read back first.
    t_size size{static_cast<double>(atom_getlong(c.argv + 1)), static_cast<double>(atom_getlong(c.argv + 2))};
    jbox_set_patching_size(reinterpret_cast<object*>(b), &size);
}

void script_offsetfrom(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol, atomtype_symbol, atomtype_long, atomtype_long, atomtype_long}))
        return;
    t_jbox* b = script_box(c, 0);
    t_jbox* ref = script_box(c, 1);
    if (!b || !ref)
        return;
    const t_rect r = ref->b_patching_rect;
    // A non-zero flag measures from the reference box's bottom right corner, zero from its top
    // left. For a reference at (100, 50) sized 60 by 20 and offsets 10 and 5, the flag 1 gives
    // (170, 75) and 0 gives (110, 55).
    const bool corner = atom_getlong(c.argv + 2) != 0;
    t_pt at{(corner ? r.x + r.width : r.x) + static_cast<double>(atom_getlong(c.argv + 3)),
            (corner ? r.y + r.height : r.y) + static_cast<double>(atom_getlong(c.argv + 4))};
    jbox_set_patching_position(reinterpret_cast<object*>(b), &at);
}

void script_replace(const ScriptCall& c)
{
    // The atoms go on whole, names included, so the lookup of boxes is left to the called
    // function.
    if (script_fits(c, {atomtype_symbol, atomtype_symbol}))
        jpatcher_script_replace(c.p, c.argc, c.argv);
}

void script_pastereplace(const ScriptCall& c)
{
    t_jbox* model = script_fits(c, {atomtype_symbol}) ? script_box(c, 0) : nullptr;
    if (!model)
        return;
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    atom first = object_atom(model);
    // The model box is written into the dictionary as a description, from which the replacements
    // are made.
    jpatcher_appendboxestodictionary(c.p, d, 1, &first);
    std::vector<atom> av{object_atom(d)};
    // The replace list is the dictionary followed by the boxes to be replaced. Atoms that are not
    // symbols are passed over, and index 0 is left out because it names the model.
    for (t_atom_long i = 1; i < c.argc; ++i)
        if (atom_gettype(c.argv + i) == atomtype_symbol)
            av.push_back(object_atom(script_box(c, i)));
    jpatcher_replace(c.p, gensym("replace"), static_cast<t_atom_long>(av.size()), av.data());
    // The dictionary belongs to this function and has to outlive the replace call, which gets it
    // inside the list.
    object_free(d);
}

void script_duplicate(const ScriptCall& c)
{
    if (!script_fits(c, {atomtype_symbol}))
        return;
    std::vector<atom> boxes;
    // Names that find no box are skipped, so one wrong name does not stop the others from being
    // duplicated.
    for (t_atom_long i = 0; i < c.argc; ++i)
        if (t_jbox* b = script_box(c, i))
            boxes.push_back(object_atom(b));
    object* controller = c.p->controller;
    if (boxes.empty() || !controller)
        return;
    // The transaction takes its name as text; the cancel keeps what was made.
    object_method(controller, gensym("begintransaction"), const_cast<char*>("dummy"));
    object_method_typed(controller, gensym("duplicate"), static_cast<t_atom_long>(boxes.size()), boxes.data(), nullptr);
    object_method(controller, gensym("canceltransaction"), nullptr);
}

void script_switch(const ScriptCall& c, symbol* sub)
{
    const bool background = sub == gensym("background");
    // All switches need a name, and background also needs an integer after it. The check comes
    // before argv[1] is read below.
    if (!script_fits(c, {atomtype_symbol}) || (background && !script_fits(c, {atomtype_symbol, atomtype_long})))
        return;
    t_jbox* b = script_box(c, 0);
    auto o = reinterpret_cast<object*>(b);
    if (!b)
        return;
    // Symbols are unique, so comparing pointers is enough. Whatever matches none of the tests ends
    // in the last branch and sends the box to the back, so a new switch needs its own test before
    // that branch.
    if (background)
        jbox_set_background(o, atom_getlong(c.argv + 1) != 0);
    else if (sub == gensym("hide") || sub == gensym("show"))
        jbox_set_hidden(o, sub == gensym("hide"));
    else if (sub == gensym("ignoreclick") || sub == gensym("respondtoclick"))
        jbox_set_ignoreclick(o, sub == gensym("ignoreclick"));
    else if (sub == gensym("bringtofront"))
        jbox_bringtofront(b);
    else
        jbox_sendtoback(b);
}

}  // namespace kiv::patcher
