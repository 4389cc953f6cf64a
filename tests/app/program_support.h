// Runs the kiv program as a child process in a temporary folder, its output kept.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kiv::test {

struct ProgramRun {
    int status = -1;
    std::string out;      // standard output, without the line of the missing audio engine
    std::string err;      // standard error
    std::string raw_out;  // standard output as written

    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// A fresh temporary folder, removed with this object; the program's log goes there.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/kiv_program_XXXXXX";
        if (mkdtemp(name.data()))
            path_ = name;
    }
    ~TempFolder()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable while it lives, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Standard error without the lines the ALSA library writes when the machine has no sequencer.
inline std::string own_errors(const std::string& err)
{
    std::istringstream in(err);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ALSA lib ", 0) != 0)
            out += line + "\n";
    return out;
}

// The line every run posts when no audio engine is installed beside the program.
inline constexpr const char* kNoAudioEngineLine = "unable to create bundle for audio lib!\n";

inline std::string without_line(std::string text, const std::string& line)
{
    if (const size_t at = text.find(line); at != std::string::npos && (at == 0 || text[at - 1] == '\n'))
        text.erase(at, line.size());
    return text;
}

inline std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the kiv program (or another copy of it) with the arguments (shell words), in the folder,
// its log there too; as another user when asked (root reads every file).
inline ProgramRun run_program(const TempFolder& folder, const std::string& args, bool as_nobody = false,
                              std::string program = KIV_PROGRAM_PATH)
{
    ProgramRun run;
    const std::string out = folder.path() + "/stdout";
    const std::string err = folder.path() + "/stderr";
    std::string user;
    if (as_nobody) {
        // A copy in the open folder: the build folder may be closed to other users.
        const std::string copy = folder.path() + "/kiv";
        std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
        program = copy;
        user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // A run that does not end by itself is killed after five minutes (a loaded machine runs
    // the sanitized program slowly).
    const std::string command = "cd '" + folder.path() + "' && XDG_DATA_HOME='" + folder.path() + "' " + user +
                                "timeout -s KILL 300 '" + program + "' " + args + " >'" + out + "' 2>'" + err + "'";
    run.status = system(command.c_str());
    run.raw_out = read_all(out);
    run.out = without_line(run.raw_out, kNoAudioEngineLine);
    run.err = read_all(err);
    return run;
}

// A box of a patcher file: its id, class, text, height on the canvas and further keys.
inline std::string program_box(const std::string& id, const std::string& cls, const std::string& text, int y,
                               const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": ")" + cls + R"(", "text": ")" + text +
           R"(", "patching_rect": [20.0, )" + std::to_string(y) + R"(, 120.0, 22.0])" + extra + "}}";
}

// A cord of a patcher file, from an outlet to the first inlet.
inline std::string program_cord(const std::string& from, int outlet, const std::string& to)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", 0]}})";
}

// A patcher file of those boxes and cords.
inline std::string program_patcher(const std::string& boxes, const std::string& lines)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]}}";
}

}  // namespace kiv::test
