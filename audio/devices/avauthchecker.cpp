// The microphone permission: none exists here, so it is always granted.
#include "kiv/audiodevices.h"
#include "kiv/kernel.h"

namespace {

void answer_granted(object* x, symbol*, short, atom*)
{
    object_method(x, gensym("audiocaptureauth"), t_atom_long{1});
}

}  // namespace

extern "C" {

long avauthchecker_hasaudioauthorization(void)
{
    return 1;
}

long avauthchecker_hasrequestedaudioauthorization(void)
{
    return 1;
}

void avauthchecker_requestaudioauthorization(void* x)
{
    if (x)
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&answer_granted)), nullptr, 0, nullptr);
}

void avauthchecker_warnaudiocapturedenied(void)
{
    kivlogger_log(nullptr, 3, "audio capture not authorized");
}

}  // extern "C"
