// Port assistance texts of boxes in a view of the program, and the placeholder box's label.
#include <gtest/gtest.h>

#include <string>

#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/jassist.h"
#include "kiv/jfont.h"
#include "kiv/jtree.h"
#include "kiv/outlet.h"
#include "kiv/patcher.h"

#include <cstdio>
#include <cstring>
#include "kiv/fileref.h"
#include "view_support.h"

namespace {

template <typename F>
method as_m(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

using kiv::test::open_text_unlocked;

// A box class with an "assist" that writes a fixed text, and one without "assist" with five
// public messages besides hidden ones.
std::string g_assist = "left: bangs";

void talker_assist(object*, object*, long, long, char* text)
{
    std::snprintf(text, 500, "%s", g_assist.c_str());
}

void* talker_new(symbol*, long, atom*);
void* plain_new(symbol*, long, atom*);
kivclass* g_talker = nullptr;
kivclass* g_plain = nullptr;

void* talker_new(symbol*, long, atom*)
{
    object* x = static_cast<object*>(object_alloc(g_talker));
    outlet_new(x, nullptr);
    return x;
}

void* plain_new(symbol*, long, atom*)
{
    object* x = static_cast<object*>(object_alloc(g_plain));
    outlet_new(x, nullptr);
    return x;
}

void nothing(object*) {}

void register_classes()
{
    if (g_talker)
        return;
    g_talker = class_new("talker", as_m(&talker_new), nullptr, sizeof(object), nullptr,
                         atomtype_gimme, 0);
    class_addmethod(g_talker, as_m(&talker_assist), "assist", atomtype_cant, 0);
    class_register(gensym("box"), g_talker);
    g_plain = class_new("plainbox", as_m(&plain_new), nullptr, sizeof(object), nullptr,
                        atomtype_gimme, 0);
    for (const char* m : {"in1", "preset", "bang", "ft2", "set", "clear", "dump", "flush"})
        class_addmethod(g_plain, as_m(&nothing), m, atomtype_none, 0);
    class_addmethod(g_plain, as_m(&nothing), "hidden", atomtype_cant, 0);
    class_register(gensym("box"), g_plain);
}

class PortAssistance : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        register_classes();
        open_text_unlocked(folder.path() + "/a.kivpat", R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300],
          "boxes": [
            {"box": {"id": "obj-1", "kivclass": "newobj", "text": "talker", "varname": "tk", "patching_rect": [10, 10, 60, 22]}},
            {"box": {"id": "obj-2", "kivclass": "newobj", "text": "plainbox", "patching_rect": [10, 60, 60, 22]}},
            {"box": {"id": "obj-3", "kivclass": "nosuchuiclass", "patching_rect": [10, 110, 40, 20]}},
            {"box": {"id": "obj-4", "kivclass": "newobj", "text": "p quiet", "patching_rect": [10, 160, 60, 22],
              "patcher": {"fileversion": 1, "rect": [0, 0, 200, 200], "assistshowspatchername": 0,
                "boxes": [{"box": {"id": "in-1", "kivclass": "inlet", "comment": "augend", "patching_rect": [10, 10, 30, 30]}}],
                "lines": []}}}],
          "lines": []}})",
                           patcher, view);
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    std::string text_of(const char* id, long kind, long index, char* cold = nullptr)
    {
        char text[ASSIST_STRING_MAX];
        std::memset(text, 'x', sizeof text);
        assist_getstring(reinterpret_cast<object*>(jpatcher_getboxfromid(patcher, gensym(id))), kind, index, text, cold);
        return text;
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

TEST_F(PortAssistance, ObjectTextGetsTheDescriptionAndScriptingName)
{
    char cold = 7;
    EXPECT_EQ(text_of("obj-1", ASSIST_INLET, 0, &cold), "talker (tk): left: bangs");
    EXPECT_EQ(cold, 0);
    g_assist = std::string(600, 'a');
    const std::string cut = text_of("obj-1", ASSIST_OUTLET, 0);
    EXPECT_EQ(cut.size(), ASSIST_STRING_MAX - 1u) << "cut to the 500-byte buffer";
    EXPECT_EQ(cut.rfind("talker (tk): aaa", 0), 0u);
    g_assist = "left: bangs";
}

TEST_F(PortAssistance, CutNeverSplitsAUtf8Character)
{
    // A 4-byte character after the 13-byte prefix crosses the 499th byte; a 3-byte one is cut
    // by the object's own 500-byte buffer.
    for (const char* ch : {"\xF0\x9D\x84\x9E", "\xE2\x82\xAC", "\xC3\xA9"}) {
        g_assist.clear();
        while (g_assist.size() < 600)
            g_assist += ch;
        const std::string text = text_of("obj-1", ASSIST_INLET, 0);
        EXPECT_LE(text.size(), ASSIST_STRING_MAX - 1u) << ch;
        EXPECT_GE(text.size(), ASSIST_STRING_MAX - 4u) << ch;
        EXPECT_TRUE(charset_isvalidutf8(text.c_str(), static_cast<long>(text.size()), nullptr)) << ch;
    }
    g_assist = "left: bangs";
}

TEST_F(PortAssistance, PrefixAndEmptyTexts)
{
    // The inlet box's own text is its comment in quotes.
    struct Case {
        const char* id;
        long kind;
        long index;
        const char* text;
    } const cases[] = {
        {"obj-4", ASSIST_INLET, 0, "\"augend\""},  // "assistshowspatchername" off: no prefix
        {"obj-2", 3, 0, ""},                       // neither inlet nor outlet
        {"obj-1", 3, 0, "talker (tk): left: bangs"},  // the object answers any kind itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(c.id, c.kind, c.index), c.text) << c.id << " " << c.kind;
    object* box = reinterpret_cast<object*>(jpatcher_getboxfromid(patcher, gensym("obj-4")));
    t_atom_long at = 0;
    auto* sub = static_cast<t_jpatcher*>(object_subpatcher(jbox_get_object(box), &at, nullptr));
    ASSERT_NE(sub, nullptr);
    sub->assistshowspatchername = 1;
    symbol* d = object_attr_getsym(box, gensym("description"));
    ASSERT_TRUE(d && d->name[0]);
    EXPECT_EQ(text_of("obj-4", ASSIST_INLET, 0), std::string(d->name) + ": \"augend\"") << "on: the description in front";
}

TEST_F(PortAssistance, WithoutAssistTheFirstInletListsFourPublicMessages)
{
    EXPECT_EQ(text_of("obj-2", ASSIST_INLET, 0), "plainbox inlet 1 (bang,set,clear,dump...)");
    EXPECT_EQ(text_of("obj-2", ASSIST_INLET, 3), "plainbox inlet 4 ");
    EXPECT_EQ(text_of("obj-2", ASSIST_OUTLET, 0), "plainbox outlet 1 ");
    EXPECT_EQ(text_of("nonexistent", ASSIST_INLET, 0), "") << "no box, no text";
}

TEST_F(PortAssistance, PlaceholderLabelTakesTheLargestSizeThatFits)
{
    object* bogus = reinterpret_cast<object*>(jpatcher_getboxfromid(patcher, gensym("obj-3")));
    ASSERT_NE(bogus, nullptr);
    ASSERT_EQ(object_classname(bogus), gensym("juibogus"));
    EXPECT_NE(class_method(object_class(bogus), gensym("paint")), nullptr) << "placeholders paint themselves";
    const char* label = "(nosuchuiclass)";
    EXPECT_EQ(juibogus_label_size(label, 1000, 1000), 24);
    EXPECT_EQ(juibogus_label_size(label, 40, 20), 0) << "even size 10 does not fit 36 units";
    const double size = juibogus_label_size("(ab)", 40, 30);
    ASSERT_GE(size, 10);
    ASSERT_LE(size, 24);
    t_jfont* font = jfont_create("", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, size);
    double w = 0, h = 0;
    jfont_text_measure(font, "(ab)", &w, &h);
    EXPECT_LT(w, 36);
    if (size < 24) {
        jfont_set_font_size(font, size + 1);
        jfont_text_measure(font, "(ab)", &w, &h);
        EXPECT_TRUE(w >= 36 || h >= 27) << "one size larger would not fit";
    }
    jfont_destroy(font);
    // The view paints it without trouble.
    view->component->createComponentSnapshot(view->component->getLocalBounds());
}

}  // namespace
