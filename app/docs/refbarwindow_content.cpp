// What the documentation sidebar shows: an object's reference or an operator list, its boxes
// and their layout, the details of the selected item, and the pages its links ask for.
#include <cstdio>
#include <cstring>
#include <string>

#include "docs/refbar.h"
#include "docs/refbarwindow.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobject.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::app::docs {
namespace {

// Fills the sidebar's patcher with a page and reacts to what is selected or clicked. A selection,
// link or history step leads to refbarwindow_makepatchercontents, which saves the old page, looks
// up class information and rebuilds the refbar box, or to refbarwindow_showoperators, which drops
// that information and lists the namespace's operators. Items picked in the refbar only change the
// details pane, through refbarwindow_setdetails. The functions share the fields of t_refbarwindow,
// where classinfo is a retained dictionary or null. Symbols are compared by pointer throughout,
// and callers run refbarwindow_resized after a page change to fit the new boxes to the view.
symbol* rbw_sym(const char* s)
{
    return gensym(s);
}

double rbw_width(t_refbarwindow* x)
{
    return x->rect[2];
}

double rbw_height(t_refbarwindow* x)
{
    return x->rect[3];
}

object* rbw_patcher_of(object* view)
{
    return view ? static_cast<object*>(object_attr_getobj(view, rbw_sym("patcher"))) : nullptr;
}

// Does not return null: a missing view, patcher or attribute gives the empty symbol, so callers
// can test name[0] directly.
symbol* rbw_patcher_namespace(object* view)
{
    object* p = rbw_patcher_of(view);
    symbol* ns = p ? object_attr_getsym(p, rbw_sym("classnamespace")) : nullptr;
    return ns ? ns : rbw_sym("");
}

void rbw_set_text(object* box, symbol* text)
{
    // The title box is optional, so a null box is accepted and ignored.
    if (!box)
        return;
    atom a;
    atom_setsym(&a, text);
    object_method_typed(box, rbw_sym("set"), 1, &a, nullptr);
}

void rbw_details_text(t_refbarwindow* x, const char* text)
{
    if (!x->details)
        return;
    // The "set" without arguments goes first because "prepend2" adds to the text the box already
    // has.
    object_method_typed(x->details, rbw_sym("set"), 0, nullptr, nullptr);
    object_method(x->details, rbw_sym("prepend2"), text);
}

// The box classes "comment" and "panel" come from outside: without them the sidebar has no
// title line and no frame, rather than placeholders of them.
bool rbw_outside_class(const char* name)
{
    return class_findbyname(rbw_sym("box"), rbw_sym(name)) != nullptr;
}

void rbw_make_title(t_refbarwindow* x)
{
    // The title box is made once and kept from page to page; later pages only change its text.
    if (x->title || !x->patcher || !rbw_outside_class("comment"))
        return;
    x->title = static_cast<object*>(newobject_sprintf(x->patcher,
                                                      "@kivclass comment @fontsize 11 @fontname %s @patching_rect %.2f %.2f %.2f %.2f",
                                                      systemfontname(), 10.0, 0.0, rbw_width(x), 33.0));
    if (x->title)
        jcolor_linkcolor(x->title, rbw_sym("kivwindow_posttext"), rbw_sym("textcolor"));
}

// The refbar box for the name in the window's namespace, in place of the old one.
void rbw_make_refbar(t_refbarwindow* x, symbol* name)
{
    if (!x->patcher)
        return;
    // Unlike the title and details boxes, the refbar is built anew for each page. The old one is
    // detached and its pointer cleared before it is freed, so its "free" message does not reach
    // the sidebar.
    if (object* old = x->refbar) {
        x->refbar = nullptr;
        object_detach_byptr(&x->ob, old);
        object_free(old);
    }
    symbol* ns = x->classnamespace && x->classnamespace->name[0] ? x->classnamespace : rbw_sym("box");
    symbol* shown = name ? name : rbw_sym("");
    symbol* bare = nullptr;
    // In the "wusk" namespace the refbar is given the bare name that the check hands back, when
    // there is one, in place of the full name.
    if ((ns == rbw_sym("wusk")) && object_classname_iswusk(ns, shown, &bare) && bare)
        shown = bare;
    // The 153 is the title's 33 plus 120 for the details pane. With a height of 600 the refbar
    // gets 447 and ends at 33 + 447 = 480, where the pane begins; without details it gets 567 and
    // reaches the bottom.
    const double h = rbw_height(x) - (x->showdetails ? 153.0 : 33.0);
    // An empty name is left out: the box's own default is the empty name.
    std::string named;
    if (shown->name[0])
        named = std::string("@objectname \"") + shown->name + "\" ";
    x->refbar = static_cast<object*>(newobject_sprintf(x->patcher,
                                                       "@kivclass refbar %s@classnamespace %s @patching_rect %.2f %.2f %.2f %.2f",
                                                       named.c_str(), ns->name, 0.0, 33.0, rbw_width(x), h));
    // The attachment is what brings changes of "selecteditem" to rbwc_notify, so a new refbar must
    // be attached each time.
    if (x->refbar)
        object_attach_byptr_register(&x->ob, x->refbar, rbw_sym("box"));
}

void rbw_make_details(t_refbarwindow* x)
{
    if (x->details || !x->patcher)
        return;
    const double w = rbw_width(x), h = rbw_height(x);
    x->details = static_cast<object*>(newobject_sprintf(x->patcher,
                                                        "@kivclass markup @fontsize 12 @border 11 @fontname %s @patching_rect %.2f %.2f %.2f %.2f",
                                                        systemfontname(), 0.0, h - 120.0, w, 120.0));
    if (x->details) {
        jcolor_linkcolor(x->details, rbw_sym("refbar_details_background"), rbw_sym("bgcolor"));
        jcolor_linkcolor(x->details, rbw_sym("kivwindow_posttext"), rbw_sym("textcolor"));
        jcolor_linkcolor(x->details, rbw_sym("refbar_details_linkcolor"), rbw_sym("linkcolor"));
    }
    if (rbw_outside_class("panel"))
        x->panel = static_cast<object*>(newobject_sprintf(x->patcher,
                                                          "@kivclass panel @border 1 @rounded 0 @patching_rect %.2f %.2f %.2f %.2f",
                                                          0.0, h - 118.0, w + 1.0, 120.0));
    if (x->panel)
        jcolor_linkcolor(x->panel, rbw_sym("toolbar_disabled_active"), rbw_sym("bordercolor"));
    if (x->details) {
        refbarwindow_details_initialize(x);
        // On the first page classinfo is already set, so the new pane shows its description at
        // once. For the operator list classinfo is null and the pane starts without one.
        if (x->classinfo)
            refbarwindow_setdetails(x, x->classinfo, nullptr, true, nullptr);
    }
}

// The first of the names that has class information in the window's namespace.
void rbw_setobject(t_refbarwindow* x, symbol* name, symbol* refname)
{
    // name must not be null here; refbarwindow_makepatchercontents checks it. The namespace is
    // read again on the next line because the target may have changed since the last page.
    x->name = object_refpage_objname2objname(name->name);
    x->classnamespace = refbarwindow_view_namespace(x);
    refbarwindow_release_classinfo(x);
    x->refname = rbw_sym("");
    // The reference name is tried first, then the converted name, then the name as asked. The
    // first hit is stored in x->refname. If none is found, classinfo stays null and refname empty,
    // which the caller takes as no page.
    for (symbol* candidate : {refname, x->name, name}) {
        if (!candidate || !candidate->name[0])
            continue;
        if (t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(x->classnamespace, candidate)) {
            // The sidebar keeps its own reference, which refbarwindow_release_classinfo gives
            // back.
            object_retain(info);
            x->classinfo = info;
            x->refname = candidate;
            return;
        }
    }
}

// "<description></description>" and its form with a trailing blank are empty descriptions.
const char* rbw_description(t_dictionary* info)
{
    // The keys are tried in order of preference, and each value may be stored as a string or as a
    // symbol. If description_xml holds only an empty element, the search goes on to description
    // and then digest.
    for (const char* key : {"description_xml", "description", "digest"}) {
        const char* text = nullptr;
        symbol* s = nullptr;
        if (dictionary_getstring(info, rbw_sym(key), &text) != 0 || !text)
            text = dictionary_getsym(info, rbw_sym(key), &s) == 0 && s ? s->name : nullptr;
        if (!text)
            continue;
        if (std::strcmp(key, "description_xml") == 0 &&
            (std::strcmp(text, "<description></description>") == 0 ||
             std::strcmp(text, "<description></description> ") == 0))
            continue;
        return text;
    }
    return nullptr;
}

// The patcher's title, as the words of the text.
void rbw_set_title(t_refbarwindow* x, const char* text)
{
    if (!x->patcher)
        return;
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) == 0)
        object_attr_setvalueof(x->patcher, rbw_sym("title"), ac, av);
    // The parsed atoms belong to this function, so they are freed once the attribute has been set.
    sysmem_freeptr(av);
}

