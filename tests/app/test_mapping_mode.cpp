// Mapping mode in a patcher window of the program, on boxes of an external whose class is a
// parameter class: switching the mode from the view's commands, the learning focus with real
// keys, and the commands that enable boxes for mapping.
#include "editor_keys_support.h"

#include "device_patcher_support.h"

#include <filesystem>
#include <map>
#include <thread>

#include "boxview/box_component.h"
#include "filepanels/filepanel_dialog.h"
#include "frame/patcher_frame_component.h"
#include "classes/method_call.h"
#include "component/mapping_mode.h"
#include "component/mapping_overlay.h"
#include "component/patcher_viewport.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jediting.h"
#include "kiv/jfileformat.h"
#include "kiv/atomarray.h"
#include "kiv/sysmem.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jloading.h"
#include "kiv/jbox.h"
#include "kiv/jstacking.h"
#include "kiv/objectnew.h"
#include "kiv/hashtab.h"
#include "kiv/jboxview.h"
#include "kiv/jcolor.h"
#include "kiv/jtheme.h"
#include "kiv/jdataview.h"
#include "kiv/jpatcherview.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "mappings/mapping_cells.h"
#include "mappings/mappings_window.h"
#include "mappings/mappings_window_internal.h"
#include "menus/jmenu.h"

namespace kiv::test {
namespace {

// An object box of the external; "on" boxes are saved in parameter mode, under the long name
// when one is given.
std::string param_box(const std::string& id, int x, int y, bool on, const std::string& longname = "")
{
    const std::string name = longname.empty() ? "" : R"(, "parameter_longname": ")" + longname + "\"";
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": "paramprobe", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(, 60, 22], "saved_object_attributes": {"parameter_enable": )" +
           (on ? "1" : "0") + name + "}}}";
}

// The patch text with the patcher's "parameter_map" entry added.
std::string with_mappings(const std::string& patch, const std::string& entry)
{
    return patch.substr(0, patch.size() - 2) + R"(, "parameter_map": )" + entry + "}}";
}

t_dictionary* subdictionary(t_dictionary* d, std::initializer_list<const char*> path)
{
    for (const char* key : path) {
        object* next = nullptr;
        if (!d || dictionary_getdictionary(d, gensym(key), &next) != 0)
            return nullptr;
        d = reinterpret_cast<t_dictionary*>(next);
    }
    return d;
}

std::vector<std::string>& menu_log()
{
    static std::vector<std::string> log;
    return log;
}

// The menu model's check marks, as the view sets them.
std::map<std::string, t_atom_long>& checks()
{
    static std::map<std::string, t_atom_long> marks;
    return marks;
}

class MappingMode : public EditorWindow {
protected:
    void SetUp() override
    {
        EditorWindow::SetUp();
        std::filesystem::copy(KIV_APP_TEST_BUNDLES "/paramprobe.qvo", folder.path() + "/paramprobe.qvo",
                              std::filesystem::copy_options::recursive);
        // The menu model's item texts, as the view sets them.
        auto& n = kiv::patcherview::neighbours();
        saved = n;
        menu_log().clear();
        checks().clear();
        n.menu_command_settext = [](symbol* command, const char* text) {
            menu_log().push_back(std::string(command->name) + ": " + text);
        };
        n.menu_command_setstate = [](symbol* command, t_atom_long state) { checks()[command->name] = state; };
    }
    void TearDown() override
    {
        kiv::patcherview::neighbours() = saved;
        EditorWindow::TearDown();
    }

    // The patch: "p1" (200, 20), "p2" (20, 80) and "p3" (120, 80) in parameter mode, "off"
    // (20, 20) not, and "plain" (300, 20), a box of a class without parameters, feeding p2.
    void openPatch()
    {
        open(patch_file({param_box("p1", 200, 20, true), param_box("p2", 20, 80, true), param_box("p3", 120, 80, true),
                         param_box("off", 20, 20, false), patch_box("plain", "+ 1", 300, 20)},
                        {patch_cord("plain", 0, "p2", 0)}));
    }

    t_atom_long enabled(const char* command)
    {
        t_atom_long check = 0;
        return reinterpret_cast<t_atom_long>(object_method(view, gensym("updatecommand"), gensym(command), &check));
    }
    void run(const char* command)
    {
        atom rv;
        object_method_typed(view, gensym(command), 0, nullptr, &rv);
        pump();
    }
    std::string focusId()
    {
        auto* b = static_cast<object*>(object_method(view, gensym("getlearningfocusbox")));
        return b ? jbox_get_id(b)->name : "none";
    }
    // The patcher's mapping type, "" when it does not map.
    std::string mappingType()
    {
        symbol* type = nullptr;
        return parameter_map_ismapping(reinterpret_cast<object*>(patcher), &type) ? type->name : "";
    }
    t_atom_long state(const char* id)
    {
        return parameter_api_getparameterenablestate(reinterpret_cast<object*>(patcher), box(id));
    }
    kiv::patcherview::ParameterMappingOverlay& overlay() { return *kiv::patcherview::mapping_overlay(*c); }

    kiv::patcherview::Neighbours saved;
};

TEST_F(MappingMode, AnExternalWithAValueIsAParameterOnlyInParameterMode)
{
    openPatch();
    object* p = reinterpret_cast<object*>(patcher);
    ASSERT_NE(jbox_get_object(box("p1")), nullptr);
    EXPECT_TRUE(object_attr_get(jbox_get_object(box("p1")), gensym("parameter_enable")));
    EXPECT_FALSE(object_attr_get(jbox_get_object(box("plain")), gensym("parameter_enable")));
    EXPECT_TRUE(parameter_api_objectisparameter(p, box("p1")));
    EXPECT_FALSE(parameter_api_objectisparameter(p, box("off")));
    EXPECT_FALSE(parameter_api_objectisparameter(p, box("plain")));
    EXPECT_FALSE(parameter_api_objectisparameter(nullptr, box("p1")));
    // "off" could be switched on; "plain" never.
    EXPECT_TRUE(parameter_api_objectismappable(p, box("off"), 1));
    EXPECT_FALSE(parameter_api_objectismappable(p, box("off"), 0));
    EXPECT_FALSE(parameter_api_objectismappable(p, box("plain"), 1));
    // Hidden from mapping.
    object_attr_setlong(jbox_get_object(box("p1")), gensym("parameter_mappable"), 0);
    EXPECT_FALSE(parameter_api_objectismappable(p, box("p1"), 1));
    EXPECT_TRUE(parameter_api_objectisparameter(p, box("p1")));
    // Parameter mode is saved with the box.
    t_dictionary* d = dictionary_new();
    object_method(box("p2"), gensym("jsave"), d);
    t_dictionary* attrs = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("saved_object_attributes"), reinterpret_cast<object**>(&attrs)), 0);
    t_atom_long on = 0;
    EXPECT_EQ(dictionary_getlong(attrs, gensym("parameter_enable"), &on), 0);
    EXPECT_EQ(on, 1);
    object_free(d);
}

TEST_F(MappingMode, TabAndShiftTabCycleParameterBoxesTopToBottomThenLeftToRightAndEscapeLeaves)
{
    openPatch();
    run("midimap");
    ASSERT_EQ(view->ismappingenabled, 1);
    EXPECT_TRUE(tt::run_until([&] { return overlay().isVisible(); }));
    EXPECT_EQ(focusId(), "none");
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        press(XK_Tab);
        order.push_back(focusId());
    }
    // "off" and "plain" are no parameters.
    EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2", "p3", "p1"}));
    press(XK_Tab, {XK_Shift_L});
    EXPECT_EQ(focusId(), "p3");
    press(XK_Tab, {XK_Shift_L});
    press(XK_Tab, {XK_Shift_L});
    press(XK_Tab, {XK_Shift_L});
    EXPECT_EQ(focusId(), "p3");
    // Other keys are used up: no box opens for typing.
    press(XK_a);
    EXPECT_EQ(c->getCurrentEditBox(), nullptr);
    EXPECT_EQ(view->ismappingenabled, 1);

    press(XK_Escape);
    EXPECT_EQ(view->ismappingenabled, 0);
    EXPECT_EQ(mappingType(), "");
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(c->learningFocusBox.getComponent(), nullptr);
}

