// The host colour table that parameter boxes and their context menus read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/param_colors.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/remote/remote_server_fixture.h"
#include "support/patcher_layer.h"

namespace kiv::test {
namespace {

// Accepted names come with the "arvo_" prefix and without it. The two refused ones show that a
// name must match as a whole: a known name with more text after it fails, and so does the bare
// prefix.
TEST(HostColors, NamesWithOrWithoutThePrefixGiveTheDefaultOthersFailOpaque)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    const struct {
        const char* name;
        t_kiv_err answer;
        // What the colour holds after the call; for a refused name that is the starting colour
        // from the loop with its alpha raised to 1.
        t_jrgba colour;
    } cases[] = {
        {"control_fg", 0, {0, 0, 0, 1}},
        {"selection", 0, {199 / 255.0, 237 / 255.0, 1, 1}},
        {"arvo_value_arc", 0, {109 / 255.0, 215 / 255.0, 1, 1}},
        {"input_curve_color", 0, {1, 1, 1, 38 / 255.0}},
        // Not a host colour: opaque, red, green and blue as they were.
        {"control_fg_but_not", -1, {0.25, 0.5, 0.75, 1}},
        {"arvo_", -1, {0.25, 0.5, 0.75, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Alpha starts at 0, so a 1 after a refused lookup proves that the call wrote it, while
        // the uneven red, green and blue show that they were left alone.
        t_jrgba out{0.25, 0.5, 0.75, 0};
        EXPECT_EQ(object_parameter_color_get(nullptr, gensym(k.name), &out), k.answer);
        EXPECT_DOUBLE_EQ(out.red, k.colour.red);
        EXPECT_DOUBLE_EQ(out.green, k.colour.green);
        EXPECT_DOUBLE_EQ(out.blue, k.colour.blue);
        EXPECT_DOUBLE_EQ(out.alpha, k.colour.alpha);
    }
}

TEST(HostColors, RowsByIndexAndOutsideTheTable)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    // The last valid row is 70. The checks at 70 and 71, here and in NamesAndIndices, rest on this
    // count and have to change with it.
    ASSERT_EQ(arvo_default_color_count(), 71);
    EXPECT_STREQ(arvo_default_color_string(0), "surface_bg");
    EXPECT_STREQ(arvo_default_color_string(70), "arranger_grid_tiles");
    EXPECT_STREQ(arvo_default_color_string(71), "");
    EXPECT_STREQ(arvo_default_color_string(-1), "");
    t_jrgba c{1, 1, 1, 1};
    // The call hands back the pointer it was given, besides filling the colour behind it.
    EXPECT_EQ(arvo_default_color_rgba(&c, 22), &c);
    EXPECT_DOUBLE_EQ(c.green, 237 / 255.0);
    // c still holds row 22 here, so a sum of 0 shows that an index outside the table clears the
    // colour, alpha included, instead of leaving it as it was.
    arvo_default_color_rgba(&c, 71);
    EXPECT_DOUBLE_EQ(c.red + c.green + c.blue + c.alpha, 0);
}

// A theme manager that records the messages it gets, bound to "thememanager" while it lives;
// the host's colours are forgotten afterwards.
struct ThemeManagerStub {
    // The object header comes first, so the memory from object_alloc serves both as an object and
    // as a t_stub. The log pointer refers to the vector of the enclosing stub and is not owned.
    struct t_stub {
        object ob;
        std::vector<std::string>* log;
    };
    // Registered as atomtype_gimme for both messages, so the message's own name arrives as s and
    // one function can log either.
    static void record(t_stub* x, symbol* s, long, atom*) { x->log->push_back(s->name); }

