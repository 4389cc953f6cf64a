// Cells of an inspector row: the value cell's component, file types, texts, colours and styles.
#include <cstdio>
#include <cstring>
#include <string>

#include "inspector/inspector_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/filekind.h"
#include "kiv/jattrtools.h"
#include "kiv/jinspector.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/obex_internal.h"

namespace {

// Component kinds of the data view.
enum : t_atom_long { kind_none = 0, kind_check = 1, kind_text = 2, kind_colour = 4, kind_menu = 5 };
// Combined with a component's own options, so a disabled cell keeps its kind and appearance
// options.
constexpr t_atom_ulong opt_disabled = 0x1000;

symbol* sym(const char* s)
{
    return gensym(s);
}

bool contains(symbol* s, const char* part)
{
    return s && std::strstr(s->name, part) != nullptr;
}

// 1: a single integer value, 2: a single float value, 0: other.
int single_numeric(object* o, symbol* name)
{
    void* attr = object_attr_get(o, name);
    if (!attr)
        return 0;
    auto* type = static_cast<symbol*>(object_method(attr, sym("gettype")));
    const auto size = reinterpret_cast<t_atom_long>(object_method(attr, sym("getsize")));
    if (size > 1)
        return 0;
    if (type == sym("char") || type == sym("long"))
        return 1;
    if (type == sym("float32") || type == sym("float64"))
        return 2;
    t_atom_long ac = 0;
    atom* av = nullptr;
    int kind = 0;
    if (object_attr_getvalueof(o, name, &ac, &av) == 0 && ac == 1 && av)
        kind = atom_gettype(av) == atomtype_long ? 1 : (atom_gettype(av) == atomtype_float ? 2 : 0);
    // av starts as null and is released on both outcomes, since the read may fail or return
    // something other than one number.
    sysmem_freeptr(av);
    return kind;
}

struct text_option {
    const char* type;
    t_atom_long kind;
    t_atom_ulong options;
};

// Editor types with a fixed component in the last rule.
constexpr text_option kTextOptions[] = {
    {"text_large", kind_text, 0x48},
    {"text_large_stringobject", kind_text, 0x4448},
    {"text_large_stringobject_editable", kind_text, 0x4048},
    {"time", kind_text, 0x80},
    {"filtertext", kind_text, 0x2000},
    {"pitch", kind_text, 0x8000},
    {"style", kind_menu, 0x48},
    {"text_large_onesymbol", kind_text, 0x49},
    {"scanbutton", kind_text, 0x20408},
};

// One frozen member is enough, and a null or empty list gives false.
bool frozen_anywhere(t_objectlist* list, symbol* name)
{
    for (t_atom_long i = 0; list && i < list->count; ++i)
        if (object_attr_frozen(list->members[i], name))
            return true;
    return false;
}

// Each object needs at least one of the three flags, but not the same one: "save" on one object
// and "selfsave" on another still gives true. An empty list also gives true.
bool saved_everywhere(t_objectlist* list, symbol* name)
{
    static const char* const flags[] = {"save", "jboxattr", "selfsave"};
    for (t_atom_long i = 0; list && i < list->count; ++i) {
        bool saved = false;
        for (const char* f : flags)
            saved = saved || object_attr_attr_getlong(list->members[i], name, sym(f)) != 0;
        if (!saved)
            return false;
    }
    return true;
}

// The result comes from sysmem, with one extra byte for the terminator, and belongs to the caller.
// It is null if the allocation fails.
char* new_text(const std::string& s)
{
    auto* out = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(s.size() + 1)));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Returns an empty string both for a failed read and for an empty value; jinspector_celltext makes
// a separate read when it has to tell them apart.
std::string value_text(object* o, symbol* name, bool frozen)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    const t_kiv_err err =
        frozen ? object_attr_getvalueof_frozen(o, name, 1, &ac, &av) : object_attr_getvalueof(o, name, &ac, &av);
    std::string out;
    if (err == 0 && ac > 0 && av) {
        symbol* type = object_attr_geteditortype(o, name);
        const long flags = frozen ? 65 : ((type == sym("text_large_onesymbol") || type == sym("text_onesymbol")) ? 3 : 1);
        long size = 0;
        char* text = nullptr;
        if (atom_gettext(static_cast<long>(ac), av, &size, &text, flags) == 0 && text) {
            out = text;
            sysmem_freeptr(text);
        }
    }
    sysmem_freeptr(av);
    return out;
}

}  // namespace