TEST_F(MappingMode, StartingWithThreeSelectedMakesTheFirstParameterLearnAndLeavesNothingSelected)
{
    openPatch();
    select({"plain", "p2", "p3"});
    c->setSelectedLines(std::vector<object*>{cord("plain", 0, "p2", 0)});
    run("midimap");
    EXPECT_EQ(mappingType(), "midi");
    EXPECT_EQ(view->ismappingenabled, 1);
    EXPECT_EQ(focusId(), "p2");
    EXPECT_TRUE(c->getSelectedBoxes().empty());
    EXPECT_TRUE(c->getSelectedLines().empty());
    // Leaving forgets the focus.
    run("midimap");
    EXPECT_EQ(view->ismappingenabled, 0);
    EXPECT_EQ(focusId(), "none");
    EXPECT_EQ(c->learningFocusBox.getComponent(), nullptr);
}

TEST_F(MappingMode, MapCommandsToggleTheirOwnModeBit)
{
    openPatch();
    struct Step {
        const char* command;
        int mode;  // "ismappingenabled" afterwards
        const char* type;
    };
    const Step steps[] = {
        {"midimap", 1, "midi"}, {"keymap", 2, "key"},
        // MIDI's bit is clear while keys map: MIDI mapping is switched on.
        {"midimap", 1, "midi"}, {"midimap", 0, ""},  {"keymap", 2, "key"}, {"keymap", 0, ""},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(enabled(s.command), 1) << s.command;
        run(s.command);
        EXPECT_EQ(view->ismappingenabled, s.mode) << s.command;
        EXPECT_EQ(mappingType(), s.type) << s.command;
        // Each mode's command is checked while that mode is on, from the mode change and from
        // the enabler alike.
        const std::map<std::string, t_atom_long> marks{{"keymap", s.mode == 2}, {"midimap", s.mode == 1}};
        EXPECT_EQ(checks(), marks) << s.command;
        checks().clear();
        enabled("midimap");
        enabled("keymap");
        EXPECT_EQ(checks(), marks) << s.command;
    }
}

TEST_F(MappingMode, EnableForMidiMappingNeedsExactlyOneMappableBox)
{
    openPatch();
    struct Case {
        std::vector<const char*> selected;
        t_atom_long enabled;
    };
    const Case cases[] = {{{}, 0}, {{"p2", "p3"}, 0}, {{"plain"}, 0}, {{"p2"}, 1}, {{"off"}, 1}};
    for (const Case& k : cases) {
        std::vector<object*> boxes;
        for (const char* id : k.selected)
            boxes.push_back(box(id));
        c->setSelectedBoxes(boxes);
        EXPECT_EQ(enabled("enablemidimapping"), k.enabled) << k.selected.size();
        EXPECT_EQ(enabled("enablekeymapping"), k.enabled) << k.selected.size();
    }
    // Two selected: nothing happens.
    select({"p2", "p3"});
    run("enablemidimapping");
    EXPECT_EQ(view->ismappingenabled, 0);
    EXPECT_EQ(mappingType(), "");
    // One box that could be a parameter: parameter mode goes on as one undoable step, MIDI
    // mapping starts, and the box learns.
    select({"off"});
    run("enablemidimapping");
    EXPECT_EQ(object_attr_getlong(jbox_get_object(box("off")), gensym("parameter_enable")), 1);
    EXPECT_EQ(state("off"), 3);
    EXPECT_EQ(mappingType(), "midi");
    EXPECT_EQ(focusId(), "off");
    EXPECT_FALSE(topUndo().empty());
    run("midimap");
    undo();
    EXPECT_EQ(object_attr_getlong(jbox_get_object(box("off")), gensym("parameter_enable")), 0);
}

TEST_F(MappingMode, ContextItemSaysDisableOrEnableAndIsDisabledForStatesZeroAndOne)
{
    openPatch();
    run("keymap");
    ASSERT_EQ(mappingType(), "key");
    // "p3" is a parameter whose mode the user cannot switch.
    object_attr_addattr_parse(jbox_get_object(box("p3")), "parameter_enable", "invisible", gensym("long"), 0, "1");
    struct Case {
        const char* id;
        t_atom_long state;
        const char* text;  // null: the item keeps its text
        t_atom_long enabled;
    };
    const Case cases[] = {
        {"p2", 3, "enableformapping: Disable for Mapping", 1},
        {"off", 2, "enableformapping: Enable for Mapping", 1},
        {"p3", 1, "enableformapping: Enable for Mapping", 0},
        {"plain", 0, nullptr, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(state(k.id), k.state) << k.id;
        view->mapping_ctx_box = box(k.id);
        menu_log().clear();
        EXPECT_EQ(enabled("enableformapping"), k.enabled) << k.id;
        EXPECT_EQ(menu_log(), k.text ? std::vector<std::string>{k.text} : std::vector<std::string>{}) << k.id;
    }
    // The item switches the context box: an enabled parameter off, any other on (and learning).
    view->mapping_ctx_box = box("off");
    run("enableformapping");
    EXPECT_EQ(state("off"), 3);
    EXPECT_EQ(focusId(), "off");
    view->mapping_ctx_box = box("p2");
    run("enableformapping");
    EXPECT_EQ(state("p2"), 2);
    EXPECT_EQ(focusId(), "none");
    EXPECT_EQ(mappingType(), "key");
    // Without mapping mode the item is disabled.
    view->mapping_ctx_box = box("off");
    run("keymap");
    EXPECT_EQ(enabled("enableformapping"), 0);
    view->mapping_ctx_box = nullptr;
}


TEST_F(MappingMode, FreeingTheLearningOrContextBoxOrTheWindowWhileMappingLeavesNoStalePointer)
{
    openPatch();
    run("midimap");
    press(XK_Tab);
    ASSERT_EQ(focusId(), "p1");
    view->mapping_ctx_box = box("p2");
    ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(box("p1"))), 0);
    pump();
    EXPECT_EQ(focusId(), "none");
    overlay().repaint();
    pump();
    press(XK_Tab);
    EXPECT_EQ(focusId(), "p2");
    // The context menu's box goes with the box.
    ASSERT_EQ(jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox*>(box("p2"))), 0);
    pump();
    EXPECT_EQ(view->mapping_ctx_box, nullptr);
    EXPECT_EQ(focusId(), "none");
    EXPECT_EQ(enabled("enableformapping"), 0);
    run("enableformapping");
    EXPECT_EQ(mappingType(), "midi");
    // The window closes while the overlay fades in.
    openPatch();
    select({"off"});
    run("enablekeymapping");
    ASSERT_EQ(mappingType(), "key");
    close();
    // The fade's timer would have fired on the gone overlay by now.
    run_timers_due_within(2 * kiv::patcherview::ParameterMappingOverlay::kFadeInMilliseconds);
}

// MIDI input learned off the main thread maps the box the focus was moved to with Tab: a stale
// focus would have the second controller replace the first box's mapping.
TEST_F(MappingMode, LearningFromMidiOffTheMainThreadFollowsTheTabbedFocus)
{
    openPatch();
    run("midimap");
    object* p = reinterpret_cast<object*>(patcher);
    const struct {
        const char* id;
        int controller;
    } steps[] = {{"p1", 1}, {"p2", 2}};
    for (const auto& step : steps) {
        press(XK_Tab);
        ASSERT_EQ(focusId(), step.id);
        std::thread([&step] {
            t_midi_eventnotification n{};
            n.type = 3;
            n.data1 = static_cast<unsigned char>(step.controller);
            n.data2 = 64;
            parameter_map_global_midievent(&n);
        }).join();
        pump();
    }
    for (const auto& step : steps) {
        symbol* name = parameter_api_getparamname(p, box(step.id));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(parameter_map_ismapped(p, gensym("midi"), name)) << step.id;
    }
}

