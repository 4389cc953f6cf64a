// The lesson browser class: its level rows, topic filter, layout, notifications and commands.
#include "lessons/lessonbrowser.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "appobject/app_docs.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "lessons/lesson_library.h"
#include "lessons/lesson_look.h"
#include "lessons/lessonlist.h"

namespace {

using kiv::objects::as_method;

// Runs the lesson browser in the sidebar: three level rows of status cells above a list that a
// topic menu filters. Each browser holds bare pointers into the shared lesson library, one list
// per level and one filtered list, and refills them when told that a lesson's status changed.
// Boxes and patcher are handed over by lessonbrowser_setpatcher; from then on clicks, menu
// choices, view changes and boxes being freed all arrive in lessonbrowser_notify. Layout depends
// on which levels have lessons, so the rows are updated before the boxes are placed.
kivclass* s_lessonbrowser_class = nullptr;
// The live browsers, entered on creation and taken out first thing on freeing, so that
// lessonbrowser_forgetlessons can reach each one.
std::vector<t_lessonbrowser*> s_lessonbrowsers;
// Indexed by level. The same text is translated both when a header is set and when its width is
// measured, so the two agree.
const char* const kLessonLevelHeaders[3] = {"\"Getting Started wth Kiv\"", "\"Building Projects\"",
                                             "\"Specialized Topics\""};

symbol* lbsym(const char* s)
{
    return gensym(s);
}

// The box is moved first and shown after, so it does not appear at its old place. A missing box is
// passed over, which lets the layout run with an incomplete set.
void lbrowse_place(object* box, double x, double y, double w, double h)
{
    if (!box)
        return;
    const double r[4] = {x, y, w, h};
    object_attr_setdouble_array(box, lbsym("patching_rect"), 4, r);
    object_attr_setchar(box, lbsym("hidden"), 0);
}

void lbrowse_hide(object* box)
{
    if (box)
        object_attr_setchar(box, lbsym("hidden"), 1);
}

// The header box is sized from this measurement. Without a font the width is 0, and the caller's
// margin of 5 is all that remains.
double lbrowse_header_width(const char* text)
{
    t_jfont* font = jfont_create(lesson_fontname(), JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 14);
    double w = 0, h = 0;
    if (font) {
        jfont_text_measure(font, text, &w, &h);
        jfont_destroy(font);
    }
    return w;
}

// A sender that is none of the three bars counts as level 0.
int lbrowse_level_of(t_lessonbrowser* x, void* sender)
{
    for (int n = 0; n < 3; ++n)
        if (sender && sender == x->cellbar[n])
            return n;
    return 0;
}

// Gives null for an index outside the row, -1 included, so callers can pass on a bar's index
// unchecked.
t_lesson* lbrowse_level_lesson(t_lessonbrowser* x, int n, t_atom_long i)
{
    const std::vector<t_lesson*>& list = *x->level[n];
    return i >= 0 && i < static_cast<t_atom_long>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}

void lbrowse_send_list(t_lessonbrowser* x, const char* message)
{
    if (x->lessonlist)
        object_method(x->lessonlist, lbsym(message));
}

// The levels come first because the layout shows or hides a row by whether its list is empty. The
// filtered list is not rebuilt here; a caller that needs it fresh runs lessonbrowser_filter
// before.
void lbrowse_refresh_all(t_lessonbrowser* x)
{
    for (int n = 0; n < 3; ++n)
        lessonbrowser_updatelevel(x, n);
    lessonbrowser_resized(x);
    lbrowse_send_list(x, "refresh");
    lbrowse_send_list(x, "redraw");
}

void lbrowse_attach_to(t_lessonbrowser* x, object* o)
{
    if (o)
        object_attach_byptr_register(x, o, lbsym("nobox"));
}

// The fields that hold the boxes of the sidebar patcher.
std::vector<object**> lbrowse_box_fields(t_lessonbrowser* x)
{
    // Attaching, detaching and forgetting all go through this list. A box field left out of it
    // would keep a dangling pointer once its box is freed.
    return {&x->header[0],  &x->header[1],    &x->header[2],    &x->cellbar[0], &x->cellbar[1],
            &x->cellbar[2], &x->topicslabel, &x->topicsmenu, &x->lessonlist};
}

// The boxes held, each once.
std::vector<object*> lbrowse_boxes(t_lessonbrowser* x)
{
    // A box given for two roles is attached once and detached once.
    std::vector<object*> boxes;
    for (object** field : lbrowse_box_fields(x))
        if (*field && std::find(boxes.begin(), boxes.end(), *field) == boxes.end())
            boxes.push_back(*field);
    return boxes;
}

// A box that goes is forgotten, so that no later message reaches it.
bool lbrowse_forget_box(t_lessonbrowser* x, void* box)
{
    bool found = false;
    for (object** field : lbrowse_box_fields(x))
        if (box && *field == box) {
            *field = nullptr;
            found = true;
        }
    // A bar that is gone has no cells to remove, so its count must not carry over to a later bar.
    for (int n = 0; n < 3; ++n)
        if (!x->cellbar[n])
            x->cellcount[n] = 0;
    return found;
}

t_kiv_err lessonbrowser_notify(t_lessonbrowser* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == lbsym("free") && sender && sender == x->patcher) {
        // The browser goes with its patcher. Both fields are cleared first so that
        // lessonbrowser_free neither detaches from the patcher again nor frees the view. After
        // object_free, x must not be touched, and this branch runs straight to the return.
        object_detach_byptr(x, sender);
        x->patcher = nullptr;
        x->view = nullptr;
        object_free(x);
    } else if (msg == lbsym("free") && lbrowse_forget_box(x, sender)) {
        // Reached only when the sender was one of the held boxes; the test itself has already
        // cleared the fields.
        object_detach_byptr(x, sender);
    } else if (msg == lbsym("attr_modified") && sender && object_classname(sender) == lbsym("patcherview")) {
        symbol* attr = static_cast<symbol*>(object_method(data, lbsym("getname")));
        if (attr != lbsym("rect") && attr != lbsym("visible"))
            return 0;
        // Keeps the size that lessonbrowser_resized lays out from, since that function does not
        // ask the view itself.
        object_attr_get_rect(sender, lbsym("rect"), &x->viewrect);
        lessonbrowser_resized(x);
        // A view that becomes visible gets a freshly filtered list; a mere change of size only
        // needs the layout.
        if (attr == lbsym("visible") && object_attr_getlong(sender, lbsym("visible"))) {
            lessonbrowser_filter(x);
            lbrowse_send_list(x, "refresh");
        }
    } else if (msg == lbsym("modified") && sender && sender == x->topicsmenu) {
        symbol* name = object_attr_getsym(sender, lbsym("activename"));
        // The menu shows the translated word, so the comparison translates it too. "All" and no
        // choice both become the empty symbol, which the filter takes as no restriction.
        x->selectedtopic = !name || name == lbsym(str_tr("All")) ? lbsym("") : name;
        lessonbrowser_filter(x);
        lbrowse_send_list(x, "refresh");
    } else if (msg == lbsym("rectbar_click")) {
        const int n = lbrowse_level_of(x, sender);
        // The cells were added in list order, so the cell under the mouse is also the lesson's
        // index at that level; -1 means that no cell is hit.
        const t_atom_long i = object_attr_getlong(sender, lbsym("mouseover"));
        if (i != -1)
            if (t_lesson* lesson = lbrowse_level_lesson(x, n, i))
                lesson_show(lesson);
    } else if (msg == lbsym("rectbar_track")) {
        const int n = lbrowse_level_of(x, sender);
        const t_atom_long i = object_attr_getlong(sender, lbsym("mouseover"));
        // Leaving the cells takes the bubble away; over a cell, the bubble is shown for that
        // cell's lesson.
        if (i == -1)
            lessonbrowser_deletebubble(x);
        else if (t_lesson* lesson = lbrowse_level_lesson(x, n, i))
            lessonbrowser_bubble(x, lesson, static_cast<object*>(sender), static_cast<long>(i), static_cast<object*>(data));
    } else if (msg == lbsym("lesson_status_changed")) {
        // After a rescan the filtered list is empty, so it is rebuilt before the list box is told
        // to refresh.
        lessonbrowser_filter(x);
        lbrowse_refresh_all(x);
    }
    return 0;
}

