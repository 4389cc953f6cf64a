// The text of a print line, its time prefix, and where it goes: the console and the popup.
#include <cstdio>

#include "console/console_hooks.h"
#include "console/print_internal.h"

namespace kiv::console {
namespace {

// Turns one message into a line and delivers it to both the popup and the console. print_text
// joins the quoted selector and the atoms' text, print_source picks the source by the inlet the
// message came in, and print_post adds the time prefix, shows the popup and posts the line under
// the kind from print_kind. The time of the last timed line stays in lasttime, so a delta depends
// on the calls before it.
bool holds_white_space(const char* s)
{
    for (; *s; ++s)
        switch (*s) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            break;
        }
    return false;
}

long precision_flags(t_atom_long precision)
{
    switch (precision) {
    case 1:
        return ATOM_GETTEXT_PRECISION_2;
    case 2:
        return ATOM_GETTEXT_PRECISION_12;
    default:
        return 0;
    }
}

std::string atoms_text(const t_print* x, long argc, const atom* argv)
{
    const long flags = ATOM_GETTEXT_NO_ESCAPE | precision_flags(x->floatprecision) |
                       (x->bettersymquotes ? ATOM_GETTEXT_QUOTE_NUMERIC : 0);
    long size = 0;
    char* text = nullptr;
    // The buffer that atom_gettext hands back is copied and freed here. A failed conversion gives
    // an empty string.
    if (atom_gettext(argc, argv, &size, &text, flags) != 0 || !text)
        return {};
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

}  // namespace

std::string quote_selector(const char* s, bool clearer)
{
    // With clearer set, a selector such as 12 comes out in quotes, so it can be told from the
    // number. An empty selector passes both tests and stays unquoted.
    const bool quote = holds_white_space(s) || (clearer && *s && text_is_numeric(s));
    if (!quote)
        return s;
    std::string out = "\"";
    for (; *s; ++s) {
        if (clearer && *s == '"')
            out += '\\';
        out += *s;
    }
    return out + '"';
}

std::string print_text(const t_print* x, symbol* s, long argc, const atom* argv)
{
    std::string line;
    if (s && s->name && *s->name)
        line = quote_selector(s->name, x->bettersymquotes != 0);
    if (argc > 0 && argv) {
        // The space goes in only after a selector, so a message without one starts directly with
        // its first atom.
        if (!line.empty())
            line += ' ';
        line += atoms_text(x, argc, argv);
    }
    return line;
}

t_printobj* print_source(t_print* x)
{
    t_atom_long inlet = proxy_getinlet(x);
    // An inlet outside the range falls back to source 0, so the box needs at least one source.
    if (inlet < 0 || inlet >= x->count)
        inlet = 0;
    return x->sources[inlet];
}

long print_kind(const t_print* x)
{
    switch (x->level) {
    case 1:
        return POST_KIND_WARNING;
    case 2:
        return POST_KIND_ERROR;
    case 3:
        return POST_KIND_BUG;
    default:
        return POST_KIND_POST;
    }
}

void print_show_popup(t_print* x, t_printobj* source, const std::string& text)
{
    if (!x->popup)
        return;
    std::string shown = text;
    if (x->count > 1 && source->name.a_type == atomtype_symbol && *source->name.a_w.w_sym->name)
        shown = std::string(source->name.a_w.w_sym->name) + ": " + text;
    critical_enter(x->popuplock);
    // The popup pointer is tested and used inside one locked section, so code that takes the same
    // lock cannot change it in between.
    if (source->popup)
        console_hooks().popup_show(source->popup, &x->ob, shown.c_str());
    critical_exit(x->popuplock);
}

void print_post(t_print* x, t_printobj* source, const std::string& text)
{
    std::string line;
    if (x->time || x->deltatime) {
        double now = 0;
        clock_getftime(&now);
        // With both options on, lines at 1000.0 and 1250.0 give the second the prefix "1250.0 ms
        // 250.0 ms - ". Only the console line carries it; the popup gets the bare text.
        const double delta = now - x->lasttime;
        char prefix[128];
        if (x->time && x->deltatime)
            std::snprintf(prefix, sizeof prefix, "%.1f ms %.1f ms - ", now, delta);
        else
            std::snprintf(prefix, sizeof prefix, "%.1f ms - ", x->time ? now : delta);
        line = prefix;
        x->lasttime = now;
    }
    line += text;
    // The popup first: an error line can reach a subscriber whose output frees this box.
    print_show_popup(x, source, text);
    object_poststring(&source->ob, print_kind(x), POST_FLAGS_FORMATTED, line.c_str());
}

}  // namespace kiv::console