TEST_F(MappingMode, SavedParameterModeNeedsANonzeroNumberOnABoxThatCanBeAParameter)
{
    struct Case {
        const char* id;
        const char* text;
        const char* value;  // as saved
        t_atom_long state;
    };
    const Case cases[] = {
        {"plain", "+ 1", "1", 0}, {"trigger", "t b", "1", 0},     {"word", "paramprobe", "\"yes\"", 2},
        {"list", "paramprobe", "[1, 2]", 2}, {"dict", "paramprobe", "{\"x\": 1}", 2}, {"half", "paramprobe", "0.5", 2},
        {"negative", "paramprobe", "-1", 3}, {"large", "paramprobe", "99999999999", 3},
    };
    std::vector<std::string> boxes;
    for (const Case& k : cases)
        boxes.push_back(R"({"box": {"id": ")" + std::string(k.id) + R"(", "kivclass": "newobj", "text": ")" + k.text +
                        R"(", "patching_rect": [20, 20, 60, 22], "saved_object_attributes": {"parameter_enable": )" +
                        k.value + "}}}");
    open(patch_file(boxes, {}));
    for (const Case& k : cases) {
        ASSERT_NE(box(k.id), nullptr) << k.id;
        EXPECT_EQ(state(k.id), k.state) << k.id;
    }
    // The overlay paints over them all.
    run("keymap");
    EXPECT_TRUE(tt::run_until([&] { return overlay().isVisible(); }));
    run("keymap");
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

class StoredMappings : public MappingMode {
protected:
    // "p1" is Volume, mapped from a key and from a controller; "p2" is Pan, mapped from a
    // controller only; "p3" has no name yet; "Gone" names no box.
    void openMapped(const std::vector<std::string>& extra = {})
    {
        const std::string entry = R"({"key": {"Volume": {"srcname": "97.char.key", "min": 0.0, "raz": 1.0}},
            "midi": {"Volume": {"srcname": "7.ctrl.0.chan.midi", "min": 0.0, "raz": 1.0},
                     "Pan": {"srcname": "10.ctrl.0.chan.midi", "min": 0.2, "raz": 0.8, "trigger": 1, "steps": 4.0},
                     "Gone": {"srcname": "11.ctrl.0.chan.midi", "min": 0.0, "raz": 1.0}}})";
        std::vector<std::string> boxes{param_box("p1", 200, 20, true, "Volume"), param_box("p2", 20, 80, true, "Pan"),
                                       param_box("p3", 120, 80, true), param_box("off", 20, 20, false)};
        boxes.insert(boxes.end(), extra.begin(), extra.end());
        open(with_mappings(patch_file(boxes, {}), entry));
    }
    bool mapped(const char* type, const char* name)
    {
        return parameter_map_ismapped(reinterpret_cast<object*>(patcher), gensym(type), gensym(name)) != 0;
    }
    bool boxMapped(const char* id, const char* type)
    {
        return kiv::patcherview::isBoxMapped(*c, c->getBoxComponent(box(id)), gensym(type));
    }
};

TEST_F(StoredMappings, ParametersAreNamedAndSavedMappingsLoadWithTheirPatcher)
{
    openMapped();
    object* p = reinterpret_cast<object*>(patcher);
    EXPECT_EQ(parameter_api_getparamname(p, box("p1")), gensym("Volume"));
    // A parameter without a name takes its class name, kept from then on.
    EXPECT_EQ(parameter_api_getparamname(p, box("p3")), gensym("paramprobe"));
    EXPECT_EQ(object_attr_getsym(jbox_get_object(box("p3")), gensym("parameter_longname")), gensym("paramprobe"));
    EXPECT_EQ(parameter_api_getparamname(p, box("off")), nullptr);
    EXPECT_EQ(parameter_api_box_fromparamname(p, gensym("Pan")), box("p2"));
    EXPECT_EQ(parameter_api_box_fromparamname(p, gensym("Gone")), nullptr);
    // A patcher's load keeps every mapping, also of parameters it lacks.
    EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("midi")), 3);
    EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("key")), 1);
    struct Case {
        const char* id;
        const char* type;
        bool mapped;
    };
    const Case cases[] = {{"p1", "key", true}, {"p1", "midi", true}, {"p2", "key", false},
                          {"p2", "midi", true}, {"p3", "midi", false}, {"off", "midi", false}};
    for (const Case& k : cases)
        EXPECT_EQ(boxMapped(k.id, k.type), k.mapped) << k.id << " " << k.type;

    // Saving writes the short forms under type and name; defaults are left out.
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    t_dictionary* pan = subdictionary(d, {"patcher", "parameter_map", "midi", "Pan"});
    ASSERT_NE(pan, nullptr);
    symbol* src = nullptr;
    EXPECT_EQ(dictionary_getsym(pan, gensym("srcname"), &src), 0);
    EXPECT_EQ(src, gensym("10.ctrl.0.chan.midi"));
    double min = 0;
    EXPECT_EQ(dictionary_getfloat(pan, gensym("min"), &min), 0);
    EXPECT_DOUBLE_EQ(min, 0.2);
    t_atom_long trigger = 0;
    EXPECT_EQ(dictionary_getlong(pan, gensym("trigger"), &trigger), 0);
    EXPECT_EQ(trigger, 1);
    EXPECT_FALSE(dictionary_hasentry(pan, gensym("srctype")));
    EXPECT_FALSE(dictionary_hasentry(pan, gensym("scale")));
    EXPECT_NE(subdictionary(d, {"patcher", "parameter_map", "midi", "Gone"}), nullptr);
    EXPECT_NE(subdictionary(d, {"patcher", "parameter_map", "key", "Volume"}), nullptr);
    object_free(d);
}

TEST_F(StoredMappings, DeleteMappingRemovesTheContextBoxsMappingOfTheModeAsOneUndoStep)
{
    openMapped();
    object* p = reinterpret_cast<object*>(patcher);
    // Without mapping mode the item is disabled.
    view->mapping_ctx_box = box("p1");
    EXPECT_EQ(enabled("deletemapping"), 0);
    run("keymap");
    ASSERT_EQ(mappingType(), "key");
    struct Case {
        const char* id;
        t_atom_long enabled;
    };
    // Only a box with a mapping of the mode's type.
    const Case cases[] = {{"p1", 1}, {"p2", 0}, {"p3", 0}, {"off", 0}};
    for (const Case& k : cases) {
        view->mapping_ctx_box = box(k.id);
        EXPECT_EQ(enabled("deletemapping"), k.enabled) << k.id;
    }
    view->mapping_ctx_box = box("p1");
    run("deletemapping");
    EXPECT_FALSE(mapped("key", "Volume"));
    EXPECT_TRUE(mapped("midi", "Volume"));
    EXPECT_EQ(enabled("deletemapping"), 0);
    EXPECT_FALSE(topUndo().empty());
    undo();
    EXPECT_TRUE(mapped("key", "Volume"));
    EXPECT_TRUE(mapped("midi", "Volume"));
    // The service's own answers: no such mapping, no patcher.
    EXPECT_EQ(parameter_map_deletemap_forsource(p, gensym("key"), gensym("Pan")), 255);
    EXPECT_EQ(parameter_map_deletemap_forsource(nullptr, gensym("key"), gensym("Volume")), -1);
    view->mapping_ctx_box = nullptr;
}

TEST_F(StoredMappings, TheOverlayMarksMappedBoxesOfTheModesType)
{
    openMapped();
    run("keymap");
    ASSERT_TRUE(tt::run_until([&] { return overlay().isVisible() && overlay().getAlpha() > 0.99f; }));
    // Inside the 5 by 5 mark at the top right of the box's inner rectangle (its bounds less the
    // margin): the mode's colour darkened when mapped, else the plain tint.
    auto corner = [&](const juce::Image& image, const char* id) {
        juce::Component* v = c->getBoxComponent(box(id));
        const int m = static_cast<int>(kiv::patcherview::BoxComponent::getMargin());
        const auto inner = overlay().getLocalArea(v, v->getLocalBounds()).reduced(m);
        return image.getPixelAt(inner.getRight() - 4, inner.getY() + 3).getBrightness();
    };
    const juce::Image image = overlay().createComponentSnapshot(overlay().getLocalBounds());
    EXPECT_LT(corner(image, "p1"), corner(image, "p2") - 0.1f);
    // Deleting the mapping takes the mark away once the overlay repaints.
    view->mapping_ctx_box = box("p1");
    run("deletemapping");
    view->mapping_ctx_box = nullptr;
    const juce::Image after = overlay().createComponentSnapshot(overlay().getLocalBounds());
    EXPECT_NEAR(corner(after, "p1"), corner(after, "p2"), 0.02f);
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// The saved entry of the box in a patcher's saved dictionary.
t_dictionary* saved_box(t_dictionary* d, const char* id)
{
    t_dictionary* p = subdictionary(d, {"patcher"});
    object* boxes = nullptr;
    if (!p || dictionary_getatomarray(p, gensym("boxes"), &boxes) != 0)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(boxes), &ac, &av);
    for (long i = 0; i < ac; ++i) {
        t_dictionary* b = subdictionary(reinterpret_cast<t_dictionary*>(atom_getobj(av + i)), {"box"});
        symbol* s = nullptr;
        if (b && dictionary_getsym(b, gensym("id"), &s) == 0 && s == gensym(id))
            return b;
    }
    return nullptr;
}