    ThemeManagerStub()
    {
        // The class is registered when the first stub is made; the static keeps it for later stubs
        // in the same process, so its name is not registered twice.
        static kivclass* c = [] {
            kivclass* k = class_new("params_test_thememanager", nullptr, nullptr, sizeof(t_stub), nullptr, 0);
            for (const char* m : {"arvothemeupdatebegin", "arvothemeupdateend"})
                class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&record)), m, atomtype_gimme, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        stub_ = static_cast<t_stub*>(object_alloc(c));
        // Set before the binding below makes the object reachable, because record follows this
        // pointer without a check.
        stub_->log = &log;
        before_ = gensym("thememanager")->binding;
        gensym("thememanager")->binding = stub_;
        // The list is static and outlives a stub, so it is emptied here; otherwise the colours of
        // an earlier test would be counted in this one.
        themed().clear();
        // The setter captures nothing and cannot reach this stub, which is why it collects into
        // the static list. It copies the colour, so an entry does not depend on the caller's
        // storage.
        param_global_set_theme_colour_setter([](symbol* name, const t_jrgba* c) -> t_kiv_err {
            themed().push_back({name->name, *c});
            return 0;
        });
    }
    ~ThemeManagerStub()
    {
        // The setter and the binding are taken away before the object is freed, so that neither
        // the reset below nor a later test can send anything to a stub that is gone.
        param_global_set_theme_colour_setter(nullptr);
        gensym("thememanager")->binding = before_;
        object_free(stub_);
        // The host's colours are kept outside the stub. Without this reset they would carry over
        // into the next test, which expects row 6 at its default of 1, 181/255, 50/255.
        param_global_reset_current_colors();
    }
    // The theme colours set, in order.
    static std::vector<std::pair<std::string, t_jrgba>>& themed()
    {
        static std::vector<std::pair<std::string, t_jrgba>> t;
        return t;
    }
    std::vector<std::string> log;

private:
    t_stub* stub_;
    void* before_;
};

t_jrgba rgba_of(long row)
{
    t_jrgba c;
    arvo_default_color_rgba(&c, row);
    return c;
}

// EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, so callers write a component
// as the division n / 255.0 and not as a rounded decimal.
void expect_rgba(const t_jrgba& c, double r, double g, double b, double a)
{
    EXPECT_DOUBLE_EQ(c.red, r);
    EXPECT_DOUBLE_EQ(c.green, g);
    EXPECT_DOUBLE_EQ(c.blue, b);
    EXPECT_DOUBLE_EQ(c.alpha, a);
}

// The host's colours reach every lookup once "colors_changed" has them; only the host's own
// names are kept, with components held in 0..1.
TEST(HostColors, ColoursFromTheHostAnswerLookups)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeManagerStub manager;
    // Row 6 is the row of "control_selection". Its default is checked first, so that the blue
    // expected further down can only have come from the dictionary.
    expect_rgba(rgba_of(6), 1, 181 / 255.0, 50 / 255.0, 1);

    // Repeated calls give the same object, and it is bound to a symbol; the remote test further
    // down fetches it by that name.
    object* global = param_global_getinstance();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(param_global_getinstance(), global);
    EXPECT_EQ(gensym("param_global_instance")->binding, global);
    t_dictionary* d = dictionary_new();
    // A short list is filled up, not refused: missing colour components become 0 and a missing
    // alpha becomes 1, so {0.5} ends as 0.5, 0, 0, 1 and the empty list as opaque black.
    const struct {
        const char* key;
        std::vector<double> numbers;
    } sent[] = {
        {"control_selection", {0, 0, 1}}, {"value_arc", {0.5}}, {"control_bg", {2, -1, 0.5, 0.25}},
        {"led_bg", {}},                   {"not_a_host_colour", {1, 1, 1}},
        // Not a colour: the row keeps what it had.
        {"surface_bg", {std::nan(""), 0.5, 0.5}}, {"desktop", {0.5, std::nan(""), 0.5, 1}},
    };
    for (const auto& k : sent) {
        std::vector<atom> av(k.numbers.size());
        // For "led_bg" the vector is empty: the loop does nothing, and the append below gets a
        // count of 0 with a pointer that may be null.
        for (size_t i = 0; i < av.size(); ++i)
            atom_setfloat(&av[i], k.numbers[i]);
        dictionary_appendatoms(d, gensym(k.key), static_cast<long>(av.size()), av.data());
    }
    // A symbol where numbers are expected is no colour either, so this key must not reach the
    // table or the theme.
    dictionary_appendsym(d, gensym("meter_bg"), gensym("red"));
    object_method(global, gensym("colors_changed"), d);
    // The lookups below run after the dictionary is gone, so the colours have to be taken out of
    // it during the call.
    object_free(d);
    // One begin and one end enclose the whole batch, however many colours it carries.
    EXPECT_EQ(manager.log, (std::vector<std::string>{"arvothemeupdatebegin", "arvothemeupdateend"}));