// Uses the same status plus one as the cells, so status 2 gives 3. A level or index out of range
// gives 1, the same as status 0.
t_atom_long lessonbrowser_getstate(t_lessonbrowser* x, t_atom_long level, t_atom_long index)
{
    t_lesson* lesson = level >= 0 && level < 3 ? lbrowse_level_lesson(x, static_cast<int>(level), index) : nullptr;
    if (!lesson)
        return 1;
    long status = 0;
    lesson_status(lesson, nullptr, &status);
    return status + 1;
}

void lessonbrowser_refresh(t_lessonbrowser* x)
{
    lbrowse_refresh_all(x);
}

void lessonbrowser_makepatcherview(t_lessonbrowser* x, symbol* holder)
{
    if (x->view) {
        // Detached before it is freed, so that the old view no longer notifies this browser as it
        // goes.
        object_detach_byptr(x, x->view);
        object_free(x->view);
        x->view = nullptr;
    }
    if (!x->patcher)
        return;
    atom args[2];
    atom_setobj(args, x->patcher);
    if (holder)
        atom_setsym(args + 1, holder);
    // The holder is optional, and the argument count leaves the second atom out when there is
    // none, since it was never set.
    x->view = static_cast<object*>(object_new_typed(lbsym("nobox"), lbsym("patcherview"), holder ? 2 : 1, args));
    if (!x->view)
        return;
    lbrowse_attach_to(x, x->view);
    object_attr_setobj(x->view, lbsym("owner"), &x->ob);
}

