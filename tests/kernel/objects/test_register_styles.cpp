// The attribute walk of box registration: style names, the file attribute, dynamic colours
// and the prototype request.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "test_dispatch_support.h"

using kiv::test::unique_name;

namespace {

// The four value fields have one size and follow each other, since make_class hands out offsets by
// position. A class made there can have at most four attributes.
struct styled {
    object ob;
    t_atom_long color;
    t_atom_long border;
    t_atom_long path;
    t_atom_long plain;
};

// Records what registration asks of the application; "border" counts as a style attribute.
class StyleCore : public kiv::test::PostRecorder {
public:
    std::vector<std::pair<kivclass*, std::string>> dynamiccolor;
    std::vector<kivclass*> prototypes;

    t_kiv_err class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, t_atom_long) override
    {
        dynamiccolor.emplace_back(c, attrname->name);
        return 0;
    }
    t_kiv_err class_buildprototype(kivclass* c) override
    {
        prototypes.push_back(c);
        return 0;
    }
    t_atom_long attribute_isstyleattr(object* attr) override
    {
        // Symbols are interned, so comparing pointers compares names.
        return reinterpret_cast<t_attr*>(attr)->name == gensym("border") ? 1 : 0;
    }
};

class RegisterStyles : public ::testing::Test {
protected:
    void SetUp() override
    {
        attr_init();
        kiv::set_core_interface(&core);
    }
    // core is a member of the fixture, so the kernel must let go of it before the fixture is
    // destroyed.
    void TearDown() override { kiv::set_core_interface(nullptr); }

    // A class with long attributes, each given the style named beside it ("" for none).
    kivclass* make_class(const std::vector<std::pair<const char*, const char*>>& styled_attrs)
    {
        kivclass* c = class_new(unique_name("styled").c_str(), nullptr, nullptr, sizeof(styled), nullptr, 0);
        // The name given does not choose the field. The third attribute lands on path even when it
        // is called "plain".
        t_atom_long offset = offsetof(styled, color);
        for (const auto& [name, style] : styled_attrs) {
            class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, offset));
            offset += sizeof(t_atom_long);
            if (*style)
                class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
        }
        return c;
    }

    void* class_attr(kivclass* c, const char* name)
    {
        void* attr = nullptr;
        hashtab_lookup(c->attributes, gensym(name), &attr);
        return attr;
    }

    StyleCore core;
};

TEST_F(RegisterStyles, BoxClassGetsDynamicColoursAndStyleNames)
{
    // One attribute for each outcome: a colour by its style, a style attribute by what StyleCore
    // answers for its name, and one that is neither.
    kivclass* c = make_class({{"color", "rgba"}, {"border", "onoff"}, {"plain", ""}});
    ASSERT_EQ(class_register(gensym("box"), c), 0);

    ASSERT_EQ(core.dynamiccolor.size(), 1u);
    EXPECT_EQ(core.dynamiccolor[0].first, c);
    EXPECT_EQ(core.dynamiccolor[0].second, "color");
    EXPECT_NE(object_attr_get(class_attr(c, "color"), gensym("dynamiccolor_default")), nullptr);

    auto* names = static_cast<t_hashtab*>(class_extra_lookup(c, gensym("stylenames")));
    ASSERT_NE(names, nullptr);
    t_atom_long marked = 0;
    EXPECT_EQ(hashtab_lookuplong(names, gensym("border"), &marked), 0);
    EXPECT_EQ(marked, 1);
    // Only "border" is entered, so having a style is not enough to get into the table.
    EXPECT_EQ(hashtab_getsize(names), 1);

    EXPECT_EQ(class_extra_lookup(c, gensym("file")), nullptr);
    EXPECT_EQ(core.prototypes, std::vector<kivclass*>{c});
}

TEST_F(RegisterStyles, StyleEndingInFileNamesTheFileAttribute)
{
    // A plain test for the ending would also accept "fileorfile", which has to be refused.
    const struct {
        const char* style;
        bool names_file;
    } cases[] = {{"file", true}, {"folderfile", true}, {"filename", false}, {"fileorfile", false}};
    for (const auto& k : cases) {
        // make_class takes a fresh class name each time, so the rows do not collide in "box".
        kivclass* c = make_class({{"path", k.style}});
        ASSERT_EQ(class_register(gensym("box"), c), 0);
        EXPECT_EQ(class_extra_lookup(c, gensym("file")), k.names_file ? gensym("path") : nullptr) << k.style;
    }
}

TEST_F(RegisterStyles, ColourWithAliasAndDefaultLosesTheDefault)
{
    kivclass* c = make_class({{"color", "rgba"}});
    class_attr_addattr_parse(c, "color", "alias", gensym("symbol"), 0, "bgcolor");
    // Without the alias this colour would be set up and keep a default, as in the first test. With
    // both present, registration skips the set-up and removes the default.
    class_attr_addattr_parse(c, "color", "dynamiccolor_default", gensym("symbol"), 0, "");
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    EXPECT_TRUE(core.dynamiccolor.empty());
    EXPECT_EQ(object_attr_get(class_attr(c, "color"), gensym("dynamiccolor_default")), nullptr);
}

TEST_F(RegisterStyles, NoboxClassIsNotWalked)
{
    kivclass* c = make_class({{"color", "rgba"}});
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    EXPECT_TRUE(core.dynamiccolor.empty());
    // The prototype is requested for "nobox" classes too; just the attribute walk is limited to
    // "box".
    EXPECT_EQ(core.prototypes, std::vector<kivclass*>{c});
}

}  // namespace
