// Box ids while the boxes of one patcher dictionary are made: new ids never take one the
// dictionary uses, and an id given twice stays with the first box that holds it.
#include "fill/file_ids.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Numbers past this are never reached by the id counter.
constexpr long long kLargestCounted = 1LL << 53;

// The number n of an id the patcher's counter makes ("obj-n", or "obj-PREFIX-n"), or -1.
long long counter_number(t_jpatcher* p, symbol* id)
{
    // With the prefix "7", "obj-7-12" gives 12. Without a prefix the same id gives -1, because the
    // number would end at the second dash.
    std::string head = "obj-";
    if (p->boxidprefix && p->boxidprefix->name[0])
        head += std::string(p->boxidprefix->name) + "-";
    const char* s = id->name;
    if (std::strncmp(s, head.c_str(), head.size()) != 0)
        return -1;
    s += head.size();
    // strtoll would also take leading blanks and a sign, so the first character must be a digit.
    if (*s < '0' || *s > '9')
        return -1;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long n = std::strtoll(s, &end, 10);
    // The upper limit also keeps the "highest + 1" in the constructor from overflowing.
    return (*end || errno || n > kLargestCounted) ? -1 : n;
}

}  // namespace

namespace {

t_dictionary* box_of(t_dictionary* entry)
{
    static symbol* const s_box = gensym("box");
    object* inner = nullptr;
    return (dictionary_getdictionary(entry, s_box, &inner) == 0 && inner) ? reinterpret_cast<t_dictionary*>(inner)
                                                                           : entry;
}

}  // namespace

bool entry_names_class(t_dictionary* entry)
{
    static symbol* const s_kivclass = gensym("kivclass");
    symbol* name = nullptr;
    return dictionary_getsym(box_of(entry), s_kivclass, &name) == 0 && name && name->name[0];
}

std::vector<symbol*> ids_of(const std::vector<t_dictionary*>& entries)
{
    std::vector<symbol*> ids;
    ids.reserve(entries.size());
    // Entries without an id leave a null in the list, so an index here matches the index of the
    // entry.
    for (t_dictionary* e : entries)
        ids.push_back(entry_box_id(e));
    return ids;
}

symbol* entry_box_id(t_dictionary* entry)
{
    static symbol* const s_id = gensym("id");
    t_dictionary* box = box_of(entry);
    symbol* id = nullptr;
    // An empty id counts as no id.
    if (dictionary_getsym(box, s_id, &id) != 0 || !id || !id->name[0])
        return nullptr;
    return id;
}

FileIds::FileIds(t_jpatcher* p, const std::vector<t_dictionary*>& entries) : FileIds(p, ids_of(entries)) {}

FileIds::FileIds(t_jpatcher* p, const std::vector<symbol*>& ids) : p_(p)
{
    long long highest = -1;
    for (symbol* id : ids)
        if (id) {
            const long long n = counter_number(p, id);
            if (n > highest)
                highest = n;
        }
    // The counter only moves up: with ids obj-3 and obj-8 and a counter at 5 it becomes 9; with a
    // counter at 20 it stays.
    if (highest >= p->nextboxid)
        p->nextboxid = static_cast<t_atom_long>(highest + 1);
    std::vector<symbol*> sorted;
    sorted.reserve(ids.size());
    for (symbol* id : ids)
        if (id)
            sorted.push_back(id);
    // Equal names share one symbol, so sorting by address is enough to bring repeats together.
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] == sorted[i - 1])
            repeated_.insert(sorted[i]);
}

FileIds::Making FileIds::before(t_dictionary* entry)
{
    Making m;
    m.id = entry_box_id(entry);
    // seen_ holds repeated ids only, so an entry whose id is unique leaves here with again unset.
    if (!m.id || !seen_.count(m.id))
        return m;
    m.again = true;
    symbol* renamed = nullptr;
    // Read before the box is made, so that after() can put this value back if making the box
    // records another change for the id.
    if (p_->namechanges && dictionary_getsym(p_->namechanges, m.id, &renamed) == 0)
        m.earlier = renamed;
    return m;
}

void FileIds::after(const Making& m, void* made)
{
    if (!m.again) {
        // When making the box failed, the id is not marked as held, and the next entry that gives
        // it counts as the first.
        if (m.id && made && repeated_.count(m.id))
            seen_.insert(m.id);
        return;
    }
    // Cords naming the id mean the first box that holds it.
    if (p_->namechanges) {
        if (m.earlier)
            dictionary_appendsym(p_->namechanges, m.id, m.earlier);
        else
            dictionary_deleteentry(p_->namechanges, m.id);
    }
    // The name change above is restored even when no box was made; just the warning needs one.
    auto* box = static_cast<t_jbox*>(made);
    if (!box)
        return;
    object_warn(reinterpret_cast<object*>(box), "box id %s is used by an earlier box: this box is now %s", m.id->name,
                box->b_id ? box->b_id->name : "");
}

}  // namespace kiv::patcher
