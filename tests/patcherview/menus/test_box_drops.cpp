// Which drop actions a box offers: attribute and message drags, refused names, and colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "../component/component_fixture.h"
#include "kiv/attrargs.h"
#include "kiv/jbox_menus.h"
#include "kiv/dictionary.h"
#include "kiv/jdrag.h"
#include "kiv/jediting.h"
#include "objects/app_interfaces.h"

namespace kiv::test {
namespace {

// An object being dragged. Its name is fetched through the "getname" method, while the role and
// label are read as attributes.
struct tdropped {
    object ob;
    symbol* name;
    symbol* dragrole;
    symbol* label;
};

// The name goes out through the pointer; the return value carries nothing.
void* tdropped_getname(tdropped* x, symbol** name)
{
    *name = x->name;
    return nullptr;
}

kivclass* dropped_class()
{
    using kiv::objects::as_method;
    // The static initialiser registers the class once per process, and each later drag reuses it.
    static kivclass* c = [] {
        kivclass* k = class_new("tdropped", nullptr, nullptr, sizeof(tdropped), nullptr, 0);
        class_addmethod(k, as_method(&tdropped_getname), "getname", atomtype_cant, 0);
        // With null accessors the attribute works straight on the struct field at this offset, so
        // drag() only has to assign x->dragrole and x->label.
        class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdropped, dragrole)));
        class_addattr(k, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr, offsetof(tdropped, label)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Gives each test an unlocked view with one box, b, at 20, 20, and a helper that builds a drag
// from plain names. The objects made for a drag belong to the fixture and outlive the drag's own
// items.
class BoxDropTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        jdrag_initclass();
        // Drops are tried on an unlocked view, the state that goes with the "acceptsdrag_unlocked"
        // method which one test below adds to its class.
        object_attr_setlong(view, gensym("locked"), 0);
        ASSERT_EQ(object_attr_getlong(view, gensym("locked")), 0);
        b = reinterpret_cast<t_jbox*>(boxAt(20, 20));
        jbox_register_drag(object_class(b));
        // The box's colour as colour attributes are declared.
        class_attr_addattr_parse(object_class(b), "color", "style", gensym("symbol"), 0, "rgba");
    }
    void TearDown() override
    {
        jdrag_new();  // frees the previous drag's items
        // The sources go only after the drag's items, which were built from them, and before the
        // base fixture takes down the patcher.
        for (object* o : made)
            object_free(o);
        ComponentTest::TearDown();
    }
    // Replaces the box with one of a class of its own, made once with these methods: methods
    // added stay with a class for the process, and the other cases' boxes must not have them.
    void use_own_class(const char* name, const std::function<void(kivclass*)>& add_methods)
    {
        // Found again when the same class name is used a second time in one process, so the
        // methods and the drag registration are added only once.
        kivclass* c = class_findbyname(gensym("box"), gensym(name));
        if (!c) {
            c = tbox_class(name);
            add_methods(c);
            jbox_register_drag(c);
        }
        // The plain box is removed first, which leaves the new one as the patcher's only box. The
        // deletion test relies on this when it expects no first object at the end.
        jpatcher_deleteobj(p, b);
        Spec s;
        s.x = 20, s.y = 20, s.w = 60;
        s.cls = name;
        b = reinterpret_cast<t_jbox*>(box(s));
        // A failed assertion leaves only this helper, not the test, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(object_class(b), c);
    }
    // Starts a new drag with one source per name, all with the same role and label. Because
    // jdrag_new frees the items of the drag before, a test has to finish with one drag before it
    // asks for the next.
    t_jdrag* drag(std::vector<const char*> names, const char* role, const char* label = "")
    {
        t_jdrag* d = jdrag_new();
        for (const char* n : names) {
            auto* x = static_cast<tdropped*>(object_alloc(dropped_class()));
            x->name = gensym(n);
            x->dragrole = gensym(role);
            x->label = gensym(label);
            // Recorded here so that TearDown can free it.
            made.push_back(&x->ob);
            jdrag_addsource(d, &x->ob, nullptr);
        }
        return d;
    }
    // The box under test. A test that deletes it must also set this to null.
    t_jbox* b = nullptr;
    // Owns the dragged objects until TearDown, including those a test makes without drag().
    std::vector<object*> made;
};