TEST_F(StoredMappings, APatcherWithoutMappingsOrNamesSavesNothingNew)
{
    openPatch();
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    EXPECT_EQ(subdictionary(d, {"patcher", "parameter_map"}), nullptr);
    for (const char* id : {"p1", "off"}) {
        t_dictionary* b = saved_box(d, id);
        ASSERT_NE(b, nullptr) << id;
        t_dictionary* s = subdictionary(b, {"saved_object_attributes"});
        EXPECT_FALSE(s && dictionary_hasentry(s, gensym("parameter_longname"))) << id;
    }
    object_free(d);
}

TEST_F(StoredMappings, ASavedMapOfWrongShapesKeepsOnlyItsUsableMappings)
{
    struct Case {
        const char* entry;
        t_atom_long key;
    };
    const Case cases[] = {
        {"5", 0},
        {"[1, 2]", 0},
        {"{}", 0},
        {R"({"midi": 5, "osc": {"V": {"srcname": "b"}}, "": {"V": {"srcname": "b"}},
             "key": {"Volume": 3, "Pan": {"srcname": 7}, "": {"srcname": "a"}, "Y": {"srcname": ""},
                     "X": {"srcname": "a", "min": "zz", "steps": 1e300, "flags": 1e30}}})",
         1},
    };
    for (const Case& k : cases) {
        open(with_mappings(patch_file({param_box("p1", 200, 20, true, "Volume")}, {}), k.entry));
        object* p = reinterpret_cast<object*>(patcher);
        EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("key")), k.key) << k.entry;
        EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("midi")), 0) << k.entry;
    }
    // A count too large to hold is kept as the largest one, not turned negative.
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    double steps = 0;
    EXPECT_EQ(dictionary_getfloat(subdictionary(d, {"patcher", "parameter_map", "key", "X"}), gensym("steps"), &steps), 0);
    EXPECT_GT(steps, 1e18);
    object_free(d);
}

TEST_F(StoredMappings, AMapInsideASubpatcherOrAnAbstractionLeavesTheTopLevelMapAlone)
{
    const std::string entry = R"({"key": {"Volume": {"srcname": "97.char.key", "min": 0.0, "raz": 1.0}}})";
    const std::string own = R"({"midi": {"Inner": {"srcname": "1.ctrl.0.chan.midi", "min": 0.0, "raz": 1.0}}})";
    const std::string sub = R"({"box": {"id": "sub", "kivclass": "newobj", "text": "p inner", "patching_rect": [10, 160, 60, 22],
        "patcher": {"fileversion": 1, "rect": [0, 0, 200, 200], "boxes": [], "lines": [], "parameter_map": )" +
                            own + "}}}";
    std::ofstream(folder.path() + "/mapabs.kivpat")
        << with_mappings(patch_file({param_box("q", 20, 20, true, "Inner")}, {}), own);
    const std::string abstraction = patch_box("abs", "mapabs", 20, 100);
    const std::string volume = param_box("p1", 200, 20, true, "Volume");
    for (const auto& boxes : {std::vector<std::string>{volume, sub}, std::vector<std::string>{sub, volume},
                              std::vector<std::string>{abstraction, volume}}) {
        open(with_mappings(patch_file(boxes, {}), entry));
        object* p = reinterpret_cast<object*>(patcher);
        EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("key")), 1) << boxes.front();
        EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("midi")), 0) << boxes.front();
        EXPECT_TRUE(boxMapped("p1", "key"));
    }
}

TEST_F(StoredMappings, NamesWithQuotesBlanksAndSeparatorsSurviveASaveAndLoad)
{
    const std::string name = R"(Vol \"x\" @y; z,)";
    open(with_mappings(patch_file({param_box("p1", 200, 20, true, name)}, {}),
                       R"({"key": {")" + name + R"(": {"srcname": "97.char.key", "min": 0.0, "raz": 1.0}}})"));
    EXPECT_EQ(parameter_api_getparamname(reinterpret_cast<object*>(patcher), box("p1")), gensym("Vol \"x\" @y; z,"));
    EXPECT_TRUE(boxMapped("p1", "key"));
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, d), 0);
    short path = 0;
    char file[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/").c_str(), &path, file), 0);
    ASSERT_EQ(dictionary_write(d, "saved.kivpat", path), 0);
    object_free(d);
    std::ifstream in(folder.path() + "/saved.kivpat");
    open(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_EQ(parameter_map_mapcount_forsource(reinterpret_cast<object*>(patcher), gensym("key")), 1);
    EXPECT_TRUE(boxMapped("p1", "key"));
}

// A copy carries its original's long name; the name stays with the original.
TEST_F(StoredMappings, ADuplicatedParameterGetsANameOfItsOwnAndNoneOfTheOriginalsMappings)
{
    openMapped();
    object* p = reinterpret_cast<object*>(patcher);
    select({"p1"});
    run("dup");
    const auto copies = c->getSelectedBoxes();
    ASSERT_EQ(copies.size(), 1u);
    object* copy = copies[0];
    ASSERT_NE(copy, box("p1"));
    symbol* name = parameter_api_getparamname(p, copy);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name, gensym("Volume"));
    EXPECT_EQ(parameter_api_getparamname(p, box("p1")), gensym("Volume"));
    EXPECT_EQ(parameter_api_box_fromparamname(p, gensym("Volume")), box("p1"));
    EXPECT_EQ(parameter_api_box_fromparamname(p, name), copy);
    EXPECT_FALSE(kiv::patcherview::isBoxMapped(*c, c->getBoxComponent(copy), gensym("key")));
    // Deleting from the copy leaves the original's mapping.
    run("keymap");
    view->mapping_ctx_box = copy;
    EXPECT_EQ(enabled("deletemapping"), 0);
    run("deletemapping");
    view->mapping_ctx_box = nullptr;
    EXPECT_TRUE(mapped("key", "Volume"));
}

