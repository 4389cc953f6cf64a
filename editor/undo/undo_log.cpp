// The undo log: its folder and name, the log condition, the writer, creation and the reader
// that replays a log into the stacks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/jundolog.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/stdfolders.h"
#include "kiv/sysfile.h"
#include "kiv/text.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "undo/log_writer.h"
#include "undo/saved_route.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

char s_disabled = 0;
short s_folder = 0;

t_jpatchercontroller* controller_of(t_undomanager* x)
{
    return x && jpatchercontroller_getpatcher(x->owner) ? reinterpret_cast<t_jpatchercontroller*>(x->owner) : nullptr;
}

bool has_log(const t_jpatchercontroller* c)
{
    return c && c->logpath && c->logname[0];
}

void clear_log(t_jpatchercontroller* c)
{
    c->logpath = 0;
    c->logname[0] = 0;
}

void notify_workspace(t_jpatchercontroller* c)
{
    if (c->patcher)
        object_method(reinterpret_cast<object*>(c->patcher), gensym("notifykivworkspacechange"));
}

std::string system_path(short folder, const char* name)
{
    char out[MAX_PATH_CHARS] = {};
    if (!folder || path_toabsolutesystempath(folder, name, out) != 0)
        return {};
    return out;
}

// A name a new log may not take: its file is there, or log work for it waits.
bool taken(short folder, const std::string& name)
{
    const std::string p = system_path(folder, name.c_str());
    return !p.empty() && (log_pending(p) >= 0 || access(p.c_str(), F_OK) == 0);
}

// Whether the file is there once the log work asked for so far is done.
bool will_exist(short folder, const std::string& name)
{
    const std::string p = system_path(folder, name.c_str());
    if (p.empty())
        return false;
    const int pending = log_pending(p);
    return pending >= 0 ? pending == 1 : access(p.c_str(), F_OK) == 0;
}

// Temporary files of a write that a crash cut short ("<log name>.XXXXXX") are removed once
// they are older than any write still under way.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);

void remove_stale_temporaries(short folder)
{
    static std::set<std::string> cleaned;
    const std::string dir = system_path(folder, "");
    std::error_code ec;
    if (dir.empty() || !cleaned.insert(dir).second || !std::filesystem::is_directory(dir, ec))
        return;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.size() > 7 ? name.size() - 7 : 0;
        if (!dot || name[dot] != '.' || !undolog_isvalidname(name.substr(0, dot).c_str()) ||
            !entry.is_regular_file(ec))
            continue;
        const auto written = entry.last_write_time(ec);
        if (!ec && now - written > kStaleTemporaryAge)
            std::filesystem::remove(entry.path(), ec);
    }
}

// The selectors that edits record; a log naming anything else is not replayed.
bool recorded_selector(symbol* s)
{
    static const char* const allowed[] = {
        "newobjects", "removeobjects", "newlines", "removelines", "setboxrect", "entertext", "settext",
        "replace", "setattr", "setpatcherattr", "setparameterattr", "setzorder", "bringtofront", "sendtoback",
        "bringforward", "sendbackward", "includebg", "excludebg", "boxgroup_create", "boxgroup_delete",
        "boxgroup_append", "boxgroup_remove", "addsnapshot", "deletesnapshot", "movesnapshot", "namesnapshot",
        "replacesnapshot", "mapping_state", "mapping_update", "mapping_create", "mapping_delete",
        "parameterbanks_newbank", "parameterbanks_editbank", "parameterbanks_deletebank"};
    if (!s)
        return false;
    for (const char* a : allowed)
        if (std::strcmp(a, s->name) == 0)
            return true;
    return false;
}

bool replayable(t_undoable_command* c, kivclass* target)
{
    for (t_linklist* list : {c->dolist, c->undolist})
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
            auto* inv = static_cast<t_invocation*>(linklist_getindex(list, i));
            if (!recorded_selector(inv->selector) || !class_mess(target, inv->selector))
                return false;
        }
    return true;
}

// Frees every command of the stack that holds a call the log may not make.
void drop_unreplayable(t_linklist* stack, kivclass* target)
{
    for (t_atom_long i = linklist_getsize(stack) - 1; i >= 0; --i) {
        auto* c = static_cast<t_undoable_command*>(linklist_getindex(stack, i));
        if (!replayable(c, target))
            linklist_deleteindex(stack, i);
    }
}

t_undoable_command* top_of(t_linklist* stack)
{
    return static_cast<t_undoable_command*>(linklist_getindex(stack, 0));
}

// A serial at the top of the range leaves the counter there, as a push does.
void raise_counter(t_undomanager* x, t_atom_long serial)
{
    if (serial >= x->serialcounter)
        x->serialcounter = serial < std::numeric_limits<t_atom_long>::max() ? serial + 1 : serial;
}

