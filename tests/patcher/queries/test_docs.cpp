// Documentation services: nothing without a browser, the browser's answers with one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/jdocs.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "patcher/support/patcher_layer.h"

namespace kiv::test {
namespace {

// The hooks are plain functions with no context argument, so the names they receive go into this
// shared list. It outlives a test, which is why the test clears it first.
std::vector<std::string>& opened()
{
    static std::vector<std::string> o;
    return o;
}

void open_help(const char* name)
{
    opened().push_back(name);
}

// Answers for "inlet0" alone and leaves both outputs untouched otherwise. It writes head without a
// check, so a call that leaves the headline out relies on jclue_getmessage to pass a valid
// pointer.
t_kiv_err clue(const char* cls, const char* id, char** head, char** text)
{
    if (std::strcmp(id, "inlet0") != 0)
        return -1;
    *head = const_cast<char*>(gensym(cls)->name);
    *text = const_cast<char*>(gensym_tr("hot inlet")->name);
    return 0;
}

TEST(DocServices, HelpAndCluesComeFromTheBrowserWhenThereIsOne)
{
    PatcherLayer layer;
    opened().clear();
    char* head = const_cast<char*>("untouched");
    char* text = const_cast<char*>("untouched");
    classname_openhelp("metro");
    EXPECT_EQ(jclue_getmessage("metro", "inlet0", &head, &text), -1);
    EXPECT_STREQ(text, "untouched") << "no entry: both outputs left alone";

    const t_jdocs_hooks browser{&open_help, &clue};
    jdocs_sethooks(&browser);
    classname_openhelp("metro");
    classname_openhelp("");
    // One entry from three calls: the first came before the hooks were set, and the empty name is
    // not passed on.
    EXPECT_EQ(opened(), std::vector<std::string>{"metro"});
    ASSERT_EQ(jclue_getmessage("metro", "inlet0", &head, &text), 0);
    EXPECT_STREQ(head, "metro");
    EXPECT_STREQ(text, "hot inlet");
    ASSERT_EQ(jclue_getmessage("metro", "inlet0", nullptr, &text), 0) << "the headline may be left out";
    head = const_cast<char*>("untouched");
    EXPECT_EQ(jclue_getmessage("metro", "outlet3", &head, &text), -1);
    EXPECT_STREQ(head, "untouched");
    // Takes the hooks out again, so later tests start without a browser.
    jdocs_sethooks(nullptr);
}

}  // namespace
}  // namespace kiv::test