// Gives the symbol's text in a form that can be put into markup, or the plain text if the box
// returns no escaped copy. x->details must exist; refbarwindow_setdetails checks that before
// calling.
std::string rbw_escaped(t_refbarwindow* x, symbol* s)
{
    char* escaped = nullptr;
    object_method(x->details, rbw_sym("escapedtext"), s->name, &escaped);
    std::string out = escaped ? escaped : s->name;
    // The box hands over an allocated buffer, freed here only after its text was copied into the
    // string.
    sysmem_freeptr(escaped);
    return out;
}

}  // namespace

symbol* refbarwindow_view_namespace(t_refbarwindow* x)
{
    symbol* ns = rbw_patcher_namespace(x->target ? x->target : x->ownerview);
    return ns->name[0] ? ns : rbw_sym("box");
}

void refbarwindow_release_classinfo(t_refbarwindow* x)
{
    if (t_dictionary* info = x->classinfo) {
        // The pointer is cleared before the release, so a second call finds nothing and the
        // reference is given back only once.
        x->classinfo = nullptr;
        object_release(info);
    }
}

void refbarwindow_makepatchercontents(t_refbarwindow* x, symbol* name, symbol* refname)
{
    if (!name)
        return;
    if (!refname)
        refname = rbw_sym("");
    // The page shown, asked for again (a selection reported twice), stays as it is.
    if ((name == x->name && refname == x->refname) || (name == x->askedname && refname == x->askedref))
        return;
    // The history entry is built from the current name, refname and classinfo, so it must be
    // written before rbw_setobject replaces them.
    refbarwindow_addtohistory(x);
    rbw_setobject(x, name, refname);
    // Stored before the classinfo test, so a repeated request for a name without information also
    // stops at the check above, with no second lookup.
    x->askedname = name;
    x->askedref = refname;
    if (!x->classinfo)
        return;
    rbw_make_title(x);
    symbol* digest = nullptr;
    const char* text = nullptr;
    // The digest may be stored as a string or as a symbol. With neither, the title is set to empty
    // text so that the previous page's digest does not remain.
    if (dictionary_getstring(x->classinfo, rbw_sym("digest"), &text) == 0 && text)
        digest = rbw_sym(text);
    else
        dictionary_getsym(x->classinfo, rbw_sym("digest"), &digest);
    rbw_set_text(x->title, digest ? digest : rbw_sym(""));
    rbw_make_refbar(x, x->refname);
    // An existing pane only gets the new text; a missing one is made by rbw_make_details, which
    // fills it from classinfo itself.
    if (x->details)
        refbarwindow_setdetails(x, x->classinfo, nullptr, false, nullptr);
    else
        rbw_make_details(x);
    char title[600];
    sprintf_tr(title, "%s reference", x->name->name);
    rbw_set_title(x, title);
}

