// The class finder: class names listed by category, both kept sorted ignoring case.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "kiv/nametab.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace {

// Lookups compare name by pointer while the order comes from strcasecmp, so two symbols that
// differ only in case make two categories, sorted side by side.
struct Category {
    symbol* name;
    std::vector<symbol*> classes;
};

struct Finder {
    std::mutex lock;
    std::vector<Category> categories;
};

// The instance is created on first use and not deleted, so it stays usable while other statics are
// destroyed at exit.
Finder& finder()
{
    static Finder* f = new Finder;
    return *f;
}

// Names equal ignoring case are before each other in neither direction, which is the strict
// ordering that upper_bound needs.
bool before(const symbol* a, const symbol* b)
{
    return strcasecmp(a->name, b->name) < 0;
}

}  // namespace

extern "C" {

void finder_symaddclass(symbol* category, symbol* classname)
{
    if (!category || !classname)
        return;
    Finder& f = finder();
    std::lock_guard<std::mutex> hold(f.lock);
    auto it = std::find_if(f.categories.begin(), f.categories.end(),
                           [&](const Category& c) { return c.name == category; });
    if (it == f.categories.end()) {
        // The insertion point comes from the same ordering that sorted the list; appending instead
        // would break later binary searches.
        auto at = std::upper_bound(f.categories.begin(), f.categories.end(), category,
                                   [](symbol* s, const Category& c) { return before(s, c.name); });
        it = f.categories.insert(at, Category{category, {}});
    }
    // A class goes after those with an equal name, and adding it twice lists it twice.
    it->classes.insert(std::upper_bound(it->classes.begin(), it->classes.end(), classname, before), classname);
}

// The block handed out is a fresh copy that the caller owns. The symbols in it are shared.
void finder_getclasses(symbol* category, t_atom_long* count, symbol*** classnames)
{
    if (count)
        *count = 0;
    if (classnames)
        *classnames = nullptr;
    Finder& f = finder();
    std::lock_guard<std::mutex> hold(f.lock);
    auto it = std::find_if(f.categories.begin(), f.categories.end(),
                           [&](const Category& c) { return c.name == category; });
    if (it == f.categories.end() || it->classes.empty() || !count || !classnames)
        return;
    auto block = reinterpret_cast<symbol**>(sysmem_newptr(it->classes.size() * sizeof(symbol*)));
    if (!block)
        return;
    std::memcpy(block, it->classes.data(), it->classes.size() * sizeof(symbol*));
    *classnames = block;
    *count = static_cast<t_atom_long>(it->classes.size());
}

void finder_test(void)
{
    // Posting works from a copy because the mutex is not recursive: a post that led back into the
    // finder under the lock would deadlock.
    std::vector<Category> copy;
    {
        std::lock_guard<std::mutex> hold(finder().lock);
        copy = finder().categories;
    }
    for (const Category& c : copy) {
        post("cat: %s", c.name->name);
        for (const symbol* s : c.classes)
            post(" %s", s->name);
    }
}

}  // extern "C"
