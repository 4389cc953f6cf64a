// What the patcher layer asks about the host sequencer and its device types.
#include <cstdio>

#include "kiv/jdevicefile.h"
#include "kiv/jretired.h"
#include "kiv/symbol.h"

extern "C" {

// Answers questions about the host's version and its device kinds, from a text bound to a symbol
// and from fixed codes. A missing or unreadable version gives -1 and leaves the output alone.
long arvo_major_version(long* major)
{
    const auto text = static_cast<const char*>(gensym("##ArvoVersionString##")->binding);
    long n = 0;
    // At most two digits are read: "11.3" gives 11.
    if (!text || std::sscanf(text, "%2ld", &n) != 1)
        return -1;
    if (major)
        *major = n;
    return 0;
}

long is_processing_aqvd_type(t_fourcc code)
{
    return (code == AQVD_KIND_AUDIO || code == AQVD_KIND_MIDI || code == AQVD_KIND_INSTRUMENT) ? 1 : 0;
}

t_fourcc aqvdtype_to_fourcharcode(long index)
{
    static constexpr t_fourcc kinds[] = {AQVD_KIND_AUDIO, AQVD_KIND_MIDI, AQVD_KIND_INSTRUMENT, AQVD_KIND_NOTEGEN,
                                         AQVD_KIND_NOTETRANS};
    // Indexes count from 1; others give 0.
    return (index >= 1 && index <= 5) ? kinds[index - 1] : 0;
}

}  // extern "C"