    expect_rgba(rgba_of(6), 0, 0, 1, 1);
    const auto& themed = ThemeManagerStub::themed();
    // Eight keys were sent and four are passed on: "control_selection", "value_arc", "control_bg"
    // and the empty "led_bg". The unknown name, the symbol and the two lists with a NaN are
    // dropped.
    ASSERT_EQ(themed.size(), 4u);
    // The key was sent without the prefix; the theme is told the prefixed name.
    EXPECT_EQ(themed[0].first, "arvo_control_selection");
    expect_rgba(themed[0].second, 0, 0, 1, 1);
    EXPECT_EQ(themed[1].first, "arvo_value_arc");
    t_jrgba c{};
    EXPECT_EQ(object_parameter_color_get(nullptr, gensym("arvo_value_arc"), &c), 0);
    expect_rgba(c, 0.5, 0, 0, 1);
    // Sent as 2, -1, 0.5, 0.25: red is cut to 1 and green raised to 0, while blue and the given
    // alpha are in range and stay.
    expect_rgba(rgba_of(1), 1, 0, 0.5, 0.25);
    expect_rgba(rgba_of(23), 0, 0, 0, 1);
    expect_rgba(rgba_of(24), 40 / 255.0, 40 / 255.0, 40 / 255.0, 1);
    // One NaN rejects the whole colour: this row keeps its default although green and blue were
    // proper numbers.
    expect_rgba(rgba_of(0), 135 / 255.0, 135 / 255.0, 135 / 255.0, 1);
    expect_rgba(rgba_of(66), 129 / 255.0, 129 / 255.0, 129 / 255.0, 1);
    EXPECT_EQ(object_parameter_color_get(nullptr, gensym("not_a_host_colour"), &c), -1);

    // The defaults applied as the host's colours.
    param_global_initializecolors();
    expect_rgba(rgba_of(6), 1, 181 / 255.0, 50 / 255.0, 1);
}

// Writes what the console shows while it lives.
struct PostedLines : kiv::CoreInterface {
    // The object is the core interface from here until its destructor, which sets null and does
    // not bring back an earlier interface.
    PostedLines() { kiv::set_core_interface(this); }
    ~PostedLines() { kiv::set_core_interface(nullptr); }
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// A default that follows a host colour that the host did not send is reported.
TEST(HostColors, ARegisteredDefaultWithoutItsColourIsReported)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeManagerStub manager;
    // The three cases differ in their colour: "surface_bg" is sent below, "control_fg" is a row
    // that is not sent, and "not_a_row" is no row at all. The second is the one that must be
    // reported.
    param_global_register_default(gensym("jpatcher"), gensym("bgcolor"), gensym("surface_bg"), 0);
    param_global_register_default(gensym("jpatcher"), gensym("textcolor"), gensym("control_fg"), 0);
    param_global_register_default(gensym("jpatcher"), gensym("other"), gensym("not_a_row"), 0);
    t_dictionary* d = dictionary_new();
    atom grey;
    atom_setfloat(&grey, 0.5);
    dictionary_appendatoms(d, gensym("surface_bg"), 1, &grey);
    // Made after the registrations, so that the lines it collects begin with the colour change.
    PostedLines posted;
    param_global_colors_changed(param_global_getinstance(), d);
    object_free(d);
    // Registrations outlive the test. Left in place, they would add their own steps to the
    // transaction that a later test compares line by line.
    for (const char* attr : {"bgcolor", "textcolor", "other"})
        param_global_unregister_default(gensym(attr));
    int missing = 0;
    // Other console lines may come in between, so those without the phrase are skipped and not
    // counted as errors.
    for (const std::string& line : posted.lines) {
        if (line.find("missing colorname") == std::string::npos)
            continue;
        ++missing;
        // rfind with position 0 can match only at the start of the line, so a result of 0 means
        // that the line begins with this text.
        EXPECT_EQ(line.rfind("missing colorname in ColorsChanged(): control_fg", 0), 0u) << line;
    }
    EXPECT_EQ(missing, 1);
}

