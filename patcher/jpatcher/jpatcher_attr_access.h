// Getters and setters of the patcher's attributes that do more than read or write a field.
#pragma once

#include "kiv/jpatcher.h"

namespace kiv::patcher {

using Getter = t_kiv_err (*)(t_jpatcher* x, void* attr, t_atom_long* ac, atom** av);
using Setter = t_kiv_err (*)(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);

// State setters and their getters.
// The patcher makes and frees its own controller: writes are refused.
t_kiv_err refuse_set(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_locked(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err get_presentation(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err set_presentation(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_openinpresentation(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_title(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err get_noedit(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err set_noedit(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_collective(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_bglocked(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err get_rect(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err set_rect(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_openrect(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_devicewidth(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_project(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_cordcolor(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err set_iocolor(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err get_boguscolor(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err set_boguscolor(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_gridsize(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_enablehscroll(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_enablevscroll(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_toolbarvisible(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_tallnewobj(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err get_zoomfactor(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err set_zoomfactor(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_description(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_tags(t_jpatcher* x, void*, t_atom_long ac, atom* av);
t_kiv_err set_globalpatchername(t_jpatcher* x, void*, t_atom_long ac, atom* av);

// Values derived from the patcher's lists, files and tree (read-only).
t_kiv_err get_count(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_fgcount(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_bgcount(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_numviews(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_numwindowviews(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_firstobject(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_lastobject(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_firstline(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_firstview(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_fulltitle(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_filename(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_filepath(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_savefilepath(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_pathname(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_filetype(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_parentpatcher(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_toppatcher(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_kivclass(t_jpatcher* x, void*, t_atom_long* ac, atom** av);
t_kiv_err get_parentclass(t_jpatcher* x, void*, t_atom_long* ac, atom** av);

// One atom for a getter: the caller's place when it has one, else a new block; null when
// none could be had.
atom* answer_atoms(t_atom_long* ac, atom** av, long n);
// The full file path of the patcher: its folder and file name, else its file name, else empty.
symbol* filepath_of(t_jpatcher* x);

}  // namespace kiv::patcher
