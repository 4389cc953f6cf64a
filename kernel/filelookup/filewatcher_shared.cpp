// Shared watchers: the clients watching one path and name share one watcher, and each
// client's owner gets "filechanged" without arguments. A client added or freed while the
// clients are told takes effect when the telling ends.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "filelookup/filewatcher_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// One record per key, held in shared_table from its first client until shared_free. Access goes
// through shared_mutex.
struct Shared {
    std::string key;
    t_filewatcher* watcher = nullptr;
    std::vector<t_filewatcherclient*> clients;  // a freed client leaves null while telling
    std::vector<t_filewatcherclient*> added;    // clients added while telling
    std::vector<t_filewatcherclient*> dead;     // clients freed while telling
    bool telling = false;
    // Belongs to the watcher and not to a client: a start or stop through one client acts for all
    // that share the key.
    bool started = false;
};

// Recursive because owners are told with the lock held, and a "filechanged" method may call back
// into the client functions on the same thread.
std::recursive_mutex& shared_mutex()
{
    static std::recursive_mutex m;
    return m;
}

std::map<std::string, Shared*>& shared_table()
{
    static std::map<std::string, Shared*> t;
    return t;
}

// Path -3 with "a.txt" gives "-3-a.txt"; a null name gives "-3-", the same key as an empty one.
// The path is the one the client passed, before a folder name is resolved.
std::string shared_key(short path, const char* name)
{
    char key[64];
    std::snprintf(key, sizeof key, "%ld-", static_cast<long>(path));
    return std::string(key) + (name ? name : "");
}

// The table entry goes first, while the key can still be read. The record is gone afterwards, so
// callers must not touch it again.
void shared_free(Shared* s)
{
    shared_table().erase(s->key);
    filewatcher_free(s->watcher);
    delete s;
}

void shared_tell(Shared* s);
void shared_finish(Shared* s);

// The report function of each shared watcher. One lock spans telling and finishing, so no other
// thread sees the lists half updated. shared_finish may free the very watcher that is reporting;
// update allows this because it doesn't use the watcher after the report.
void shared_report(void* data, const char*, short)
{
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    auto* s = static_cast<Shared*>(data);
    shared_tell(s);
    shared_finish(s);
}

}  // namespace

struct _filewatcherclient {
    void* owner;
    Shared* shared;
    // Set only while filewatcherclient_notifyotherclients runs, to leave out the client that made
    // the change.
    bool suppress = false;
};

namespace {

void shared_tell(Shared* s)
{
    s->telling = true;
    // Goes by index over a list that filewatcherclient_new and filewatcherclient_free don't shift
    // while telling is set: new clients wait in added, and a freed one leaves the null tested
    // here.
    for (size_t i = 0; i < s->clients.size(); ++i) {
        t_filewatcherclient* c = s->clients[i];
        if (c && !c->suppress)
            object_method(c->owner, gensym("filechanged"));
    }
    s->telling = false;
}

// Frees the clients freed while telling, takes in those added, and frees the shared
// watcher when no client is left.
void shared_finish(Shared* s)
{
    for (t_filewatcherclient* c : s->dead)
        delete c;
    s->dead.clear();
    // Gaps close before the waiting clients join: A, null, C with D added becomes A, C, D.
    s->clients.erase(std::remove(s->clients.begin(), s->clients.end(), nullptr), s->clients.end());
    s->clients.insert(s->clients.end(), s->added.begin(), s->added.end());
    s->added.clear();
    if (s->clients.empty())
        shared_free(s);
}

}  // namespace

extern "C" {

t_filewatcherclient* filewatcherclient_new(void* owner, short path, const char* name)
{
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    const std::string key = shared_key(path, name);
    // A reference into the map: a missing key is inserted as null here, then filled below or
    // erased again if the watcher can't be made.
    Shared*& s = shared_table()[key];
    if (!s) {
        auto* made = new Shared;
        made->key = key;
        made->watcher = kiv::files::filewatcher_new_report(&shared_report, made, path, name);
        if (!made->watcher) {
            delete made;
            shared_table().erase(key);
            return nullptr;
        }
        s = made;
    }
    auto* c = new _filewatcherclient{owner, s};
    (s->telling ? s->added : s->clients).push_back(c);
    return c;
}

void filewatcherclient_free(t_filewatcherclient* c)
{
    if (!c)
        return;
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    Shared* s = c->shared;
    auto drop = [c](std::vector<t_filewatcherclient*>& v, bool leave_gap) {
        auto it = std::find(v.begin(), v.end(), c);
        if (it == v.end())
            return;
        if (leave_gap)
            *it = nullptr;
        else
            v.erase(it);
    };
    // A client freed while telling may sit in either list, as it may have been added during the
    // same telling. It is deleted later, from dead.
    drop(s->clients, s->telling);
    drop(s->added, false);
    if (s->telling) {
        s->dead.push_back(c);
        return;
    }
    delete c;
    if (s->clients.empty() && s->added.empty())
        shared_free(s);
}

void filewatcherclient_start(t_filewatcherclient* c)
{
    if (!c)
        return;
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    // Marked as started only on success, so a later call tries again after a failure, for example
    // once a missing file exists.
    if (!c->shared->started && filewatcher_start(c->shared->watcher) == 0)
        c->shared->started = true;
}

void filewatcherclient_stop(t_filewatcherclient* c)
{
    if (!c)
        return;
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    if (c->shared->started) {
        filewatcher_stop(c->shared->watcher);
        c->shared->started = false;
    }
}

// Tells the other clients at once, without waiting for the settle clock.
void filewatcherclient_notifyotherclients(t_filewatcherclient* c)
{
    if (!c)
        return;
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    Shared* s = c->shared;
    c->suppress = true;
    shared_tell(s);
    // The client is still valid here even if an owner freed it during the telling, because its
    // deletion waits for shared_finish. That call must therefore stay last.
    c->suppress = false;
    shared_finish(s);
}

long filewatcherclient_matchkeyforpath(t_filewatcherclient* c, short path, const char* name)
{
    if (!c)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(shared_mutex());
    return c->shared->key == shared_key(path, name) ? 1 : 0;
}

}
