// The objects category owner: object classes of the file database grouped by package and by the
// tags each package gives its objects, shown as a tree in the browser, with "Show Math
// Operators" and the help and reference pages of the object last shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "kiv/jtypes.h"

namespace kiv::browser {

struct ObjectsPackage {
    symbol* name;
    std::map<std::string, symbol*> tags;  // display tag -> tag
    std::vector<symbol*> sorted;          // display tags by name, at "finalize" 1
};

struct ObjectsOwnerState {
    std::vector<ObjectsPackage> packages;
    std::string sql;
    std::string details;
};

struct t_objectsowner {
    t_categoryowner base;
    symbol* lastclass;
    t_dictionary* tabs;
    object* browser;
    symbol* rolename;
    object* checkbox;
    object* checklabel;
    char finalized;
    char operators;
    object* tree;
    symbol* selpackage;
    symbol* seltag;
    ObjectsOwnerState* state;
};

// The display tags a row's tags text adds to the package (each tag at most 255 characters).
void objectsowner_addtags(ObjectsPackage& package, const char* text);

// "filtertab_layout", "option_layout", "notify" and "close"; the tree's filling.
void objectsowner_filtertab_layout(t_objectsowner* x, object* browser, object* patcher, object* view, t_rect* r);
void objectsowner_option_layout(t_objectsowner* x, object* browser, object* patcher, object* view, t_rect* r);
void objectsowner_notify(t_objectsowner* x, symbol* s, symbol* msg, void* sender, void* data);
void objectsowner_close(t_objectsowner* x);
void objectsowner_populate_dtquery(t_objectsowner* x);
// The open-item table of the run: 1 when the tree item of that name was last opened.
std::map<std::string, long>& objectsowner_openitems();

}  // namespace kiv::browser