extern "C" {

// Chooses the component from the first object's editor type, testing special cases before general
// ones and ending with a table and then the value's own numeric type. Results are built in locals,
// so either output pointer may be null.
void jinspector_value_rowcomponent(t_attreditor* row, t_atom_long* kind, t_atom_ulong* options)
{
    t_atom_long k = kind_none;
    t_atom_ulong opt = 0;
    object* first = attreditor_firstobject(row);
    symbol* name = row ? row->name : nullptr;
    symbol* type = first ? object_attr_geteditortype(first, name) : nullptr;
    if (!first) {
        // Nothing to edit.
    } else if (!object_attr_usercanset(first, name)) {
        // An attribute the user cannot set still shows its state: a disabled checkbox for "onoff",
        // disabled text for an instance attribute, and nothing otherwise.
        k = type == sym("onoff") ? kind_check : (object_attr_instanceattr(first, name) ? kind_text : kind_none);
        opt |= opt_disabled;
    } else if (type == sym("rgba")) {
        k = kind_colour;
    } else if (type == sym("onoff")) {
        k = kind_check;
    } else if (type == sym("enum")) {
        k = kind_menu;
        opt = 8;
    } else if (type == sym("enumindex")) {
        k = kind_menu;
        opt = 9;
    } else if (type == sym("font")) {
        k = kind_menu;
        // The base value is 10, and each extra attribute adds a bit: with "nofontpanel" alone it
        // becomes 10 | 0x10 = 26.
        opt = 10;
        if (object_attr_attr_get(first, name, sym("nofontpanel")))
            opt |= 0x10;
        if (object_attr_attr_get(first, name, sym("clearitem")))
            opt |= 0x20;
        if (object_attr_getchar(first, sym("fontpanel_isfixedwidth")))
            opt |= 0x80;
    } else if (type == sym("fontsize")) {
        k = kind_text;
        opt = 0x800;
    } else if (type == sym("text_onesymbol")) {
        k = kind_text;
        opt = 1;
    } else if (contains(type, "fileclear")) {
        // Has to be tested before the next branch, because "fileclear" also contains "file" and
        // would be given the wrong options there.
        k = kind_text;
        opt = 0x10009;
        // Remembered on the row because jinspector_cellfiletypes works from this field and not
        // from the editor type. That call therefore depends on this one having run for the row.
        row->filetype = type;
    } else if (contains(type, "file") || contains(type, "patcher") || contains(type, "application")) {
        k = kind_text;
        opt = 0x19;
        row->filetype = type;
    } else {
        // Reached by "filtertext" too, since it does not contain "file". Types missing from the
        // table stay plain text, with options 0x200 for a single integer, 0x100 for a single float
        // and 0 for the rest.
        k = kind_text;
        bool fixed = false;
        for (const text_option& t : kTextOptions) {
            if (type == sym(t.type)) {
                k = t.kind;
                opt = t.options;
                fixed = true;
                break;
            }
        }
        if (!fixed) {
            const int numeric = single_numeric(first, name);
            opt = numeric == 1 ? 0x200 : (numeric == 2 ? 0x100 : opt);
        }
    }
    // Applies to every kind chosen above. A disabled checkbox or menu keeps its component and just
    // gains this bit.
    if (first && object_attr_getdisabled(first, name))
        opt |= opt_disabled;
    if (kind)
        *kind = k;
    if (options)
        *options = opt;
}

// The outputs are cleared first, so each early return reports no types. Where this function fills
// in the array itself, it is a sysmem block and flag is set to 1, so the caller has it to release.
void jinspector_cellfiletypes(t_attreditor* row, t_atom_long* count, t_fourcc** types, char* flag)
{
    *count = 0;
    *types = nullptr;
    *flag = 0;
    symbol* type = row ? row->filetype : nullptr;
    if (!type || type == sym(""))
        return;
    object* first = attreditor_firstobject(row);
    if (type == sym("file")) {
        // For the plain "file" type the object supplies its own list, through a message named by
        // the attribute, and fills the three outputs directly.
        symbol* msg = object_attr_attr_getsym(first, row->name, sym("filetypemessage"));
        if (msg && first)
            object_method(first, msg, count, types, flag);
        return;
    }
    if (type == sym("filefolder")) {
        *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(sizeof(t_fourcc)));
        if (!*types)
            return;
        (*types)[0] = ('f' << 24) | ('o' << 16) | ('l' << 8) | 'd';
        *count = 1;
        *flag = 1;
        return;
    }
    long n = 0;
    char owned = 0;
    t_fourcc* list = nullptr;
    if (filekind_getfiletypes(type, &n, &list, &owned) != 0 || n <= 0 || !list)
        return;
    // A list that is not handed over is copied, so the caller gets its own block in either case
    // and flag can be 1 for both.
    if (!owned) {
        auto* copy = reinterpret_cast<t_fourcc*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(t_fourcc)));
        if (!copy)
            return;
        std::memcpy(copy, list, static_cast<size_t>(n) * sizeof(t_fourcc));
        list = copy;
    }
    *types = list;
    *count = n;
    *flag = 1;
}

