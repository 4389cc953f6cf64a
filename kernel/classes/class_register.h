// Kernel-internal parts of class registration and namespaces.
#pragma once

#include "kiv/class.h"

// Start-up step: makes the namespace table (idempotent); 0, or -1 when it cannot be made.
// Registration and lookups make it on first use as well.
extern "C" t_kiv_err class_namespace_init(void);

namespace kiv::objects {

// The namespace symbols "box" and "nobox".
symbol* namespace_box();
symbol* namespace_nobox();

// The class table of a namespace; made when missing if make is true (null when it cannot be).
struct _hashtab* class_table_of(symbol* name_space, bool make);

// What class_load runs for a name that no class has yet: it loads the file providing the
// name (which registers its classes) and answers 0, or non-zero when there is none. Until the
// file layer installs one, nothing is loaded. Null uninstalls.
using class_file_loader = t_kiv_err (*)(symbol* classname);
void class_file_loader_set(class_file_loader loader);

// Copies the name into out (512 bytes) without its external suffix; false when it has none.
bool strip_external_suffix(const char* name, char* out);
// True for names that never cause a file lookup in "box": "patcher", "p" and the methods of
// the box-text creation receiver (and, posted, when that receiver is corrupt).
bool box_name_never_loads(symbol* classname);
// The search-path lookup of the external that provides a class name: 0 with the file's name
// (filename: MAX_FILENAME_CHARS bytes) and folder; -1 when none is found or the file found
// is no external (a patcher, for one).
long class_file_lookup(symbol* classname, char* filename, short* path);
// The class that lookup finds; else, unless the name never loads in "box", the one it finds
// after class_load; null when none.
kivclass* find_or_load(symbol* name_space, symbol* classname, kivclass* (*lookup)(symbol*, symbol*));
// Enters an attribute name in the class's list of style attribute names ("stylenames").
void class_enter_style_name(kivclass* c, symbol* name);
// Queues a newly registered box class name for the class reference loader.
void class_ref_loader_add(symbol* classname);
// Whether the class reference loader is handing a name over: an announcement, whose answer
// nobody reads.
bool class_ref_loader_announcing();
// Frees the class reference loader (kernel shutdown).
void class_ref_loader_shutdown();

// The box steps of class_register that come before the tables are frozen: parameter support
// and the constructor types of a creator of the creation receiver.
void box_class_prepare(kivclass* c);
// The walk over a box class's attributes at registration: style names, the file attribute
// and dynamic colours.
void box_class_walk_attributes(kivclass* c);

}  // namespace kiv::objects

// Gives a colour attribute of the class an empty "dynamiccolor_default" and tells the
// application that it takes dynamic colours.
extern "C" void kivcore_class_attr_dynamiccolor_flags(kivclass* c, symbol* attrname);