void refbarwindow_setoperators(t_refbarwindow* x, bool refresh)
{
    if (!x->target)
        return;
    symbol* ns = rbw_patcher_namespace(x->target);
    // A target without a namespace counts as "box", which has no operator list, so the boxes
    // already shown are left alone.
    if (!ns->name[0]) {
        x->classnamespace = rbw_sym("box");
        return;
    }
    x->classnamespace = ns;
    if (ns == rbw_sym("box"))
        return;
    // The operators come from a dictionary bound to the namespace's own symbol. If something else
    // or nothing is bound there, no list is built.
    auto* bound = static_cast<object*>(ns->binding);
    if (!bound || object_classname(bound) != rbw_sym("dictionary"))
        return;
    rbw_make_title(x);
    rbw_set_text(x->title, rbw_sym("operator list"));
    rbw_make_refbar(x, rbw_sym(""));
    if (x->refbar)
        object_method(jbox_get_object(x->refbar), rbw_sym("dictionary_categories"), bound);
    rbw_make_details(x);
    // The details pane is kept between pages, so the text of the last object is cleared here.
    rbw_details_text(x, "");
    if (refresh && x->refbar) {
        atom a;
        atom_setsym(&a, rbw_sym(""));
        object_method_typed(jbox_get_object(x->refbar), rbw_sym("perform_filter_contains"), 1, &a, nullptr);
    }
    rbw_set_title(x, "Operators");
}

