// General help for a box: the help files of the categories listed for its class, its text's
// first word and its general help name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/nametab/nametab_test_support.h"
#include "classes/method_call.h"

namespace kiv::test {
namespace {

// Each box holds itself as its object.
class SelfBoxes : public ConsoleRecorder {
public:
    object* jbox_get_object(object* box) override { return box; }
};

class HelpCategory : public NametabFixture {
protected:
    void SetUp() override
    {
        NametabFixture::SetUp();
        kiv::set_core_interface(&boxes);
    }
    SelfBoxes boxes;
};

// The name table keeps what each run adds for good: each run's names end in a number of its own.
std::string g_run;

symbol* generalhelpname(object*)
{
    return gensym(("hcgeneral" + g_run).c_str());
}

void* make_nothing_help()
{
    return nullptr;
}

struct Help {
    t_atom_long count = -1;
    std::vector<std::string> files;
    std::vector<std::string> items;
};

Help help_for(object* box)
{
    Help h;
    symbol** files = nullptr;
    symbol** items = nullptr;
    nametab_generalhelpforbox(box, &h.count, &files, &items);
    if (h.count > 0) {
        h.files = names_of(files, h.count);
        h.items = names_of(items, h.count);
        sysmem_freeptr(files);
        sysmem_freeptr(items);
    }
    return h;
}

TEST_F(HelpCategory, ClassAndGeneralHelpCategoriesGiveTheirFiles)
{
    static int runs = 0;
    g_run = std::to_string(runs++);
    const auto name = [](const char* base) { return base + g_run; };
    kivclass* c = class_new(name("hcbox").c_str(), kiv::objects::as_method(&make_nothing_help), nullptr, sizeof(object), 0, 0);
    class_addmethod(c, kiv::objects::as_method(&generalhelpname), "generalhelpname", atomtype_cant, 0);
    class_register(gensym("box"), c);
    object* box = static_cast<object*>(object_alloc(c));

    Help h = help_for(box);
    EXPECT_EQ(h.count, 0) << "nothing listed";

    send({"classnamehelpcategory", name("hcbox"), name("hcnohelp")});
    EXPECT_EQ(help_for(box).count, 0) << "a category without categoryhelp lines adds nothing";

    send({"classnamehelpcategory", name("hcbox"), name("hcmath")});
    send({"categoryhelp", name("hcmath"), "hcmath-help", "Math"});
    send({"categoryhelp", name("hcmath"), "hcmore-help", "More"});
    send({"generalhelpcategory", name("hcgeneral"), name("hcdata")});
    send({"categoryhelp", name("hcdata"), "hcdata-help", "Data"});
    h = help_for(box);
    EXPECT_EQ(h.count, 3);
    EXPECT_EQ(h.files, (std::vector<std::string>{"hcmath-help", "hcmore-help", "hcdata-help"}));
    EXPECT_EQ(h.items, (std::vector<std::string>{"Math", "More", "Data"}));
    object_free(box);
}

}  // namespace
}  // namespace kiv::test
