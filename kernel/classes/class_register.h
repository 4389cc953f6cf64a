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
