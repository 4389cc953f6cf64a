// The text field of a text box: measuring with the box font and its cache, setting the text and
// who is told, and sizing the box to its text while it is edited or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jtextfield.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "editor_layers.h"
#include "textfield/textfield_internal.h"

namespace {

using kiv::editor::t_textfield;
using kiv::objects::as_method;

symbol* sym(const char* s)
{
    return gensym(s);
}

// A patcher view as far as text fields look at one: what it shows, whether it is locked, its
// visible canvas, and the box announcements it receives.
struct FakeView {
    object ob;
    char presentation;
    char locked;
    double visible[4];
    std::vector<std::string>* heard;
};

void view_boxnotify(FakeView* v, symbol*, t_atom_long argc, atom* argv)
{
    if (argc > 0 && atom_gettype(argv) == atomtype_symbol && v->heard)
        v->heard->push_back(atom_getsym(argv)->name);
}

// A text box counting the "textchanged" its field sends it.
struct Owner {
    t_jbox b;
    int changes;
};

void* owner_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<Owner*>(object_alloc(class_findbyname(sym("box"), sym("testtextbox"))));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    x->b.b_textfield = textfield_create(reinterpret_cast<object*>(x), nullptr);
    object_attr_setchar(x->b.b_textfield, sym("editwhenunlocked"), 1);
    x->changes = 0;
    jbox_ready(&x->b);
    return x;
}

void owner_free(Owner* x)
{
    jbox_free(&x->b);
}

void owner_textchanged(Owner* x)
{
    ++x->changes;
}

class Started : public kiv::test::EditorLayers {
public:
    void SetUp() override
    {
        kiv::test::EditorLayers::SetUp();
        kivclass* v = class_new("testpatcherview", nullptr, nullptr, sizeof(FakeView), nullptr, 0);
        class_addattr(v, attr_offset_new("presentation", sym("char"), 0, nullptr, nullptr,
                                         offsetof(FakeView, presentation)));
        class_addattr(v, attr_offset_new("locked", sym("char"), 0, nullptr, nullptr, offsetof(FakeView, locked)));
        class_addattr(v, attr_offset_array_new("visiblecanvasrect", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(FakeView, visible)));
        class_addmethod(v, as_method(&view_boxnotify), "boxnotify", atomtype_gimme, 0);
        class_register(sym("nobox"), v);
        kivclass* c = class_new("testtextbox", as_method(&owner_new), as_method(&owner_free), sizeof(Owner), nullptr,
                                atomtype_gimme, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(&owner_textchanged), "textchanged", atomtype_cant, 0);
        class_register(sym("box"), c);
    }
};

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

// A patcher with a view open, so that the boxes made in it size themselves.
class TextField : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": []}})");
        ASSERT_NE(p, nullptr);
        view = static_cast<FakeView*>(object_alloc(class_findbyname(sym("nobox"), sym("testpatcherview"))));
        view->heard = &heard;
        const double visible[4] = {0, 0, 200, 300};
        std::memcpy(view->visible, visible, sizeof visible);
        if (!p->views)
            p->views = linklist_new();
        linklist_append(p->views, view);
    }
    void TearDown() override
    {
        textfield_set_autofixwidth_preference(0);
        linklist_chuckobject(p->views, view);
        object_free(p);
        object_free(view);
        kiv::test::console_lines().take();
    }

    t_jbox* make(const char* cls, const char* text, double width)
    {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, sym("kivclass"), sym(cls));
        dictionary_appendstring(d, sym("text"), text);
        const t_rect r{50, 20, width, 22};
        dictionary_appendtrect(d, sym("patching_rect"), &r);
        auto* b = static_cast<t_jbox*>(newobject_fromdictionary(p, d));
        object_free(d);
        EXPECT_NE(b, nullptr);
        return b;
    }

    static t_textfield* field(t_jbox* b) { return reinterpret_cast<t_textfield*>(b->b_textfield); }

    static t_kiv_err measure(t_jbox* b, double width, double* height, t_atom_long* lines = nullptr)
    {
        double w = width;
        *height = 22;
        return textfield_getlayoutinfo(b->b_textfield, 1, &w, height, lines, nullptr, nullptr);
    }

    static t_rect rect(t_jbox* b)
    {
        t_rect r{};
        jbox_getrect(b, sym("patching_rect"), &r);
        return r;
    }

    t_jpatcher* p = nullptr;
    FakeView* view = nullptr;
    std::vector<std::string> heard;
};

