// The code boxes "codebox" and "codebox~": an editable code listing inside a patcher, with a
// compile button whose press (or Command-Return) sends "compile" to a compile target set by the
// box's host. The code is saved with the patcher under "code".
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

// Sets up both code box classes in the "box" namespace.
void codebox_initclass(void);

// The object told "compile" when the box compiles; null: none (then "compile" does nothing).
// The host keeps the target alive while it is set.
void codebox_setcompiletarget(object* box, object* target);

// 1 when the box's "fontface" is bold (1 or 3), else 0.
KIV_EXPORT t_atom_long jbox_get_font_weight(object* box);
// 1 when the box's "fontface" is italic (2 or 3), else 0.
KIV_EXPORT t_atom_long jbox_get_font_slant(object* box);

KIV_END_C