// The map's pending repaint must not outlive the patcher.
TEST_F(StoredMappings, APatcherFreedWithARepaintPendingLeavesNothingBehind)
{
    openMapped();
    run("keymap");
    view->mapping_ctx_box = box("p1");
    atom rv;
    object_method_typed(view, gensym("deletemapping"), 0, nullptr, &rv);
    ASSERT_FALSE(mapped("key", "Volume"));
    object_free(patcher);
    patcher = nullptr;
    view = nullptr;
    c = nullptr;
    pump();
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// The Mappings window of a patcher opened by the program, shown in the sidebar's Mappings tab.
class MappingsWindow : public StoredMappings {
protected:
    // The program's theme colours and menus, read as the program reads them (this test program
    // has no interfaces folder beside it).
    void SetUp() override
    {
        StoredMappings::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        for (const char* file : {"kivcolors.json", "kivinterface.json"}) {
            short path = 0;
            char name[MAX_PATH_CHARS] = {};
            const std::string full = std::string(KIV_EXAMPLES_DIR "/../resources/interfaces/") + file;
            ASSERT_EQ(path_frompathname(full.c_str(), &path, name), 0);
            if (std::string(file) == "kivcolors.json")
                jcolor_interface_fromfile(name, path);
            else
                ASSERT_EQ(jmenu_interface_fromfile(name, path), 0);
        }
    }
    void TearDown() override
    {
        if (window)
            object_free(window);
        window = nullptr;
        StoredMappings::TearDown();
    }
    // Opens the sidebar's Mappings tab, as the View menu's item does; the window, or null.
    object* openWindow()
    {
        run("showmappings");
        void* w = nullptr;
        if (object_obex_lookup(view, gensym("##mappingswindow##"), &w) != 0)
            return nullptr;
        return static_cast<object*>(w);
    }
    t_parameter_map_window* win(object* w) { return reinterpret_cast<t_parameter_map_window*>(w); }
    t_jdataview* dv(object* w) { return win(w)->table ? win(w)->table->dv : nullptr; }
    // The parameters of the rows shown, in order.
    std::vector<std::string> shown(object* w)
    {
        std::vector<std::string> names;
        void** rows = jdataview_getallrows(dv(w));
        for (t_atom_long i = 0, n = jdataview_getnumrows(dv(w)); rows && i < n; ++i)
            names.push_back(kiv::app::mappings::cell_text(gensym("parameter"), static_cast<t_dictionary*>(rows[i])));
        sysmem_freeptr(rows);
        return names;
    }
    t_dictionary* rowOf(object* w, const char* parameter)
    {
        for (t_atom_long i = 0; i < win(w)->rowcount; ++i)
            if (kiv::app::mappings::read_row(win(w)->rows[i]).dstname == gensym(parameter))
                return win(w)->rows[i];
        return nullptr;
    }
    t_atom_long commandEnabled(object* w, const char* command) { return object_commandenabled(w, gensym(command)); }
    // The table's component in a view's component tree, or null.
    static juce::Component* tableComponent(juce::Component* in)
    {
        if (dynamic_cast<kiv::toolkit::DataViewComponent*>(in))
            return in;
        for (juce::Component* child : in->getChildren())
            if (juce::Component* found = tableComponent(child))
                return found;
        return nullptr;
    }
    void save(const char* name)
    {
        const char* folder = std::getenv("KIV_TEST_CAPTURES");
        juce::Component* top = c->getTopLevelComponent();
        if (!folder || !*folder || !top)
            return;
        juce::File file(juce::String(folder) + "/" + name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(top->createComponentSnapshot(top->getLocalBounds()), out);
    }

    object* window = nullptr;  // a window the case made itself
};

// The table's texts, values and editable cells, for MIDI, note and key mappings, and settings
// outside the menus.
TEST_F(MappingsWindow, CellsShowSettingsMenuTextsAndGreyTheCellsTheSourceCannotUse)
{
    openMapped();
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(dv(w), nullptr);
    auto row = [](const char* type, t_atom_long flags, t_atom_long relative, t_atom_long trigger, t_atom_long pickup) {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("srctype"), gensym(type));
        dictionary_appendsym(d, gensym("srcname"), gensym(std::string(type) == "key" ? "97.char.key" : "7.ctrl.0.chan.midi"));
        dictionary_appendsym(d, gensym("dstname"), gensym("Volume"));
        dictionary_appendfloat(d, gensym("min"), 0.25);
        dictionary_appendfloat(d, gensym("raz"), 2.0 / 3.0);
        dictionary_appendfloat(d, gensym("scale"), 1.5);
        dictionary_appendlong(d, gensym("steps"), 4);
        dictionary_appendlong(d, gensym("flags"), flags);
        dictionary_appendlong(d, gensym("relative"), relative);
        dictionary_appendlong(d, gensym("trigger"), trigger);
        dictionary_appendlong(d, gensym("pickup"), pickup);
        return d;
    };
    t_jrgba disabled{};
    jcolor_getcolor(gensym("inspector_disabled_text"), &disabled, nullptr);
    struct Case {
        const char* what;
        t_dictionary* row;
        const char* column;
        const char* text;
        t_atom_long editable;
    };
    t_dictionary* controller = row("midi", 2, 1, 3, 2);
    t_dictionary* note = row("midi", 3, 4, 4, 3);
    t_dictionary* key = row("key", 1, 0, 0, 0);
    const Case cases[] = {
        {"controller", controller, "active", "1", 1},
        {"controller", controller, "type", "midi", 0},
        {"controller", controller, "parameter", "Volume", 1},
        {"controller", controller, "min", "0.250", 1},
        {"controller", controller, "raz", "0.667", 1},
        {"controller", controller, "exponent", "1.500", 1},
        {"controller", controller, "steps", "4", 1},
        {"controller", controller, "relative", "Tolv User / Arturia REL 2", 1},
        {"controller", controller, "trigger", "Retrigger", 1},
        {"controller", controller, "pickup", "Scale", 1},
        {"note", note, "exponent", "1.500", 0},
        {"note", note, "steps", "4", 0},
        {"note", note, "relative", "INVALID", 1},
        {"note", note, "trigger", "INVALID", 1},
        {"note", note, "pickup", "INVALID", 1},
        {"key", key, "exponent", "1.500", 0},
        {"key", key, "steps", "4", 0},
        {"key", key, "relative", "Off", 0},
        {"key", key, "trigger", "Toggle", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.what) + " " + k.column);
        char text[128];
        jdataview_getcelltext(dv(w), gensym(k.column), k.row, text, sizeof text);
        EXPECT_STREQ(text, k.text);
        EXPECT_EQ(jdataview_getcelleditable(dv(w), gensym(k.column), k.row), k.editable);
        t_jrgba colour{};
        jdataview_getcelltextcolor(dv(w), gensym(k.column), k.row, &colour);
        const bool grey = colour.red == disabled.red && colour.green == disabled.green && colour.blue == disabled.blue;
        if (std::string(k.column) != "type")
            EXPECT_EQ(grey, k.editable == 0);
    }
    // Values: numbers as the cells keep them, names as symbols, menus as indexes.
    t_atom_long n = 1;
    atom a;
    jdataview_getcellvalue(dv(w), gensym("raz"), controller, &n, &a);
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), 2.0 / 3.0);
    jdataview_getcellvalue(dv(w), gensym("trigger"), controller, &n, &a);
    EXPECT_EQ(atom_getlong(&a), 3);
    jdataview_getcellvalue(dv(w), gensym("parameter"), controller, &n, &a);
    EXPECT_EQ(atom_getsym(&a), gensym("Volume"));
    for (t_dictionary* d : {controller, note, key})
        object_free(d);
}

// Cell edits change the mapping through undoable steps; a name the mapping layer refuses leaves
// it as it was; the edited row is selected again once the table is refilled.
TEST_F(MappingsWindow, CellEditsChangeTheMappingUndoablyAndRefusedNamesChangeNothing)
{
    openMapped();
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return shown(w).size() == 3; }));
    object* p = reinterpret_cast<object*>(patcher);
    // A setting of the "Pan" mapping, read back from the map.
    auto setting = [&](const char* key) {
        t_atom_long n = 0;
        t_dictionary** all = parameter_map_getmappings(p, &n);
        double value = -1;
        for (t_atom_long i = 0; i < n; ++i) {
            const auto r = kiv::app::mappings::read_row(all[i]);
            if (r.dstname == gensym("Pan") && r.srctype == gensym("midi"))
                value = std::string(key) == "min" ? r.min : std::string(key) == "scale" ? r.scale
                                                          : static_cast<double>(r.trigger);
            object_free(all[i]);
        }
        sysmem_freeptr(all);
        return value;
    };
    struct Case {
        const char* column;
        atom value;
        const char* key;
        double before;
        double after;
    };
    atom half, two, cycle;
    atom_setfloat(&half, 0.5);
    atom_setfloat(&two, 2.0);
    atom_setlong(&cycle, 2);
    const Case cases[] = {{"min", half, "min", 0.2, 0.5}, {"exponent", two, "scale", 1.0, 2.0},
                          {"trigger", cycle, "trigger", 1, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        ASSERT_DOUBLE_EQ(setting(k.key), k.before);
        atom v = k.value;
        jdataview_setcellvalue(dv(w), gensym(k.column), rowOf(w, "Pan"), 1, &v);
        pump();
        EXPECT_DOUBLE_EQ(setting(k.key), k.after);
        EXPECT_TRUE(tt::run_until([&] {
            void** selected = jdataview_getselectedrows(dv(w));
            const bool pan = selected && selected[0] == rowOf(w, "Pan");
            sysmem_freeptr(selected);
            return pan;
        }));
        EXPECT_EQ(commandEnabled(w, "undo"), 1);
        object_handlecommand(w, gensym("undo"), nullptr, nullptr, nullptr);
        pump();
        EXPECT_DOUBLE_EQ(setting(k.key), k.before);
    }
    // A parameter name no box has and a source name that is not one: nothing changes.
    for (const char* column : {"parameter", "source"}) {
        atom name;
        atom_setsym(&name, gensym("Nothing Such"));
        jdataview_setcellvalue(dv(w), gensym(column), rowOf(w, "Pan"), 1, &name);
        pump();
        EXPECT_TRUE(parameter_map_ismapped(p, gensym("midi"), gensym("Pan"))) << column;
        EXPECT_DOUBLE_EQ(setting("min"), 0.2) << column;
    }
    // Switching a mapping off.
    atom off;
    atom_setlong(&off, 0);
    jdataview_setcellvalue(dv(w), gensym("active"), rowOf(w, "Pan"), 1, &off);
    pump();
    ASSERT_TRUE(tt::run_until([&] { return rowOf(w, "Pan") != nullptr; }));
    EXPECT_EQ(kiv::app::mappings::read_row(rowOf(w, "Pan")).active, 0);
}