void refbarwindow_showoperators(t_refbarwindow* x, bool refresh)
{
    // Must come first: the history reads name and classinfo, and both are dropped below.
    refbarwindow_addtohistory(x);
    x->name = nullptr;
    // Without this, asking for the object shown before the list would match the old request in
    // refbarwindow_makepatchercontents and be ignored.
    x->askedname = x->askedref = nullptr;
    refbarwindow_release_classinfo(x);
    if (object* app = x->app) {
        x->app = nullptr;
        object_detach_byptr(&x->ob, app);
    }
    refbarwindow_setoperators(x, refresh);
}

void refbarwindow_resized(t_refbarwindow* x)
{
    t_rect r{0, 0, 0, 0};
    // A view that reports no size, or an empty one, leaves the last good size in rect, which later
    // boxes are still built with.
    if (x->view && patcherview_get_rect(x->view, &r) == 0 && r.width > 0 && r.height > 0) {
        x->rect[2] = r.width;
        x->rect[3] = r.height;
    }
    if (!x->view)
        return;
    const double w = rbw_width(x), h = rbw_height(x);
    const auto place = [x](object* box, t_rect rect) {
        if (box)
            jbox_set_rect_for_view(box, x->view, &rect);
    };
    // For a view of 250 by 600 with details, the title takes 0 to 33, the refbar 33 to 480, the
    // panel 480 to 600 and the details box 481 to 600. The panel is one unit wider than the
    // details box and starts one unit higher, so its edge shows as a line above it.
    place(x->title, {5, 0, w, 33});
    place(x->refbar, {0, 33, w, h - (x->showdetails ? 153.0 : 33.0)});
    for (object* box : {x->panel, x->details})
        if (box)
            object_attr_setlong(box, rbw_sym("hidden"), x->showdetails ? 0 : 1);
    if (x->showdetails) {
        place(x->panel, {0, h - 120, w + 2, 120});
        place(x->details, {0, h - 119, w + 1, 119});
    }
}

void refbarwindow_details_initialize(t_refbarwindow* x)
{
    if (!x->details)
        return;
    // From here on, clicks in the details box come back to the sidebar as "linkaction" messages.
    object_attr_setobj(x->details, rbw_sym("listener"), &x->ob);
    object_attr_setsym(x->details, rbw_sym("listenermessage"), rbw_sym("linkaction"));
    // Each definition is parsed into atoms for "define_element". The o element carries "object"
    // and a name, the form that refbarwindow_linkaction opens as a page; refbarwindow_setdetails
    // writes such an element in its heading.
    for (const char* definition : {"o \"object %s\" 1 0 0 1", "m \"message %s\" 0 0 1 0", "at \"attribute %s\" 0 0 1 0"}) {
        long ac = 0;
        atom* av = nullptr;
        if (atom_setparse(&ac, &av, definition) == 0)
            object_method_typed(x->details, rbw_sym("define_element"), ac, av, nullptr);
        sysmem_freeptr(av);
    }
}

