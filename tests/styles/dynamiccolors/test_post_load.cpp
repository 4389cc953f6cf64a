// The post-load fix-up: a saved colour close enough to the followed one keeps following,
// a different one is kept; host colours and old device panels.
#include <gtest/gtest.h>

#include <cstdio>

#include "styles/dynamiccolors/dynamic_fixture.h"

namespace kiv::test {
namespace {

std::string entry(const char* attr, const Colour& c)
{
    char text[256];
    std::snprintf(text, sizeof text, "{\"%s\": [%.17g, %.17g, %.17g, %.17g]}", attr, c[0], c[1], c[2], c[3]);
    return text;
}

t_kiv_err host_legacy(symbol* name, t_jrgba* out)
{
    if (name != gensym("fg"))
        return -1;
    *out = t_jrgba{0.5, 0.5, 0.5, 1};
    return 0;
}

t_atom_long in_device(void*)
{
    return 1;
}

TEST_F(DynamicColours, SavedColourFollowsOnlyWithinTheTolerance)
{
    struct Case {
        const char* attr;
        Colour saved;
        bool follows;
    };
    const double step = 1.1920928955078125e-07;  // 2^-23
    const Case cases[] = {
        {"bgcolor", {0.25 + 0.001, 0.5, 0.75, 1}, false},
        {"bgcolor", {0.25 + 1e-9, 0.5, 0.75, 1}, true},
        {"bgcolor", {0.25, 0.5, 0.75 + step, 1}, false},
        {"bgcolor", {0.25, 0.5, 0.75 + step / 2, 1}, true},
        // The host's legacy value of "arvo_fg" keeps following though the theme differs.
        {"fgcolor", {0.5, 0.5, 0.5, 1}, true},
        {"fgcolor", {0.5, 0.5, 0.6, 1}, false},
    };
    t_dynamiccolor_hooks hooks{};
    hooks.legacy_rgba = &host_legacy;
    dynamiccolor_sethooks(&hooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(entry(c.attr, c.saved));
        void* b = box(entry(c.attr, c.saved));
        EXPECT_EQ(object_attr_dynamiccolor_geton(b, gensym(c.attr)), c.follows ? 1 : 0);
        const t_jrgba followed = std::string(c.attr) == "bgcolor" ? kBg : kArvoFg;
        EXPECT_EQ(colour(b, c.attr), c.follows ? as_colour(followed) : c.saved);
        object_free(b);
    }
}

// A panel inside a device saved by 8.1 without any fill entries keeps the colour it has; one
// saved by 8.2 (or outside a device) follows the theme.
TEST_F(DynamicColours, OldDevicePanelKeepsItsFill)
{
    struct Case {
        bool device;
        int minor;
        bool follows;
    };
    const Case cases[] = {{true, 1, false}, {true, 2, true}, {false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.device) + " 8." + std::to_string(c.minor));
        t_dynamiccolor_hooks hooks{};
        hooks.is_in_device = c.device ? &in_device : nullptr;
        dynamiccolor_sethooks(&hooks);
        t_dictionary* version = dictionary_new();
        dictionary_appendlong(version, gensym("major"), 8);
        dictionary_appendlong(version, gensym("minor"), c.minor);
        gensym("##loader_appversion##")->binding = version;
        void* b = box("{}", "panel");
        gensym("##loader_appversion##")->binding = nullptr;
        object_free(version);
        EXPECT_EQ(object_attr_dynamiccolor_geton(b, gensym("bgfillcolor")), c.follows ? 1 : 0);
        EXPECT_EQ(colour(b, "bgfillcolor"), c.follows ? as_colour(kBg) : (Colour{0, 0, 0, 0}));
        object_free(b);
    }
}

TEST_F(DynamicColours, OldFillEntriesDecideThePanelFill)
{
    // A saved "bgcolor" stands for the fill; gradient entries stop following.
    void* from_bgcolor = box(entry("bgcolor", {0.25, 0.5, 0.75, 1}), "panel");
    EXPECT_TRUE(object_attr_dynamiccolor_geton(from_bgcolor, gensym("bgfillcolor")));
    object_free(from_bgcolor);
    void* gradient = box("{\"grad1\": [1, 0, 0, 1]}", "panel");
    EXPECT_FALSE(object_attr_dynamiccolor_geton(gradient, gensym("bgfillcolor")));
    object_free(gradient);
}

}  // namespace
}  // namespace kiv::test