// The window starts on the learned type in mapping mode, else on "midi" unless only key mappings
// exist; its title names the patcher and its patcher keeps the default rectangle.
TEST_F(MappingsWindow, OpensOnTheKeyboardTabWhenOnlyKeyMappingsExist)
{
    const std::string keyOnly = R"({"key": {"Volume": {"srcname": "97.char.key", "min": 0.0, "raz": 1.0}}})";
    open(with_mappings(patch_file({param_box("p1", 200, 20, true, "Volume")}, {}), keyOnly));
    object* p = reinterpret_cast<object*>(patcher);
    window = parameter_map_showmappings(p);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(parameter_map_window_makepatcherview(window, 1), nullptr);
    EXPECT_EQ(win(window)->filter, gensym("key"));
    EXPECT_EQ(shown(window), std::vector<std::string>{"Volume"});
    object* wp = win(window)->windowpatcher;
    ASSERT_NE(wp, nullptr);
    symbol* name = object_attr_getsym(p, gensym("name"));
    EXPECT_STREQ(object_attr_getsym(wp, gensym("title"))->name, ("Mappings in " + std::string(name->name)).c_str());
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(wp, gensym("defrect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    const double rect[4] = {600, 100, 600, 600};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(atom_getfloat(av + i), rect[i]);
    sysmem_freeptr(av);
    object_free(window);
    window = nullptr;

    // Both types: "midi"; in mapping mode, the learned type.
    openMapped();
    p = reinterpret_cast<object*>(patcher);
    window = parameter_map_showmappings(p);
    ASSERT_NE(parameter_map_window_makepatcherview(window, 1), nullptr);
    EXPECT_EQ(win(window)->filter, gensym("midi"));
    EXPECT_EQ(shown(window), (std::vector<std::string>{"Volume", "Pan", "Gone"}));
    object_free(window);
    run("keymap");
    window = parameter_map_showmappings(p);
    ASSERT_NE(parameter_map_window_makepatcherview(window, 1), nullptr);
    EXPECT_EQ(win(window)->filter, gensym("key"));
    // Mapping mode switching to another type switches the window with it.
    run("midimap");
    EXPECT_EQ(win(window)->filter, gensym("midi"));
    EXPECT_EQ(shown(window).size(), 3u);
    EXPECT_EQ(parameter_map_showmappings(nullptr), nullptr);
}

// A cell edit's row selection still pending when the patcher closes leaves nothing behind (the
// leak check at exit shows it).
TEST_F(MappingsWindow, APatcherClosedRightAfterACellEditLeavesNothingBehind)
{
    openMapped();
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return shown(w).size() == 3; }));
    atom half;
    atom_setfloat(&half, 0.5);
    jdataview_setcellvalue(dv(w), gensym("min"), rowOf(w, "Pan"), 1, &half);
    object_free(patcher);
    patcher = nullptr;
    view = nullptr;
    c = nullptr;
    pump();
}

// "removemap" deletes the selected rows as one step; Undo is offered only while the step on top
// is a mapping edit, Redo whenever anything can be redone.
TEST_F(MappingsWindow, RemovingThreeRowsIsOneUndoAndUndoIsOnlyForMappingEdits)
{
    openMapped();
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return jdataview_selectedrowcount(dv(w)) == 0 && shown(w).size() == 3; }));
    EXPECT_EQ(commandEnabled(w, "undo"), 0);
    for (const char* name : {"Volume", "Pan", "Gone"})
        jdataview_selectrow(dv(w), rowOf(w, name), 0);
    ASSERT_EQ(jdataview_selectedrowcount(dv(w)), 3);
    object_handlecommand(w, gensym("removemap"), nullptr, nullptr, nullptr);
    pump();
    object* p = reinterpret_cast<object*>(patcher);
    EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("midi")), 0);
    EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("key")), 1);
    EXPECT_TRUE(shown(w).empty());
    EXPECT_EQ(commandEnabled(w, "undo"), 1);
    EXPECT_EQ(commandEnabled(w, "redo"), 0);
    object_handlecommand(w, gensym("undo"), nullptr, nullptr, nullptr);
    pump();
    EXPECT_EQ(parameter_map_mapcount_forsource(p, gensym("midi")), 3);
    EXPECT_EQ(shown(w).size(), 3u);
    EXPECT_EQ(commandEnabled(w, "redo"), 1);
    // An edit of another kind on top: Undo is off in the window, Redo on once it is undone.
    atom args[5];
    atom_setsym(&args[0], gensym("fontsize"));
    atom_setlong(&args[1], 0);
    atom_setlong(&args[2], 1);
    atom_setfloat(&args[3], 20.0);
    atom_setobj(&args[4], box("off"));
    object_method_typed(controller(), gensym("setattr"), 5, args, nullptr);
    ASSERT_FALSE(topUndo().empty());
    EXPECT_EQ(commandEnabled(w, "undo"), 0);
    EXPECT_EQ(commandEnabled(w, "redo"), 0);
    undo();
    EXPECT_EQ(commandEnabled(w, "redo"), 1);
}

// With mapping mode on, a click on a row makes that row's parameter learn; the window shows in
// the sidebar of the patcher's own window, its table filling the view below the tab.
TEST_F(MappingsWindow, ClickingARowMakesItsParameterTheLearningFocus)
{
    openMapped();
    run("midimap");
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return shown(w).size() == 3; }));
    object* tableview = win(w)->view;
    ASSERT_NE(tableview, nullptr);
    auto* pv = reinterpret_cast<t_patcherview*>(tableview);
    ASSERT_TRUE(tt::run_until([&] { return pv->component && pv->component->isShowing(); }));
    EXPECT_EQ(focusId(), "none");
    juce::Component* table = tableComponent(pv->component);
    ASSERT_NE(table, nullptr);
    // The sidebar takes its place at the window's right edge once the widened window is laid out
    // again (on a loaded machine, after the table was first laid out where the window was).
    EXPECT_TRUE(tt::run_until([&] {
        const auto area = pv->component->getScreenBounds().withTrimmedTop(30);
        const auto window = pv->component->getTopLevelComponent()->getScreenBounds();
        return table->getScreenBounds() == area && area.getRight() == window.getRight();
    })) << table->getScreenBounds().toString() << " in " << pv->component->getScreenBounds().toString();
    // "Pan" is the second row: below the column header, one row height down.
    const std::vector<std::string> rows = shown(w);
    const auto pan = std::find(rows.begin(), rows.end(), "Pan") - rows.begin();
    const double y = 30 + jdataview_getcolumnheaderheight(dv(w)) + 18.0 * static_cast<double>(pan) + 9;
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    patcherview_canvastoscreen(tableview, 150, y, &sx, &sy);
    const juce::Point<int> at{static_cast<int>(sx), static_cast<int>(sy)};
    // The table lays out its rows when its refresh runs, and makes their components a moment
    // later: the click waits for the row's component to be the one under the point (before, a
    // click reaches the list's background, which unselects).
    auto rowAt = [&] {
        juce::Component* hit = juce::Desktop::getInstance().findComponentAt(at);
        for (juce::Component* h = hit; h; h = h->getParentComponent())
            if (auto* list = dynamic_cast<juce::ListBox*>(h)) {
                const auto local = list->getLocalPoint(nullptr, at);
                const int row = list->getRowContainingPosition(local.x, local.y);
                juce::Component* rowComponent = row >= 0 ? list->getComponentForRowNumber(row) : nullptr;
                return rowComponent && (hit == rowComponent || rowComponent->isParentOf(hit)) ? row : -1;
            }
        return -1;
    };
    ASSERT_TRUE(tt::run_until([&] { return rowAt() == static_cast<int>(pan); })) << rowAt();
    ASSERT_TRUE(pointer_to(display.get(), at));
    ASSERT_TRUE(click_here(display.get()));
    pump();
    EXPECT_TRUE(tt::run_until([&] { return focusId() == "p2"; })) << focusId();
    save("mappings_window.png");
}

