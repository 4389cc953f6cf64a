// The view's side of the find bar: opening it for a view, moving through the matches, the
// accessors a search run uses, and the menu that jumps to matches in subpatchers.
#include <string>
#include <vector>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jpatcher.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jqueries.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "view/view_find.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {

// These functions connect a view to the find bar, which sits in the frame of the view's root
// window, so each one reaches it through bar_frame and does nothing when there is no frame.
// Opening the bar names a find master, and a search is only queued through findqelem. What the
// search leaves in findresults, findresultcount and findindex is what the next, previous, select
// all and return handlers walk. Matches in subpatchers are kept apart as atom pairs of patcher id
// and match count. This menu offers those pairs, and the choice made in it is unlocked and
// searched with the same text.
t_jpopupmenu* make_find_subpatcher_menu(t_patcherview* x, t_jfont** font)
{
    t_jpopupmenu* menu = jpopupmenu_create();
    *font = jfont_create(systemfontsym()->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, 11.5);
    jpopupmenu_setfont(menu, *font);
    t_jrgba header{0.5, 0.5, 0.5, 1};
    jpopupmenu_setheadercolor(menu, &header);
    const t_jrgba text{61 / 255.0, 53 / 255.0, 53 / 255.0, 1};
    const t_jrgba background{244 / 255.0, 251 / 255.0, 215 / 255.0, 1};
    const t_jrgba hilited{216 / 255.0, 221 / 255.0, 192 / 255.0, 1};
    jpopupmenu_setcolors(menu, text, background, text, hilited);
    // findsubpatchercount counts atoms, not results: 6 atoms are 3 pairs, so n runs from 0 to 2.
    for (t_atom_long n = 0; n < x->findsubpatchercount / 2; ++n) {
        atom* pair = x->findsubpatcherresults + 2 * n;
        t_jpatcher* p = jpatcher_frompatcherid(atom_getsym(pair));
        // A patcher whose id no longer resolves gets no item. The items after it keep their
        // numbers, so an answer still points at the right pair.
        if (!p)
            continue;
        char description[512] = "";
        jpatcher_getdescription(p, description, sizeof description);
        const long long matches = atom_getlong(pair + 1);
        const juce::String item = kiv::utf8_string(description) +
                                  juce::String::formatted(" (%lld match%s)", matches, matches == 1 ? "" : "es");
        jpopupmenu_additem(menu, static_cast<long>(n + 1), item.toRawUTF8(), nullptr, 0, 0, nullptr);
    }
    return menu;
}

namespace {

using View = t_patcherview;

object* as_object(View* x)
{
    return reinterpret_cast<object*>(x);
}

// The frame that shows the bar of this view; null for a view in no window.
PatcherFrame* bar_frame(View* x)
{
    View* root = x ? root_view(x) : nullptr;
    return root ? root->patcherframe : nullptr;
}

// Selects the chosen boxes alone, brings them into sight and gives the keys to the canvas.
void select_matches(View* x, t_atom_long count, atom* boxes)
{
    object_attr_setvalueof(x, gensym("selectedboxes"), count, boxes);
    object_method(x, gensym("scrollselectedobjectsintoview"), reinterpret_cast<void*>(t_atom_long{1}));
    PatcherComponent* pc = x->component;
    if (!pc)
        return;
    // The canvas can be the patcher component itself or a separate child. A separate canvas takes
    // the keyboard only while it is on screen.
    juce::Component& canvas = pc->getCanvas();
    if (&canvas != pc) {
        if (canvas.isShowing())
            canvas.grabKeyboardFocus();
    } else {
        pc->grabKeyboardFocus();
    }
}

// The subpatcher result the user picks: the only one, or the one chosen from a menu of them.
t_atom_long choose_subpatcher(View* x, double sx, double sy)
{
    const t_atom_long results = x->findsubpatchercount / 2;
    if (results <= 0)
        return -1;
    if (results == 1)
        return 0;
    t_jfont* font = nullptr;
    t_jpopupmenu* menu = make_find_subpatcher_menu(x, &font);
    const int answer = jpopupmenu_popup(menu, 1, t_pt{sx, sy});
    // The menu goes before the font because it was set up to use that font.
    jpopupmenu_destroy(menu);
    jfont_destroy(font);
    return answer < 1 ? -1 : answer - 1;
}

}  // namespace

void patcherview_find(View* x)
{
    View* root = x ? root_view(x) : nullptr;
    PatcherFrame* f = root ? root->patcherframe : nullptr;
    if (!f)
        return;
    object* master = as_object(x);
    // An unlocked view is its own find master. A locked one needs a findmaster whose showfind
    // fills in a non-null value; otherwise the bar stays closed.
    if (x->locked) {
        master = x->findmaster;
        if (!master)
            return;
        void* shown = nullptr;
        object_method(master, gensym("showfind"), &shown);
        if (!shown)
            return;
    }
    const bool selectAll = object_method(master, gensym("find_enableselectall")) != nullptr;
    f->setFindVisible(true, selectAll);
    // findopen[0] is set on every opening, findopen[1] only when the view is locked. Opening while
    // locked therefore marks the bar open for both states, while opening unlocked leaves the
    // locked state as it was.
    x->findopen[0] = 1;
    if (x->locked)
        x->findopen[1] = 1;
    f->setFindMaster(master);
}

void view_executefind(View* x, const char* text)
{
    if (!x || x->locked)
        return;
    // The bar is opened first, then filled. The search waits for the queue element, so the results
    // are not ready when this function returns.
    patcherview_find(x);
    if (PatcherFrame* f = bar_frame(x))
        f->setFindText(kiv::utf8_string(text ? text : ""));
    qelem_set(x->findqelem);
}

void view_updatefind(View* x)
{
    if (x)
        qelem_set(x->findqelem);
}