// The theme as the host colour table sees it while this lives: three colour names with labels,
// a defaults object and a style-override object that record what they are told, in one log.
struct ThemeServicesStub {
    struct t_recorder {
        object ob;
    };
    // Static, because the class methods and the service callbacks have no pointer to the stub; one
    // shared list also keeps the order of calls across both recorder objects.
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Each number follows a space and is printed with %g, which drops trailing zeros: 0.5, 0, 0, 1
    // becomes " 0.5 0 0 1", the form the expected lines use.
    static std::string floats(long ac, const atom* av)
    {
        std::string out;
        for (long i = 0; i < ac; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, " %g", static_cast<double>(atom_getfloat(av + i)));
            out += n;
        }
        return out;
    }
    static void initnameddefault(t_recorder*, symbol* classname, symbol* attr)
    {
        log().push_back(std::string("initnameddefault ") + classname->name + " " + attr->name);
    }
    // An attribute setter gets the attribute itself as its second argument, and the logged name is
    // read from there.
    static t_kiv_err set_colour(t_recorder*, void* attr, t_atom_long ac, atom* av)
    {
        log().push_back(std::string("set ") + static_cast<t_attr*>(attr)->name->name + floats(static_cast<long>(ac), av));
        return 0;
    }
    static void* style_setvalueof(t_recorder*, symbol* attr, symbol* classname, t_atom_long ac, atom* av)
    {
        log().push_back(std::string("style_setvalueof ") + attr->name + " " + classname->name +
                        floats(static_cast<long>(ac), av));
        return nullptr;
    }
    // One class plays both the defaults object and the style-override object. Which of them was
    // addressed shows in the kind of line: "initnameddefault" and "set" for the first,
    // "style_setvalueof" for the second.
    static kivclass* recorder_class()
    {
        static kivclass* c = [] {
            kivclass* k = class_new("params_test_theme_recorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
            class_addmethod(k, kiv::objects::as_method(&initnameddefault), "initnameddefault", atomtype_cant, 0);
            class_addmethod(k, kiv::objects::as_method(&style_setvalueof), "style_setvalueof", atomtype_cant, 0);
            class_addattr(k, attribute_new("bgcolor", gensym("atom"), 0, nullptr, kiv::objects::as_method(&set_colour)));
            class_register(gensym("nobox"), k);
            return k;
        }();
        return c;
    }

    ThemeServicesStub()
    {
        log().clear();
        // This object belongs to the stub, which frees it in its destructor.
        style_ = static_cast<object*>(object_alloc(recorder_class()));
        param_global_setstyleoverride(style_);
        const t_param_theme_services services{
            [](t_atom_long* count, symbol*** names) {
                // One name with the prefix and a row, one with the prefix but no row, and one
                // without the prefix: the three ways in which a theme colour can relate to the
                // table.
                const char* all[] = {"arvo_control_selection", "arvo_not_a_row", "patcher_bg"};
                *count = 3;
                *names = reinterpret_cast<symbol**>(sysmem_newptr(3 * sizeof(symbol*)));
                for (int i = 0; i < 3; ++i)
                    (*names)[i] = gensym(all[i]);
            },
            [](symbol* name) -> symbol* {
                if (name == gensym("arvo_control_selection"))
                    return gensym("Selection Glow");
                // "arvo_not_a_row" falls through to the label "Nope", so there is a label whose
                // theme colour leads to no row.
                return name == gensym("patcher_bg") ? gensym("Background") : gensym("Nope");
            },
            []() { return static_cast<object*>(object_alloc(recorder_class())); },
            [](object*, long begin) { log().push_back(begin ? "begin" : "end"); },
            [](object*, symbol* attr, long inherited) {
                log().push_back(std::string("inherited ") + attr->name + " " + std::to_string(inherited));
            },
        };
        param_global_set_theme_services(&services);
    }
    ~ThemeServicesStub()
    {
        // The services and the style object are withdrawn before object_free, so the colour table
        // is not left pointing at a freed object.
        param_global_set_theme_services(nullptr);
        param_global_setstyleoverride(nullptr);
        object_free(style_);
    }

private:
    object* style_;
};

// A dictionary of host colours, by name.
t_dictionary* host_colours(std::initializer_list<std::pair<const char*, std::vector<double>>> rows)
{
    // The caller owns the dictionary and frees it with object_free once the colours are handed
    // over.
    t_dictionary* d = dictionary_new();
    for (const auto& [name, numbers] : rows) {
        std::vector<atom> av(numbers.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setfloat(&av[i], numbers[i]);
        dictionary_appendatoms(d, gensym(name), static_cast<long>(av.size()), av.data());
    }
    return d;
}

// A theme colour's label, or its name, stands for its host colour once the aliases are read.
TEST(HostColors, ThemeLabelsStandForTheirHostColourOnceRead)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeServicesStub theme;
    t_jrgba c{0.25, 0.5, 0.75, 0};
    EXPECT_EQ(object_parameter_color_get(nullptr, gensym("Selection Glow"), &c), -1);
    // This call is more than a check: it is the one step between the label failing above and
    // resolving below, so it has to stay between the two.
    ASSERT_EQ(arvo_default_color_count(), 71);
    const struct {
        const char* name;
        t_kiv_err answer;
        // Red is enough to tell the outcomes apart: row 6 has 1, and a refused lookup leaves the
        // starting 0.25.
        double red;
    } cases[] = {
        {"Selection Glow", 0, 1},                // row 6
        {"arvo_control_selection", 0, 1},
        {"Nope", -1, 0.25},                      // a theme colour that is no row
        {"Background", -1, 0.25},                // not an "arvo_" colour
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        c = t_jrgba{0.25, 0.5, 0.75, 0};
        EXPECT_EQ(object_parameter_color_get(nullptr, gensym(k.name), &c), k.answer);
        EXPECT_DOUBLE_EQ(c.red, k.red);
        EXPECT_DOUBLE_EQ(c.alpha, 1);
    }
    // c still holds the result of the last case, which was refused, so its green is the starting
    // value.
    EXPECT_DOUBLE_EQ(c.green, 0.5);
}

