// Retired functions that report that their service is gone, and answer as before.
#include "kiv/jretired.h"
#include "kiv/post.h"

namespace {

// Keeps old functions callable after their services have gone. Each one posts a message, does no
// other work and gives a fixed answer if it returns a value. Many go through this helper, which
// posts and passes the answer on, so that one statement does both. Arguments are not read and
// outputs are not written, so a caller's variables keep the values they had.
long unsupported(const char* name, long result)
{
    bug("%s: unsupported in this version", name);
    return result;
}

}  // namespace

extern "C" {

// The image pointer is not set, so a caller has to test for -1 before using it.
long qtimage_open(const char*, short, void**, void*) { return unsupported("qtimage_open", -1); }
long qtimage_getrect(const char*, short, void*, void*) { return unsupported("qtimage_getrect", -1); }
void* qti_extra_new(void)
{
    // The helper's answer is a long and is dropped here; the null pointer is returned separately.
    unsupported("qti_extra_new", 0);
    return nullptr;
}
void qti_extra_free(void*) { unsupported("qti_extra_free", 0); }
long qti_extra_matrix_get(void*, void*) { return unsupported("qti_extra_matrix_get", -1); }
long qti_extra_matrix_set(void*, void*) { return unsupported("qti_extra_matrix_set", -1); }
long qti_extra_pixelformat_get(void*, long*) { return unsupported("qti_extra_pixelformat_get", -1); }
long qti_extra_pixelformat_set(void*, long) { return unsupported("qti_extra_pixelformat_set", -1); }
long qti_extra_rect_get(void*, void*) { return unsupported("qti_extra_rect_get", -1); }
long qti_extra_rect_set(void*, void*) { return unsupported("qti_extra_rect_set", -1); }
long qti_extra_scalemode_get(void*, long*) { return unsupported("qti_extra_scalemode_get", -1); }
long qti_extra_scalemode_set(void*, long) { return unsupported("qti_extra_scalemode_set", -1); }
long qti_extra_time_get(void*, double*) { return unsupported("qti_extra_time_get", -1); }
long qti_extra_time_set(void*, double) { return unsupported("qti_extra_time_set", -1); }
// The flags pair answers 0 where the other getters and setters answer -1, so the result does not
// show that no flags were read or set.
long qti_extra_flags_get(void*, long*) { return unsupported("qti_extra_flags_get", 0); }
long qti_extra_flags_set(void*, long) { return unsupported("qti_extra_flags_set", 0); }
long handle2tempfile(t_handle, char*, short*) { return unsupported("handle2tempfile", -1); }

void plug_setloopfun(void*) { bug("plug_setloopfun: no longer supported in kiv 5."); }
void CopyFromGWorld(void*, void*) { bug("CopyFromGWorld: no longer supported"); }
void GWorldFromPict(void*, void**) { bug("GWorldFromPict: no longer supported"); }
void drawstr(const char*) { bug("drawstr: no longer supported"); }
short textpreferences_default(void)
{
    bug("textprefernces_default: not longer supported");
    return -1;
}
void post_displayrecent(void) { bug("post_displayrecent: deprecated and no longer supported"); }
// The text buffer is left untouched, so it holds no assist text after the call.
void assist_string(short, long, long, short, short, char*, ...)
{
    object_error(nullptr, "assist_string: function no longer supported");
}
void* ed_new(object*)
{
    object_error(nullptr, "ed_new: no longer supported");
    return nullptr;
}
void ed_settext(void*, t_handle, long) { object_error(nullptr, "ed_settext: no longer supported"); }
void ed_vis(void*) { object_error(nullptr, "ed_vis: no longer supported"); }
long inisr_set(long)
{
    // Posted as a plain message, not as an error, and the answer is 0 whatever state was asked
    // for.
    object_post(nullptr, "inisr_set: not supported!");
    return 0;
}
long isr_set(long)
{
    object_post(nullptr, "isr_set: not supported!");
    return 0;
}

}  // extern "C"
