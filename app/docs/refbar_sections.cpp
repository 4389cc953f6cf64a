// What the reference sidebar and the query list share: marking records by a filter, the marked
// rows, drags and icons, and the object-info record's documentation and opening.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "docs/objdata.h"
#include "docs/refbar.h"
#include "docs/refpage.h"
#include "extras/extras.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/eventcontext.h"
#include "kiv/jdocs.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app::docs {
namespace {

// Decides whether one record passes. An empty pattern passes all; a missing name counts as empty
// text. Comparison is case-sensitive. Without contains, only the start of the name is tested and
// digests are ignored: "cyc" passes "cycle" but not "recycle", which passes with contains.
bool refsec_passes(const t_objectinfo* info, const char* pattern, bool contains, bool digests)
{
    if (!pattern[0])
        return true;
    const char* name = info->name ? info->name->name : "";
    if (!contains)
        return std::strncmp(name, pattern, std::strlen(pattern)) == 0;
    if (std::strstr(name, pattern))
        return true;
    return digests && info->digest && std::strstr(info->digest->name, pattern);
}

bool refsec_has_text(symbol* s)
{
    return s && s->name[0];
}

}  // namespace

// Recomputes every mark and keeps each section's count equal to its number of marked records. Row
// counts, header visibility and refsection_marked_item all rely on that, so marks should not be
// changed elsewhere without the count. A null pattern acts as an empty one.
void refsections_filter(const RefSections& sections, const char* pattern, bool contains, bool digests)
{
    for (RefSection* s : sections) {
        s->marked = 0;
        for (t_objectinfo* info : s->items) {
            info->marked = refsec_passes(info, pattern ? pattern : "", contains, digests) ? 1 : 0;
            s->marked += info->marked;
        }
    }
}

// Turns a visible row into its record. The row is counted down only on marked records, because the
// && skips the decrement for the others. With marks 1, 0, 1 and row 1, the first record lowers it
// to 0, the second is passed over and the third is returned. A row past the end gives null.
t_objectinfo* refsection_marked_item(RefSection* s, int row)
{
    if (!s || row < 0)
        return nullptr;
    for (t_objectinfo* info : s->items)
        if (info->marked && row-- == 0)
            return info;
    return nullptr;
}

juce::String refsection_drag_description(t_objectinfo* info)
{
    // A freed record ends the shared drag that holds it (the record's own free).
    return info ? juce::String(objectinfo_drag_tostring(info)) : juce::String();
}

// The list is emptied after the records are freed so no dead pointers stay in it. The section's
// marked count is not touched.
void refsection_free_items(RefSection* s)
{
    for (t_objectinfo* info : s->items)
        object_free(info);
    s->items.clear();
}

juce::Image refsection_kind_icon(symbol* kind)
{
    juce::Image icon;
    // The surface is ours to release once the image has been made from it. A null kind, or one
    // without an icon, gives a null image.
    if (t_jsurface* surface = kind ? filekind_nametoicon(kind) : nullptr) {
        icon = jgraphics_image_from_surface(surface);
        jgraphics_surface_destroy(surface);
    }
    return icon;
}

namespace {

RefSection* refsec_of(kiv::toolkit::Section s)
{
    return static_cast<RefSection*>(s);
}

}  // namespace

int RefSectionsModel::getNumSections()
{
    return static_cast<int>(sections().size());
}

// An index out of range gives null, which the other methods here accept as a closed section
// without rows. The pointer is good only until the box drops its sections.
kiv::toolkit::Section RefSectionsModel::getSectionAtIndex(int index)
{
    if (index < 0 || index >= getNumSections())
        return nullptr;
    return sections()[static_cast<size_t>(index)];
}

bool RefSectionsModel::isSectionOpen(kiv::toolkit::Section s)
{
    return refsec_of(s) && refsec_of(s)->open;
}

// The state is kept in the section and not in the view, so it lasts through filtering but is lost
// when the sections are rebuilt.
void RefSectionsModel::sectionSetOpen(kiv::toolkit::Section s, bool open)
{
    if (RefSection* r = refsec_of(s))
        r->open = open ? 1 : 0;
}

bool RefSectionsModel::sectionShowsAll(kiv::toolkit::Section s)
{
    return refsec_of(s) && refsec_of(s)->showsall;
}

void RefSectionsModel::sectionSetShowsAll(kiv::toolkit::Section s, bool all)
{
    if (RefSection* r = refsec_of(s))
        r->showsall = all ? 1 : 0;
}

// A section whose records are all filtered out, or that never had any, loses its header too.
bool RefSectionsModel::isSectionHeaderVisible(kiv::toolkit::Section s)
{
    return refsec_of(s) && refsec_of(s)->marked != 0;
}

int RefSectionsModel::getNumRowsForSection(kiv::toolkit::Section s)
{
    return refsec_of(s) ? static_cast<int>(refsec_of(s)->marked) : 0;
}

