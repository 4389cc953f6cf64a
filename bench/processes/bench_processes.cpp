// The program as a user starts it, against the peer program (Pd): whole processes, each pinned
// to one CPU, their CPU time (user and system) and peak memory taken from the kernel. Each row
// reports the medians of five runs of each program and their ratio:
//   start and quit on an empty patcher;
//   load and free a chain of 10,000 `+ 1` boxes.
// The program is the one built beside this benchmark (KIV_BENCH_PROGRAM overrides it), run from
// a folder laid out as installed; the peer is `pd` on the PATH (KIV_BENCH_PEER overrides it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "../bench_tempdir.h"

namespace {

constexpr int kRuns = 5;
constexpr int kChainBoxes = 10000;

struct Usage {
    double cpu_s = 0;
    double peak_mb = 0;
    bool ok = false;
};

// The first CPU this process may use: every child runs there alone.
int first_cpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return 0;
}

Usage run_once(const std::vector<std::string>& argv)
{
    const int cpu = first_cpu();
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Usage u;
    int status = 0;
    struct rusage r {};
    if (child < 0 || wait4(child, &status, 0, &r) != child)
        return u;
    u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    u.cpu_s = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    u.peak_mb = double(r.ru_maxrss) / 1024;
    return u;
}

// The medians of kRuns runs; not ok when any run failed.
Usage median_of_runs(const std::vector<std::string>& argv)
{
    std::vector<double> cpu, peak;
    for (int i = 0; i < kRuns; ++i) {
        const Usage u = run_once(argv);
        if (!u.ok)
            return u;
        cpu.push_back(u.cpu_s);
        peak.push_back(u.peak_mb);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(peak.begin(), peak.end());
    return {cpu[kRuns / 2], peak[kRuns / 2], true};
}

std::string env_or(const char* name, const char* otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? v : otherwise;
}

// A folder of generated patchers, removed at exit.
struct Files {
    std::string dir;
    Files()
    {
        dir = bench_temp_folder("kiv_bench_processes_");
    }
    ~Files()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    static Files& get()
    {
        static Files files;
        return files;
    }
};

std::string kiv_chain(int boxes)
{
    std::string s = "{ \"patcher\" : { \"fileversion\" : 1, \"rect\" : [ 0.0, 0.0, 640.0, 480.0 ], \"boxes\" : [\n";
    for (int i = 1; i <= boxes; ++i) {
        s += "{ \"box\" : { \"id\" : \"obj-" + std::to_string(i) +
             "\", \"kivclass\" : \"newobj\", \"numinlets\" : 2, \"numoutlets\" : 1, \"patching_rect\" : [ " +
             std::to_string(20 + i % 600) + ".0, " + std::to_string(20 + i % 400) + ".0, 40.0, 22.0 ], \"text\" : \"+ 1\" } }";
        s += i < boxes ? ",\n" : "\n";
    }
    s += "], \"lines\" : [\n";
    for (int i = 1; i < boxes; ++i) {
        s += "{ \"patchline\" : { \"source\" : [ \"obj-" + std::to_string(i) + "\", 0 ], \"destination\" : [ \"obj-" +
             std::to_string(i + 1) + "\", 0 ] } }";
        s += i + 1 < boxes ? ",\n" : "\n";
    }
    return s + "] } }\n";
}

std::string peer_chain(int boxes)
{
    std::string s = "#N canvas 0 0 640 480 12;\n";
    for (int i = 0; i < boxes; ++i)
        s += "#X obj " + std::to_string(20 + i % 600) + " " + std::to_string(20 + i % 400) + " + 1;\n";
    for (int i = 0; i + 1 < boxes; ++i)
        s += "#X connect " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0;\n";
    return s;
}

// The program as a user has it installed: its file with its support folders beside it and
// nothing else. Beside the built program lie the build's own folders, which a start would search
// as part of the program's folder. The built program itself when the copy cannot be made.
const std::string& installed_program()
{
    static const std::string path = [] {
        namespace fs = std::filesystem;
        const fs::path built = env_or("KIV_BENCH_PROGRAM", KIV_BENCH_PROGRAM);
        const fs::path folder = fs::path(Files::get().dir) / "program";
        const fs::path program = folder / built.filename();
        std::error_code ec;
        fs::create_directory(folder, ec);
        if (!ec) {
            fs::create_hard_link(built, program, ec);
            if (ec)
                fs::copy_file(built, program, ec);
        }
        for (const char* support : {"resources", "mididrivers"})
            if (!ec && fs::is_directory(built.parent_path() / support))
                fs::copy(built.parent_path() / support, folder / support,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        return ec ? built.string() : program.string();
    }();
    return path;
}

std::vector<std::string> kiv_run(const std::string& file)
{
    return {installed_program(), "--headless", "--until-idle", "--log", "off", file};
}

std::vector<std::string> peer_run(const std::string& file)
{
    return {env_or("KIV_BENCH_PEER", "pd"), "-nogui", "-noaudio", "-nomidi", "-open", file, "-send", "pd quit"};
}

// Runs both programs once per iteration, then reports the medians and their ratios.
void compare(benchmark::State& state, const std::string& kiv_file, const std::string& peer_file)
{
    Usage kiv, peer;
    for (auto _ : state) {
        kiv = median_of_runs(kiv_run(kiv_file));
        peer = median_of_runs(peer_run(peer_file));
    }
    if (!kiv.ok || !peer.ok) {
        state.SkipWithError(!kiv.ok ? "the program failed" : "the peer program failed or is not installed");
        return;
    }
    state.counters["kiv_cpu_ms"] = kiv.cpu_s * 1e3;
    state.counters["peer_cpu_ms"] = peer.cpu_s * 1e3;
    state.counters["ratio"] = kiv.cpu_s / peer.cpu_s;
    state.counters["kiv_peak_MB"] = kiv.peak_mb;
    state.counters["peer_peak_MB"] = peer.peak_mb;
}

// Aim: a ratio of at most 3 (35 ms at most), at most 20 MB.
void BM_StartAndQuitEmptyVsPeer(benchmark::State& state)
{
    const Files& files = Files::get();
    compare(state, files.write("empty.kivpat", "{ \"patcher\" : { \"fileversion\" : 1, \"boxes\" : [ ], \"lines\" : [ ] } }\n"),
            files.write("empty.pd", "#N canvas 0 0 640 480 12;\n"));
}
BENCHMARK(BM_StartAndQuitEmptyVsPeer)->Unit(benchmark::kMillisecond)->Iterations(1);

// Aim: a ratio of at most 0.25.
void BM_LoadAndFreeChainVsPeer(benchmark::State& state)
{
    const Files& files = Files::get();
    compare(state, files.write("chain.kivpat", kiv_chain(kChainBoxes)), files.write("chain.pd", peer_chain(kChainBoxes)));
}
BENCHMARK(BM_LoadAndFreeChainVsPeer)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
