// The messages of the application object that fill the name table, the help categories and
// the class finder.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/nametab.h"
#include "kiv/symbol.h"
#include "nametab/nametab_internal.h"

namespace {

// The symbol of argument i; absent arguments are the empty symbol, null when it is no symbol.
symbol* arg(long argc, const atom* argv, long i)
{
    if (i >= argc)
        return gensym("");
    return atom_gettype(&argv[i]) == atomtype_symbol ? atom_getsym(&argv[i]) : nullptr;
}

// True when the first n arguments are present symbols.
bool symbols(long argc, const atom* argv, long n)
{
    if (argc < n || (n > 0 && !argv))
        return false;
    for (long i = 0; i < n; ++i)
        if (!arg(argc, argv, i))
            return false;
    return true;
}

}  // namespace

extern "C" t_kiv_err nametab_message(void*, symbol* s, long argc, atom* argv)
{
    using namespace kiv::nametab;
    if (!s)
        return -1;
    const char* m = s->name;
    if (!std::strcmp(m, "findertest")) {
        finder_test();
        return 0;
    }
    if (!std::strcmp(m, "objectfile")) {
        if (!symbols(argc, argv, 2) || !arg(argc, argv, 2) || !arg(argc, argv, 3))
            return -1;
        nametab_add(arg(argc, argv, 0), arg(argc, argv, 1), arg(argc, argv, 2), arg(argc, argv, 3));
        return 0;
    }
    if (!std::strcmp(m, "oblist")) {
        if (!symbols(argc, argv, 2))
            return -1;
        finder_symaddclass(arg(argc, argv, 0), arg(argc, argv, 1));
        return 0;
    }
    if (!std::strcmp(m, "categoryhelp")) {
        if (!symbols(argc, argv, 3))
            return -1;
        categoryhelp_add(arg(argc, argv, 0), arg(argc, argv, 1), arg(argc, argv, 2));
        return 0;
    }
    static const struct {
        const char* message;
        HelpTable table;
    } kCategoryMessages[] = {
        {"classnamehelpcategory", kClassName},
        {"texthelpcategory", kText},
        {"taghelpcategory", kTag},
        {"generalhelpcategory", kGeneralHelp},
    };
    for (const auto& k : kCategoryMessages) {
        if (std::strcmp(m, k.message) != 0)
            continue;
        if (!symbols(argc, argv, 2))
            return -1;
        helpcategory_add(k.table, arg(argc, argv, 0), arg(argc, argv, 1));
        return 0;
    }
    return -1;
}