void* lessonbrowser_updatecommand(t_lessonbrowser* x, symbol* command, long* enabled)
{
    if (enabled)
        *enabled = 1;
    return reinterpret_cast<void*>(object_commandenabled(x, command));
}

// Serves as the enabling test of every command registered in lessonbrowser_initclass.
t_atom_long lessonbrowser_always(t_lessonbrowser*, symbol*)
{
    return 1;
}

void* lessonbrowser_nothing(t_lessonbrowser*, symbol*, void*, void*, void*)
{
    return nullptr;
}

void* lessonbrowser_closesidebar(t_lessonbrowser* x, symbol*, void*, void*, void*)
{
    if (x->ownerview)
        object_method(x->ownerview, lbsym("closesidebar"));
    return nullptr;
}

void* lessonbrowser_searchlessons(t_lessonbrowser*, symbol*, void*, void*, void*)
{
    atom a;
    atom_setsym(&a, lbsym("#store/search/categories%3Alessons"));
    kiv::app::kiv_showbrowserwindow(lbsym("pman"), nullptr, 1, &a);
    return nullptr;
}

void* lessonbrowser_new()
{
    auto* x = static_cast<t_lessonbrowser*>(object_alloc(s_lessonbrowser_class));
    if (!x)
        return nullptr;
    // The scan must have run before lessonbrowser_filter below, which reads the library.
    lessonlibrary_ensure();
    // Held by pointer because the object's memory comes from object_alloc and not from a C++
    // constructor; lessonbrowser_free deletes all four vectors.
    x->filtered = new std::vector<t_lesson*>;
    for (int n = 0; n < 3; ++n)
        x->level[n] = new std::vector<t_lesson*>;
    // Must be set before the first filtering, which compares it with the empty symbol; a null
    // topic would be taken as a real choice.
    x->selectedtopic = lbsym("");
    lessonbrowser_filter(x);
    object* headmaster = lesson_getheadmaster();
    // This attachment brings the "lesson_status_changed" messages, from opened lessons and from
    // rescans alike.
    object_attach_byptr_register(x, headmaster, lbsym("nobox"));
    s_lessonbrowsers.push_back(x);
    return x;
}

void lessonbrowser_free(t_lessonbrowser* x)
{
    s_lessonbrowsers.erase(std::remove(s_lessonbrowsers.begin(), s_lessonbrowsers.end(), x), s_lessonbrowsers.end());
    object_detach_byptr(x, lesson_getheadmaster());
    lessonbrowser_deletebubble(x);
    if (x->view) {
        object_detach_byptr(x, x->view);
        object_free(x->view);
    }
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    // The list box may outlive the browser: it forgets it.
    if (x->lessonlist && object_attr_getobj(x->lessonlist, lbsym("browser")) == &x->ob)
        object_attr_setobj(x->lessonlist, lbsym("browser"), nullptr);
    delete x->filtered;
    for (int n = 0; n < 3; ++n)
        delete x->level[n];
}

}  // namespace