// Moves commands from one stack to the other while keep(serial) holds; their number.
template <typename Keep>
int move_while(t_undomanager* x, t_linklist* from, t_linklist* to, Keep keep)
{
    int n = 0;
    while (t_undoable_command* c = top_of(from)) {
        raise_counter(x, c->serialnumber);
        if (!keep(c->serialnumber))
            break;
        linklist_chuckindex(from, 0);
        linklist_insertindex(to, c, 0);
        ++n;
    }
    return n;
}

// Each command's text as the log holds it, kept from one write to the next per manager.
struct CommandText {
    t_atom_long serial;
    std::string text;
};
using TextCache = std::unordered_map<const t_undoable_command*, CommandText>;

std::unordered_map<const t_undomanager*, TextCache>& texts()
{
    static std::unordered_map<const t_undomanager*, TextCache> t;
    return t;
}

CommandText& command_text(TextCache& cache, t_undoable_command* c)
{
    auto it = cache.find(c);
    if (it != cache.end() && it->second.serial == c->serialnumber)
        return it->second;
    std::string text;
    t_handle h = nullptr;
    if (t_dictionary* d = command_dictionary(c)) {
        if (dictionary_serializeblob(d, &h) == 0 && h && *h)
            text = *h;
        object_free(d);
    }
    if (h)
        sysmem_freehandle(h);
    return cache[c] = CommandText{c->serialnumber, std::move(text)};
}

// The JSON text of the log: the undo dictionary holding the commands to save. Empty when a
// command has no text. The commands' texts are kept for the next write; others are dropped.
std::string log_text(t_undomanager* x, const std::vector<t_undoable_command*>& undo,
                     const std::vector<t_undoable_command*>& redo)
{
    TextCache& cache = texts()[x];
    TextCache kept;
    std::string out = "{\n\t\"undo\" : {\n\t\t\"savedserialnumber\" : " + std::to_string(x->savedserialnumber);
    for (const auto& [key, list] : {std::pair{"undostack", &undo}, std::pair{"redostack", &redo}}) {
        if (list->empty())
            continue;
        out += ",\n\t\t\"";
        out += key;
        out += "\" : [ ";
        for (size_t i = 0; i < list->size(); ++i) {
            t_undoable_command* c = (*list)[i];
            CommandText& entry = command_text(cache, c);
            if (entry.text.empty()) {
                cache.clear();
                return {};
            }
            if (i)
                out += ", ";
            out += entry.text;
            kept.emplace(c, std::move(entry));
        }
        out += " ]";
    }
    cache.swap(kept);
    return out + "\n\t}\n}\n";
}

// The log's text as a dictionary, or null.
t_dictionary* read_log(const t_jpatchercontroller* c)
{
    // The file must hold every write asked for: the wait is for the work queued now, at most one
    // write per log and the deletions.
    log_flush();
    const std::string p = system_path(c->logpath, c->logname);
    // Only a plain file is read: a folder or a pipe of a log's name would throw or block.
    struct stat st {};
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return nullptr;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    t_dictionary* d = dictionary_new();
    if (d && dictionary_deserializeblob(d, static_cast<t_atom_long>(text.size()), text.c_str()) != 0) {
        object_free(d);
        d = nullptr;
    }
    return d;
}

void replay_log(t_undomanager* x, t_jpatchercontroller* c)
{
    t_dictionary* d = read_log(c);
    if (!d)
        return;
    const bool loaded = undomanager_fromdictionary(x, d) == 0;
    object_free(d);
    if (!loaded)
        return;
    kivclass* target = object_class(x->owner);
    drop_unreplayable(x->undostack, target);
    drop_unreplayable(x->redostack, target);
    const t_atom_long saved = c->patcher ? c->patcher->savedserial : 0;
    // Saved edits undone before the crash: done first, then undone by the ordinary undo.
    const int back = move_while(x, x->redostack, x->undostack, [saved](t_atom_long s) { return s <= saved; });
    for (int n = back; n > 0; --n)
        undomanager_undo(x);
    // Edits made after the last save: replayed by the ordinary redo.
    const int forth = move_while(x, x->undostack, x->redostack, [saved](t_atom_long s) { return s > saved; });
    for (int n = forth; n > 0; --n)
        undomanager_redo(x);
    // Both ways: the saved state lies on a branch that left the stacks, and the undone commands,
    // which no longer follow the present state, are kept as that branch.
    if (back > 0 && forth > 0)
        route_branch_from_redo(x);
    else if (forth > 0)
        x->savedserialnumber = saved;
}

}  // namespace

void log_forget(t_undomanager* x, t_undoable_command* c)
{
    auto it = texts().find(x);
    if (it == texts().end())
        return;
    if (c)
        it->second.erase(c);
    else
        texts().erase(it);
}