// Line breaks at the ends add whole lines; a text of line breaks only is the em height plus
// one line per break.
TEST_F(TextField, LineBreaksAtTheEndsAddLines)
{
    t_jbox* b = make("newobj", "a", 200);
    ASSERT_NE(b, nullptr);
    t_jfont* font = kiv::editor::create_font(field(b));
    ASSERT_NE(font, nullptr);
    t_jgraphics_font_extents ext{};
    jfont_extents(font, &ext);
    double em_w = 0;
    double em_h = 0;
    jfont_get_em_dimensions(font, &em_w, &em_h);
    jfont_destroy(font);
    ASSERT_GT(ext.height, 1);
    const double* m = field(b)->textmargins;

    const struct {
        const char* text;
        double height;  // without the margins
    } cases[] = {
        {"\n\n", std::ceil(std::ceil(em_h - 0.0001) + 2 * ext.height - 0.0001)},
        {"\r\n", std::ceil(std::ceil(em_h - 0.0001) + 2 * ext.height - 0.0001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(textfield_settext(b->b_textfield, c.text), 0);
        double h = 0;
        ASSERT_EQ(measure(b, 200, &h), 0);
        EXPECT_DOUBLE_EQ(h - m[1] - m[3], c.height);
    }
    double one = 0;
    double trailing = 0;
    double leading = 0;
    textfield_settext(b->b_textfield, "a");
    measure(b, 200, &one);
    textfield_settext(b->b_textfield, "a\n");
    measure(b, 200, &trailing);
    textfield_settext(b->b_textfield, "\na");
    measure(b, 200, &leading);
    EXPECT_NEAR(trailing - one, ext.height, 1.0);
    EXPECT_NEAR(leading - one, ext.height, 1.0);
}

// Without word wrap the text is measured on one line, however narrow the box.
TEST_F(TextField, WithoutWordWrapTheTextStaysOnOneLine)
{
    t_jbox* b = make("newobj", "one two three four five six seven", 40);
    ASSERT_NE(b, nullptr);
    for (const char wrap : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(wrap));
        object_attr_setchar(b->b_textfield, sym("wordwrap"), wrap);
        double w = 40;
        double h = 22;
        t_atom_long lines = 0;
        ASSERT_EQ(textfield_getlayoutinfo(b->b_textfield, 1, &w, &h, &lines, nullptr, nullptr), 0);
        if (wrap) {
            EXPECT_GT(lines, 1);
        } else {
            EXPECT_EQ(lines, 1);
            EXPECT_GT(w, 100);
            EXPECT_EQ(field(b)->cache->maxwidth, 1000000000.0);
        }
    }
}

// A second measurement with the same font, wrap flag and width answers from the cache; handing
// out the text, another wrap flag or another width measures afresh.
TEST_F(TextField, RepeatedMeasurementsComeFromTheCache)
{
    t_jbox* b = make("newobj", "metro 100", 200);
    ASSERT_NE(b, nullptr);
    t_textfield* tf = field(b);
    const double sentinel = 12345;
    auto answered = [&](t_atom_long wrap, double width) {
        double w = width;
        double h = 22;
        textfield_getlayoutinfo(b->b_textfield, wrap, &w, &h, nullptr, nullptr, nullptr);
        return w;
    };
    struct Case {
        const char* name;
        void (*between)(object* tf);
        t_atom_long wrap;
        double width;
        bool hit;
    };
    const Case cases[] = {
        {"same", [](object*) {}, 1, 200, true},
        {"getptr", [](object* f) { textfield_getptr(f); }, 1, 200, false},
        {"gettextptr",
         [](object* f) {
             char* text = nullptr;
             t_atom_long size = 0;
             object_method(f, sym("gettextptr"), &text, &size);
         },
         1, 200, false},
        {"other wrap flag", [](object*) {}, 0, 200, false},
        {"other width", [](object*) {}, 1, 150, false},
        {"font size", [](object* f) { jbox_setfontsize(reinterpret_cast<t_jbox*>(textfield_get_owner(f)), 30); }, 1,
         200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answered(1, 200);
        ASSERT_NE(tf->cache, nullptr);
        ASSERT_NE(tf->cache->font, nullptr);
        tf->cache->width = sentinel;
        c.between(b->b_textfield);
        EXPECT_EQ(answered(c.wrap, c.width) == sentinel, c.hit);
    }
}

// The same text changes nothing and tells nobody; a new one is kept in a buffer of its size and
// is announced to the box and, through the patcher, to its views.
TEST_F(TextField, SetTextTellsTheBoxAndThePatcherOfChangesOnly)
{
    auto* owner = reinterpret_cast<Owner*>(make("testtextbox", "", 80));
    ASSERT_NE(owner, nullptr);
    object* tf = owner->b.b_textfield;
    heard.clear();
    EXPECT_EQ(textfield_settext(nullptr, "x"), -1);
    EXPECT_EQ(textfield_settext(tf, nullptr), -1);

    const std::string longer(100, 'w');
    ASSERT_EQ(textfield_settext(tf, longer.c_str()), 0);
    EXPECT_EQ(owner->changes, 1);
    // The box was resized to the text first.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "textchanged");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "textchanged"), 1);
    char* text = nullptr;
    t_atom_long capacity = 0;
    object_method(tf, sym("gettextptr"), &text, &capacity);
    EXPECT_EQ(capacity, 100);
    EXPECT_EQ(text, longer);

    heard.clear();
    EXPECT_EQ(textfield_settext(tf, longer.c_str()), 0);
    EXPECT_EQ(owner->changes, 1);
    EXPECT_TRUE(heard.empty());
}

// Fitting the box to its text: an empty text keeps a wide enough width; an edited box grows to
// the visible canvas only with the preference and its own attribute on, else only its height
// follows the text.
TEST_F(TextField, TheBoxFitsItsText)
{
    t_jbox* wide = make("newobj", "", 80);
    t_jbox* narrow = make("newobj", "", 2);
    ASSERT_TRUE(wide && narrow);
    double least_w = 0;
    double w = 80;
    double h = 22;
    textfield_getlayoutinfo(narrow->b_textfield, 1, &w, &h, nullptr, &least_w, nullptr);
    textfield_sizeboxtofittext(wide->b_textfield, sym("patching_rect"), 0, 500);
    textfield_sizeboxtofittext(narrow->b_textfield, sym("patching_rect"), 0, 500);
    EXPECT_EQ(rect(wide).width, 80);
    EXPECT_EQ(rect(narrow).width, least_w);

    const std::string text = "a long line of words that does not fit the box of sixty units";
    struct Case {
        const char* name;
        t_atom_long preference;
        char attribute;
        bool grows;
    };
    const Case cases[] = {
        {"both on", 1, 1, true},
        {"preference off", 0, 1, false},
        {"attribute off", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_jbox* b = make("newobj", "", 60);
        ASSERT_NE(b, nullptr);
        textfield_set_autofixwidth_preference(c.preference);
        object_attr_setchar(b->b_textfield, sym("autofixwidth"), c.attribute);
        object_method(b->b_textfield, sym("seteditview"), view);
        const double before = rect(b).height;
        textfield_settext(b->b_textfield, text.c_str());
        if (c.grows) {
            // The box at x 50 grows up to 5 units short of the canvas's right edge at 200.
            EXPECT_LE(rect(b).width, 145);
            EXPECT_GT(rect(b).width, 120);
        } else {
            EXPECT_EQ(rect(b).width, 60);
            EXPECT_GT(rect(b).height, before);
        }
        object_method(b->b_textfield, sym("seteditview"), nullptr);
    }
}

// Layout attributes drop the measurement and are announced to the patcher's views; drawing ones
// are only announced; the others neither.
TEST_F(TextField, AttributeChangesAreAnnouncedByKind)
{
    t_jbox* b = make("newobj", "+ 1", 80);
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* name;
        bool dropped;
        bool announced;
    };
    const Case cases[] = {
        {"textmargins", true, true}, {"wordwrap", true, true},   {"justification", true, true},
        {"textcolor", false, true},  {"readonly", false, true},  {"underline", false, true},
        {"editonclick", false, true}, {"selectallonedit", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double h = 0;
        measure(b, 200, &h);
        ASSERT_NE(field(b)->cache, nullptr);
        ASSERT_NE(field(b)->cache->font, nullptr);
        heard.clear();
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_attr_getvalueof(b->b_textfield, sym(c.name), &ac, &av);
        object_attr_setvalueof(b->b_textfield, sym(c.name), ac, av);
        sysmem_freeptr(av);
        EXPECT_EQ(field(b)->cache->font == nullptr, c.dropped);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), c.name) == 1, c.announced);
    }
}