// Registered defaults take the host's colours in one transaction of the defaults object; one
// with flag 1 goes to the style-override object and stops inheriting.
TEST(HostColors, RegisteredDefaultsAreWrittenInOneTransaction)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeManagerStub manager;
    ThemeServicesStub theme;
    object* global = param_global_getinstance();
    ASSERT_NE(param_global_getdefaults(), nullptr);
    EXPECT_EQ(object_method(global, gensym("getdefaults")), param_global_getdefaults());
    EXPECT_NE(object_method(global, gensym("getstyleoverride")), nullptr);
    param_global_register_default(gensym("jpatcher"), gensym("bgcolor"), gensym("surface_bg"), 0);
    // Registered with the prefix while the dictionary below has plain "control_fg"; both forms
    // have to lead to the same row.
    param_global_register_default(gensym("jpatcher"), gensym("textcolor"), gensym("arvo_control_fg"), 1);
    param_global_register_default(gensym("jpatcher"), gensym("other"), gensym("not_a_row"), 0);
    t_dictionary* d = host_colours({{"surface_bg", {0.5}}, {"control_fg", {0, 0, 1}}});
    object_method(global, gensym("colors_changed"), d);
    object_free(d);
    for (const char* attr : {"bgcolor", "textcolor", "other"})
        param_global_unregister_default(gensym(attr));

    // Copied after the registrations are removed, so a line that removal wrote to the log would
    // show up in the comparison too.
    std::vector<std::string> log = ThemeServicesStub::log();
    // Has to be an ASSERT: front, back and the range from begin + 1 to end - 1 need at least two
    // lines.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log.back(), "end");
    std::vector<std::string> inside(log.begin() + 1, log.end() - 1);
    // The entries come in any order; each keeps the order of its own steps.
    const std::vector<std::string> plain = {"initnameddefault jpatcher bgcolor", "set bgcolor 0.5 0 0 1"};
    // The style object is told the class name "default", not the registered "jpatcher", and the
    // three numbers sent arrive with an alpha of 1 added.
    const std::vector<std::string> styled = {"style_setvalueof textcolor default 0 0 1 1", "inherited textcolor 0"};
    // Two lines for each of the two defaults that have a colour; "other" follows no row and adds
    // none.
    ASSERT_EQ(inside.size(), 4u);
    const bool plain_first = inside[0] == plain[0];
    EXPECT_EQ(std::vector<std::string>(inside.begin() + (plain_first ? 0 : 2), inside.begin() + (plain_first ? 2 : 4)),
              plain);
    EXPECT_EQ(std::vector<std::string>(inside.begin() + (plain_first ? 2 : 0), inside.begin() + (plain_first ? 4 : 2)),
              styled);
}

// The host's colours answer lookups while "arvo_current_colors" is bound; a reset unbinds it.
TEST(HostColors, CurrentColoursAnswerWhileBound)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeManagerStub manager;
    object* global = param_global_getinstance();
    t_dictionary* d = host_colours({{"control_selection", {0, 0, 1}}});
    param_global_colors_changed(global, d);
    object_free(d);
    EXPECT_EQ(gensym("arvo_current_colors")->binding, global);
    expect_rgba(rgba_of(6), 0, 0, 1, 1);
    // The stub's destructor resets once more, so a reset has to work when nothing is bound any
    // longer.
    param_global_reset_current_colors();
    EXPECT_EQ(gensym("arvo_current_colors")->binding, nullptr);
    expect_rgba(rgba_of(6), 1, 181 / 255.0, 50 / 255.0, 1);
}

