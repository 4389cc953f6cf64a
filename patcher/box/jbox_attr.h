// Getters and setters of the common box attributes.
#pragma once

#include "kiv/jbox.h"

namespace kiv::patcher {

using BoxGetter = t_kiv_err (*)(t_jbox* b, void* attr, t_atom_long* ac, atom** av);
using BoxSetter = t_kiv_err (*)(t_jbox* b, void* attr, t_atom_long ac, atom* av);

// The construction flags a box class was set up with; whether a class is a box class.
t_atom_ulong box_class_flags(kivclass* c);
bool is_box_class(kivclass* c);

// Rectangles, positions and sizes.
t_kiv_err set_rect(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_presentation_rect(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_presentation_rect(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_patching_rect(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_patching_rect(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_position(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_presentation_position(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_presentation_position(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_patching_position(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_patching_position(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_size(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_presentation_size(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_presentation_size(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_patching_size(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_patching_size(t_jbox* b, void*, t_atom_long ac, atom* av);

// Flags and texts.
t_kiv_err set_hidden(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_hint(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_hint(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_varname(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_background(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_ignoreclick(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_presentation(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err get_annotation(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err set_annotation(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_opaque(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_useimagebuffer(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_fontface(t_jbox* b, void*, t_atom_long ac, atom* av);
// Font changes (measure, store, fit the width again).
t_kiv_err set_fontname(t_jbox* b, void*, t_atom_long ac, atom* av);
t_kiv_err set_fontsize(t_jbox* b, void*, t_atom_long ac, atom* av);
// "fontfixwidth" as a method: (kind, lines, pointer to the width ratio).
void fontfixwidth_method(t_jbox* b, symbol* kind, t_atom_long lines, double* ratio);
t_kiv_err set_color(t_jbox* b, void*, t_atom_long ac, atom* av);

// Read-only views of the box.
t_kiv_err get_kivclass(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_object(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_nextobject(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_prevobject(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_numinlets(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_numoutlets(t_jbox* b, void*, t_atom_long* ac, atom** av);
t_kiv_err get_outlettype(t_jbox* b, void*, t_atom_long* ac, atom** av);

// Replaces an owned text with a copy of the given one (null or empty: none).
void set_owned_text(char*& slot, const char* text);

}  // namespace kiv::patcher