void lessonbrowser_initclass()
{
    // Both are asked, the pointer kept here and the registry, so a repeated call does not register
    // the class twice.
    if (s_lessonbrowser_class && class_findbyname(lbsym("nobox"), lbsym("lessonbrowser")))
        return;
    kivclass* c = class_new("lessonbrowser", as_method(&lessonbrowser_new), as_method(&lessonbrowser_free),
                            sizeof(t_lessonbrowser), nullptr, 0);
    class_addmethod(c, as_method(&lessonbrowser_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonbrowser_updatecommand), "updatecommand", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonbrowser_makepatcherview), "makepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonbrowser_getstate), "getstate", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonbrowser_refresh), "refresh", 0);
    struct Command {
        const char* name;
        method handler;
    };
    const Command commands[] = {
        {"closesidebar", as_method(&lessonbrowser_closesidebar)},
        {"searchlessons", as_method(&lessonbrowser_searchlessons)},
        {"sidebarsearchbarenabler", as_method(&lessonbrowser_nothing)},
        {"titleenabler", as_method(&lessonbrowser_nothing)},
    };
    for (const Command& command : commands)
        class_addcommand(c, command.handler, as_method(&lessonbrowser_always), nullptr, command.name);
    class_addattr(c, attr_offset_new("view", lbsym("object"), 0, nullptr, nullptr, offsetof(t_lessonbrowser, view)));
    class_addattr(c, attr_offset_new("ownerpatcherview", lbsym("object"), 0, nullptr, nullptr,
                                     offsetof(t_lessonbrowser, ownerview)));
    class_register(lbsym("nobox"), c);
    // lessonbrowser_new allocates from this pointer, so it has to be set before the first browser
    // is created.
    s_lessonbrowser_class = c;
    lesson_recordclass_init();
    lessonlist_initclass();
}

t_lessonbrowser* lessonbrowser_make()
{
    lessonbrowser_initclass();
    return static_cast<t_lessonbrowser*>(object_new(lbsym("nobox"), lbsym("lessonbrowser")));
}

// Takes over a patcher and its boxes, replacing earlier ones. It neither fills the rows nor lays
// anything out; that waits for a refresh or a notification.
void lessonbrowser_setpatcher(t_lessonbrowser* x, object* patcher, const t_lessonbrowser_boxes& boxes)
{
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    // Has to run while the fields still name the old boxes, as they are overwritten below.
    for (object* box : lbrowse_boxes(x))
        object_detach_byptr(x, box);
    x->patcher = patcher;
    lbrowse_attach_to(x, patcher);
    for (int n = 0; n < 3; ++n) {
        x->header[n] = boxes.header[n];
        x->cellbar[n] = boxes.cellbar[n];
        // The new bar has no cells from this browser yet. An old count would make
        // lessonbrowser_updatelevel remove cells that were never added.
        x->cellcount[n] = 0;
        if (boxes.header[n]) {
            atom a;
            atom_setsym(&a, lbsym(str_tr(kLessonLevelHeaders[n])));
            object_method_typed(boxes.header[n], lbsym("set"), 1, &a, nullptr);
        }
    }
    x->topicslabel = boxes.topicslabel;
    x->topicsmenu = boxes.topicsmenu;
    x->lessonlist = boxes.lessonlist;
    // Attached to every box: the bars and the menu notify, and each box's "free" is heard.
    for (object* box : lbrowse_boxes(x))
        lbrowse_attach_to(x, box);
    // The list box reaches its browser through this pointer, which lessonbrowser_free takes back.
    if (x->lessonlist)
        object_attr_setobj(x->lessonlist, lbsym("browser"), &x->ob);
}

// Keeps library order. The list box is not told, so callers send it "refresh" afterwards.
void lessonbrowser_filter(t_lessonbrowser* x)
{
    x->filtered->clear();
    for (t_lesson* lesson : lessonlibrary_lessons())
        if (x->selectedtopic == lbsym("") || lesson_hastopic(lesson, x->selectedtopic))
            x->filtered->push_back(lesson);
}

