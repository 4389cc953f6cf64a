// Recent items: two lists (patchers and other files, projects) that nothing adds to in this
// program, what reads them, and opening a recent document by its type.
#include "projects/project_recent.h"

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/collective.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "classes/method_call.h"
#include "projects/project_load.h"

using kiv::objects::as_method;

namespace {

// Holds two lists of entries in one function-local static and answers questions about them: a copy
// as an array of atoms, a search by path symbol, or one message per entry to a bound object. Each
// of these readers gets its paths from full_path, which fills an entry's path symbol on first use.
// Opening a document is separate from the lists: recent_openfile picks a loader by the
// four-character type and returns the time.
constexpr t_fourcc kLesson = 0x6D4C736E;       // 'mLsn'
constexpr t_fourcc kProject = 0x6D50726A;      // 'mPrj'
constexpr t_fourcc kArchive = 0x6D5A6970;      // 'mZip'
constexpr t_fourcc kCollective = 0x71764063;   // 'qv@c'
constexpr t_fourcc kOldCollective = 0x6B697663;  // 'kivc'

struct RecentEntry {
    symbol* name;
    short folder;
    void* menuitem;
    symbol* fullpath;
};

struct RecentLists {
    std::vector<RecentEntry> patchers;
    std::vector<RecentEntry> projects;
    bool initialised = false;
};

RecentLists& lists()
{
    static RecentLists l;
    return l;
}

// The path is built once and kept in the entry, so code that changes folder or name later must
// also set fullpath back to null.
symbol* full_path(RecentEntry& e)
{
    if (!e.fullpath) {
        char text[MAX_PATH_CHARS] = "";
        path_topathname(e.folder, e.name->name, text);
        e.fullpath = gensym(text);
    }
    return e.fullpath;
}

void getlist(std::vector<RecentEntry>& list, long* count, atom** out)
{
    *count = 0;
    *out = nullptr;
    if (list.empty())
        return;
    *out = reinterpret_cast<atom*>(sysmem_newptr(long(sizeof(atom) * list.size())));
    if (!*out)
        return;
    // The count is written only after the array is filled, so a failed allocation leaves count 0
    // with a null array.
    for (size_t i = 0; i < list.size(); ++i)
        atom_setsym(*out + i, full_path(list[i]));
    *count = long(list.size());
}

RecentEntry* fromname(std::vector<RecentEntry>& list, symbol* fullpath)
{
    // Symbols are interned, so comparing pointers compares the texts. The result points into the
    // vector and holds only until that vector changes.
    for (RecentEntry& e : list)
        if (full_path(e) == fullpath)
            return &e;
    return nullptr;
}

void send_list(std::vector<RecentEntry>& list, symbol* receiver)
{
    auto* target = receiver ? static_cast<object*>(receiver->binding) : nullptr;
    if (!target)
        return;
    // The path symbol itself is the message name, sent with no arguments.
    for (RecentEntry& e : list)
        typedmess(target, full_path(e), 0, nullptr);
}

// A line of the recent-items file: the type and path are read, and no entry is made.
void m_recentline(object*, symbol*, long ac, atom* av)
{
    // Both types are checked first because the code below reads the two atoms as symbols.
    if (ac < 2 || atom_gettype(av) != atomtype_symbol || atom_gettype(av + 1) != atomtype_symbol)
        return;
    t_fourcc type = 0;
    fileformat_symtofiletype(atom_getsym(av), &type);
    short folder = 0;
    char name[MAX_PATH_CHARS] = "";
    path_frompathname(atom_getsym(av + 1)->name, &folder, name);
}

void m_sendrecentlist(object*, symbol* receiver)
{
    send_list(lists().patchers, receiver);
}

void m_sendrecentprojectlist(object*, symbol* receiver)
{
    send_list(lists().projects, receiver);
}

}  // namespace

void* recent_add(const char*, short, t_fourcc, long)
{
    t_datetime now;
    systime_datetime(&now);
    return nullptr;
}

void recent_save(void) {}

long recent_initializing(void)
{
    return lists().initialised ? 0 : 1;
}

void recent_getlist(long* count, atom** out)
{
    // Both pointers are required; when either is null, neither is written.
    if (count && out)
        getlist(lists().patchers, count, out);
}

void recent_project_getlist(long* count, atom** out)
{
    if (count && out)
        getlist(lists().projects, count, out);
}

void* recent_fromname(symbol* fullpath)
{
    return fromname(lists().patchers, fullpath);
}

void* recent_project_fromname(symbol* fullpath)
{
    return fromname(lists().projects, fullpath);
}

t_atom_long recent_openfile(const char* name, short folder, t_fourcc type)
{
    // A null name becomes an empty string, since building a std::string from null is undefined.
    const std::string file = name ? name : "";
    if (type == kProject) {
        project_load(name, folder);
    } else if (type == kArchive) {
        project_unpack(name, folder);
    } else if (type == kCollective || type == kOldCollective) {
        // Type 0, the lesson type and names containing ".kivlesson", such as "intro.kivlesson",
        // match no branch and open nothing. The name test comes last, so a file typed as a
        // project, archive or collective is opened whatever its name.
        xpcoll_open(name, folder, type, 1, 0, nullptr);
    } else if (type != 0 && type != kLesson && file.find(".kivlesson") == std::string::npos) {
        if (void* loaded = fileload(name, folder))
            object_method(loaded, gensym("vis"));
    }
    // The time is returned whether or not something was opened, so it does not tell success from
    // failure.
    t_datetime now;
    systime_datetime(&now);
    return t_atom_long(systime_datetoseconds(&now));
}

void kivobj_register_recent(kivclass* c)
{
    class_addmethod(c, as_method(&m_recentline), "recentfile", atomtype_gimme, 0);
    class_addmethod(c, as_method(&m_recentline), "recentproject", atomtype_gimme, 0);
    class_addmethod(c, as_method(&m_sendrecentlist), "sendrecentlist", atomtype_symbol, 0);
    class_addmethod(c, as_method(&m_sendrecentprojectlist), "sendrecentprojectlist", atomtype_symbol, 0);
}

void recent_free(void)
{
    lists().patchers.clear();
    lists().projects.clear();
}
