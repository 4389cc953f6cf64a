// The pieces both parameter windows are made of: a locked patcher window without menus, and
// boxes in it made from attribute text.
#include <cstdio>
#include <cstring>
#include <utility>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jnewobject.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/jcolor.h"
#include "kiv/registry.h"
#include "paramswindow/table_box.h"
#include "paramswindow/window_patcher.h"

namespace kiv::editor::paramswindow {

// Makes a patcher window and its boxes from attribute text, and sets up the data view a table box
// shows. Text is parsed into atoms and then into a dictionary, from which new_box and
// make_window_patcher create their objects; values holding blanks have to pass through quoted
// first. The dictionaries are temporary and are freed here once the object has been made. For a
// table, table_box_dataview creates and colours the view, and table_box_register then lets the box
// hear it.
t_dictionary* attributes_from_text(const std::string& text)
{
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text.c_str()) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (d)
        attr_args_dictionary(d, static_cast<short>(ac), av);
    sysmem_freeptr(av);
    return d;
}

// Lets the atom formatter do the quoting, so a font name such as Lucida Grande is parsed back as
// one value and not two. Null, empty or failing input gives a pair of quotes, so that the
// attribute before it still has a value.
std::string quoted(const char* text)
{
    atom a;
    atom_setsym(&a, gensym(text ? text : ""));
    long size = 0;
    char* out = nullptr;
    if (atom_gettext(1, &a, &size, &out, ATOM_GETTEXT_QUOTE_ALL) != 0 || !out)
        return "\"\"";
    std::string result(out);
    sysmem_freeptr(out);
    return result.empty() ? "\"\"" : result;
}

// A null object is allowed, so callers can pass on the result of a box that could not be made.
void link_theme(object* o, const char* attr, const char* colour)
{
    if (o && object_attr_dynamiccolor_supported(o, gensym(attr)))
        object_attr_dynamiccolor_setname(o, gensym(attr), gensym(colour));
}

object* new_box(object* patcher, const std::string& text)
{
    t_dictionary* boxdict = attributes_from_text(text);
    t_dictionary* outer = boxdict ? dictionary_new() : nullptr;
    // Until boxdict is appended to outer it has to be freed by itself; afterwards freeing outer is
    // enough.
    if (!outer) {
        if (boxdict)
            object_free(boxdict);
        return nullptr;
    }
    dictionary_appenddictionary(outer, gensym("box"), reinterpret_cast<object*>(boxdict));
    auto* box = static_cast<object*>(newobject_fromdictionary(patcher, outer));
    object_free(outer);
    return box;
}

object* make_window_patcher(const double rect[4], const char* title, const char* toolbarid)
{
    char head[256];
    std::snprintf(head, sizeof head, "@defrect %.6f %.6f %.6f %.6f", rect[0], rect[1], rect[2], rect[3]);
    t_dictionary* d = attributes_from_text(std::string(head) + " @bgcolor 1. 1. 1. 1. @presentation 0 @noedit 1 @toolbarid " +
                                           toolbarid);
    if (!d)
        return nullptr;
    // The title goes as its words: the patcher joins them with blanks and quotes none.
    std::vector<atom> words;
    // Cuts the title at blanks: "Objects in  Synth" gives three words, since the empty one between
    // two blanks is skipped. At the last word there is no further blank, so at moves to the
    // terminating zero and the loop ends.
    for (const char* at = title; *at;) {
        const char* end = std::strchr(at, ' ');
        const std::string word(at, end ? end : at + std::strlen(at));
        if (!word.empty())
            atom_setsym(&words.emplace_back(), gensym(word.c_str()));
        at = end ? end + 1 : at + word.size();
    }
    dictionary_appendatoms(d, gensym("title"), static_cast<long>(words.size()), words.data());
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    if (!p)
        return nullptr;
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    for (const char* word : {"nomenu", "exec"}) {
        atom w;
        atom_setsym(&w, gensym(word));
        object_method_typed(p, gensym("window"), 1, &w, nullptr);
    }
    return p;
}

bool view_rect(object* view, double rect[4])
{
    t_rect r{};
    // rect is written only after all checks pass, so a caller may ignore the result and keep its
    // former values.
    if (!view || patcherview_get_rect(view, &r) != 0 || r.width <= 0 || r.height <= 0)
        return false;
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
    return true;
}

t_jdataview* table_box_dataview(object* box, double rowheight)
{
    auto* dv = static_cast<t_jdataview*>(jdataview_new());
    if (!dv)
        return nullptr;
    jdataview_setclient(dv, box);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    // The height is cut to a whole number, so 18.5 becomes 18; zero or a negative height also
    // gives 18.
    jdataview_setheight(dv, static_cast<t_atom_long>(rowheight > 0 ? rowheight : 18));
    jdataview_setcolumnheadercluemsg(dv, gensym("columnclue"));
    // The pairs hold the attribute first and the theme colour second, while jcolor_linkcolor takes
    // them the other way round.
    for (const auto& [attr, colour] :
         {std::pair{"selectcolor", "inspector_selectedrow"}, std::pair{"rowcolor1", "inspector_background"},
          std::pair{"rowcolor2", "refbar_stripe2"}, std::pair{"headertextcolor", "kivwindow_posttext"},
          std::pair{"headerbgcolor", "inspector_header_background"},
          std::pair{"headerlinecolor", "inspector_headerline"}})
        jcolor_linkcolor(dv, gensym(colour), gensym(attr));
    return dv;
}

void table_box_register(object* box, t_jdataview* dv)
{
    // The unique name keeps the data views of several open tables apart in the shared name space.
    object_register(gensym("nobox"), symbol_unique(), dv);
    object_attach_byptr_register(box, dv, gensym("nobox"));
}

}  // namespace kiv::editor::paramswindow
