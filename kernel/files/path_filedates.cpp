// An item's dates and size, in seconds since 1904 and bytes.
#include <fcntl.h>
#include <sys/stat.h>

#include "files/fileinfo_internal.h"

using namespace kiv::files;

extern "C" {

// Takes created before modified, while fileref_getdatesandsize wants modified, accessed, created,
// size, so the call below reorders them. The getters after it pass null for the values they leave
// out.
short path_getfiledatesandsize(const char* name, short path, t_ptr_uint* created, t_ptr_uint* modified,
                               t_ptr_uint* accessed, t_ptr_uint* size)
{
    t_fileref ref;
    const short err = item_fileref(name, path, &ref);
    // Clears the given outputs also on failure.
    const short got = fileref_getdatesandsize(err ? nullptr : &ref, modified, accessed, created, size);
    // An item that cannot be resolved gives -1, whatever the clearing call returned.
    return err ? -1 : got;
}

short path_getfilemoddate(const char* name, short path, t_ptr_uint* date)
{
    return path_getfiledatesandsize(name, path, nullptr, date, nullptr, nullptr);
}

short path_getfilecreationdate(const char* name, short path, t_ptr_uint* date)
{
    return path_getfiledatesandsize(name, path, date, nullptr, nullptr, nullptr);
}

short path_getfilesize(const char* name, short path, t_ptr_uint* size)
{
    return path_getfiledatesandsize(name, path, nullptr, nullptr, nullptr, size);
}

short path_setfilemoddate(const char* name, short path, t_ptr_uint date)
{
    // Dates are kept in 48 bits.
    t_fileref ref;
    if (date >> 48 || item_fileref(name, path, &ref) != 0)
        return -1;
    struct timespec times[2];
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    // Both sides are made signed before subtracting, so a date before 1970 turns negative instead
    // of wrapping: FILEREF_1904_TO_1970 gives 0, one second less gives -1.
    times[1].tv_sec = static_cast<time_t>(date) - static_cast<time_t>(FILEREF_1904_TO_1970);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, ref.ref.path, times, 0) == 0 ? 0 : -1;
}

}  // extern "C"
