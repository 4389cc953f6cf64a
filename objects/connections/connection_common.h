// What the three connection classes share: line reading, socket paths, trace state.
#pragma once

#include <functional>
#include <string>

#include "kiv/connections.h"

namespace kiv::connections {

// Reads one byte into c: 1 when read, 0 to try again, -1 when the stream failed or ended.
using ByteReader = std::function<int(char& c)>;

// One line: a carriage return is dropped, a line feed ends it (and a zero byte too with
// nul_ends). 0 with the line; -1 when reading failed, with the partial line handed out when
// reading had begun. A line longer than KIVREMOTE_MAX_LINE is refused (-1, nothing handed
// out). The caller frees *line with sysmem_freeptr.
long read_line(const ByteReader& next, bool nul_ends, char** line, long* length);

// The per-user socket folder name: the application identifier, ".", the effective user id.
std::string user_socket_folder();
// The path of a local socket name ("" when too long).
std::string socket_path(const std::string& name, bool wantsprefix);

// A thread name cut to what the platform keeps.
void name_this_thread(const char* name);

}  // namespace kiv::connections
