// Set-up of the value classes.
#include "valueobj/array_box.h"
#include "valueobj/valueobj.h"

namespace kiv::objects {
void value_seam_install();
}  // namespace kiv::objects

extern "C" {

void arrayobj_initclass(void)
{
    kiv::objects::value_seam_install();
    kiv::objects::array_box_init();
}

// Dictionaries and strings are the kernel's own classes; their boxes come later.
void dictobj_initclass(void) {}
void stringobj_initclass(void) {}

}  // extern "C"
