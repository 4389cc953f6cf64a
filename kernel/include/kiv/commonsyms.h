/* The common symbols: one table of pre-made symbols shared by every module and read by slot.
   The slot of each text is part of the plug-in interface and never moves. */
#ifndef KIV_COMMONSYMS_H
#define KIV_COMMONSYMS_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Slots 1 .. COMMON_SYMBOLS_SLOTS hold symbols; word 0 holds COMMON_SYMBOLS_VERSION. */
#define COMMON_SYMBOLS_SLOTS 1454
#define COMMON_SYMBOLS_VERSION 500

typedef union t_common_symbols_word {
    t_atom_long number;
    symbol* sym;
} t_common_symbols_word;

/* 1,455 words of 64 bits: word[0].number is 500, word[n].sym is the symbol of slot n. */
typedef struct t_common_symbols_table {
    t_common_symbols_word word[COMMON_SYMBOLS_SLOTS + 1];
} t_common_symbols_table;

/* The one table, built on the first call; null when its memory cannot be had (the next
   call tries again). It never changes afterwards and is never freed. */
KIV_EXPORT t_common_symbols_table* common_symbols_gettable(void);

/* Each module (the program, every external) keeps its own pointer to the table and sets it
   with its own common_symbols_init, first thing in its set-up. */
extern t_common_symbols_table* _common_symbols;
void common_symbols_init(void);

KIV_END_C

#endif
