// Fuzz target of the remote-object protocol reader: the first byte picks the side (even: a
// server reading a peer's requests with transient names, odd: a client reading replies), the
// rest is the byte stream the other side sends; messages are read from it until it ends.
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
    if (size == 0)
        return 0;
    const bool server = (data[0] & 1) == 0;
    size_t at = 1;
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
    // The widest set of name positions a request has (id or class, then method or attribute).
    static const long names[] = {0, 1};
    for (int i = 0; i < 64 && at < size; i++) {
        kiv::remote::ReadMessage m;
        m.transient_names = server;
        if (kiv::remote::read_message(src, m, true) != 0)
            break;
        if (server) {
            long argc = 0;
            atom* argv = nullptr;
            if (kiv::remote::parse_arguments(m.args, names, &argc, &argv) == 0)
                sysmem_freeptr(argv);
        }
        sysmem_freeptr(m.argv);
        sysmem_freeptr(m.content);
    }
    return 0;
}
