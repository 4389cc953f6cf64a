// Reading the search page's requests.
#include "browser/search_requests.h"

#include <strings.h>

#include "kiv/symbol.h"

namespace {

// A missing atom, a null av and an atom that is no symbol give the empty symbol, so a number in
// first place names no command.
symbol* request_word(long ac, atom* av, long i)
{
    return i < ac && av && atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i) : gensym("");
}

symbol* request_namespace(symbol* given)
{
    if (given == gensym("womobject_dsp"))
        return gensym("dsp.wom");
    if (given == gensym("womobject_zyt"))
        return gensym("zyt.wom");
    return given;
}

}  // namespace

extern "C" {

long searchrequest_isweb(const char* text)
{
    // The counts 7 and 8 are the lengths of the two prefixes, so what follows them is not looked
    // at; a null text gives 0.
    return text && (!strncasecmp(text, "http://", 7) || !strncasecmp(text, "https://", 8));
}

t_searchrequest searchrequest_read(long ac, atom* av)
{
    symbol* command = request_word(ac, av, 0);
    // The action starts as SEARCHREQUEST_NONE and keeps that value when the command is not in the
    // table.
    t_searchrequest r{SEARCHREQUEST_NONE, request_word(ac, av, 1), request_word(ac, av, 2)};
    static const struct {
        const char* name;
        t_searchrequest_action action;
    } commands[] = {{"opendoc", SEARCHREQUEST_OPENDOC},   {"openref", SEARCHREQUEST_OPENREF},
                    {"openhelp", SEARCHREQUEST_OPENHELP}, {"openwomref", SEARCHREQUEST_OPENWOMREF},
                    {"openfile", SEARCHREQUEST_OPENFILE}, {"openurl", SEARCHREQUEST_OPENURL},
                    {"showpackage", SEARCHREQUEST_SHOWPACKAGE}};
    for (const auto& c : commands)
        if (command == gensym(c.name))
            r.action = c.action;
    // The action has to be settled before this step, since it decides whether arg is mapped,
    // checked or left alone. A refused address stays in arg.
    if (r.action == SEARCHREQUEST_OPENWOMREF)
        r.arg = request_namespace(r.arg);
    else if (r.action == SEARCHREQUEST_OPENURL && !searchrequest_isweb(r.arg->name))
        r.action = SEARCHREQUEST_REFUSED;
    return r;
}

}  // extern "C"