TEST_F(BoxDropTest, AttributesConnectAnAttributeBoxMethodsAMessageBoxOthersAreRefused)
{
    // accepted serves as both the expected return value and the expected number of actions. One
    // unknown name refuses the whole drag: "patching_rect" with "frobnicate" gives 0. Several
    // known names still share one action, so even 3000 copies of "patching_rect" give 1, not 3000.
    const struct {
        std::vector<const char*> names;
        const char* role;
        t_atom_long accepted;
    } cases[] = {
        {{"patching_rect", "patching_position"}, "message", 1},  // all attributes
        {{"int"}, "message", 1},                      // a method of the class
        {{"patching_rect", "frobnicate"}, "attribute", 0},
        {{}, "message", 0},
        // Names are compared whole, never parsed: quotes, "@" and blanks match nothing.
        {{"\"patching_rect\""}, "message", 0},
        {{"@patching_rect"}, "message", 0},
        {{"patching_rect 1 2"}, "attribute", 0},
        {std::vector<const char*>(3000, "patching_rect"), "message", 1},
    };
    for (const auto& k : cases) {
        // back() on an empty vector is undefined, so the case without names needs a label of its
        // own.
        SCOPED_TRACE(k.names.empty() ? "none" : k.names.back());
        t_jdrag* d = drag(k.names, k.role);
        EXPECT_EQ(jbox_acceptsdrag(b, d, reinterpret_cast<object*>(view)), k.accepted);
        EXPECT_EQ(jdrag_actioncount(d), k.accepted);
    }
}

TEST_F(BoxDropTest, ColourOffersOneSetPerRgbaAttributeAndAsksUnlessTheLabelMatches)
{
    // The label "nothing" matches no colour attribute, so the drop cannot pick one by itself and
    // forcemenu is 1. With the label "color" below, which is the name of the attribute declared in
    // SetUp, it is 0.
    t_jdrag* unmatched = drag({"red"}, "color", "nothing");
    ASSERT_EQ(jbox_acceptsdrag(b, unmatched, reinterpret_cast<object*>(view)), 1);
    // A lower bound only, since the box's class may have more colour attributes than the one SetUp
    // declares.
    EXPECT_GE(jdrag_actioncount(unmatched), 1);
    EXPECT_EQ(object_attr_getlong(unmatched, gensym("forcemenu")), 1);

    t_jdrag* matched = drag({"red"}, "color", "color");
    ASSERT_EQ(jbox_acceptsdrag(b, matched, reinterpret_cast<object*>(view)), 1);
    EXPECT_EQ(object_attr_getlong(matched, gensym("forcemenu")), 0);
}

TEST_F(BoxDropTest, HighlightFollowsEnterAndExit)
{
    jbox_dragenter(b);
    EXPECT_EQ(b->b_draghover, 1);
    jbox_dragexit(b);
    EXPECT_EQ(b->b_draghover, 0);
}


// A drop action that deletes the box it was offered by.
void tbox_deleteme(object* box, t_jdrag*, long, object*, void*)
{
    // The patcher is found through the box, so the action needs nothing from the fixture.
    jpatcher_deleteobj(reinterpret_cast<t_jpatcher*>(jbox_get_patcher(box)), reinterpret_cast<t_jbox*>(box));
}

t_atom_long tbox_offer_delete(object* o, t_jdrag* drag, object*)
{
    // The symbol names the method that is called on the box when the action is carried out; here
    // that is tbox_deleteme.
    jdrag_add(drag, o, gensym("tdeleteme"), "Delete", nullptr);
    return 1;
}

