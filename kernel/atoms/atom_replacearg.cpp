// Replacement of «#n» and «$n» argument references by the arguments they name.
#include <cstdio>
#include <string>
#include <string_view>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "atoms/atom_internal.h"
#include "text/string_internal.h"

namespace {

// Longest text a replacement makes.
constexpr std::size_t replaced_text_max = 32767;

void cut(std::string& text)
{
    if (text.size() > replaced_text_max)
        text.resize(replaced_text_max);
}

// One atom for display: longs plainly, floats with two decimals, symbols and dollar-symbols by
// name, objects by class name.
std::string display_form(const atom& a)
{
    char buf[64];
    switch (a.a_type) {
    case atomtype_none:
        return "(end)";
    case atomtype_long:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(a.a_w.w_long));
        return buf;
    case atomtype_float: {
        int n = std::snprintf(nullptr, 0, "%.2f", a.a_w.w_float);
        std::string text(static_cast<std::size_t>(n), '\0');
        std::snprintf(text.data(), text.size() + 1, "%.2f", a.a_w.w_float);
        return text;
    }
    case atomtype_symbol:
        return a.a_w.w_sym ? a.a_w.w_sym->name : "";
    case atomtype_object:
        if (!a.a_w.w_obj)
            return "NULL";
        return object_isnogood(a.a_w.w_obj) ? "" : object_classname(a.a_w.w_obj)->name;
    case atomtype_semicolon:
        return ";";
    case atomtype_comma:
        return ",";
    case atomtype_dollar:
        std::snprintf(buf, sizeof buf, "$%lld", static_cast<long long>(a.a_w.w_long));
        return buf;
    case atomtype_dollar_symbol:
        return std::string("$") + (a.a_w.w_sym ? a.a_w.w_sym->name : "");
    default:
        return "?";
    }
}

std::string pound_name(t_atom_long n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%lld", static_cast<long long>(n));
    return buf;
}

bool has_argument(t_atom_long n, long argc, const atom* argv)
{
    return argv && n >= 0 && n < argc;
}

// The text that stands for argument n at the start of a longer word.
std::string argument_text(t_atom_long n, long argc, const atom* argv, bool makepound)
{
    if (has_argument(n, argc, argv)) {
        std::string text = display_form(argv[n]);
        cut(text);
        return text;
    }
    return makepound ? pound_name(n) : std::string("0");
}

// a becomes argument n itself, or its stand-in when it is missing.
void replace_whole(atom* a, t_atom_long n, long argc, const atom* argv, bool makepound)
{
    if (has_argument(n, argc, argv)) {
        atom copy = argv[n];
        *a = copy;
    } else if (makepound) {
        atom_setsym(a, gensym(pound_name(n).c_str()));
    } else {
        atom_setlong(a, 0);
    }
}

// Dollar and dollar-symbol atoms.
long replace_dollar(atom* a, long argc, const atom* argv, bool makepound)
{
    if (a->a_type == atomtype_dollar) {
        replace_whole(a, a->a_w.w_long, argc, argv, makepound);
        return 1;
    }
    if (a->a_type != atomtype_dollar_symbol)
        return 0;
    const char* name = a->a_w.w_sym ? a->a_w.w_sym->name : "";
    std::string text;
    if (name[0] >= '0' && name[0] <= '9') {
        text = argument_text(name[0] - '0', argc, argv, makepound);
        text.append(name + 1);
    } else {
        // No argument digit: the argument counts as missing.
        text.push_back(makepound ? '#' : '0');
        text.append(name);
    }
    cut(text);
    atom_setsym(a, gensym(text.c_str()));
    return 1;
}

}  // namespace

extern "C" long atom_replacearg(atom* a, long argc, const atom* argv, char marker, char makepound,
                                char keepstring)
{
    std::string string_text;
    std::string_view text;
    void* old_string = nullptr;
    if (a->a_type == atomtype_symbol) {
        if (!a->a_w.w_sym)
            return 0;
        text = a->a_w.w_sym->name;
    } else if (atomisstring(a)) {
        old_string = a->a_w.w_obj;
        string_text = kiv::strings::text_of(static_cast<t_string*>(old_string));
        text = string_text;
    } else {
        return marker == '$' ? replace_dollar(a, argc, argv, makepound) : 0;
    }

    if (text.size() < 2 || text[0] != marker || text[1] < '0' || text[1] > '9')
        return 0;
    const t_atom_long n = text[1] - '0';

    if (text.size() == 2) {
        replace_whole(a, n, argc, argv, makepound);
    } else {
        std::string replaced = argument_text(n, argc, argv, makepound);
        replaced += text.substr(2);
        cut(replaced);
        void* string = old_string ? string_new(replaced.c_str()) : nullptr;
        if (string)
            atom_setobj(a, string);
        else  // also when no string object can be made: the text is kept as a symbol
            atom_setsym(a, gensym(replaced.c_str()));
    }

    if (old_string && !keepstring)
        object_free(old_string);
    return 1;
}
