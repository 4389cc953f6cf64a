// Documentation services: nothing without a browser, the browser's answers with one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/jdocs.h"
#include "kiv/sysmem.h"
#include "patcher/support/patcher_layer.h"

namespace kiv::test {
namespace {

std::vector<std::string>& opened()
{
    static std::vector<std::string> o;
    return o;
}

void open_help(const char* name)
{
    opened().push_back(name);
}

t_kiv_err clue(symbol* cls, symbol* key, char** text)
{
    if (key != gensym("inlet0"))
        return -1;
    const std::string t = std::string(cls->name) + ": hot inlet";
    *text = sysmem_newptr(static_cast<t_atom_long>(t.size() + 1));
    std::memcpy(*text, t.c_str(), t.size() + 1);
    return 0;
}

TEST(DocServices, HelpAndHoverTextComeFromTheBrowserWhenThereIsOne)
{
    PatcherLayer layer;
    opened().clear();
    char* text = reinterpret_cast<char*>(1);
    classname_openhelp("metro");
    EXPECT_EQ(jclue_getmessage(gensym("metro"), gensym("inlet0"), &text), -1);
    EXPECT_EQ(text, nullptr);

    const t_jdocs_hooks browser{&open_help, &clue};
    jdocs_sethooks(&browser);
    classname_openhelp("metro");
    classname_openhelp("");
    EXPECT_EQ(opened(), std::vector<std::string>{"metro"});
    ASSERT_EQ(jclue_getmessage(gensym("metro"), gensym("inlet0"), &text), 0);
    EXPECT_STREQ(text, "metro: hot inlet");
    sysmem_freeptr(text);
    text = reinterpret_cast<char*>(1);
    EXPECT_EQ(jclue_getmessage(gensym("metro"), gensym("outlet3"), &text), -1);
    EXPECT_EQ(text, nullptr);
    jdocs_sethooks(nullptr);
}

}  // namespace
}  // namespace kiv::test