// Without a message being served there are no remote colours.
TEST(HostColors, RemoteColoursNeedAServedMessage)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    ThemeManagerStub manager;
    atom rv;
    // Set to 7 beforehand, so that the 0 read below must have been written by the call.
    atom_setlong(&rv, 7);
    // The method call itself succeeds; that no colours were taken shows in rv and in the empty
    // log, as not even a theme update is begun.
    EXPECT_EQ(object_method_typed(param_global_getinstance(), gensym("colors_changed_remote"), 0, nullptr, &rv), 0);
    EXPECT_EQ(atom_getlong(&rv), 0);
    EXPECT_TRUE(manager.log.empty());
    expect_rgba(rgba_of(6), 1, 181 / 255.0, 50 / 255.0, 1);
}

// A peer serves colours as the content of its request: exactly the bytes it sent are read,
// with no end mark after them, and content that is cut off or too long changes nothing.
class RemoteHostColors : public RemoteServer {
protected:
    // As a member of the derived fixture, the layer is made after the server base and destroyed
    // before it.
    PatcherLayer layer;
};

TEST_F(RemoteHostColors, ColoursFromAPeersContent)
{
    ASSERT_EQ(layer.core, 0);
    const std::string colours = R"({"control_selection": [0, 0, 1]})";
    // The colours take 32 bytes. Cut at 25 they end inside the list, after "[0,". With 5000 spaces
    // the 5032 bytes are still accepted, while 70 * 1024 more make 71712 and are refused, although
    // the same colours stand at the front.
    const struct {
        const char* what;
        std::string content;
        bool applied;
    } cases[] = {
        {"whole", colours, true},
        {"followed by spaces", colours + std::string(5000, ' '), true},
        {"cut off", colours.substr(0, 25), false},
        {"an open string", R"({"control_selection": ")" + std::string(5000, 'x'), false},
        {"too long", colours + std::string(70 * 1024, ' '), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A new stub for each case: its destructor resets the colours, so a case that applied them
        // cannot make a later one, which expects the default, fail.
        ThemeManagerStub manager;
        // Called for its effect: the object has to be there under its name before the next line
        // asks for it.
        param_global_getinstance();
        void* peer = remote_object_get(self_.c_str(), gensym("param_global_instance"), 0, nullptr);
        ASSERT_NE(peer, nullptr);
        atom rv;
        // The answer is 0 in all cases, also where the content is turned down, so the result has
        // to be read from row 6 below.
        EXPECT_EQ(remote_object_method_typed(peer, gensym("colors_changed_remote"), 0, nullptr, &rv,
                                             static_cast<t_atom_long>(k.content.size()), k.content.data()),
                  0);
        object_free(peer);
        if (k.applied)
            expect_rgba(rgba_of(6), 0, 0, 1, 1);
        else
            expect_rgba(rgba_of(6), 1, 181 / 255.0, 50 / 255.0, 1);
    }
}

TEST(HostColors, NamesAndIndices)
{
    PatcherLayer layer;
    ASSERT_EQ(layer.core, 0);
    EXPECT_EQ(param_global_index_to_colorname(70), gensym("arranger_grid_tiles"));
    // Outside the table the answers differ by function: this one gives null and the index lookup
    // gives -1, while arvo_default_color_symbol and the string functions give an empty name.
    EXPECT_EQ(param_global_index_to_colorname(71), nullptr);
    EXPECT_EQ(param_global_index_to_colorname(-1), nullptr);
    EXPECT_EQ(param_global_colorname_to_index(gensym("macro_assignment")), 16);
    EXPECT_EQ(param_global_colorname_to_index(gensym("no_such_row")), -1);
    EXPECT_EQ(arvo_default_color_symbol(0), gensym("surface_bg"));
    EXPECT_EQ(arvo_default_color_symbol(71), gensym(""));
    // The dynamic form of a row's name carries the "arvo_" prefix, unlike the plain names above.
    EXPECT_STREQ(arvo_default_dynamic_color_string(8), "arvo_value_arc");
    EXPECT_STREQ(arvo_default_dynamic_color_string(71), "");
    // The class answers the same.
    object* global = param_global_getinstance();
    // Arguments and results travel as pointers here, so the index 70 is cast to one, and the index
    // that comes back below is cast to long before it is compared.
    EXPECT_EQ(object_method(global, gensym("index_to_colorname"), reinterpret_cast<void*>(70)),
              gensym("arranger_grid_tiles"));
    EXPECT_EQ(reinterpret_cast<long>(object_method(global, gensym("colorname_to_index"), gensym("macro_assignment"))), 16);
}

}  // namespace
}  // namespace kiv::test