// Each one-byte attribute reaches its own field of the textfield, and no other.
TEST_F(TextField, EachCharAttributeSetsItsOwnField)
{
    t_jbox* b = make("newobj", "+ 1", 80);
    ASSERT_NE(b, nullptr);
    auto* tf = field(b);
#define KIV_TEST_TF_FIELD(n) {#n, &tf->n}
    const struct {
        const char* name;
        char* field;
    } cases[] = {
        KIV_TEST_TF_FIELD(editwhenunlocked), KIV_TEST_TF_FIELD(editonclick),  KIV_TEST_TF_FIELD(selectallonedit),
        KIV_TEST_TF_FIELD(noactivate),       KIV_TEST_TF_FIELD(readonly),     KIV_TEST_TF_FIELD(wordwrap),
        KIV_TEST_TF_FIELD(useellipsis),      KIV_TEST_TF_FIELD(autoscroll),   KIV_TEST_TF_FIELD(wantsreturn),
        KIV_TEST_TF_FIELD(wantstab),         KIV_TEST_TF_FIELD(autofixwidth), KIV_TEST_TF_FIELD(underline),
        KIV_TEST_TF_FIELD(ownertextcolor),
    };
#undef KIV_TEST_TF_FIELD
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> before;
        for (const auto& o : cases)
            before.push_back(*o.field);
        const char value = *c.field ? 0 : 1;
        EXPECT_EQ(object_attr_setchar(b->b_textfield, sym(c.name), value), 0);
        EXPECT_EQ(object_attr_getchar(b->b_textfield, sym(c.name)), value);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(*cases[i].field, &cases[i] == &c ? value : before[i]) << cases[i].name;
    }
}

}  // namespace
