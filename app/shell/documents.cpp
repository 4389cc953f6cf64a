/*
 * Turns file names into loaded objects and keeps each beside a deletion watcher, so that closing
 * can tell which ones are already gone. Opening splits the path into folder and name, sends
 * projects to the drop loader and loads everything else while console errors are captured; on
 * failure those lines become the cause that is printed. Patchers shown by other means are found
 * through the window list and freed in a separate pass.
 */
#include "shell/documents.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jwind.h"
#include "kiv/jwind_list.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "shell/console.h"
#include "shell/dropload.h"

namespace kiv::app {
namespace {

bool starts_with(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

std::string load_failure_cause(const std::string& path, const std::vector<std::string>& errors)
{
    if (errors.empty()) {
        std::error_code ec;
        // When the size cannot be read, file_size sets ec and returns the largest value, so that
        // case gets the general answer below.
        if (std::filesystem::file_size(path, ec) == 0 && !ec)
            return "the file is empty";
        return "not a patcher file";
    }
    // The loader's own lines: the parse error and the reader's explanation after it.
    if (starts_with(errors[0], "error parsing patcher file"))
        return errors.size() > 1 ? "not valid JSON: " + errors[1] : "not valid JSON";
    if (starts_with(errors[0], "patcher file ") && errors[0].find("missing patcher!") != std::string::npos)
        return "no patcher in the file";
    if (starts_with(errors[0], "damaged device file"))
        return "damaged device file";
    // First lines of no known form lead here: "a" and "b" are reported as "a; b".
    std::string joined;
    for (const std::string& e : errors)
        joined += (joined.empty() ? "" : "; ") + e;
    return joined;
}

Documents::~Documents()
{
    close_all();
}

bool Documents::open(const std::string& file, bool show)
{
    std::error_code ec;
    const std::string full = std::filesystem::absolute(file, ec).lexically_normal().string();
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (ec || path_frompathname(full.c_str(), &folder, name) != 0 || !*name) {
        std::fprintf(stderr, "kiv: cannot load '%s': its folder cannot be reached\n", file.c_str());
        return false;
    }
    // A project opens through the drop loader; its patchers are its own.
    if (full.size() > 8 && full.compare(full.size() - 8, 8, ".kivproj") == 0) {
        // A project is counted but not adopted, so close_all never frees it.
        if (dropload(name, folder)) {
            ++projects_;
            return true;
        }
        std::fprintf(stderr, "kiv: cannot load '%s': the project was not loaded\n", file.c_str());
        return false;
    }
    void* made = nullptr;
    std::vector<std::string> errors;
    {
        // The inner block limits the capture to this one load; the lines are copied out before the
        // capture ends.
        ConsoleErrors capture;
        made = fileload(name, folder);
        errors = capture.lines();
    }
    if (!made) {
        std::fprintf(stderr, "kiv: cannot load '%s': %s\n", file.c_str(), load_failure_cause(full, errors).c_str());
        return false;
    }
    adopt(made);
    // A patcher shows itself; other documents (a collective, a MIDI file) have no window here.
    if (show && object_classname(made) == gensym("jpatcher"))
        object_method(made, gensym("vis"));
    return true;
}

void Documents::adopt(void* object)
{
    // Null is ignored, so docs_ holds real objects only.
    if (object)
        docs_.push_back({object, objectdeletionwatcher_new(object)});
}

void close_shown_patchers()
{
    // The patchers are collected first and freed afterwards, because freeing one can remove
    // windows from the list being walked.
    std::vector<object*> tops;
    for (long i = jwind_getcount() - 1; i >= 0; --i) {
        t_jwind* w = jwind_getat(i);
        object* owner = w ? jwind_getowner(w) : nullptr;
        if (!owner || object_classname(owner) != gensym("patcherview"))
            continue;
        auto* patcher = reinterpret_cast<t_jpatcher*>(patcherview_get_patcher(owner));
        auto* top = patcher ? reinterpret_cast<object*>(jpatcher_get_toppatcher(patcher)) : nullptr;
        // A patcher an object owns (an inspector's, a window's of the program) goes with its owner.
        if (!top || object_method(top, gensym("getassoc")))
            continue;
        // Two windows can lead to the same top patcher, for instance its own and a subpatcher's;
        // it is kept once.
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    // Freeing one may free another (a patcher closing its own subpatchers' owners): each is
    // watched and freed only while it lives.
    std::vector<t_objectdeletionwatcher*> watchers;
    // Every watcher is made before the first free, while all the patchers are still alive.
    for (object* top : tops)
        watchers.push_back(objectdeletionwatcher_new(top));
    for (size_t i = 0; i < tops.size(); ++i) {
        // Without a watcher nothing tells whether the patcher still lives, so it is left alone.
        if (watchers[i] && !objectdeletionwatcher_wasobjectdeleted(watchers[i]))
            object_free(tops[i]);
        if (watchers[i])
            object_free(watchers[i]);
    }
}

void Documents::close_all()
{
    while (!docs_.empty()) {
        // The entry leaves the list before its object is freed, so code run by that free never
        // finds it in docs_. An emptied list also makes a second call, such as the destructor's,
        // do nothing.
        const Doc d = docs_.back();
        docs_.pop_back();
        auto* w = static_cast<t_objectdeletionwatcher*>(d.watcher);
        if (!w || !objectdeletionwatcher_wasobjectdeleted(w))
            object_free(d.object);
        if (w)
            object_free(w);
    }
}

}  // namespace kiv::app
