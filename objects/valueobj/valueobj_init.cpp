// Set-up of the value classes.
#include "arrays/array_ops.h"
#include "dict/coll_data.h"
#include "dict/dict_box.h"
#include "strings/string_ops.h"
#include "valueobj/array_box.h"
#include "valueobj/string_box.h"
#include "valueobj/valueobj.h"

namespace kiv::objects {
// Sets up the array, string and dictionary value classes through one entry point per family, each
// running its steps in a fixed order; the dictionary one registers the yaml class before its own
// parts.
void value_seam_install();
}  // namespace kiv::objects

extern "C" {

void yaml_initclass(void);

void arrayobj_initclass(void)
{
    kiv::objects::value_seam_install();
    kiv::objects::array_box_init();
    array_internals_init();
}

void stringobj_initclass(void)
{
    kiv::objects::string_box_init();
    string_internals_init();
}

void dictobj_initclass(void)
{
    yaml_initclass();
    kiv::objects::coll_init();
    kiv::objects::dict_box_init();
}

}  // extern "C"
