// The texts of an inlet or outlet box: its comment, the hover text it gives, what it saves,
// and the conversion of its line in the older text form.
#include <cstdio>
#include <vector>

#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "ports/ports_internal.h"

namespace kiv::editor {
namespace {

constexpr size_t kAssistSize = 500;

// The text of the comment line the old reader left for this box, or empty; the binding is
// cleared. The buffer stays with the reader, which reuses it for every such line.
std::string take_old_comment()
{
    symbol* s = gensym("g_inout_binlet");
    auto* b = static_cast<binbuf*>(s->binding);
    s->binding = nullptr;
    if (!b)
        return {};
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    std::string text;
    if (h && binbuf_totext(b, h, &size) == 0 && size > 0)
        text.assign(*h, static_cast<size_t>(size));
    if (h)
        sysmem_freehandle(h);
    return text;
}

double number_or_zero(t_atom_long argc, const atom* argv, t_atom_long i)
{
    return i < argc ? static_cast<double>(atom_getlong(argv + i)) : 0.0;
}

}  // namespace

std::string comment_text(const t_jinoutlet* x)
{
    const char* text = x->comment ? string_getptr(x->comment) : nullptr;
    return text ? text : "";
}

t_kiv_err comment_get(t_jinoutlet* x, void*, t_atom_long* ac, atom** av)
{
    if (!x->comment) {
        *ac = 0;
        return 0;
    }
    char allocated = 0;
    long count = *ac;
    if (atom_alloc(&count, av, &allocated) != 0)
        return -1;
    *ac = 1;
    atom_setsym(*av, gensym(comment_text(x).c_str()));
    return 0;
}

t_kiv_err comment_set(t_jinoutlet* x, void*, t_atom_long ac, atom* av)
{
    if (!x->comment)
        return -1;
    symbol* text = ac > 0 && av ? atom_getsym(av) : gensym("");
    return string_setvaluetext(x->comment, text ? text->name : "");
}

void jinoutlet_jsave(t_jinoutlet* x, t_dictionary* d)
{
    const t_atom_long index = jinoutlet_refreshindex(x);
    const std::string comment = comment_text(x);
    if (!comment.empty())
        dictionary_appendsym(d, gensym("comment"), gensym(comment.c_str()));
    dictionary_appendlong(d, gensym("index"), index);
}

void jinoutlet_assist(t_jinoutlet* x, void*, long, long, char* text)
{
    if (!text)
        return;
    const std::string comment = comment_text(x);
    if (!comment.empty())
        std::snprintf(text, kAssistSize, "\"%s\"", comment.c_str());
    else
        std::snprintf(text, kAssistSize, "%s", str_tr(kind_of(x).hover));
}

t_kiv_err jinoutlet_stdargs(t_dictionary* d, symbol*, t_atom_long argc, atom* argv)
{
    const std::string comment = take_old_comment();
    if (!d)
        return 0;
    if (!argv)
        argc = 0;
    // A square box; arguments the line lacks are read as 0.
    const double side = number_or_zero(argc, argv, 2);
    atom rect[4];
    atom_setfloat(rect, number_or_zero(argc, argv, 0));
    atom_setfloat(rect + 1, number_or_zero(argc, argv, 1));
    atom_setfloat(rect + 2, side);
    atom_setfloat(rect + 3, side);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    if (!comment.empty())
        dictionary_appendsym(d, gensym("comment"), gensym(comment.c_str()));
    return 0;
}

}  // namespace kiv::editor
