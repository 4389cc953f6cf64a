// Set-up of the number boxes.
#include "numbers/number_classes.h"

namespace kiv::objects {

void numbers_initclass()
{
    int_initclass();
    float_initclass();
    swap_initclass();
    abs_initclass();
    accum_initclass();
    change_initclass();
}

}  // namespace kiv::objects
