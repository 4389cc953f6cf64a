// The "lessonlist" box: its component for each view and the messages that fetch its rows from
// the browser.
#include <cstddef>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "lessons/lesson_library.h"
#include "lessons/lessonbrowser.h"
#include "lessons/lessonlist.h"

namespace {

using kiv::objects::as_method;

// Gives each patcher view a list component and answers that component's questions about rows. A
// row number is an index into the browser's filtered lessons, which are read in place and not
// copied, so the browser must send "refresh" when that list changes. "getitem" gathers a row from
// the lesson, its cover and its status, and puts composed texts into static buffers. The messages
// for refreshing and repainting act on the current component only.
constexpr t_atom_ulong kLessonListBoxFlags = 67;
kivclass* s_lessonlist_class = nullptr;
// Both buffers are shared by all lessonlist boxes, so a "getitem" on one box also overwrites texts
// handed out by another.
char s_lessonlist_description[504];
char s_lessonlist_date[512];

symbol* llsym(const char* s)
{
    return gensym(s);
}

// The browser attribute can hold any object, so its class is checked before the cast. A row
// outside the list gives null, which covers a click or a paint that arrives after the list has
// shrunk.
t_lesson* lessonlist_lesson(t_lessonlist* x, t_atom_long row)
{
    if (!x->browser || object_classname(x->browser) != llsym("lessonbrowser"))
        return nullptr;
    const std::vector<t_lesson*>& list = *reinterpret_cast<t_lessonbrowser*>(x->browser)->filtered;
    return row >= 0 && row < static_cast<t_atom_long>(list.size()) ? list[static_cast<size_t>(row)] : nullptr;
}

t_kiv_err lessonlist_notify(t_lessonlist* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // Only a change of the box's own patching_rect lays the component out again. Every message
    // still goes on to jbox_notify.
    if (msg == llsym("attr_modified") && sender == x && data &&
        static_cast<symbol*>(object_method(data, llsym("getname"))) == llsym("patching_rect"))
        if (LessonListComponent* c = x->components->current())
            c->resized();
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Showing and hiding a view changes nothing here: a component lasts from "newpatcherview" to
// "freepatcherview".
void lessonlist_nothing(t_lessonlist*, object*) {}

void lessonlist_newpatcherview(t_lessonlist* x, object* view)
{
    if (view)
        kiv::app::browser::view_components_show(*x->components, &x->b.b_ob, view, new LessonListComponent(x));
}

// The view's list goes with it, so that later messages never reach a freed component.
void lessonlist_freepatcherview(t_lessonlist* x, object* view)
{
    x->components->remove(view);
}

// For a changed set of lessons. updateContent makes the list ask for its row count again, and the
// selection is dropped first because the old row numbers may now mean other lessons.
void lessonlist_refresh(t_lessonlist* x)
{
    if (LessonListComponent* c = x->components->current()) {
        c->list().deselectAllRows();
        c->list().updateContent();
        c->list().scrollToEnsureRowIsOnscreen(0);
    }
}

// Paints the same rows again without asking for the count, so it does not suit a list that has
// grown or shrunk.
void lessonlist_redraw(t_lessonlist* x)
{
    if (LessonListComponent* c = x->components->current())
        c->list().repaint();
}

void lessonlist_repaintrow(t_lessonlist* x, t_atom_long row)
{
    if (LessonListComponent* c = x->components->current())
        c->list().repaintRow(static_cast<int>(row));
}

// Opens the lesson of the row; the click position is not used.
void lessonlist_itemclicked(t_lessonlist* x, t_atom_long row, double, double)
{
    if (t_lesson* lesson = lessonlist_lesson(x, row))
        lesson_show(lesson);
}

void lessonlist_getitemcount(t_lessonlist* x, t_atom_long* count)
{
    if (!count)
        return;
    *count = 0;
    if (x->browser && object_classname(x->browser) == llsym("lessonbrowser"))
        *count = static_cast<t_atom_long>(reinterpret_cast<t_lessonbrowser*>(x->browser)->filtered->size());
}

// Without a lesson only status is written and the other fields keep what the caller had, so the
// caller should pass a freshly initialised item.
void lessonlist_getitem(t_lessonlist* x, t_atom_long row, t_lessonlist_item* item)
{
    if (!item)
        return;
    t_lesson* lesson = lessonlist_lesson(x, row);
    item->status = 0;
    if (!lesson)
        return;
    item->image = lessonlibrary_cover(lesson);
    item->title = lesson->title->name;
    // A null description becomes an empty text, which the %s below also depends on.
    item->description = lesson->description ? lesson->description : "";
    // An estimate of 0 means none is shown. "Scales" with 20 becomes "Scales (20 minutes)". The
    // description read here is the lesson's own text and not the static buffer, so source and
    // target do not overlap.
    if (lesson->estimatedtime != 0) {
        // Cut to the buffer when too long.
        std::snprintf(s_lessonlist_description, sizeof s_lessonlist_description, "%s (%ld minutes)", item->description,
                      lesson->estimatedtime);
        item->description = s_lessonlist_description;
    }
    t_datetime date{};
    long status = 0;
    // Emptied first, so a lesson without a status does not show the date of the row fetched before
    // it.
    s_lessonlist_date[0] = 0;
    if (lesson_status(lesson, &date, &status))
        sysdateformat_formatdatetime(&date, 0, 0, s_lessonlist_date, sizeof s_lessonlist_date);
    item->date = s_lessonlist_date;
    item->status = status;
    item->statusword = lesson_statusword(status);
    item->isnew = lesson->isnew;
}

void* lessonlist_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_lessonlist_class || !d)
        return nullptr;
    auto* x = static_cast<t_lessonlist*>(object_alloc(s_lessonlist_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kLessonListBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // Must exist before the attributes are processed, since lessonlist_notify reads it when the
    // box's rectangle changes.
    x->components = new kiv::app::browser::ViewComponents<LessonListComponent>;
    x->browser = nullptr;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// The box part goes first, while components still exists for any view message that arrives during
// jbox_free.
void lessonlist_free(t_lessonlist* x)
{
    jbox_free(&x->b);
    delete x->components;
    x->components = nullptr;
}

}  // namespace

extern "C" void lessonlist_initclass(void)
{
    // Checks the registry as well as the pointer, so the class is registered again if it can no
    // longer be found by name.
    if (s_lessonlist_class && class_findbyname(llsym("box"), llsym("lessonlist")))
        return;
    kivclass* c = class_new("lessonlist", as_method(&lessonlist_new), as_method(&lessonlist_free), sizeof(t_lessonlist),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    class_addmethod(c, as_method(&lessonlist_notify), "notify", atomtype_cant, 0);
    for (const char* name : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(&lessonlist_nothing), name, atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonlist_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonlist_newpatcherview), "newpatcherview", atomtype_cant, 0);
    // These two are open to ordinary messages without arguments. The entries marked atomtype_cant
    // take C arguments and can only be called from code.
    class_addmethod(c, as_method(&lessonlist_refresh), "refresh", 0);
    class_addmethod(c, as_method(&lessonlist_redraw), "redraw", 0);
    class_addmethod(c, as_method(&lessonlist_repaintrow), "repaintrow", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonlist_itemclicked), "itemclicked", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonlist_getitemcount), "getitemcount", atomtype_cant, 0);
    class_addmethod(c, as_method(&lessonlist_getitem), "getitem", atomtype_cant, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", llsym("float64"), 0, "0 0 100 100");
    // Stores the object that lessonlist_lesson and "getitemcount" read; until it is set the list
    // is empty.
    kiv::app::browser::browser_attr(c, "browser", "object", offsetof(t_lessonlist, browser));
    if (class_register(llsym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_lessonlist_class = c;
}
