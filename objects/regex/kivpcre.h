// The internal regular-expression class "kivpcre" ("nobox"): one compiled pattern and an
// optional substitution template. Made with object_new("nobox", "kivpcre", pattern or null,
// template or null); code calls its methods "execute", "set" and "set_substitution_string".
#pragma once

#include <chrono>
#include <string>

#include "kiv/kernel.h"

namespace kiv::regex {

// Groups a match can report besides the whole match.
inline constexpr int kMaxGroups = 255;
// The longest a whole search of one subject may take before it stops with what it found.
inline constexpr std::chrono::milliseconds kScanBudget{250};
// Longest text of one recorded match or group, in bytes.
inline constexpr size_t kMaxAtomText = 32767;

// Makes and registers the class once; 0, or -1 when it could not be made.
t_kiv_err kivpcre_init();

// Compiles a new pattern; on an error posts it and keeps the previous one. 0 or -1.
t_kiv_err kivpcre_set_regex(object* x, const char* pattern);
// Replaces the template by a copy of the text (null removes it).
void kivpcre_set_substitution_string(object* x, const char* text);
// Finds every match in the subject. 0 when one was recorded, with *result a new array (the
// caller's) holding per match its text as one atom, followed by an atom array of its groups
// when the match has any; -1 for no match or no pattern, or the library's negative error.
// A search the library stops, or one that runs past kScanBudget, posts an error and keeps
// the matches found before it.
// With subst given and a template set, *subst gets a new string with every match replaced
// (on failure nothing is stored and the answer is -1).
t_atom_long kivpcre_execute(object* x, const char* subject, t_atomarray** result, t_string** subst);

// The template with "%N" replaced by group N of the groups (null: none), "%%" by "%" and
// "%0" dropped; -1 after posting when a reference exceeds the groups (the rest of the
// template is then copied as it is), else 0. out always gets the text prepared.
t_kiv_err prepare_substitution(const char* templ, t_atomarray* groups, std::string& out);

}  // namespace kiv::regex
