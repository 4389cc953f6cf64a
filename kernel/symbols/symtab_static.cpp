// The static cells and the exported pointers to some of them, both from static_symbols.def.
#include "symbols/symtab.h"

extern "C" {

symbol st[symst_count] = {
#define KIV_STATIC_SYMBOL(id, text) {text, nullptr},
#define KIV_STATIC_SYMBOL_NAMED(id, text) {text, nullptr},
#include "symbols/static_symbols.def"
};

// Bound at compile time so that they are right even before symbols_init runs.
#define KIV_STATIC_SYMBOL(id, text)
#define KIV_STATIC_SYMBOL_NAMED(id, text) KIV_EXPORT symbol* ps_##id = &st[symst_##id];
#include "symbols/static_symbols.def"

void symbols_init(void)
{
#define KIV_STATIC_SYMBOL(id, text)
#define KIV_STATIC_SYMBOL_NAMED(id, text) ps_##id = &st[symst_##id];
#include "symbols/static_symbols.def"
}

}

static_assert(symst_ == symst_count - 1, "the empty name must be the last static cell");
