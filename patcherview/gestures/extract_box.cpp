// Taking one box out of a chain of cords: what fed its inlet 0 is joined to what its outlet 0
// fed, each new cord with the incoming cord's colour and both cords' corner points.
#include <vector>

#include "component/cord_lists.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jconvert.h"
#include "kiv/jcordbags.h"
#include "kiv/jmarks.h"
#include "kiv/jpatchline.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// Copies the cord's corner coordinates as one flat list of floats and frees the fetched array. A
// failed read and a cord without corners both give an empty list.
std::vector<atom> midpoints(object* line)
{
    t_atom_long n = 0;
    atom* av = nullptr;
    std::vector<atom> out;
    if (object_attr_getvalueof(line, gensym("midpoints"), &n, &av) == 0 && av) {
        for (t_atom_long i = 0; i < n; ++i) {
            atom a;
            atom_setfloat(&a, atom_getfloat(av + i));
            out.push_back(a);
        }
        sysmem_freeptr(av);
    }
    return out;
}

// No result is collected, so a caller that needs to know whether a message took effect has to look
// in the patcher afterwards.
void send(object* controller, const char* selector, std::vector<atom>& args)
{
    object_method_typed(controller, gensym(selector), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
}

// Lays the message out as attribute name, mode, value count, the values, then the target. A colour
// therefore makes eight atoms, with a count of 4 in third place and the cord last.
void set_attr(object* controller, object* target, const char* attr, t_atom_long mode, const std::vector<atom>& values)
{
    std::vector<atom> args(3);
    atom_setsym(&args[0], gensym(attr));
    atom_setlong(&args[1], mode);
    atom_setlong(&args[2], static_cast<t_atom_long>(values.size()));
    args.insert(args.end(), values.begin(), values.end());
    atom t;
    atom_setobj(&t, target);
    args.push_back(t);
    send(controller, "setattr", args);
}

// Makes the cord through the controller, in the open transaction; an existing one stays.
void connect_boxes(object* controller, t_jpatcher* p, object* source, t_atom_long outlet, object* destination, t_atom_long inlet)
{
    if (jpatcher_getpatchline(p, reinterpret_cast<t_jbox*>(source), outlet, reinterpret_cast<t_jbox*>(destination), inlet))
        return;
    t_dictionary* line = dictionary_new();
    atom end[2];
    atom_setobj(end, source);
    atom_setlong(end + 1, outlet);
    // The boxes stay the patcher's: flag 0x1 keeps freeing the dictionary from freeing them.
    dictionary_appendatoms_flags(line, gensym("source"), 2, end, 0x1);
    atom_setobj(end, destination);
    atom_setlong(end + 1, inlet);
    dictionary_appendatoms_flags(line, gensym("destination"), 2, end, 0x1);
    // The controller gets the cord description nested under "patchline" in an outer dictionary.
    t_dictionary* d = dictionary_new();
    dictionary_appenddictionary(d, gensym("patchline"), reinterpret_cast<object*>(line));
    std::vector<atom> args(1);
    atom_setobj(&args[0], d);
    send(controller, "newlines", args);
    // Frees the outer dictionary together with the nested one, and only after the message has been
    // handled; the boxes survive through the flag given above.
    object_free(d);
}

}  // namespace