void refbarwindow_setdetails(t_refbarwindow* x, t_dictionary* info, symbol* display, bool initialize, symbol* refname)
{
    if (!x->details) {
        post("missing details in setdetails");
        return;
    }
    if (initialize)
        refbarwindow_details_initialize(x);
    const char* text = info ? rbw_description(info) : nullptr;
    // Setting the text replaces the old description, and null info or a missing description gives
    // empty text. The heading is prepended afterwards, so it stands above the description.
    object_attr_setsym(x->details, rbw_sym("text"), rbw_sym(text ? text : ""));
    if (!display)
        return;
    const std::string shown = rbw_escaped(x, display);
    char line[512];
    // The heading takes one of three forms: bold text when there is no reference name, an object
    // link when the reference name equals the display name, and otherwise a refpage link carrying
    // both. The last returns through refbarwindow_linkaction to refbarwindow_showdoc as key and
    // value pairs.
    if (!refname || !refname->name[0]) {
        std::snprintf(line, sizeof line, "<b>%s</b><br />", shown.c_str());
    } else if (refname == display) {
        std::snprintf(line, sizeof line, "<o>%s</o><br />", shown.c_str());
    } else {
        const std::string ref = rbw_escaped(x, refname);
        std::snprintf(line, sizeof line, "<link type=\"refpage\" name=\"%s\" display=\"%s\">%s</link><br />", ref.c_str(),
                      shown.c_str(), shown.c_str());
    }
    object_method(x->details, rbw_sym("prepend2"), line);
}

void refbarwindow_linkaction(t_refbarwindow* x, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    symbol* first = atom_getsym(av);
    if (first == rbw_sym("object") && ac > 1) {
        refbarwindow_makepatchercontents(x, atom_getsym(av + 1), rbw_sym(""));
        refbarwindow_resized(x);
    } else if (first == rbw_sym("link")) {
        // The leading "link" atom is dropped, since refbarwindow_showdoc expects only key and
        // value pairs.
        refbarwindow_showdoc(x, ac - 1, av + 1);
    }
}

void refbarwindow_showdoc(t_refbarwindow* x, long ac, atom* av)
{
    symbol* type = nullptr;
    symbol* name = nullptr;
    symbol* display = nullptr;
    // Reads the atoms in pairs, in whatever order the keys come. Six atoms such as type refpage
    // name a display b are read at 0, 2 and 4; a last key without a value is skipped, and so are
    // unknown keys.
    for (long i = 0; i + 1 < ac; i += 2) {
        symbol* key = atom_getsym(av + i);
        symbol* value = atom_getsym(av + i + 1);
        if (key == rbw_sym("type"))
            type = value;
        else if (key == rbw_sym("name"))
            name = value;
        else if (key == rbw_sym("display"))
            display = value;
    }
    if (!name || !name->name[0])
        return;
    if (type == rbw_sym("refpage")) {
        if (display && display->name[0])
            refbarwindow_makepatchercontents(x, display, name);
        else
            refbarwindow_makepatchercontents(x, name, rbw_sym(""));
        refbarwindow_resized(x);
        return;
    }
    char file[MAX_PATH_CHARS];
    // A tutorial named "intro" is looked up as intro.kivtut.xml; a type other than tutorial or
    // vignette is looked up by its name alone.
    const char* suffix = type == rbw_sym("tutorial") ? ".kivtut.xml" : type == rbw_sym("vignette") ? ".kivvig.xml" : "";
    std::snprintf(file, sizeof file, "%.511s%s", name->name, suffix);
    // A file not on the search path has no folder: nothing is sent.
    short path = 0;
    t_fourcc type_found = 0;
    if (locatefile_extended(file, &path, &type_found, nullptr, 0) != 0)
        return;
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, file, full) != 0)
        return;
    auto* app = static_cast<object*>(rbw_sym("kiv")->binding);
    if (!app)
        return;
    atom a;
    atom_setsym(&a, rbw_sym(full));
    object_method_typed(app, rbw_sym("showdoc"), 1, &a, nullptr);
}