// The box its own drop action deleted is left alone afterwards.
TEST_F(BoxDropTest, BoxDeletedByItsOwnDropIsNotTouchedAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(use_own_class("tbox_deleting", [](kivclass* c) {
        class_addmethod(c, kiv::objects::as_method(&tbox_deleteme), "tdeleteme", atomtype_cant, 0);
        class_addmethod(c, kiv::objects::as_method(&tbox_offer_delete), "acceptsdrag_unlocked", atomtype_cant, 0);
    }));
    t_jdrag* d = drag({"x"}, "other");
    ASSERT_EQ(jbox_acceptsdrag(b, d, reinterpret_cast<object*>(view)), 1);
    // Turns the highlight on, so that the drop starts with state on the box that would normally be
    // put back, which must not happen once the box is gone.
    jbox_dragenter(b);
    jbox_dragdrop(b, d, reinterpret_cast<object*>(view), nullptr, 10, 10);
    // The pointer is stale after the drop, so the result is checked by asking the patcher, which
    // should have no objects left.
    b = nullptr;
    EXPECT_EQ(jpatcher_get_firstobject(reinterpret_cast<object*>(p)), nullptr);
}

// Reference information that lists "size" and "shade" as the attributes of every class.
class ReferencePages : public kiv::CoreInterface {
public:
    // Builds a dictionary whose "attributes" entry is a second dictionary. The attribute names are
    // the keys of that inner one, which is where the lookup has to find "size" and "shade".
    ReferencePages()
    {
        info = dictionary_new();
        t_dictionary* attrs = dictionary_new();
        dictionary_appendlong(attrs, gensym("size"), 1);
        dictionary_appendlong(attrs, gensym("shade"), 1);
        dictionary_appenddictionary(info, gensym("attributes"), reinterpret_cast<object*>(attrs));
    }
    ~ReferencePages() { object_free(info); }
    void object_poststring(object*, long, long, const char*) override {}
    // The class name is ignored, so any class gets the same answer. The dictionary still belongs
    // to this object and is freed in its destructor, so whoever asks must not free it.
    t_dictionary* object_refpage_get_class_info_fromclassname(symbol*) override { return info; }
    t_dictionary* info = nullptr;
};

struct twusk {
    object ob;
};

// Serves as the "dragtarget" method: the drop is judged against the object returned here instead
// of the box alone.
object* wusk_target(object*, void*)
{
    // Made once and kept for the whole process, so it is not entered in the fixture's list of
    // objects to free.
    static object* target = [] {
        kivclass* k = class_new("twusk", nullptr, nullptr, sizeof(twusk), nullptr, 0);
        class_register(gensym("wusk"), k);
        return static_cast<object*>(object_alloc(k));
    }();
    return target;
}

// A target of the "wusk" namespace takes its attribute names from the reference information.
TEST_F(BoxDropTest, WuskTargetAcceptsTheAttributesItsReferenceLists)
{
    ASSERT_NO_FATAL_FAILURE(use_own_class("tbox_wusk", [](kivclass* c) {
        class_addmethod(c, kiv::objects::as_method(&wusk_target), "dragtarget", atomtype_cant, 0);
    }));
    ReferencePages pages;
    kiv::CoreInterface* previous = kiv::core_interface();
    kiv::set_core_interface(&pages);
    // Names may come from the reference information or from the box. "size" and "shade" are known
    // only through the first and "patching_rect" only through the second, while "frobnicate" is in
    // neither and refuses the drag.
    const struct {
        std::vector<const char*> names;
        t_atom_long accepted;
    } cases[] = {
        {{"size", "shade"}, 1},          // both listed
        {{"patching_rect"}, 1},          // an attribute of the box the target stands for
        {{"size", "frobnicate"}, 0},     // one unknown name
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.names.back());
        t_jdrag* d = drag(k.names, "attribute");
        EXPECT_EQ(jbox_acceptsdrag(b, d, reinterpret_cast<object*>(view)), k.accepted);
        EXPECT_EQ(jdrag_actioncount(d), k.accepted);
    }
    // Put back before pages is destroyed, or the global interface pointer would dangle. The loop
    // uses only EXPECT checks, so a failed case still reaches this line.
    kiv::set_core_interface(previous);
}

