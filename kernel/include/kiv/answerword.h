/* Methods that answer through a pointer the caller passes: the kernel knows which word holds it,
   so that an untyped call that leaves the pointer out is refused loudly instead of the method
   writing through whatever the missing word held (and the caller reading the call's result as
   the answer). */
#ifndef KIV_ANSWERWORD_H
#define KIV_ANSWERWORD_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* Marks the class's method (added already) as answering through the pointer passed as word
   `word` (1: the first word after the object). A C++ object_method call on an instance that gives
   fewer words posts a bug line, calls nothing and answers null. 0; -1 for a null class, a
   selector the class does not answer, or a word outside 1..8. */
KIV_EXPORT t_kiv_err class_method_answersthrough(struct kivclass* c, const char* selector, t_atom_long word);
/* The word the class's method m for the selector answers through: the word marked (see
   class_method_answersthrough), else, for a private ("cant") method of a selector whose methods
   answer through a pointer in every class, that word; 0 for none. */
KIV_EXPORT t_atom_long class_method_answerword(struct kivclass* c, symbol* selector, method m);

KIV_END_C

#endif