void refbarwindow_selecteditem(t_refbarwindow* x)
{
    if (!x->refbar)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    // The attribute holds two atoms, the section and the item. The symbols are taken out before
    // the array is freed and stay valid after it.
    object_attr_getvalueof(jbox_get_object(x->refbar), rbw_sym("selecteditem"), &ac, &av);
    symbol* section = ac > 0 ? atom_getsym(av) : nullptr;
    symbol* item = ac > 1 ? atom_getsym(av + 1) : nullptr;
    sysmem_freeptr(av);
    if (!section || !item || !item->name[0])
        return;
    // Without class information the refbar shows an operator list, so the item is itself a class
    // name to look up in the namespace. The dictionary is used only during the call and is not
    // retained.
    if (!x->classinfo) {
        if (x->classnamespace != rbw_sym("box"))
            if (t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(x->classnamespace, item))
                refbarwindow_setdetails(x, info, item, false, item);
        return;
    }
    object* found = nullptr;
    if (dictionary_getdictionary(x->classinfo, section, &found) != 0 || !found)
        return;
    auto* sectiondict = reinterpret_cast<t_dictionary*>(found);
    if (section == rbw_sym("seealsos")) {
        symbol* display = nullptr;
        // The display name is either stored directly under the item or one level deeper, at
        // "object", then the item, then "displayname". If neither is found, the details stay as
        // they are.
        if (dictionary_getsym(sectiondict, item, &display) != 0 || !display) {
            object* group = nullptr;
            object* entry = nullptr;
            display = nullptr;
            if (dictionary_getdictionary(sectiondict, rbw_sym("object"), &group) != 0 || !group ||
                dictionary_getdictionary(reinterpret_cast<t_dictionary*>(group), item, &entry) != 0 || !entry ||
                dictionary_getsym(reinterpret_cast<t_dictionary*>(entry), rbw_sym("displayname"), &display) != 0 || !display)
                return;
        }
        symbol* refns = object_attr_getsym(jbox_get_object(x->refbar), rbw_sym("classnamespace"));
        symbol* shown = display && display->name[0] ? display : item;
        // An item with class information gets its description and a link; for others the pane
        // shows the name and a hint to double-click.
        if (t_dictionary* info = object_refpage_get_class_info_fromclassname_ex(refns, item)) {
            refbarwindow_setdetails(x, info, shown, false, item);
        } else {
            char text[600];
            sprintf_tr(text, "<b>%s</b><br />Double-click to view the document", shown->name);
            rbw_details_text(x, text);
        }
        return;
    }
    object* entry = nullptr;
    // In other sections the entry is itself a dictionary that rbw_description can read, so it is
    // passed as the info. Without a reference name its heading is plain bold text.
    if (dictionary_getdictionary(sectiondict, item, &entry) == 0 && entry)
        refbarwindow_setdetails(x, reinterpret_cast<t_dictionary*>(entry), item, false, nullptr);
}

void refbarwindow_checkselection(t_refbarwindow* x)
{
    // A hidden sidebar does not follow the selection.
    if (!x->view || !patcherview_get_visible(x->view))
        return;
    t_atom_long n = 0;
    atom* av = nullptr;
    if (x->target)
        object_attr_getvalueof(x->target, rbw_sym("selectedboxes"), &n, &av);
    // With nothing selected, the operator list is shown unless the namespace is "box" or "wusk";
    // there the last page stays. A selection of several boxes changes nothing either.
    if (!x->target || n == 0) {
        if (x->classnamespace != rbw_sym("box") && x->classnamespace != rbw_sym("wusk"))
            refbarwindow_showoperators(x, true);
    } else if (n == 1 && atom_gettype(av) == atomtype_object) {
        object* box = static_cast<object*>(atom_getobj(av));
        object* o = box ? jbox_get_object(box) : nullptr;
        if (o) {
            char name[512] = "";
            // A patcher is named by its "helpname" method, if it has one. Other objects use the
            // box's description, or their class name when that is empty.
            if (object_classname(o) == rbw_sym("jpatcher")) {
                if (zgetfn(o, rbw_sym("helpname")))
                    object_method(o, rbw_sym("helpname"), name);
                name[sizeof name - 1] = 0;
            } else {
                symbol* description = object_attr_getsym(box, rbw_sym("description"));
                std::snprintf(name, sizeof name, "%s",
                              description && description->name[0] ? description->name : object_classname(o)->name);
            }
            char page[512] = "";
            symbol* ns = rbw_patcher_namespace(x->target);
            object_getrefpagefilename_ext(o, ns->name[0] ? ns : rbw_sym("box"), page, sizeof page);
            // The page name is passed as the reference name, so it is tried before the object's
            // name. The repeat check in refbarwindow_makepatchercontents absorbs selections
            // reported twice.
            refbarwindow_makepatchercontents(x, rbw_sym(name), rbw_sym(page));
            refbarwindow_resized(x);
        }
    }
    sysmem_freeptr(av);
}

}  // namespace kiv::app::docs
