// The files named on the command line, loaded as documents a user opens, and freed when the
// program ends (unless a patch freed one itself meanwhile).
#pragma once

#include <string>
#include <vector>

namespace kiv::app {

class Documents {
public:
    Documents() = default;
    ~Documents();
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    // Loads the file (loadbang included) and, when asked, shows it in a window of its own. When
    // nothing loads, says so in one line on standard error, naming the file and the cause, and
    // returns false.
    bool open(const std::string& file, bool show = false);
    // Keeps a document made here (a new patcher) to be freed with the others.
    void adopt(void* object);
    // The documents loaded here and the projects opened (a project owns its patchers).
    size_t count() const { return docs_.size() + projects_; }
    // Frees every document still there, newest first.
    void close_all();

private:
    struct Doc {
        void* object;
        void* watcher;  // hears the object's free
    };
    std::vector<Doc> docs_;
    size_t projects_ = 0;
};

// Frees every top-level patcher still shown in a window (one a patch or a link opened), so that
// none outlives the toolkit at the program's end.
void close_shown_patchers();

// Why a file that was found loaded nothing, from the error lines its load posted.
std::string load_failure_cause(const std::string& path, const std::vector<std::string>& errors);

}  // namespace kiv::app
