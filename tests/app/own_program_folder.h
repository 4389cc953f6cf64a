// A program folder of the test's own: "resources/interfaces" holds a copy of the program's
// interface files, and the path layer's support and application folders point at it while the
// object lives. The path layer takes the application folder and installs its own hooks at the
// process's first start of the layers, once: when that start is still to come, it is made (with
// the test's command line) and stopped before the hooks go in, so that the process's later starts
// keep the program's folders.
#pragma once

#include <filesystem>
#include <string>

#include "files/path_roots.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "shell/command_line.h"
#include "shell/startup.h"

namespace kiv::test {

class OwnProgramFolder {
public:
    OwnProgramFolder(const std::filesystem::path& root, const kiv::app::CommandLine& first_start)
    {
        namespace fs = std::filesystem;
        // The path layer's hooks answer the temporary folder once it has started.
        if (!kiv::files::path_roots().temp_folder && kiv::app::start_layers(first_start) == 0)
            kiv::app::stop_layers();
        interfaces_ = root / "resources" / "interfaces";
        fs::create_directories(interfaces_);
        fs::copy(fs::path(KIV_EXAMPLES_DIR) / ".." / "resources" / "interfaces", interfaces_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        support() = (root / "resources").string();
        app() = root.string();
        roots_ = kiv::files::path_roots();
        roots_.support_folder = [] { return id(support()); };
        roots_.app_folder = [] { return id(app()); };
        before_ = &kiv::files::path_roots();
        kiv::files::set_path_roots(&roots_);
    }
    ~OwnProgramFolder() { kiv::files::set_path_roots(before_); }
    OwnProgramFolder(const OwnProgramFolder&) = delete;
    OwnProgramFolder& operator=(const OwnProgramFolder&) = delete;

    const std::filesystem::path& interfaces() const { return interfaces_; }

private:
    static std::string& support()
    {
        static std::string s;
        return s;
    }
    static std::string& app()
    {
        static std::string s;
        return s;
    }
    static short id(const std::string& folder)
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        return path_frompathname((folder + "/").c_str(), &path, name) == 0 ? path : 0;
    }

    std::filesystem::path interfaces_;
    kiv::files::PathRoots roots_;
    const kiv::files::PathRoots* before_ = nullptr;
};

}  // namespace kiv::test
