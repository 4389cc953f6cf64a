// kiv_internals_init: the built-in classes, each set up once, in one fixed order.
#include "init/internals_steps.h"
#include "kiv/objects.h"
#include "valueobj/valueobj.h"

namespace kiv::objects {
namespace {

// Stringizing the argument keeps each name equal to the function it stands for:
// STEP(gate_initclass) becomes {"gate_initclass", &gate_initclass}.
#define STEP(fn) {#fn, &fn}
// The array order is the run order, so moving an entry changes which classes exist when a later
// set-up runs. The MIDI step relies on sysmidi_createinstance, which kiv_objects_init calls first.
constexpr InternalsStep kSteps[] = {
    STEP(absval_initclass),    STEP(accum_initclass),     STEP(active_initclass),
    STEP(arrayobj_initclass),  STEP(bag_initclass),       STEP(bangbang_initclass),
    STEP(change_initclass),    STEP(closebang_initclass), STEP(dictobj_initclass),
    STEP(error_initclass),     STEP(expr_initclass),      STEP(freebang_initclass),
    STEP(gate_initclass),      STEP(grab_initclass),      STEP(ifthen_initclass),
    STEP(integer_initclass),   STEP(kivpcre_init),        STEP(obj2_init),
    STEP(pack_initclass),      STEP(print_initclass),     STEP(random_initclass),
    STEP(receive_initclass),   STEP(route_initclass),     STEP(savebang_initclass),
    STEP(select_initclass),    STEP(send_initclass),      STEP(stringobj_initclass),
    STEP(stripnote_initclass), STEP(switch_initclass),    STEP(through_initclass),
    STEP(trigger_initclass),   STEP(unpack_initclass),    STEP(value_initclass),
    STEP(kiv_internals_midi_init), STEP(midiseq_initclass),
};
#undef STEP

}  // namespace

const InternalsStep* internals_steps(int* count)
{
    // A null count is accepted. The number comes from the array's size, so a new row needs no
    // other change here.
    if (count)
        *count = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);
    return kSteps;
}

}  // namespace kiv::objects

// Each set-up makes its classes once per process; later calls find them made.
extern "C" void kiv_internals_init(void)
{
    int count = 0;
    const kiv::objects::InternalsStep* steps = kiv::objects::internals_steps(&count);
    // The steps return nothing, so a failed set-up does not stop the loop; kiv_objects_init finds
    // a missing class afterwards by looking up names.
    for (int i = 0; i < count; ++i)
        steps[i].setup();
}