// Says yes only if the box can go without losing a connection: it needs cords on both sides, all
// of them on inlet 0 and outlet 0, and every source must be able to feed every destination.
bool EditingGestures::canExtractBox(PatcherComponent& pc, object* box)
{
    t_jpatcher* p = pc.getPatcher();
    auto* b = reinterpret_cast<t_jbox*>(box);
    if (!box || jbox_numinlets(b) < 1 || jbox_numoutlets(b) < 1)
        return false;
    const std::vector<object*> in = box_cords(p, box, true), out = box_cords(p, box, false);
    if (in.empty() || out.empty())
        return false;
    // A single cord into another inlet is enough to refuse, since extraction joins through inlet 0
    // and outlet 0 alone.
    for (object* l : in)
        if (jpatchline_get_inletnum(l) != 0)
            return false;
    for (object* l : out)
        if (jpatchline_get_outletnum(l) != 0)
            return false;
    // All pairs are tested because extractBox joins all pairs: two incoming and three outgoing
    // cords mean six checks.
    for (object* i : in)
        for (object* o : out)
            if (!jbox_outletcanconnecttoinlet(reinterpret_cast<t_jbox*>(jpatchline_get_box2(o)),
                                              reinterpret_cast<t_jbox*>(jpatchline_get_box1(i)), jpatchline_get_outletnum(i),
                                              jpatchline_get_inletnum(o)))
                return false;
    return true;
}

// Expects a box that canExtractBox accepts, as its tests are not repeated here. New cords are made
// first and the old ones removed last, because colour and corners are read from the old cords
// along the way. The box itself stays in the patcher.
void EditingGestures::extractBox(PatcherComponent& pc, object* box)
{
    t_jpatcher* p = pc.getPatcher();
    object* controller = pc.getController();
    if (!controller || !box)
        return;
    // Both lists are taken before anything changes, so cords made below do not turn up in them.
    const std::vector<object*> in = box_cords(p, box, true), out = box_cords(p, box, false);
    for (object* i : in) {
        object* source = jpatchline_get_box1(i);
        const t_atom_long outlet = jpatchline_get_outletnum(i);
        t_jrgba colour{};
        // The colour is read once per incoming cord and given to every cord that replaces it; if
        // the read fails, the new cords keep the colour they were made with.
        const bool hasColour = object_attr_getcolor(i, gensym("patchlinecolor"), &colour) == 0;
        const t_atom_long inherited = object_attr_getinherited(i, gensym("patchlinecolor")) ? 1 : 0;
        const std::vector<atom> inPoints = midpoints(i);
        for (object* o : out) {
            object* destination = jpatchline_get_box2(o);
            const t_atom_long inlet = jpatchline_get_inletnum(o);
            const std::vector<atom> outPoints = midpoints(o);
            connect_boxes(controller, p, source, outlet, destination, inlet);
            // connect_boxes returns nothing, so the cord is looked up again. A cord that already
            // joined the two ports is found as well and also receives the colour and corners; a
            // null means none was made, and that pair is skipped.
            auto* joined = reinterpret_cast<object*>(
                jpatcher_getpatchline(p, reinterpret_cast<t_jbox*>(source), outlet, reinterpret_cast<t_jbox*>(destination), inlet));
            if (!joined)
                continue;
            if (hasColour) {
                std::vector<atom> rgba(4);
                atom_setfloat(&rgba[0], colour.red);
                atom_setfloat(&rgba[1], colour.green);
                atom_setfloat(&rgba[2], colour.blue);
                atom_setfloat(&rgba[3], colour.alpha);
                set_attr(controller, joined, "patchlinecolor", inherited, rgba);
            }
            if (!outPoints.empty()) {
                // Corners run from source to destination, so the incoming cord's come first: (10,
                // 20) before the box and (50, 60) after it give 10, 20, 50, 60. The corner where
                // the old cords met at the box is not added.
                std::vector<atom> points = inPoints;
                points.insert(points.end(), outPoints.begin(), outPoints.end());
                set_attr(controller, joined, "midpoints", 0, points);
            } else if (!inPoints.empty()) {
                set_attr(controller, joined, "midpoints", inherited, inPoints);
            }
        }
    }
    // Incoming and outgoing cords go into one removal message, which is not sent when there are
    // none.
    std::vector<atom> doomed;
    for (const auto* list : {&in, &out})
        for (object* l : *list) {
            atom a;
            atom_setobj(&a, l);
            doomed.push_back(a);
        }
    if (!doomed.empty())
        send(controller, "removelines", doomed);
}

}  // namespace kiv::patcherview
