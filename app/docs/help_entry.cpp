// The entry points that open an object's help patcher, its reference page or the reference bar,
// and documentation searches. This program opens no help patcher and no reference page: help
// requests post their error, page requests answer -1, and a search asks for the browser window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/charset.h"
#include "kiv/objectnew.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/jdocs.h"
#include "kiv/nametab.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::app::docs {
namespace {

void open_help_hook(const char* classname)
{
    classname_openhelp_ex(nullptr, gensym(classname));
}

// An alias shares its class's constructor entry, which carries the class's own name.
symbol* own_name(kivclass* c)
{
    if ((c->flags & CLASS_FLAG_ALIAS) && c->constructor && c->constructor->selector)
        return c->constructor->selector;
    return c->name;
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

void classname_openquery(const char* text)
{
    // Three bytes for each byte at most: the whole text is kept, however long.
    const std::string source = text ? text : "";
    std::vector<char> encoded(source.size() * 3 + 1, 0);
    if (charset_urlencode(source.c_str(), encoded.data()) != 0)
        return;
    const std::string location = std::string("#search/") + encoded.data();
    atom a;
    atom_setsym(&a, gensym(location.c_str()));
    if (object* browser = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("unibrowser"), 1, &a)))
        object_free(browser);
}

t_kiv_err classname_openhelp_ex(symbol* name_space, symbol* classname)
{
    const char* name = classname ? classname->name : "";
    if (name_space == gensym("wusk"))
        return -1;
    char help[1024] = {};
    char fromtable[256] = {};
    if (classname && nametab_helpname(fromtable, classname) && fromtable[0])
        std::snprintf(help, sizeof help, "%s", fromtable);
    else if (kivclass* c = classname ? class_getifloaded(gensym("box"), classname) : nullptr)
        std::snprintf(help, sizeof help, "%s", own_name(c)->name);
    else
        std::snprintf(help, sizeof help, "%s", name);
    error("no help file found for %s", help);
    return -1;
}

void object_openhelp(object* x)
{
    eventcontext_begin(12, 0, 0, x);
    symbol* cls = x ? object_classname(x) : nullptr;
    if (cls && cls->name[0] && cls != gensym("jbogus"))
        classname_openhelp_ex(nullptr, cls);
    else
        object_error(x, "no help file for %s", "");
    eventcontext_end();
}

t_kiv_err classname_openrefpage_ex(symbol* name_space, symbol* classname)
{
    if (name_space == gensym("box"))
        return -1;
    return object_classname_iswusk(name_space, classname, nullptr) ? 0 : -1;
}

t_kiv_err classname_openrefpage(const char* classname)
{
    return classname_openrefpage_ex(gensym("box"), gensym(classname ? classname : ""));
}

t_kiv_err openrefpage(void*)
{
    return -1;
}

void openrefbar(object*) {}

void refpage_install_openers(void)
{
    t_jdocs_hooks hooks = jdocs_sethooks(nullptr);
    hooks.openhelp = &open_help_hook;
    jdocs_sethooks(&hooks);
}

}  // extern "C"
