// Sound file information read through a temporary "jsoundfile" object.
#include "kiv/sndfile.h"

#include <cstddef>
#include <cstring>

#include "kiv/fileinfo.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

// Works out the file type if the caller gave none, opens the file in an unboxed object, questions
// it by message and frees it before filling the caller's struct. Each failure returns before that
// last step, so info is then left as it was. The asserts here and below tie two structs to fixed
// byte offsets and sizes, so that a moved field or changed padding stops the build.
static_assert(offsetof(t_sndfileinfo, samplerate) == 0 && offsetof(t_sndfileinfo, datasize) == 8 &&
              offsetof(t_sndfileinfo, samplesize) == 16 && offsetof(t_sndfileinfo, filetype) == 24 &&
              offsetof(t_sndfileinfo, reserved1) == 28 && offsetof(t_sndfileinfo, reserved2) == 32 &&
              offsetof(t_sndfileinfo, name) == 36 && offsetof(t_sndfileinfo, reserved3) == 164 &&
              offsetof(t_sndfileinfo, channels) == 168 && offsetof(t_sndfileinfo, length) == 176 &&
              offsetof(t_sndfileinfo, reserved4) == 184 && offsetof(t_sndfileinfo, reserved5) == 192 &&
              offsetof(t_sndfileinfo, framesize) == 200 && offsetof(t_sndfileinfo, reserved6) == 208 &&
              sizeof(t_sndfileinfo) == 216);
static_assert(offsetof(t_jsoundfile_rwraw_data, samplerate) == 0 &&
              offsetof(t_jsoundfile_rwraw_data, channelcount) == 8 &&
              offsetof(t_jsoundfile_rwraw_data, sampletype) == 16 &&
              offsetof(t_jsoundfile_rwraw_data, littleendian) == 24 &&
              offsetof(t_jsoundfile_rwraw_data, length) == 32 &&
              offsetof(t_jsoundfile_rwraw_data, headeroffset) == 40 &&
              offsetof(t_jsoundfile_rwraw_data, samples) == 48 && sizeof(t_jsoundfile_rwraw_data) == 56);

namespace {

// Sends a message without arguments and reads the returned pointer's bits as an integer, so it
// suits selectors that answer with a whole number.
t_atom_long ask(object* x, const char* selector)
{
    return reinterpret_cast<t_atom_long>(object_method(x, gensym(selector)));
}

}  // namespace

extern "C" {

// Returns 0 on success and -1 for a null argument or when no object could be made, else the error
// of getfiletype or of the open message.
int sndfile_info(const char* name, short path, long type, t_sndfileinfo* info)
{
    if (!name || !info)
        return -1;
    t_fourcc filetype = static_cast<t_fourcc>(type);
    // A type of zero is looked up from the file; any other value goes into the result as given.
    if (filetype == 0) {
        const short err = getfiletype(name, path, &filetype);
        if (err != 0)
            return err;
    }
    auto* x = static_cast<object*>(object_new(gensym("nobox"), gensym("jsoundfile")));
    if (!x)
        return -1;
    const auto opened = reinterpret_cast<t_atom_long>(object_method(x, gensym("open"), path, name, 0, 0));
    // From here the object exists, so this early return has to free it too.
    if (opened != 0) {
        object_free(x);
        return static_cast<int>(opened);
    }
    // The length arrives through a pointer instead of the return value, so it does not go through
    // ask.
    uint64_t length = 0;
    object_method(x, gensym("getlength64"), &length);
    const t_atom_long rate = ask(x, "getsr");
    const t_atom_long bits = ask(x, "getbitspersample");
    const t_atom_long channels = ask(x, "getchannelcount");
    object_free(x);

    info->samplerate = static_cast<int32_t>(rate);
    // Sizes are in whole bytes: 24 bits give a samplesize of 3, two channels a framesize of 6, and
    // 1000 frames a datasize of 6000.
    info->samplesize = bits / 8;
    info->framesize = channels * info->samplesize;
    info->length = static_cast<int64_t>(length);
    info->datasize = info->length * info->framesize;
    info->filetype = filetype;
    info->reserved1 = 0;
    // Clearing the field and copying at most one byte less than its size keeps a terminating zero;
    // a longer name is cut.
    std::memset(info->name, 0, sizeof info->name);
    std::strncpy(info->name, name, sizeof info->name - 1);
    info->reserved3 = 0;
    info->channels = static_cast<int32_t>(channels);
    info->reserved4 = info->reserved5 = info->reserved6 = 0;
    return 0;
}

int sndfile_writeheader(void)
{
    return -1;
}

}  // extern "C"
