// Fuzz target of the remote-object protocol reader: the input is the byte stream a peer
// sends; messages are read from it until it ends, as a server's connection reads them.
#include <cstdint>
#include <cstring>
#include <string>

#include "connections/connection_common.h"
#include "kiv/kernel.h"
#include "remote/wire.h"

// The reader is linked without the server, which tells the trace which side it is on.
extern "C" long kivremote_trace_mode()
{
    return 2;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto next = [&](char& c) {
        if (at >= size)
            return -1;
        c = static_cast<char>(data[at++]);
        return 1;
    };
    kiv::remote::MessageSource src{
        [&](char** line, long* length) { return kiv::connections::read_line(next, false, line, length); },
        [&](char* buffer, long count) {
            const size_t n = std::min(static_cast<size_t>(count), size - at);
            std::memcpy(buffer, data + at, n);
            at += n;
            return static_cast<long>(n);
        }};
    for (int i = 0; i < 64 && at < size; i++) {
        kiv::remote::ReadMessage m;
        if (kiv::remote::read_message(src, m, true) != 0)
            break;
        sysmem_freeptr(m.argv);
        sysmem_freeptr(m.content);
    }
    return 0;
}