// A stand-in for the tab box of the control layer, registered for one case and taken out of the
// registry after it: its active tab and that tab's name, chosen by index or by name ("symbol").
struct TabProbe {
    t_jbox box;
    t_atom_long activetab;
    symbol* activetabname;
};

void* tabprobe_new(symbol*, t_atom_long argc, atom* argv);
void tabprobe_free(TabProbe* x)
{
    jbox_free(&x->box);
}
void tabprobe_symbol(TabProbe* x, symbol* s)
{
    object_attr_setsym(x, gensym("activetabname"), s);
    object_attr_setlong(x, gensym("activetab"), s == gensym("MIDI") ? 0 : s == gensym("Keyboard") ? 1 : 2);
}

class TabProbeClass {
public:
    // Made once for the process and kept (a class cannot be freed); registered for the case.
    TabProbeClass()
    {
        if (kivclass* c = current()) {
            hashtab_store(class_namespace_fromsym(gensym("box")), gensym("tab"), reinterpret_cast<object*>(c));
            return;
        }
        kivclass* c = class_new("tab", kiv::objects::as_method(&tabprobe_new), kiv::objects::as_method(&tabprobe_free),
                                sizeof(TabProbe), nullptr, atomtype_gimme, 0);
        c->flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_addattr(c, attr_offset_new("activetab", gensym("long"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(TabProbe, activetab))));
        class_addattr(c, attr_offset_new("activetabname", gensym("symbol"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(TabProbe, activetabname))));
        class_addmethod(c, kiv::objects::as_method(&tabprobe_symbol), "symbol", atomtype_symbol, 0);
        class_register(gensym("box"), c);
        current() = c;
    }
    ~TabProbeClass() { hashtab_chuckkey(class_namespace_fromsym(gensym("box")), gensym("tab")); }
    static kivclass*& current()
    {
        static kivclass* k = nullptr;
        return k;
    }
};

void* tabprobe_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    auto* x = static_cast<TabProbe*>(object_alloc(TabProbeClass::current()));
    x->activetabname = gensym("");
    jbox_new(&x->box, 0, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    if (d)
        attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// The tab shows the window's type and chooses it; in mapping mode choosing a tab makes the patcher
// learn that type, and mapping mode learning another type turns the tab.
TEST_F(MappingsWindow, TheTabChoosesTheTypeShownAndTheTypeLearned)
{
    TabProbeClass probe;
    openMapped();
    run("midimap");
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(win(w)->tab, nullptr);
    object* tab = jbox_get_object(win(w)->tab);
    EXPECT_EQ(object_attr_getsym(tab, gensym("activetabname")), gensym("MIDI"));
    EXPECT_EQ(shown(w).size(), 3u);
    struct Case {
        const char* what;
        const char* before;  // the learned type before, "" when not mapping
        t_atom_long tab;
        const char* filter;
        const char* after;
    };
    const Case cases[] = {
        {"to Keyboard while mapping", "midi", 1, "key", "key"},
        {"back to MIDI while mapping", "key", 0, "midi", "midi"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(mappingType(), k.before);
        object_attr_setlong(tab, gensym("activetab"), k.tab);
        pump();
        EXPECT_EQ(win(w)->filter, gensym(k.filter));
        EXPECT_EQ(mappingType(), k.after);
    }
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Volume", "Pan", "Gone"}));
    // Mapping mode switched to keys elsewhere turns the tab.
    run("keymap");
    EXPECT_EQ(object_attr_getsym(tab, gensym("activetabname")), gensym("Keyboard"));
    EXPECT_EQ(shown(w), std::vector<std::string>{"Volume"});
    // Out of mapping mode the tab only filters.
    run("keymap");
    ASSERT_EQ(mappingType(), "");
    object_attr_setlong(tab, gensym("activetab"), 0);
    pump();
    EXPECT_EQ(win(w)->filter, gensym("midi"));
    EXPECT_EQ(mappingType(), "");
    // The window goes before the class.
    run("showmappings");
    object_free(patcher);
    patcher = nullptr;
    view = nullptr;
    c = nullptr;
    pump();
}

// A "mappings" box's double-click shows the map's one Mappings window in a window of its own,
// titled after the patcher at its default place; a second double-click or "open" shows the same
// window, and a window closed by its view comes back with a view of its own.
TEST_F(MappingsWindow, TheMappingsBoxShowsOneWindowOfItsOwn)
{
    openMapped({patch_box("mb", "mappings", 300, 80)});
    object* p = reinterpret_cast<object*>(patcher);
    object* mb = jbox_get_object(box("mb"));
    ASSERT_NE(mb, nullptr);
    object* map = parameter_map_getmap(p, 0);
    ASSERT_NE(map, nullptr);
    auto stored = [&]() -> object* {
        void* w = nullptr;
        return object_obex_lookup(map, gensym("##mappingswindow##"), &w) == 0 ? static_cast<object*>(w) : nullptr;
    };
    ASSERT_EQ(stored(), nullptr);
    object_method(mb, gensym("dblclick"));
    pump();
    object* w = stored();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(win(w)->view, nullptr);
    auto* shownView = reinterpret_cast<t_patcherview*>(win(w)->view);
    ASSERT_NE(shownView->component, nullptr);
    juce::Component* top = shownView->component->getTopLevelComponent();
    ASSERT_TRUE(tt::run_until([&] { return top->isShowing(); }));
    EXPECT_NE(top, c->getTopLevelComponent());
    EXPECT_EQ(jpatcher_get_firstview(win(w)->windowpatcher), win(w)->view);
    symbol* name = object_attr_getsym(p, gensym("name"));
    EXPECT_STREQ(object_attr_getsym(win(w)->windowpatcher, gensym("title"))->name,
                 ("Mappings in " + std::string(name->name)).c_str());
    EXPECT_EQ(object_attr_getsym(win(w)->windowpatcher, gensym("toolbarid")), gensym("mappings_notitle"));
    t_rect r{};
    ASSERT_EQ(patcherview_get_rect(win(w)->view, &r), 0);
    EXPECT_EQ(juce::Rectangle<double>(r.x, r.y, r.width, r.height), juce::Rectangle<double>(600, 100, 600, 600));
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Volume", "Pan", "Gone"}));
    EXPECT_TRUE(tt::run_until([&] { return tableComponent(top) && tableComponent(top)->isShowing(); }));
    save("mappings-box-window.png");

    object* firstView = win(w)->view;
    object_method(mb, gensym("dblclick"));
    pump();
    EXPECT_EQ(stored(), w);
    EXPECT_EQ(win(w)->view, firstView);
    object_method_typed(mb, gensym("open"), 0, nullptr, nullptr);
    pump();
    EXPECT_EQ(stored(), w);
    EXPECT_EQ(win(w)->view, firstView);

    // Closed, the window forgets its view; the next "open" (from the queue) makes one and
    // shows the rows as they are now.
    object_free(firstView);
    pump();
    EXPECT_EQ(win(w)->view, nullptr);
    parameter_map_deletemap_forsource(p, gensym("midi"), gensym("Gone"));
    object_method_typed(mb, gensym("open"), 0, nullptr, nullptr);
    EXPECT_EQ(win(w)->view, nullptr);
    pump();
    ASSERT_NE(win(w)->view, nullptr);
    EXPECT_TRUE(tt::run_until([&] {
        auto* v = reinterpret_cast<t_patcherview*>(win(w)->view);
        return v->component && v->component->isShowing();
    }));
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Volume", "Pan"}));
    // The window goes with the patcher's map.
    close();
}

// The window's other commands: removing all mappings is one undo step; saving writes the
// mappings into the file the dialog chose and loading one back replaces them, a cancelled
// dialog doing nothing; "closesidebar" closes the sidebar the window is shown in.
TEST_F(MappingsWindow, RemoveAllSaveLoadAndCloseTheSidebar)
{
    namespace fp = kiv::toolkit::filepanels;
    struct PanelsRestored {
        ~PanelsRestored() { fp::set_panel_runners(nullptr, nullptr); }
    } const restored;
    std::string answer;
    int asked = 0;
    fp::set_panel_runners(
        [&](const fp::OpenRequest&, juce::Array<juce::File>& chosen) {
            ++asked;
            if (!answer.empty())
                chosen.add(juce::File(answer));
            return !answer.empty();
        },
        [&](const fp::SaveRequest&, juce::File& chosen) {
            ++asked;
            chosen = juce::File(answer);
            return !answer.empty();
        });
    openMapped();
    object* p = reinterpret_cast<object*>(patcher);
    object* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return shown(w).size() == 3; }));
    auto count = [&] {
        return parameter_map_mapcount_forsource(p, gensym("midi")) + parameter_map_mapcount_forsource(p, gensym("key"));
    };
    auto command = [&](const char* name) {
        object_handlecommand(w, gensym(name), nullptr, nullptr, nullptr);
        pump();
    };
    const std::string file = folder.path() + "/saved.kivmap";
    answer = file;
    command("savemappings");
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    command("removeallmaps");
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(shown(w).empty());
    EXPECT_EQ(commandEnabled(w, "undo"), 1);
    object_handlecommand(w, gensym("undo"), nullptr, nullptr, nullptr);
    pump();
    // The restored state keeps the mappings of the patcher's parameters ("Gone" names none).
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Volume", "Pan"}));
    command("removeallmaps");
    ASSERT_EQ(count(), 0);
    answer.clear();
    command("loadmappings");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(count(), 0);
    answer = file;
    command("loadmappings");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(mapped("key", "Volume"));
    EXPECT_TRUE(mapped("midi", "Pan"));
    EXPECT_EQ(shown(w), (std::vector<std::string>{"Volume", "Pan"}));

    auto* frame = dynamic_cast<kiv::app::PatcherFrameComponent*>(view->patcherframe);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(tt::run_until([&] { return frame->isDrawerOpen(); }));
    command("closesidebar");
    EXPECT_TRUE(tt::run_until([&] { return !frame->isDrawerOpen(); }));
}

