// Stand-in for the font table of older files until it is merged; replaced at merge.
#include "kiv/symbol.h"
#include "queries/queries_internal.h"

extern "C" symbol* fontinfo_getname(short)
{
    return gensym("Arial");
}

extern "C" double fontinfo_getsize(short size)
{
    return size;
}