// A colour being dragged: four components, and for a dynamic colour its name and on flag.
struct tswatch {
    object ob;
    symbol* dragrole;
    long dynamicMode;
    symbol* dynamicName;
    long dynamicOn;
    // The number of elements in color. The array attribute takes its length from this field, so it
    // has to be filled in along with the values.
    long colorCount;
    double color[4];
};

// One line per call of the "tint" setter, so the number of entries also tells how often it was
// called.
std::vector<std::string>& set_values()
{
    static std::vector<std::string> v;
    return v;
}

// Setter for "tint" that writes its arguments as one line. Symbols keep their name and numbers are
// cut to four characters, so 0.5 becomes "0.500000" and then "0.50". Integers are read as floats
// too, which is why an on flag of 1 shows up as "1.00".
t_kiv_err record_tint(object*, void*, t_atom_long ac, atom* av)
{
    std::string line;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (!line.empty())
            line += ' ';
        if (atom_gettype(av + i) == atomtype_symbol)
            line += atom_getsym(av + i)->name;
        else
            line += std::to_string(atom_getfloat(av + i)).substr(0, 4);
    }
    set_values().push_back(line);
    return 0;
}

TEST_F(BoxDropTest, DroppedColourSetsFourValuesOrSixForADynamicColour)
{
    static kivclass* swatch = [] {
        kivclass* k = class_new("tswatch", nullptr, nullptr, sizeof(tswatch), nullptr, 0);
        class_addattr(k, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(tswatch, dragrole)));
        class_addattr(k, attr_offset_new("dynamic_mode", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(tswatch, dynamicMode)));
        class_addattr(k, attr_offset_new("dynamic_name", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(tswatch, dynamicName)));
        class_addattr(k, attr_offset_new("dynamic_on", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(tswatch, dynamicOn)));
        // Two offsets are needed for an array attribute: one for the element count and one for the
        // data, which holds up to four values.
        class_addattr(k, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr,
                                               offsetof(tswatch, colorCount), offsetof(tswatch, color)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    // Added to this one box and not to its class, so boxes in other tests do not get a "tint"
    // attribute.
    object_addattr(b, attribute_new("tint", gensym("atom"), 0, nullptr, kiv::objects::as_method(&record_tint)));
    // A plain colour sends its four components. A dynamic one sends the name "accent" and the on
    // flag after them, which makes six values.
    const struct {
        long dynamic;
        const char* expected;
    } cases[] = {{0, "0.25 0.50 0.75 1.00"}, {1, "0.25 0.50 0.75 1.00 accent 1.00"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.expected);
        set_values().clear();
        auto* x = static_cast<tswatch*>(object_alloc(swatch));
        x->dragrole = gensym("color");
        x->dynamicMode = k.dynamic;
        x->dynamicName = gensym("accent");
        x->dynamicOn = 1;
        x->colorCount = 4;
        const double rgba[4] = {0.25, 0.5, 0.75, 1};
        std::copy(rgba, rgba + 4, x->color);
        made.push_back(&x->ob);
        t_jdrag* d = jdrag_new();
        jdrag_addsource(d, &x->ob, nullptr);
        // Applies the colour straight to the named attribute, without going through the offer of
        // actions first.
        jbox_drag_applycolor(b, d, 0, reinterpret_cast<object*>(view), gensym("tint"));
        // Comparing the whole list also proves that the setter ran exactly once for the drop.
        EXPECT_EQ(set_values(), std::vector<std::string>{k.expected});
    }
}

}  // namespace
}  // namespace kiv::test
