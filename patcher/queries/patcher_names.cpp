// A patcher's name for menus and titles, its description for search results, and the font
// of older boxes.
#include <algorithm>
#include <cstring>
#include <string>

#include "kiv/atombuf.h"
#include "kiv/attr.h"
#include "kiv/fileformat.h"
#include "kiv/jaccess.h"
#include "kiv/jqueries.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "queries/queries_internal.h"

namespace kiv::patcher {
namespace {

// Works out the texts shown for a patcher, and the font behind an old font number. A name comes
// from the file, else the title, else a fixed word; a description comes from the box that holds
// the patcher. Both are built as strings and leave through copy_cut, which keeps within the given
// size. This constant is the buffer size that jpatcher_namestring assumes, and it caps
// descriptions as well.
constexpr size_t kTextSize = 512;

bool set(symbol* s)
{
    return s && s->name[0];
}

// The name without its suffix when the suffix names a known file type.
std::string without_known_suffix(const char* name)
{
    std::string text = name;
    const size_t dot = text.rfind('.');
    // Only the last suffix is tested, and a name whose only dot comes first stays whole. If ".xyz"
    // is a known suffix, "a.b.xyz" becomes "a.b".
    if (dot != std::string::npos && dot > 0 && fileformat_suffixtotype(gensym(text.c_str() + dot)) != 0)
        text.resize(dot);
    return text;
}

// The text of a box: its atoms, else its text field's text.
std::string box_text(t_jbox* b)
{
    std::string text;
    if (b->b_binbuf) {
        t_handle h = sysmem_newhandle(0);
        long size = 0;
        if (h && atombuf_totext(static_cast<atombuf*>(b->b_binbuf), h, &size) == 0 && size > 0)
            text.assign(*h, static_cast<size_t>(size));
        // Freed on failure as well; only a null handle is skipped.
        if (h)
            sysmem_freehandle(h);
    } else if (b->b_textfield) {
        char* ptr = nullptr;
        t_atom_long size = 0;
        object_method(b->b_textfield, gensym("gettextptr"), &ptr, &size);
        if (ptr)
            text = ptr;
    }
    return text;
}

std::string describe(t_jpatcher* p)
{
    auto b = reinterpret_cast<t_jbox*>(jpatcher_get_box_loadsafe(reinterpret_cast<object*>(p)));
    if (!b || !jbox_isbox(b))
        return "";
    const bool hasfile = set(p->filename);
    if (object_classname(b) == gensym("newobj")) {
        if (hasfile)
            return std::string("abstraction ") + p->filename->name;
        const std::string text = box_text(b);
        const size_t blank = text.find(' ');
        // The first word is the box's object name: "p synth" gives "subpatcher synth", and "p"
        // alone gives "subpatcher".
        std::string name = blank == std::string::npos ? "" : text.substr(blank + 1);
        return name.empty() ? "subpatcher" : "subpatcher " + name;
    }
    std::string text = object_classname(b)->name;
    if (hasfile)
        text += std::string(" ") + p->filename->name;
    return text;
}

}  // namespace

void copy_cut(const std::string& text, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    // One byte is kept for the terminator: "patch" in a buffer of 4 becomes "pat".
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace kiv::patcher

extern "C" {

using namespace kiv::patcher;

// No size is passed, so out must have room for kTextSize bytes.
void jpatcher_namestring(t_jpatcher* p, char* out)
{
    std::string name = "patcher";
    if (p && set(p->filename))
        name = without_known_suffix(p->filename->name);
    else if (p && set(p->title))
        name = p->title->name;
    copy_cut(name, out, kTextSize);
}

symbol* jpatcher_get_windowtitle(t_jpatcher* p, char* titled)
{
    const bool has = p && set(p->title);
    // Tells the caller whether the symbol returned is a real title or the name used in its place.
    if (titled)
        *titled = has ? 1 : 0;
    if (has)
        return p->title;
    return p && p->name ? p->name : gensym("");
}

void jpatcher_getdescription(t_jpatcher* p, char* out, t_atom_long size)
{
    if (!out || size <= 0)
        return;
    std::string text = p ? describe(p) : "";
    if (text.size() > kTextSize - 1)
        text.resize(kTextSize - 1);
    copy_cut(text, out, static_cast<size_t>(size));
}

t_atom_long jpatcher_getboxfont(t_jpatcher* p, short fontnum, double* size, symbol** name)
{
    const t_jpatcher_legacyfont* f = p ? p->legacyfont : nullptr;
    // With no stored font the number comes back unchanged, and size is left as the caller had it.
    // Once a stored font is used, the return value is 0.
    if (!f || static_cast<unsigned short>(f->number) == 65535) {
        if (name)
            *name = fontinfo_getname(fontnum);
        return fontnum;
    }
    if (size)
        *size = fontinfo_getsize(static_cast<short>(f->size));
    if (name) {
        const auto stored = static_cast<unsigned short>(f->number);
        // For these two stored numbers the name is looked up from fontnum, and the stored name
        // serves only if that gives nothing. For other numbers the stored name is used directly.
        const bool bynumber = stored == 0 || stored == 65436;
        *name = bynumber ? fontinfo_getname(fontnum) : f->name;
        if (bynumber && !set(*name))
            *name = f->name;
    }
    return 0;
}

}
