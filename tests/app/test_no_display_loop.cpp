// The program's whole run, from the command line to the end, many times in one process with
// DISPLAY unset: no run connects to an X server.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/startup.h"

namespace {

std::atomic<int> x_connects{0};

// Whether the address is an X server's: its local socket (abstract or not) or a TCP port of a
// display (6000 and up).
bool x_server_address(const sockaddr* address, socklen_t size)
{
    if (!address)
        return false;
    if (address->sa_family == AF_UNIX && size > sizeof(sa_family_t)) {
        const auto* un = reinterpret_cast<const sockaddr_un*>(address);
        const std::string path(un->sun_path + (un->sun_path[0] == '\0'), size - sizeof(sa_family_t) - (un->sun_path[0] == '\0'));
        return path.find("X11-unix") != std::string::npos;
    }
    if (address->sa_family == AF_INET || address->sa_family == AF_INET6) {
        const in_port_t port = address->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(address)->sin_port
                                                             : reinterpret_cast<const sockaddr_in6*>(address)->sin6_port;
        return ntohs(port) >= 6000 && ntohs(port) < 6100;
    }
    return false;
}

}  // namespace

// Every connect of the process passes here first: one to an X server is counted.
extern "C" int connect(int fd, const sockaddr* address, socklen_t size)
{
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (x_server_address(address, size))
        x_connects++;
    return next(fd, address, size);
}

namespace {

constexpr int kRuns = 200;

// DISPLAY unset for the test's life, then put back as it was.
class WithoutDisplay {
public:
    WithoutDisplay()
    {
        if (const char* display = getenv("DISPLAY"))
            saved = display;
        unsetenv("DISPLAY");
    }
    ~WithoutDisplay()
    {
        if (saved)
            setenv("DISPLAY", saved->c_str(), 1);
    }

private:
    std::optional<std::string> saved;
};

TEST(NoDisplayLoop, RunsUntilIdleNeverReachForAnXServer)
{
    const WithoutDisplay without_display;
    const std::string file = KIV_EXAMPLES_DIR "/count.kivpat";
    const std::vector<std::vector<std::string>> forms = {
        {"--until-idle"}, {"--edit", "--until-idle"}, {"--until-idle", file}, {"--edit", "--until-idle", file}};
    for (int i = 0; i < kRuns; ++i) {
        const auto& form = forms[i % forms.size()];
        testing::internal::CaptureStdout();
        const int status = kiv::app::main_with(kiv::app::parse_command_line(form));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, 0) << "run " << i + 1;
        if (form.back() == file) {
            ASSERT_NE(printed.find("done: bang"), std::string::npos) << "run " << i + 1 << " printed:\n" << printed;
        }
        ASSERT_EQ(x_connects.load(), 0) << "run " << i + 1 << " reached for an X server";
    }
}

}  // namespace