void log_delete_file(short folder, const char* name)
{
    log_delete(system_path(folder, name));
}

}  // namespace kiv::editor::undo

extern "C" {

void undolog_setrecoverydisabled(char disabled)
{
    kiv::editor::undo::s_disabled = disabled ? 1 : 0;
}

char undolog_recoverydisabled(void)
{
    return kiv::editor::undo::s_disabled;
}

void undolog_setfolder(short path)
{
    kiv::editor::undo::s_folder = path;
}

short undolog_folder(void)
{
    if (kiv::editor::undo::s_folder)
        return kiv::editor::undo::s_folder;
    const short product = path_appsupport_kivfolder();
    short logs = 0;
    if (!product)
        return 0;
    if (path_getpath(product, "Logs", &logs) == 0 && logs)
        return logs;
    return path_createfolder(product, "Logs", &logs) == 0 ? logs : 0;
}

char undolog_isvalidname(const char* name)
{
    static const std::regex pattern(R"(stack-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(\[\d+\])?\.log)");
    return name && std::strlen(name) < 512 && std::regex_match(name, pattern) ? 1 : 0;
}

t_atom_long undomanager_logcondition(t_undomanager* x)
{
    if (!x || kiv::editor::undo::s_disabled)
        return 0;
    t_jpatcher* p = jpatchercontroller_getpatcher(x->owner);
    if (!p || !p->assoc)
        return p ? 1 : 0;
    return object_method(p->assoc, gensym("nosave")) ? 0 : 1;
}

void undomanager_scheduleupdate(t_undomanager* x)
{
    if (x && x->logupdate && undomanager_logcondition(x))
        qelem_set(x->logupdate);
}

void jpatchercontroller_createlogfile(t_jpatchercontroller* x)
{
    using namespace kiv::editor::undo;
    if (!x || has_log(x))
        return;
    const short folder = undolog_folder();
    if (!folder)
        return;
    remove_stale_temporaries(folder);
    t_datetime dt{};
    systime_datetime(&dt);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "stack-%d-%.2d-%.2d_%.2d-%.2d-%.2d", dt.year, dt.month, dt.day, dt.hour,
                  dt.minute, dt.second);
    std::string name = std::string(stamp) + ".log";
    for (int i = 1; taken(folder, name); ++i)
        name = std::string(stamp) + "[" + std::to_string(i) + "].log";
    t_filehandle fh = nullptr;
    if (path_createsysfile(name.c_str(), folder, 0x4A534F4E /* 'JSON' */, &fh) != 0)
        return;
    sysfile_close(fh);
    x->logpath = folder;
    strncpy_zero(x->logname, name.c_str(), sizeof x->logname);
    notify_workspace(x);
}

t_kiv_err jpatchercontroller_adoptlogfile(t_jpatchercontroller* x, const char* name)
{
    using namespace kiv::editor::undo;
    const short folder = undolog_folder();
    if (!x || !undolog_isvalidname(name) || !folder || !will_exist(folder, name))
        return -1;
    x->logpath = folder;
    strncpy_zero(x->logname, name, sizeof x->logname);
    return 0;
}

void undomanager_doupdatelogfile(t_undomanager* x)
{
    using namespace kiv::editor::undo;
    t_jpatchercontroller* c = controller_of(x);
    if (!c || !undomanager_logcondition(x))
        return;
    // A saved state that nothing leads to any more (the stacks were replaced): the last log,
    // which rebuilds a state the patcher had, stays as it is.
    const SavedRoute route = saved_route(x);
    if (!route.reachable)
        return;
    if (route.done.empty() && route.undone.empty()) {
        if (has_log(c)) {
            log_delete_file(c->logpath, c->logname);
            clear_log(c);
            notify_workspace(c);
        }
    } else {
        jpatchercontroller_createlogfile(c);
        // The text is made here; the file is written by the log's own thread.
        if (has_log(c))
            if (std::string text = log_text(x, route.done, route.undone); !text.empty())
                log_write(system_path(c->logpath, c->logname), std::move(text));
    }
}

void undolog_flush(void)
{
    kiv::editor::undo::log_flush();
}

void undomanager_loadfromlogfile(t_undomanager* x)
{
    using namespace kiv::editor::undo;
    t_jpatchercontroller* c = controller_of(x);
    if (!c || s_disabled)
        return;
    x->recovering = 1;
    if (has_log(c) && linklist_getsize(x->undostack) == 0 && linklist_getsize(x->redostack) == 0)
        replay_log(x, c);
    if (x->savedserialnumber == 0 && c->patcher && c->patcher->savedserial > 0)
        x->savedserialnumber = c->patcher->savedserial;
    x->recovering = 0;
}

}
