/*
 * Assembles lines from a byte source, builds local socket paths and writes trace messages for the
 * connection classes. The C functions at the end wrap the path builder and the trace switch. That
 * switch is one atomic flag for the whole process, so it can be changed while other threads trace.
 */
#include "connections/connection_common.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "connections/stream_socket.h"
#include "platform/bundle.h"

namespace kiv::connections {
namespace {

std::atomic<long> g_trace{0};
constexpr long kFirstLineSize = 256;

}  // namespace

long read_line(const ByteReader& next, bool nul_ends, char** line, long* length)
{
    if (!line || !length)
        return -1;
    *line = nullptr;
    *length = 0;
    long size = kFirstLineSize;
    auto* buf = static_cast<char*>(sysmem_newptr(size));
    if (!buf)
        return -1;
    long used = 0;
    bool begun = false;
    for (;;) {
        char c = 0;
        const int got = next(c);
        // Retries at once, so any waiting has to happen inside the reader.
        if (got == 0)
            continue;
        if (got < 0) {
            // Nothing is handed out if no byte came. After the first byte the partial line is, so
            // a caller must free *line even on -1.
            if (!begun) {
                sysmem_freeptr(buf);
                return -1;
            }
            buf[used] = '\0';
            *line = buf;
            *length = used;
            return -1;
        }
        // Set before the carriage return is dropped: a stream that ends after a lone one yields an
        // empty line with -1.
        begun = true;
        if (c == '\r')
            continue;
        if (c == '\n' || (nul_ends && c == '\0'))
            break;
        // One byte stays free for the terminator: the first 256 bytes hold 255 characters, and the
        // next one doubles the buffer to 512.
        if (used + 1 >= size) {
            if (size >= KIVREMOTE_MAX_LINE) {
                sysmem_freeptr(buf);
                return -1;
            }
            auto* grown = static_cast<char*>(sysmem_resizeptr(buf, size * 2));
            if (!grown) {
                sysmem_freeptr(buf);
                return -1;
            }
            buf = grown;
            size *= 2;
        }
        buf[used++] = c;
    }
    buf[used] = '\0';
    *line = buf;
    *length = used;
    return 0;
}

std::string user_socket_folder()
{
    return std::string(kiv::platform::app_bundle_identifier()) + "." + std::to_string(geteuid());
}

std::string socket_path(const std::string& name, bool wantsprefix)
{
    std::string path = wantsprefix ? "/tmp/" + user_socket_folder() + "/" + name : name;
    // An empty string stands for failure, which kivconnection_socketpath turns into -1.
    return path.size() > kMaxSocketPath ? std::string() : path;
}

void name_this_thread(const char* name)
{
    systhread_set_name(name);
}

}  // namespace kiv::connections

extern "C" {

KIV_EXPORT void kivremote_settrace(long on)
{
    kiv::connections::g_trace = on ? 1 : 0;
}

KIV_EXPORT long kivremote_gettrace(void)
{
    return kiv::connections::g_trace.load();
}

long kivremote_trace_mode();  // remote mode 1 traces as "DLL"

KIV_EXPORT void kivremote_cpost(long indent, const char* fmt, ...)
{
    if (!kiv::connections::g_trace.load())
        return;
    // Longer messages are cut to 2047 characters.
    char text[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    timeval now{};
    gettimeofday(&now, nullptr);
    // Two spaces a level, so indent 3 pads by 6; values outside 1 to 63 get no padding.
    const int pad = indent > 0 && indent < 64 ? static_cast<int>(indent) * 2 : 0;
    cpost("%s (%ld.%6ld): %*s%s", kivremote_trace_mode() == 1 ? "DLL" : "KIV", static_cast<long>(now.tv_sec),
          static_cast<long>(now.tv_usec), pad, "", text);
}

KIV_EXPORT t_kiv_err kivconnection_socketpath(const char* name, long wantsprefix, char* out, long size)
{
    if (!name || !out || size <= 0)
        return -1;
    const std::string path = kiv::connections::socket_path(name, wantsprefix != 0);
    // The size includes the terminator: a path of 10 characters needs 11 bytes. A path that does
    // not fit is refused, not cut.
    if (path.empty() || static_cast<long>(path.size()) >= size)
        return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

}  // extern "C"
