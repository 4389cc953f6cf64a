// The pieces the program's small table windows share.
#include "tablewindows/table_window.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jdocs.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "paramswindow/window_patcher.h"
#include "prefs/preferences.h"

namespace kiv::app::tablewindow {

void copy_cell_text(const char* s, char* text, t_atom_long maxlen)
{
    // A null text counts as empty. At most maxlen - 1 bytes are copied and the last byte is the
    // terminator, so a maxlen of 4 turns "Conflict" into "Con", and a maxlen of 1 leaves an empty
    // string.
    if (!text || maxlen <= 0)
        return;
    std::strncpy(text, s ? s : "", static_cast<size_t>(maxlen - 1));
    text[maxlen - 1] = 0;
}

void attach_window(object* controller, object* patcher)
{
    // The first attach fails when the patcher is not yet registered. It then gets a unique name in
    // "nobox" and the attach is tried once more; that second result is not reported.
    if (object_attach_byptr(controller, patcher) != 0) {
        object_register(gensym("nobox"), symbol_unique(), patcher);
        object_attach_byptr(controller, patcher);
    }
}

object* new_table_box(object* patcher, const char* kivclass, double width, double height)
{
    namespace pw = kiv::editor::paramswindow;
    char text[256];
    std::snprintf(text, sizeof text, "@kivclass %s @patching_rect 0. 0. %.6f %.6f @fontname ", kivclass, width, height);
    symbol* font = preferences_getsystemfontname();
    // The font name is joined on as a std::string, so its length does not count against the 256
    // bytes of the formatted part.
    return pw::new_box(patcher, std::string(text) + pw::quoted(font ? font->name : "") + " @fontsize 14. @rowheight 22.");
}

void release_view(object* patcher, object* controller)
{
    // The owner is cleared only when it is this controller, so a view that already belongs to
    // another object keeps its owner.
    if (object* view = patcher ? jpatcher_get_firstview(patcher) : nullptr)
        if (object_attr_getobj(view, gensym("owner")) == controller)
            object_attr_setobj(view, gensym("owner"), nullptr);
}

void add_colour_attr(kivclass* c, const char* name, std::size_t offset, const char* dflt)
{
    // The attribute reads and writes four doubles in place, so offset must be that of a
    // four-double field in the box's struct.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<t_atom_long>(offset)));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, dflt);
}

void use_box_font(t_jdataview* dv, object* box)
{
    jdataview_setdragenabled(dv, 0);
    jdataview_setfontname(dv, jbox_get_fontname(box));
    jdataview_setfontsize(dv, jbox_get_fontsize(box));
}

void show_header_clues(t_jdataview* dv)
{
    jdataview_setshowcolumnheadercaptions(dv, 1);
}

void header_clue(const char* topic, t_jcolumn* column, symbol** name, char** text, char* ismessage)
{
    if (name)
        *name = gensym(topic);
    // This hands out the column's own name without copying it, unlike cell_clue, which allocates
    // its text.
    if (text)
        *text = column ? const_cast<char*>(jcolumn_getname(column)->name) : nullptr;
    if (ismessage)
        *ismessage = 1;
}

void cell_clue(const char* topic, symbol* column, symbol** name, char** text, char* ismessage)
{
    if (name)
        *name = gensym(topic);
    if (ismessage)
        *ismessage = 0;
    if (!text)
        return;
    *text = nullptr;
    char* clue = nullptr;
    // A missing column, a failed lookup or a null clue leaves the text null, as set above.
    if (!column || jclue_getmessage(topic, column->name, nullptr, &clue) != 0 || !clue)
        return;
    // The extra byte takes the terminator along: a clue of 4 characters needs 5 bytes.
    const std::size_t n = std::strlen(clue) + 1;
    *text = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (*text)
        std::memcpy(*text, clue, n);
}

t_jcolumn* add_column(t_jdataview* dv, const char* name, const char* label, t_atom_long width, t_atom_long least,
                      t_atom_long most, bool hideable)
{
    t_jcolumn* col = jdataview_addcolumn(dv, gensym(name), nullptr);
    if (!col)
        return nullptr;
    // An empty label skips the translation and becomes the empty symbol.
    jcolumn_setlabel(col, label && *label ? gensym_tr(label) : gensym(""));
    jcolumn_setwidth(col, width);
    jcolumn_setminwidth(col, least);
    jcolumn_setmaxwidth(col, most);
    jcolumn_sethideable(col, hideable ? 1 : 0);
    return col;
}

kivclass* register_table_box_class(kivclass* c)
{
    // After a failed registration the class is already freed, so the caller must go on with the
    // returned pointer and not with its own.
    if (c && class_register(gensym("box"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

}  // namespace kiv::app::tablewindow