// Mapping mode fades the overlay in over 200 ms; leaving it hides the overlay at once.
TEST_F(MappingsWindow, TheOverlayFadesInAndGoesAtOnce)
{
    openMapped();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    atom rv;
    object_method_typed(view, gensym("midimap"), 0, nullptr, &rv);
    ASSERT_TRUE(overlay().isVisible());
    EXPECT_TRUE(animator.isAnimating(&overlay()));
    EXPECT_LT(overlay().getAlpha(), 1.0f);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(tt::run_until([&] { return !animator.isAnimating(&overlay()); }));
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 150.0);
    EXPECT_FLOAT_EQ(overlay().getAlpha(), 1.0f);
    object_method_typed(view, gensym("midimap"), 0, nullptr, &rv);
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_FALSE(animator.isAnimating(&overlay()));
}

// Clicks on the overlay: a plain click on a parameter makes it learn, also inside an embedded
// patcher; a command-click switches a candidate into parameter mode as one undoable step and
// makes it learn; a right-click on a box opens the mapping menu with the box as context, and
// nowhere else; a click where no box is clears the focus.
TEST_F(MappingsWindow, OverlayClicksChooseEnableAndOpenTheMappingMenu)
{
    const std::string inner = R"({"box": {"id": "bp", "kivclass": "bpatcher", "embed": 1, "patcher": {"fileversion": 1,
        "rect": [0, 0, 200, 120], "boxes": [)" + param_box("inner", 20, 20, true, "Inner") +
                              R"(], "lines": []}, "patching_rect": [300, 120, 220, 140]}})";
    open(patch_file({param_box("p1", 200, 20, true, "Volume"), param_box("off", 20, 20, false), inner}, {}));
    struct Popup {
        void* menu = nullptr;
        object* context = nullptr;
        int count = 0;
    };
    static Popup popup;
    popup = {};
    static t_patcherview* s_view = nullptr;
    s_view = view;
    kiv::patcherview::neighbours().menu_popup = [](void* menu, object*, t_atom_long, t_atom_long) {
        popup.menu = menu;
        popup.context = s_view->mapping_ctx_box;
        ++popup.count;
    };
    run("midimap");
    ASSERT_TRUE(tt::run_until([&] { return overlay().isVisible() && overlay().getAlpha() > 0.99f; }));
    auto centre = [&](object* b, kiv::patcherview::PatcherComponent& pc) {
        return pc.getBoxComponent(b)->getScreenBounds().getCentre();
    };
    auto clickAt = [&](juce::Point<int> at, unsigned int button, bool command) {
        ASSERT_TRUE(pointer_to(display.get(), at));
        if (command)
            tt::set_key(display.get(), XK_Control_L, true);
        ASSERT_TRUE(handle_sent_events(display.get()));
        ASSERT_TRUE(click_here(display.get(), button));
        if (command)
            tt::set_key(display.get(), XK_Control_L, false);
        ASSERT_TRUE(handle_sent_events(display.get()));
        pump();
    };
    clickAt(centre(box("p1"), *c), 1, false);
    EXPECT_EQ(focusId(), "p1");

    // Inside the embedded patcher.
    auto* inner_view = reinterpret_cast<t_patcherview*>(
        jboxview_find_containedview(reinterpret_cast<t_jbox*>(box("bp")), reinterpret_cast<object*>(view)));
    ASSERT_NE(inner_view, nullptr);
    object* innerbox = jpatcher_get_firstobject(reinterpret_cast<object*>(inner_view->patcher));
    clickAt(centre(innerbox, *inner_view->component), 1, false);
    auto* learning = static_cast<object*>(object_method(inner_view, gensym("getlearningfocusbox")));
    EXPECT_EQ(learning, innerbox);

    // Command-click on a box that can become a parameter.
    ASSERT_EQ(state("off"), 2);
    clickAt(centre(box("off"), *c), 1, true);
    EXPECT_EQ(state("off"), 3);
    EXPECT_EQ(focusId(), "off");
    undo();
    EXPECT_EQ(state("off"), 2);

    // Right-clicks: on a box the menu, with the box as context during it only; elsewhere nothing.
    clickAt(centre(box("p1"), *c), 3, false);
    EXPECT_EQ(popup.count, 1);
    EXPECT_EQ(popup.menu, jmenu_lookup(gensym("boxmappingcontextmenu")));
    EXPECT_NE(popup.menu, nullptr);
    EXPECT_EQ(popup.context, box("p1"));
    EXPECT_EQ(view->mapping_ctx_box, nullptr);
    const auto empty = c->getScreenBounds().getTopLeft() + juce::Point<int>(150, 300);
    clickAt(empty, 3, false);
    EXPECT_EQ(popup.count, 1);
    // A plain click where no box is clears the focus.
    clickAt(centre(box("p1"), *c), 1, false);
    ASSERT_EQ(focusId(), "p1");
    clickAt(empty, 1, false);
    EXPECT_EQ(focusId(), "none");
    s_view = nullptr;
}

// Inside a plug-in device the overlay draws nothing; elsewhere it veils the canvas.
TEST_F(MappingsWindow, TheOverlayPaintsNothingInsideADevice)
{
    for (const char* device_class : {"kivtilde_plugdevice", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(device_class ? device_class : "no device");
        DevicePatcher device(device_class);
        object* p = device.patcher;
        ASSERT_NE(p, nullptr);
        object* v = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(p), nullptr);
        ASSERT_NE(v, nullptr);
        auto* pc = reinterpret_cast<t_patcherview*>(v)->component;
        kiv::patcherview::ParameterMappingOverlay* o = kiv::patcherview::mapping_overlay(*pc);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->isDrawingEnabled(), device.device == nullptr);
        o->setBounds(0, 0, 80, 60);
        juce::Image image(juce::Image::ARGB, 80, 60, true);
        {
            juce::Graphics g(image);
            o->paint(g);
        }
        EXPECT_EQ(image.getPixelAt(40, 30).getAlpha() == 0, device.device != nullptr);
    }
    pump();
}

}  // namespace
}  // namespace kiv::test