void lessonbrowser_updatelevel(t_lessonbrowser* x, int n)
{
    // Filled even when the bar is missing, because the layout and getstate read the list too.
    std::vector<t_lesson*>& list = *x->level[n];
    list.clear();
    for (t_lesson* lesson : lessonlibrary_lessons())
        if (lesson->level == n)
            list.push_back(lesson);
    object* bar = x->cellbar[n];
    if (!bar)
        return;
    for (size_t i = 0; i < list.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%ld", static_cast<long>(i));
        atom av[4];
        atom_setsym(av, lbsym(name));
        // Cells are 16 wide and start every 21, leaving gaps of 5: cell 2 runs from 42 to 58.
        atom_setfloat(av + 1, 21.0 * static_cast<double>(i));
        atom_setfloat(av + 2, 21.0 * static_cast<double>(i) + 16);
        atom_setlong(av + 3, -1);
        object_method_typed(bar, lbsym("addrect"), 4, av, nullptr);
        long status = 0;
        lesson_status(list[i], nullptr, &status);
        // The second atom is reused: "set" takes only the cell's name and its status plus one.
        atom_setlong(av + 1, status + 1);
        object_method_typed(bar, lbsym("set"), 2, av, nullptr);
    }
    // The cells of lessons no longer at this level go.
    for (long i = static_cast<long>(list.size()); i < x->cellcount[n]; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%ld", i);
        atom a;
        atom_setsym(&a, lbsym(name));
        object_method_typed(bar, lbsym("removerect"), 1, &a, nullptr);
    }
    x->cellcount[n] = static_cast<long>(list.size());
}

// Rebuilds the topics menu and returns the number of topics, not counting the "All" entry. The
// topics are fetched even without a menu, because the layout decides by their number whether to
// leave room for the topic line.
long lessonbrowser_topics(t_lessonbrowser* x)
{
    if (x->topicsmenu)
        object_method(x->topicsmenu, lbsym("clear"));
    long count = 0;
    symbol** topics = nullptr;
    lesson_gettopics(&count, &topics);
    if (count <= 0)
        return 0;
    atom a;
    if (x->topicsmenu) {
        atom_setsym(&a, lbsym(str_tr("All")));
        object_method_typed(x->topicsmenu, lbsym("append"), 1, &a, nullptr);
        for (long i = 0; i < count; ++i) {
            atom_setsym(&a, topics[i]);
            object_method_typed(x->topicsmenu, lbsym("append"), 1, &a, nullptr);
        }
    }
    // The array belongs to this function once filled, so it is freed whether or not there was a
    // menu to use it.
    sysmem_freeptr(topics);
    return count;
}

// With three filled levels the headers sit at 6, 52 and 98 and y ends at 144. The topic line then
// starts at 168 and the list at 208, or at 168 without topics. An empty level takes no space, so
// the rows below it move up. Each layout also rebuilds the topics menu.
void lessonbrowser_resized(t_lessonbrowser* x)
{
    const double w = x->viewrect.width;
    const double h = x->viewrect.height;
    double y = 6;
    for (int n = 0; n < 3; ++n) {
        if (!x->level[n]->empty()) {
            lbrowse_place(x->header[n], 15, y, lbrowse_header_width(str_tr(kLessonLevelHeaders[n])) + 5, 27);
            // The bar is 16 high and starts 27 below the header's top, which leaves 3 of the 46
            // before the next row.
            lbrowse_place(x->cellbar[n], 20, y + 27, w - 20, 16);
            y += 46;
        } else {
            lbrowse_hide(x->header[n]);
            lbrowse_hide(x->cellbar[n]);
        }
    }
    double start = y + 24;
    if (lessonbrowser_topics(x) > 0) {
        lbrowse_place(x->topicslabel, 15, y + 24, 95, 20);
        lbrowse_place(x->topicsmenu, 110, y + 23, 150, 20);
        start = y + 64;
    } else {
        lbrowse_hide(x->topicslabel);
        lbrowse_hide(x->topicsmenu);
    }
    lbrowse_place(x->lessonlist, 0, start, w, h - start);
}

// Called by the rescan before it frees records. The cell counts stay as they are, because the bars
// still show their cells; the next lessonbrowser_updatelevel needs the counts to remove the
// surplus.
void lessonbrowser_forgetlessons()
{
    for (t_lessonbrowser* x : s_lessonbrowsers) {
        lessonbrowser_deletebubble(x);
        x->filtered->clear();
        for (int n = 0; n < 3; ++n)
            x->level[n]->clear();
    }
}
