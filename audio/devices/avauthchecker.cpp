// The microphone permission: none exists here, so it is always granted.
#include "kiv/audiodevices.h"
#include "kiv/kernel.h"

namespace {

void (*g_avauth_refusal_notice)(void) = nullptr;

// Reports back to the object that asked, by message name; jaudiowrapper takes this as its
// "audiocaptureauth" message with a nonzero argument.
void answer_granted(object* x, symbol*, short, atom*)
{
    object_method(x, gensym("audiocaptureauth"), t_atom_long{1});
}

}  // namespace

extern "C" {

void avauthchecker_init(void)
{
    // A repeated call must not register the class a second time.
    if (class_findbyname(gensym("nobox"), gensym("avauthchecker")))
        return;
    kivclass* c = class_new("avauthchecker", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_register(gensym("nobox"), c);
}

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
    // The answer goes through defer_low instead of a direct call, so a caller must not count on
    // having it when this returns. A null x gets none.
    if (x)
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&answer_granted)), nullptr, 0, nullptr);
}

void avauthchecker_setrefusalnotice(void (*notice)(void))
{
    g_avauth_refusal_notice = notice;
}

void avauthchecker_warnaudiocapturedenied(void)
{
    // An installed notice replaces the log line; setting it to null brings the log line back.
    if (g_avauth_refusal_notice)
        g_avauth_refusal_notice();
    else
        kivlogger_log(nullptr, 3, "audio capture not authorized");
}

}  // extern "C"
