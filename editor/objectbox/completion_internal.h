// Object-box completion: the candidate queries and the class information they read.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/symbol.h"

struct _hashtab;

namespace kiv::editor {

// Database, name-table and history candidates for a "box" patcher; mode as the completion
// list asks (0 prefix, 1 short second pass, 2 long second pass, 3 search).
void box_class_query(const char* text, t_atom_long mode, t_atom_long* count, symbol*** names, symbol*** kinds,
                     struct _hashtab** history);
// Registered classes of the namespace, same-case prefix matches first, at most 1,024; the
// outputs are untouched when nothing matches.
void namespace_query(symbol* ns, const char* text, t_atom_long mode, t_atom_long* count, symbol*** names,
                     symbol*** kinds, struct _hashtab** history);

// Hands a class name typed into an object box to the installed history recorder.
void record_typed_class(symbol* cls);

// The reference information of the class, or null.
t_dictionary* class_info(symbol* cls);
// The class information's "digest" holds the text.
bool class_digest_contains(symbol* cls, const char* text);

}  // namespace kiv::editor
