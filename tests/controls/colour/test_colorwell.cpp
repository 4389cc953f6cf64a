// The colour well box in a patcher: its popup toggling and reopening guard, its notifications,
// its drag and drag image, how it follows the view, and the icon recolouring of its swatch.
#include "colour/colorwell_internal.h"
#include "colour_fixture.h"
#include "kiv/dictformat.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jcolorwell.h"
#include "kiv/jdialog.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"

namespace kiv::test::colour {
namespace {

using kiv::controls::colour::ColorWellComponent;
using kiv::controls::colour::t_colorwell;

// Records the names of the notifications of the objects it listens to.
struct tlistener {
    object ob;
};
std::vector<std::string>& heard()
{
    static std::vector<std::string> log;
    return log;
}
void tlistener_notify(tlistener*, symbol*, symbol* msg, void*, void*)
{
    if (msg != gensym("attr_modified"))
        heard().push_back(msg->name);
}

class ColourWell : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        style_initclass();
        jdrag_initclass();
        colorpopup_initclass();
        colorwell_initclass();
        if (!class_findbyname(gensym("nobox"), gensym("tlistener"))) {
            kivclass* c = class_new("tlistener", nullptr, nullptr, sizeof(tlistener), nullptr, 0);
            class_addmethod(c, as_method(&tlistener_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
    }

    static void TearDownTestSuite() { colorpopup_freepalettes(); }

    void SetUp() override
    {
        heard().clear();
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        listener = make("tlistener");
    }

    void TearDown() override
    {
        while (object* p = colorpopup_current())
            object_free(p);
        object_free(patcher);
        object_free(listener);
    }

    t_colorwell* well(const char* attrs = "")
    {
        auto* w = static_cast<t_colorwell*>(
            newobject_sprintf(patcher, "@kivclass colorwell @patching_rect 10 10 20 20 @color 0.2 0.4 0.6 1 %s", attrs));
        if (w)
            object_attach_byptr_register(listener, w, gensym("nobox"));
        return w;
    }

    static void send(t_colorwell* w, const char* msg, void* a = nullptr)
    {
        object_method(w, gensym(msg), a);
    }

    object* patcher = nullptr;
    object* listener = nullptr;
};

TEST_F(ColourWell, MadeOnlyFromADictionary)
{
    EXPECT_EQ(object_new_typed(gensym("box"), gensym("colorwell"), 0, nullptr), nullptr);
    t_colorwell* w = well();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->colorattrname, gensym("color"));
    EXPECT_EQ(w->popupoffset, 4);
    EXPECT_EQ(colour_of(&w->b.b_ob, "color"), (std::vector<double>{0.2, 0.4, 0.6, 1}));
}

TEST_F(ColourWell, ShowPopupTogglesAndTheClosingClickDoesNotReopen)
{
    t_colorwell* w = well();
    ASSERT_NE(w, nullptr);
    ColorWellComponent component(w);
    w->component = &component;

    component.showColorPopup();
    ASSERT_NE(w->popup, nullptr);
    EXPECT_EQ(colorpopup_current(), w->popup);
    EXPECT_TRUE(component.popupShowing());
    EXPECT_EQ(heard(), (std::vector<std::string>{"popupshowing"}));

    // The second request closes it; the well hears of it and keeps the time.
    send(w, "showpopup");
    EXPECT_EQ(w->popup, nullptr);
    EXPECT_EQ(colorpopup_current(), nullptr);
    EXPECT_FALSE(component.popupShowing());
    EXPECT_GT(w->popupclosetime, 0);

    // A click released right after the popup closed does not open it again; a later one does.
    component.showColorPopup();
    EXPECT_EQ(w->popup, nullptr);
    w->popupclosetime -= 600;
    component.showColorPopup();
    EXPECT_NE(w->popup, nullptr);
    object_free(w->popup);
    EXPECT_EQ(w->popup, nullptr);
    w->component = nullptr;
}

TEST_F(ColourWell, NotificationsOfPopupChoices)
{
    t_colorwell* w = well();
    ASSERT_NE(w, nullptr);
    jdialog_settestmode(1);

    send(w, "updatecolor_dynamic", gensym("live_control_fg"));
    send(w, "updatecolor_dynamic", gensym("live_control_fg"));
    EXPECT_EQ(heard(), (std::vector<std::string>{"colorchange_dynamic"}));
    EXPECT_EQ(w->dynamiccolor_on, 1);

    // A plain colour turns the dynamic colour off, so the same name counts again.
    heard().clear();
    t_jrgba red{1, 0, 0, 1};
    send(w, "updatecolor", &red);
    send(w, "updatecolor_dynamic", gensym("live_control_fg"));
    EXPECT_EQ(heard(), (std::vector<std::string>{"colorchange", "colorchange_dynamic"}));
    EXPECT_EQ(colour_of(&w->b.b_ob, "color"), (std::vector<double>{1, 0, 0, 1}));

    // "set" stores only when asked and announces only when asked.
    heard().clear();
    t_fillspec fill{};
    fill.color = t_jrgba{0, 1, 0, 1};
    object_method(w, gensym("set"), &fill, reinterpret_cast<void*>(0), reinterpret_cast<void*>(1));
    EXPECT_EQ(colour_of(&w->b.b_ob, "color"), (std::vector<double>{1, 0, 0, 1}));
    object_method(w, gensym("set"), &fill, reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
    EXPECT_EQ(colour_of(&w->b.b_ob, "color"), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(heard(), (std::vector<std::string>{"colorchanged"}));

    // The popup's own drags are bracketed through "colornotify".
    heard().clear();
    send(w, "colornotify", gensym("colorwell_begintransaction"));
    send(w, "colornotify", gensym("colorwell_endtransaction"));
    EXPECT_EQ(heard(), (std::vector<std::string>{"colorwell_begintransaction", "colorwell_endtransaction"}));
    jdialog_settestmode(0);
}

TEST_F(ColourWell, DragOnlyWhenDraggableAndItsImage)
{
    t_colorwell* fixed = well();
    t_colorwell* draggable = well("@draggable 1 @color 1 0 0 1");
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(draggable, nullptr);
    ColorWellComponent still(fixed);
    EXPECT_TRUE(still.dragDescription().isEmpty());

    ColorWellComponent moving(draggable);
    const juce::String description = moving.dragDescription();
    t_jdrag* drag = jdrag_fromstring(description.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), &draggable->b.b_ob);

    moving.setSize(20, 20);
    const juce::Image image = moving.dragImage();
    ASSERT_EQ(image.getWidth(), 20);
    const juce::Colour corner = image.getPixelAt(0, 0);
    EXPECT_EQ(corner.getAlpha(), 229);
    EXPECT_NEAR(corner.getRed(), 83, 2);
    EXPECT_NEAR(corner.getGreen(), 88, 2);
    EXPECT_NEAR(corner.getBlue(), 95, 2);
    const juce::Colour centre = image.getPixelAt(10, 10);
    EXPECT_EQ(centre.getAlpha(), 229);
    EXPECT_NEAR(centre.getRed(), 255, 2);
    EXPECT_NEAR(centre.getGreen(), 0, 2);
}

// A view may keep the component a while after the box has gone (freed with its popup open):
// the component then paints, clicks and goes without touching the box.
TEST_F(ColourWell, ComponentOutlivingItsBoxLeavesItAlone)
{
    t_colorwell* w = well("@draggable 1");
    ASSERT_NE(w, nullptr);
    auto component = std::make_unique<ColorWellComponent>(w);
    w->component = component.get();
    component->setSize(20, 20);
    send(w, "showpopup");
    ASSERT_NE(w->popup, nullptr);
    object_free(w);
    EXPECT_EQ(colorpopup_current(), nullptr);

    juce::Image image(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(image);
    component->paint(g);
    EXPECT_TRUE(component->dragDescription().isEmpty());
    component->showColorPopup();
    EXPECT_EQ(colorpopup_current(), nullptr);
    component.reset();
}

// The panel goes to another well and back: the first well's proxy serves it again, and no
// proxy is left behind (the leak check of the run sees one).
TEST_F(ColourWell, PanelTakenByAnotherWellAndBack)
{
    colorpanel_initclass();
    t_colorwell* a = well();
    t_colorwell* b = well();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const long testmode = jdialog_gettestmode();
    jdialog_settestmode(0);
    const t_jrgba red{1, 0, 0, 1};
    send(a, "updatecolor", const_cast<t_jrgba*>(&red));
    object* first = &a->proxy->ob;
    send(b, "updatecolor", const_cast<t_jrgba*>(&red));
    EXPECT_EQ(colorpanel_get()->target, &b->proxy->ob);
    EXPECT_TRUE(std::find(heard().begin(), heard().end(), "colorwell_stop") != heard().end());
    send(a, "updatecolor", const_cast<t_jrgba*>(&red));
    EXPECT_EQ(colorpanel_get()->target, first);
    object_free(a);
    object_free(b);
    EXPECT_EQ(colorpanel_get()->target, nullptr);
    jdialog_settestmode(testmode);
}

// A view whose patching-rect reading the well follows.
TEST_F(ColourWell, OnlyAHorizontalMoveOfTheViewMovesTheOpenPopup)
{
    t_colorwell* w = well();
    ASSERT_NE(w, nullptr);
    object* view = make("patcherview");
    send(w, "patcherview_vis", view);
    send(w, "showpopup");
    ASSERT_NE(w->popup, nullptr);
    const t_rect placed = w->popuprect;
    void* rect = attribute_new("rect", gensym("float64"), 0, nullptr, nullptr);

    t_rect r{10, 10, 20, 20};
    jbox_set_rect_for_view(&w->b.b_ob, view, &r);
    object_method(w, gensym("notify"), gensym("nobox"), gensym("attr_modified"), view, rect);
    EXPECT_EQ(w->popuprect.x, 10);
    EXPECT_NE(w->popuprect.x, placed.x);

    // Scrolled vertically: the box's left edge in the view is unchanged.
    r.y = 50;
    jbox_set_rect_for_view(&w->b.b_ob, view, &r);
    object_method(w, gensym("notify"), gensym("nobox"), gensym("attr_modified"), view, rect);
    EXPECT_EQ(w->popuprect.y, 10);

    r.x = 40;
    jbox_set_rect_for_view(&w->b.b_ob, view, &r);
    object_method(w, gensym("notify"), gensym("nobox"), gensym("attr_modified"), view, rect);
    EXPECT_EQ(w->popuprect.x, 40);
    EXPECT_EQ(w->popuprect.y, 50);

    object_free(rect);
    send(w, "patcherview_invis", view);
    object_free(view);
}

// Opaque black of an icon becomes the fill; a translucent colour shows over black in the upper
// half and over white in the lower, with nothing between.
TEST(ColourWellIcon, TranslucentColourSplitsHard)
{
    const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                      "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#000000\"/></svg>";
    std::unique_ptr<juce::XmlElement> xml = juce::XmlDocument::parse(svg);
    ASSERT_NE(xml, nullptr);
    std::unique_ptr<juce::Drawable> icon = juce::Drawable::createFromSVG(*xml);
    ASSERT_NE(icon, nullptr);

    const t_jrgba half_red{1, 0, 0, 0.5};
    t_fillspec unused{};
    t_dictionary* black = kiv::controls::colour::colorwell_blackfill(half_red, unused, false);
    std::unique_ptr<juce::Drawable> copy =
        kiv::controls::colour::colorwell_remap(icon.get(), black, juce::Colours::white);
    object_free(black);
    ASSERT_NE(copy, nullptr);
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g(image);
        copy->drawWithin(g, juce::Rectangle<float>(0, 0, 40, 40), juce::RectanglePlacement(36), 1.0f);
    }
    const juce::Colour top = image.getPixelAt(20, 18), bottom = image.getPixelAt(20, 21);
    const juce::Colour first = image.getPixelAt(20, 0), last = image.getPixelAt(20, 39);
    EXPECT_EQ(first, top);
    EXPECT_EQ(last, bottom);
    EXPECT_NEAR(top.getRed(), 128, 2);
    EXPECT_NEAR(top.getGreen(), 0, 2);
    EXPECT_NEAR(bottom.getRed(), 255, 2);
    EXPECT_NEAR(bottom.getGreen(), 128, 3);
    EXPECT_EQ(top.getAlpha(), 255);

    // An opaque colour is the plain colour.
    const t_jrgba blue{0, 0, 1, 1};
    t_dictionary* plain = kiv::controls::colour::colorwell_blackfill(blue, unused, false);
    symbol* type = nullptr;
    dictionary_getsym(plain, gensym("type"), &type);
    EXPECT_EQ(type, gensym("color"));
    object_free(plain);
}

}  // namespace
}  // namespace kiv::test::colour