// Every path returns a new sysmem string for the caller to release, and an unknown column or
// missing row gives an empty one.
char* jinspector_celltext(t_attreditor* row, symbol* column)
{
    if (!row)
        return new_text("");
    object* first = attreditor_firstobject(row);
    if (column == sym("name")) {
        std::string label = attreditor_label(row)->name;
        // The whole inspectee list is checked when there is one, so the name is marked if any
        // member is frozen, although the text shown comes from the first object.
        if (first && frozen_anywhere(row->inspector ? row->inspector->inspectees : row->list, row->name)) {
            t_atom_long ac = 0;
            atom* av = nullptr;
            // value_text gives "" for failure as well as for an empty value, so this read
            // separates them. With the label Speed, a frozen value 2 gives "Speed {2}", a frozen
            // value with no atoms gives "Speed {}", and a failed read leaves "Speed".
            const bool has_value = object_attr_getvalueof_frozen(first, row->name, 1, &ac, &av) == 0;
            sysmem_freeptr(av);
            const std::string frozen = value_text(first, row->name, true);
            if (has_value && (ac == 0 || !frozen.empty()))
                label += " {" + frozen + "}";
        }
        return new_text(label);
    }
    if (column == sym("value"))
        return new_text(first ? value_text(first, row->name, false) : std::string());
    if (column == sym("attrname"))
        return new_text(row->name->name[0] == '_' ? "(hidden)" : row->name->name);
    return new_text("");
}

symbol* jinspector_name_textcolorname(t_attreditor* row)
{
    object* first = attreditor_firstobject(row);
    // Disabled is tested before frozen, so an attribute that is both takes the disabled colour.
    if (first && object_attr_getdisabled(first, row->name))
        return sym("inspector_disabled_text");
    if (row && frozen_anywhere(row->inspector ? row->inspector->inspectees : row->list, row->name))
        return sym("iceice");
    return sym("kivwindow_posttext");
}

// Singles out attributes whose value would not be kept, and just when showsaveable is on. Being
// saved on every inspectee, frozen on at least one, or a parameter is each enough to keep the
// style passed in; otherwise the result is 2.
t_atom_long jinspector_name_textstyle(t_attreditor* row, t_atom_long style)
{
    if (!row || !row->inspector || !row->inspector->showsaveable)
        return style;
    t_objectlist* list = row->inspector->inspectees;
    if (saved_everywhere(list, row->name) || frozen_anywhere(list, row->name) ||
        kiv::editor::inspector::list_isparam(row->list, row->name))
        return style;
    return 2;
}

}  // extern "C"