void view_findnextclicked(View* x)
{
    // Wraps at the end: with 3 results, index 2 becomes 3 and then 0, and an index of -1 starts at
    // 0. Without results the index is set to 0 and the selection is left alone.
    t_atom_long i = x->findindex + 1;
    if (i >= x->findresultcount)
        i = 0;
    x->findindex = i;
    if (i >= 0 && i < x->findresultcount)
        select_matches(x, 1, x->findresults + i);
}

void view_findprevclicked(View* x)
{
    const t_atom_long p = x->findindex;
    t_atom_long i = 0;
    // With 3 results, index 2 goes to 1 and index 0 wraps to 2. An index equal to the count is
    // still accepted and gives the last result; a larger one is left from an earlier, longer list
    // and changes nothing.
    if (p > 0) {
        if (p > x->findresultcount)
            return;
        i = p - 1;
    } else {
        if (x->findresultcount <= 0)
            return;
        i = x->findresultcount - 1;
    }
    x->findindex = i;
    select_matches(x, 1, x->findresults + i);
}

void view_findselectallclicked(View* x)
{
    if (x->findresultcount > 0)
        select_matches(x, x->findresultcount, x->findresults);
}

void view_findreturnkeypressed(View* x)
{
    qelem_set(x->findqelem);
    // Copied: the tinge may run code that changes the results.
    std::vector<atom> matches(x->findresults, x->findresults + x->findresultcount);
    for (atom& a : matches)
        object_method(x, gensym("tinge"), reinterpret_cast<void*>(t_atom_long{1}), &a, nullptr,
                      reinterpret_cast<void*>(t_atom_long{0}), reinterpret_cast<void*>(t_atom_long{1}),
                      reinterpret_cast<void*>(t_atom_long{0}));
}

void view_findresults1clicked(View*, double, double) {}

void view_findresults2clicked(View* x, double sx, double sy)
{
    const t_atom_long choice = choose_subpatcher(x, sx, sy);
    if (choice < 0)
        return;
    // The id is looked up again here because the patcher may have gone since the search stored it.
    t_jpatcher* p = jpatcher_frompatcherid(atom_getsym(x->findsubpatcherresults + 2 * choice));
    if (!p)
        return;
    object* first = jpatcher_get_firstview(reinterpret_cast<object*>(p));
    bool onTab = false;
    // Only a view that is the root of its own frame tries to show the subpatcher as a tab there.
    if (first && x->patcherframe && root_view(x) == x)
        onTab = x->patcherframe->showTabOfView(first);
    if (!onTab) {
        // Without a tab the patcher is asked to show itself. Its first view is fetched again
        // afterwards, since it may not have existed before.
        object_method(p, gensym("vis"));
        first = jpatcher_get_firstview(reinterpret_cast<object*>(p));
        if (!first)
            return;
    }
    // Starts as null because the getter writes nothing when it fails. The text received is a copy
    // that has to be freed here.
    char* text = nullptr;
    object_method(x, gensym("getfindtext"), &text);
    if (!text)
        return;
    // view_executefind ignores a locked view, so the target has to be unlocked before it gets the
    // text.
    patcherview_set_locked(first, 0);
    object_method(first, gensym("executefind"), text);
    sysmem_freeptr(text);
}

void view_finddoneclicked(View* x)
{
    if (!x)
        return;
    // Mirrors patcherview_find: closing while locked clears both flags, closing while unlocked
    // leaves findopen[1] alone.
    x->findopen[0] = 0;
    if (x->locked)
        x->findopen[1] = 0;
    if (PatcherFrame* f = bar_frame(x))
        f->setFindVisible(false, false);
}

// The non-null answer is what makes patcherview_find enable select all when the view is the
// master.
t_atom_long view_find_enableselectall(View*)
{
    return 1;
}

t_atom_long view_find_active(View* x)
{
    return x->locked ? x->findopen[1] : x->findopen[0];
}

// Hands out a sysmem copy that the caller frees. With no frame, or when the allocation fails, *out
// is not written, so callers must set it to null first.
void view_getfindtext(View* x, char** out)
{
    PatcherFrame* f = bar_frame(x);
    if (!out || !f)
        return;
    const juce::String text = f->getFindText();
    // The size is in UTF-8 bytes plus the terminator: a single "é" needs 3.
    const size_t n = text.getNumBytesAsUTF8() + 1;
    char* copy = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (!copy)
        return;
    text.copyToUTF8(copy, n);
    *out = copy;
}

void view_setfindtext(View* x, const char* text)
{
    if (PatcherFrame* f = bar_frame(x))
        f->setFindText(kiv::utf8_string(text ? text : ""));
}

// *out keeps its old value when the view has no frame.
void view_getfindflags(View* x, unsigned long* out)
{
    if (PatcherFrame* f = bar_frame(x); f && out)
        *out = static_cast<unsigned long>(f->getFindFlags());
}

void view_setfindflags(View* x, unsigned long flags)
{
    if (PatcherFrame* f = bar_frame(x))
        f->setFindFlags(static_cast<t_atom_long>(flags));
}

// The frame numbers its two result texts 0 and 1, one less than the names here.
void view_setfindresult1text(View* x, const char* text)
{
    if (PatcherFrame* f = bar_frame(x))
        f->setFindResultText(0, kiv::utf8_string(text ? text : ""));
}

void view_setfindresult2text(View* x, const char* text)
{
    if (PatcherFrame* f = bar_frame(x))
        f->setFindResultText(1, kiv::utf8_string(text ? text : ""));
}

void view_setfindenablement(View* x, t_atom_long flag)
{
    if (PatcherFrame* f = bar_frame(x))
        f->setFindEnablement(flag != 0);
}

}  // namespace kiv::patcherview
