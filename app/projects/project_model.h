// The category model's item pieces: flag words, tooltips, drops, the item menu and its
// choices, and the implicit items of a patcher.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "projects/project.h"

struct kivclass;

// Bits of an item's flag word.
enum {
    PROJECT_ITEM_TOPLEVEL = 1,
    PROJECT_ITEM_EXPLICIT = 2,
    PROJECT_ITEM_LOCAL = 4,
    PROJECT_ITEM_MISSING = 8,
    PROJECT_ITEM_LOCALCHANGED = 16,
    PROJECT_ITEM_PARENT = 32
};

// An implicit item reference, freed by the caller with sysmem_freeptr.
struct t_project_implicitref {
    symbol* category;
    symbol* name;
};

void project_class_addmodel(kivclass* c);
long project_item_flags(const t_dataspec* item);
// The item's tooltip text.
std::string project_item_pathtext(t_project* x, t_dataspec* item);
// Adds or moves the dragged item into the category before target; 1 when handled.
long project_model_drop(t_project* x, symbol* category, symbol* target, symbol* dragged, symbol* role,
                        bool ownview);
// The item's contextual menu texts ("(" starts a disabled one, "-" a separator).
std::vector<std::string> project_item_menu(t_project* x, t_dataspec* item);
void project_item_menuresult(t_project* x, t_dataspec* item, symbol* category, t_atom_long index);
void project_mark_parents(t_project* x, t_dataspec* item);
void* project_model_implicititems(t_project* x, symbol* category, symbol* name, long* count, atom** out);
