// What the kiv program does with input it does not control, run on patcher files: an external
// whose dynamic section is damaged, and an HTTP server that keeps sending.
#include <elf.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kernel/files/elf_damage_support.h"
#include "objects/loopback_support.h"
#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

// A damaged external is refused with a line naming its file, and the patch runs on.
TEST(HostileInputsInProgram, AnExternalWithADamagedDynamicEntryIsRefusedByName)
{
    const std::string bundle = KIV_APP_TEST_BUNDLES "/jurlprint.qvo";
    const std::string whole = kiv::test::read_all(bundle + "/Contents/Linux-x86_64/jurlprint");
    ASSERT_FALSE(whole.empty());
    const struct {
        const char* what;
        std::string code;
    } cases[] = {
        {"string table far away", kiv::test::with_dynamic_entry(whole, DT_STRTAB, DT_STRTAB, 0x7fff00000000)},
        {"more relative relocations than there are",
         kiv::test::with_dynamic_entry(whole, DT_RELACOUNT, DT_RELACOUNT,
                                       kiv::test::dynamic_value(whole, DT_RELASZ) / sizeof(Elf64_Rela) + 1)},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::filesystem::copy(bundle, folder.path() + "/jurlprint.qvo", std::filesystem::copy_options::recursive);
        const std::string file = folder.path() + "/jurlprint.qvo/Contents/Linux-x86_64/jurlprint";
        ASSERT_EQ(c.code.size(), whole.size()) << c.what;
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.code;
        }
        write_patcher(folder.path() + "/damaged.kivpat", {"jurlprint http://127.0.0.1:1/", "loadbang", "print after"},
                      {{1, 0, 2, 0}});
        const ProgramRun run = run_program(folder, "--until-idle damaged.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << c.what << "\n" << run.err;
        EXPECT_NE(run.out.find("after: bang"), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_NE((run.out + run.err).find("jurlprint: cannot load " + file + ": "), std::string::npos)
            << c.what << "\n" << run.out << run.err;
    }
}

// Serves one HTTP response without a length that goes on until the client leaves (or 256 MiB).
class EndlessServer {
public:
    EndlessServer() : fd_(kiv::test::listen_loopback(0, &port_)), thread_([this] { serve(); }) {}
    ~EndlessServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    long long sent() const { return sent_; }

private:
    void serve()
    {
        pollfd p{fd_, POLLIN, 0};
        for (int waited = 0; !stop_ && ::poll(&p, 1, 50) <= 0 && waited < 300000; waited += 50) {
        }
        if (stop_)
            return;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string chunk(65536, 'e');
        while (!stop_ && sent_ < (256LL << 20)) {
            const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent_ += n;
        }
        ::close(c);
    }
    int port_ = 0;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long long> sent_{0};
    std::thread thread_;
};

// A response that keeps coming is cut at the jurl's size limit: the error is posted, the
// receiver gets a failure, and the program ends.
TEST(HostileInputsInProgram, AJurlResponseThatKeepsComingEndsAtItsLimit)
{
    EndlessServer server;
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/jurlprint.qvo", folder.path() + "/jurlprint.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/fetch.kivpat", {"loadbang", "jurlprint " + server.url(), "print body"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle fetch.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("body: 0 \n"), std::string::npos) << run.out;
    EXPECT_NE((run.out + run.err).find("response larger than 67108864 bytes (maxresponsesize): request ended"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_LT(server.sent(), 256LL << 20);
}

}  // namespace