// Describes a single record even when several rows are selected: the first of the set, or row 0
// when the set is empty.
juce::String RefSectionsModel::getSectionDragSourceDescription(kiv::toolkit::Section s, const juce::SparseSet<int>& rows)
{
    const int first = rows.isEmpty() ? 0 : rows[0];
    if (first < 0)
        return {};
    return refsection_drag_description(refsection_marked_item(refsec_of(s), first));
}

kiv::app::KivLookAndFeel* RefSectionsModel::lookOf(juce::Component* shown)
{
    return shown ? dynamic_cast<kiv::app::KivLookAndFeel*>(&shown->getLookAndFeel()) : nullptr;
}

// Draws a row with whatever getSectionItem supplies, so a derived model changes the content by
// overriding that. Returns false with nothing painted when there is no component or its look is
// not a KivLookAndFeel.
bool RefSectionsModel::paintItemRow(juce::Component* shown, kiv::toolkit::Section s, int row, juce::Graphics& g,
                                    int width, int height, bool selected)
{
    kiv::app::KivLookAndFeel* look = lookOf(shown);
    if (!look)
        return false;
    juce::Image icon;
    juce::String text, detail;
    getSectionItem(s, row, icon, nullptr, text, detail);
    look->paintRowItem(g, width, height, selected, row % 2 != 0, getSectionItemFont(s, row), icon, nullptr, text,
                       detail, true);
    return true;
}

}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

// Copies documentation from the entry stored under the record's name. Without such an entry the
// record is left as it was. Name and kind must be set beforehand.
void objectinfo_getdocinfo(t_objectinfo* x, t_dictionary* d)
{
    object* found = nullptr;
    if (!x || !d || !x->name || dictionary_getdictionary(d, x->name, &found) != 0 || !found)
        return;
    auto* entry = reinterpret_cast<t_dictionary*>(found);
    symbol* s = nullptr;
    if (dictionary_getsym(entry, gensym("displayname"), &s) == 0 && refsec_has_text(s))
        x->displayname = s;
    s = nullptr;
    // Empty and placeholder digests are skipped, so the record keeps what it had and the list can
    // still look for a digest in the class information.
    if (dictionary_getsym(entry, gensym("digest"), &s) == 0 && refsec_has_text(s) &&
        std::strcmp(s->name, "TEXT HERE") != 0 && std::strcmp(s->name, "TEXT_HERE") != 0)
        x->digest = s;
    if (x->kind == gensym("url")) {
        s = nullptr;
        x->link = dictionary_getsym(entry, gensym("href"), &s) == 0 ? s : nullptr;
    } else if (x->kind == gensym("object")) {
        // Cleared first, so the namespace depends on the entry's package alone. The package may be
        // stored as a string or as a symbol, and case is ignored. A package matching neither name
        // leaves null, which the list treats as "box".
        x->classnamespace = nullptr;
        const char* package = nullptr;
        if (dictionary_getstring(entry, gensym("kivpackage"), &package) != 0 || !package) {
            symbol* p = nullptr;
            if (dictionary_getsym(entry, gensym("kivpackage"), &p) == 0 && p)
                package = p->name;
        }
        if (package && strcasecmp(package, "WUSK") == 0)
            x->classnamespace = gensym("wusk");
        else if (package && strcasecmp(package, "Wom") == 0)
            x->classnamespace = gensym("wom_dsp");
    }
}

// What opens depends on the record's kind. Kinds not handled here, such as "argument" or
// "message", do nothing. Documents and links go through the application object and are skipped
// when it is missing; help for an object does not need it.
void objectinfo_open(t_objectinfo* x)
{
    if (!x || !x->name)
        return;
    symbol* role = x->kind;
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    if (role == gensym("tutorial") || role == gensym("vignette") || role == gensym("topic")) {
        char file[512];
        // The name is cut at 499 characters so that the extension always fits: 499 plus 11 plus
        // the terminator is 511 of 512 bytes.
        std::snprintf(file, sizeof file, "%.499s%s", x->name->name,
                      role == gensym("tutorial") ? ".kivtut.xml" : ".kivvig.xml");
        atom a;
        atom_setsym(&a, gensym(file));
        if (app)
            object_method_typed(app, gensym("showdoc"), 1, &a, nullptr);
    } else if (role == gensym("object")) {
        // Must be paired with eventcontext_end, so no return may be added between the two.
        eventcontext_begin(12, 0, 0, x);
        symbol* name = x->name;
        // Help is looked up by display name when there is one, except for "wusk" classes, which
        // keep their class name.
        if (!object_classname_iswusk(x->classnamespace, x->name, nullptr) && refsec_has_text(x->displayname))
            name = x->displayname;
        classname_openhelp(name->name);
        eventcontext_end();
    } else if (role == gensym("url")) {
        if (refsec_has_text(x->link) && app) {
            atom a;
            atom_setsym(&a, x->link);
            object_method_typed(app, gensym("launchbrowser"), 1, &a, nullptr);
        }
    }
}

}  // extern "C"
