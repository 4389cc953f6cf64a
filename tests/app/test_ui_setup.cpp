// The user-interface set-up of a started program: the step table and its single run, the
// standalone version mark, the exported box-name call and the capture permission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "appobject/app_settings.h"
#include "console/kivwindowcontroller.h"
#include "database/kivdb_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/hashtab.h"
#include "kiv/sysmem.h"
#include "classes/class_register.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"
#include "projects/project.h"
#include "shell/kernel_interfaces.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"
#include "packages/packages.h"
#include "shell/console.h"
#include "kiv/audiodevices.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jerrorbar.h"
#include "kiv/jnewobject.h"
#include "kiv/objectnew.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "shell/ui_setup.h"
#include "started_app_fixture.h"

namespace ui_setup_tests {

using UiSetup = kiv::test::StartedApp;

TEST_F(UiSetup, StepsRunInTheirOrder)
{
    static const char* const expected[] = {
        "jboxview_init", "jpatcher_syms_init", "mgraphics_initclass", "jgraphics_init", "patcherview_initjuce",
        "patcherview_initclass", "jwind_initclass", "jpatchline_initclass", "jpatchercontroller_initclass",
        "undomanager_initclass", "jsoundfile_initclass", "localize_init", "jnewobj_initclass", "textfield_initclass",
        "jinlet_initclass", "joutlet_initclass", "clipboard_initclass", "kivwindow_initclass", "cweb_initclass",
        "jglbox_initclass", "qd_initclass", "jbpatcher_initclass", "jpopupholder_initclass",
        "jgraphics_tester_initclass", "jdatatest_initclass", "indexmap_initclass", "jdataview_initclass",
        "jdatatree_initclass", "jinspector_initclass", "jdrag_initclass", "wiretap_initclass", "unibrowser_initclass",
        "unibrowser_search_initclass", "unibrowser_communicator_initclass", "refbarwindow_initclass",
        "snapshotwindow_initclass", "jed_initclass", "drawercontroller_initclass", "jpreset_initclass",
        "boxlayer_initclass", "arvowind_initclass", "dependencylist_initclass", "dependency_initclass", "objdata_init",
        "querykind_initclass", "querylist_initclass", "refbar_initclass", "obc_initclass", "parameter_map_init",
        "projectview_initclass", "jpluginwrapper_initclass", "jaudiowrapper_initclass", "jipcwrapper_initclass",
        "colorpanel_initclass", "markup_initclass", "dictionaryview_initclass", "helpover_initclass",
        "draglist_initclass", "toolbarmeterslider_initclass", "toolbarwuskstatus_initclass",
        "toolbarsearchbar_initclass", "toolbartitle_initclass", "viewzoommenu_initclass", "patcherbrowser_initclass",
        "toolbartransport_initclass", "toolbarcalendar_initclass", "browsermodel_initclass", "results_initclass",
        "browsercategories_initclass", "playcircle_initclass", "photogrid2_initclass", "colorwell_initclass",
        "favoritesave_initclass", "projectsave_initclass", "svgcolor_initclass", "palettepopup_initclass",
        "collection_initclass", "lesson_initclass", "lessonwindow_initclass", "lessonbrowser_initclass",
        "closebutton_initclass", "calendargrid_initclass", "calendar_init", "calendarstream_initclass",
        "coloreditor_initclass", "colorpopup_initclass", "objectsearch_initclass", "objectcollection_initclass",
        "caption_initclass", "rectbar_initclass", "toolbarautosavesnapshot_initclass",
        "toolbarsnapshotmenu_initclass", "toolbaraudiopower_initclass", "jpatcher_registerfileformats",
        "jboxgroup_initclass", "tourguide_initclass", "jmidifile_initclass", "chooser_initclass"};
    size_t count = 0;
    const kiv::app::UiSetupStep* steps = kiv::app::ui_setup_steps(&count);
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
        EXPECT_STREQ(steps[i].name, expected[i]) << "step " << i + 1;
    // The classes of the steps the program has are there.
    for (const char* name : {"jglbox", "qd", "patcherview", "jwind", "avauthchecker"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
}

TEST_F(UiSetup, ASecondCallLogsAndRegistersNothing)
{
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    kivclass* before = class_findbyname(gensym("nobox"), gensym("jglbox"));
    kiv::app::jpatcher_api_init();
    // Everything logged so far has arrived once a line logged after it has.
    kivlogger_log(nullptr, 2, "ui setup second call done");
    ASSERT_TRUE(kiv::test::eventually([&] { return log.contains("ui setup second call done"); }));
    // Lines of the start still on their way may be there too: none names a step.
    size_t count = 0;
    const kiv::app::UiSetupStep* steps = kiv::app::ui_setup_steps(&count);
    for (const std::string& line : log.lines())
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(line.find(std::string("-> ") + steps[i].name + "("), std::string::npos) << line;
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("jglbox")), before);
}

TEST_F(UiSetup, TheStandaloneMarkAddsTheFlagToTheVersion)
{
    const short built_in = kivversion();
    // This program is not standalone: the version stays.
    kiv::app::get_kivversion();
    EXPECT_EQ(kivversion(), built_in);
    struct Case {
        bool standalone;
        int added;
    };
    for (const Case c : {Case{false, 0}, Case{true, 0x4000}}) {
        kiv::app::mark_standalone_version(c.standalone);
        EXPECT_EQ(static_cast<unsigned short>(kivversion()), static_cast<unsigned short>(built_in + c.added))
            << c.standalone;
        kivversion_set(built_in);
    }
}

TEST_F(UiSetup, BoxNameNeedsABoxAndAResult)
{
    symbol* name = gensym("untouched");
    EXPECT_EQ(patcher_boxname(nullptr, nullptr, &name), -1);
    EXPECT_EQ(name, gensym("untouched"));
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    auto* box = static_cast<object*>(
        newobject_sprintf(patcher, "@kivclass newobj @text loadbang @varname fred @patching_rect 10. 10. 60. 22."));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(patcher_boxname(nullptr, box, nullptr), -1);
    EXPECT_EQ(patcher_boxname(nullptr, box, &name), 0);
    EXPECT_EQ(name, gensym("fred"));
    object_free(patcher);
}

std::vector<t_atom_long> g_ui_setup_capture_answers;

void capture_answer(object*, t_atom_long granted)
{
    g_ui_setup_capture_answers.push_back(granted);
}

// Capture is always granted; the answer comes on the main thread from the deferred queue; a
// refusal shows its bar on the console window.
TEST_F(UiSetup, CapturePermissionIsGrantedOnTheMainThread)
{
    EXPECT_EQ(avauthchecker_hasaudioauthorization(), 1);
    EXPECT_EQ(avauthchecker_hasrequestedaudioauthorization(), 1);
    kivclass* c = class_new("uisetup_capturewrapper", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&capture_answer)), "audiocaptureauth",
                    atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    object* wrapper = static_cast<object*>(object_alloc(c));
    g_ui_setup_capture_answers.clear();
    avauthchecker_requestaudioauthorization(wrapper);
    avauthchecker_requestaudioauthorization(nullptr);
    EXPECT_TRUE(g_ui_setup_capture_answers.empty());
    sched_dequeue();
    EXPECT_EQ(g_ui_setup_capture_answers, std::vector<t_atom_long>{1});
    object_free(wrapper);

    avauthchecker_warnaudiocapturedenied();
    auto* console = reinterpret_cast<t_jpatcher*>(kiv::app::kivwindowcontroller_getstandalonepatcher());
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(console), 1);
    const char* message = nullptr;
    symbol* id = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(console, 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, &id), 0);
    EXPECT_STREQ(message, "audio capture not authorized");
    EXPECT_EQ(id, gensym("authaudiocapture"));
    jpatcher_clear_obtrusiveerror(console, 0);
}

// Rows of the kernel's interfaces whose program function does something the kernel's own
// answer does not: each reaches the program.
TEST_F(UiSetup, InstalledRowsReachTheProgramsFunctions)
{
    kiv::app::ConsoleErrors errors;
    struct Row {
        const char* slot;
        bool (*reaches)();
    };
    const Row rows[] = {
        {"core 18 object_poststring",
         [] {
             kivcore_object_poststring(nullptr, POST_KIND_ERROR, 0, "through the core row");
             return true;
         }},
        {"core 24 packages_getsearchpaths",
         [] { return kivcore_packages_getsearchpaths() == packages_getsearchpaths() && packages_getsearchpaths(); }},
        {"core 36 popup_new",
         [] {
             void* popper = kivcore_popup_new();
             kivcore_popup_free(popper);
             return popper != nullptr;
         }},
        {"core 39 kivwindowcontroller_showstandalone",
         [] {
             kivcore_kivwindowcontroller_showstandalone();
             return kiv::app::kivwindowcontroller_getstandalonepatcher() != nullptr;
         }},
        {"project interface", [] { return interface_project_installed(); }},
        // The message debugger gives back the overdrive lock a trace took when the trace ends.
        {"core 15 kiv_unlockoverdrive",
         [] {
             object* app = kiv::app::app_object();
             object_attr_setlong(app, gensym("overdrive"), 1);
             kiv::app::app_lockoverdrive(app, 0);
             const bool locked_off = object_attr_getlong(app, gensym("overdrive")) == 0;
             kivcore_kiv_unlockoverdrive(nullptr, 0);
             const bool given_back = object_attr_getlong(app, gensym("overdrive")) == 1;
             kiv::app::app_settings_reset();
             object_attr_setlong(app, gensym("overdrive"), 0);
             return locked_off && given_back;
         }},
        // The retired entry point reports itself and fails.
        {"core 33 textpreferences_default", [] { return kivcore_textpreferences_default(0) != 0; }},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(r.reaches()) << r.slot;
    EXPECT_EQ(errors.lines(),
              (std::vector<std::string>{"through the core row", "textprefernces_default: not longer supported"}));
}

// Slot i of an object's table of virtual functions, in the layout of the program's compilers (the
// object begins with the table's address). The interfaces have no virtual destructor, so their
// operations are the table's first entries, in slot order.
void* ui_setup_slot_of(const void* instance, size_t slot)
{
    void* const* table = nullptr;
    std::memcpy(&table, instance, sizeof table);
    return table[slot];
}

template <typename Interface>
struct UiSetupKernelAnswers final : Interface {};

struct UiSetupSlots {
    const char* interface;
    std::vector<size_t> kernels;   // the slots that still hold the kernel's own answer
    std::vector<size_t> expected;  // those that should
};

template <typename Interface>
UiSetupSlots ui_setup_slots(const char* name, const Interface* implementation, size_t count,
                            std::vector<size_t> expected)
{
    const UiSetupKernelAnswers<Interface> kernel;
    UiSetupSlots row{name, {}, std::move(expected)};
    for (size_t i = 0; i < count; ++i)
        if (ui_setup_slot_of(implementation, i) == ui_setup_slot_of(&kernel, i))
            row.kernels.push_back(i);
    return row;
}

// Every slot of the fifteen interfaces the program installs is its own operation, calling its
// function, but for the slots listed, which keep the kernel's answer.
TEST_F(UiSetup, EveryInstalledSlotIsTheProgramsBarTheListedOnes)
{
    using namespace kiv::app;
    const UiSetupSlots rows[] = {
        // 9 and 10 the kernel asks the patcher layer itself; 16 does nothing either way; 29 has
        // no caller and nothing to free; 31 the kernel's message-file load reads the text files.
        ui_setup_slots<kivcore_interface>("core", kiv::core_interface(), 43, {9, 10, 16, 29, 31}),
        // 5 no application builder; 10 no recent-items list.
        ui_setup_slots<kivpatcher_interface>("patcher library", patcher_library_interface(), 14, {5, 10}),
        ui_setup_slots<interface_dialog>("dialog", dialog_interface(), 8, {}),
        ui_setup_slots<input_state_interface>("input state", input_state(), 10, {}),
        ui_setup_slots<interface_jboxview>("box view", jboxview_interface(), 6, {}),
        ui_setup_slots<interface_jed>("text editor", jed_interface(), 2, {}),
        ui_setup_slots<interface_jfont>("font", jfont_interface(), 3, {}),
        // The patcher layer's: 4 to 14 have no kernel caller (the layers call the functions).
        ui_setup_slots<interface_jpatcher>("patcher", kiv::patcher_interface(), 15,
                                           {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
        ui_setup_slots<interface_jpatchercontroller>("patcher controller", jpatchercontroller_interface(), 16, {}),
        // The kernel's answers where the program's database has nothing more to give; 15 (the
        // search) is the program's.
        ui_setup_slots<interface_kivdb>("file database", kivdb_interface(), 16, {2, 5, 6, 7, 8, 9, 10, 11, 13}),
        // 3 the templates of preference attributes are not built.
        ui_setup_slots<interface_preferences>("preferences", preferences_interface(), 6, {3}),
        ui_setup_slots<interface_project>("project", project_interface(), 5, {}),
        ui_setup_slots<interface_textfield>("text field", textfield_interface(), 3, {}),
        ui_setup_slots<interface_wind>("window", wind_interface(), 4, {}),
        ui_setup_slots<interface_xpcoll>("collective", xpcoll_interface(), 11, {}),
    };
    for (const UiSetupSlots& row : rows)
        EXPECT_EQ(row.kernels, row.expected) << row.interface;
}

// An atom as text; objects and pointers by their type only (their addresses differ by run).
std::string b21_atom_text(const atom& a)
{
    switch (a.a_type) {
    case atomtype_long: return std::to_string(a.a_w.w_long);
    case atomtype_float: return std::to_string(a.a_w.w_float);
    case atomtype_symbol: return std::string("'") + (a.a_w.w_sym ? a.a_w.w_sym->name : "") + "'";
    default: return "<type " + std::to_string(a.a_type) + ">";
    }
}

// Each atom's text after a space.
std::string b21_atoms_text(long ac, const atom* av)
{
    std::string text;
    for (long k = 0; k < ac && av; ++k)
        text += " " + b21_atom_text(av[k]);
    return text;
}

// One line per attribute and per attribute-attribute of every class, names in byte order:
// namespace, class, attribute, its type and flags, then each attribute-attribute with its type,
// flags and value. Every attribute is filed under the name its "getname" answers.
std::string b21_class_attribute_dump()
{
    std::string out;
    const auto sorted_keys = [](t_hashtab* table) {
        t_atom_long count = 0;
        symbol** keys = nullptr;
        std::vector<symbol*> names;
        if (table && hashtab_getkeys(table, &count, &keys) == 0 && keys) {
            symbolarray_sort(static_cast<long>(count), keys);
            names.assign(keys, keys + count);
            sysmem_freeptr(keys);
        }
        return names;
    };
    const auto attr_line = [](void* attr) {
        auto a = static_cast<t_attr*>(attr);
        return std::string(a->type ? a->type->name : "?") + " " + std::to_string(a->flags);
    };
    for (const char* ns : {"box", "nobox"}) {
        t_hashtab* classes = kiv::objects::class_table_of(gensym(ns), false);
        for (symbol* classname : sorted_keys(classes)) {
            void* record = nullptr;
            hashtab_lookup(classes, classname, &record);
            auto c = static_cast<kivclass*>(record);
            if (!c || !c->attributes)
                continue;
            for (symbol* name : sorted_keys(c->attributes)) {
                void* attr = class_attr_get(c, name);
                EXPECT_EQ(object_method(attr, gensym("getname")), name) << ns << " " << classname->name;
                out += std::string(ns) + " " + classname->name + " " + name->name + " " + attr_line(attr) + "\n";
                t_atom_long n = 0;
                symbol** names = nullptr;
                if (object_attr_getnames(attr, &n, &names) != 0 || !names)
                    continue;
                symbolarray_sort(static_cast<long>(n), names);
                for (t_atom_long i = 0; i < n; ++i) {
                    void* attrattr = object_attr_get(attr, names[i]);
                    EXPECT_EQ(object_method(attrattr, gensym("getname")), names[i]) << classname->name;
                    long ac = 0;
                    atom* av = nullptr;
                    std::string text;
                    if (object_attr_getvalueof(attr, names[i], &ac, &av) == 0)
                        text = b21_atoms_text(ac, av);
                    out += std::string("  ") + names[i]->name + " " + attr_line(attrattr) + " " +
                           std::to_string(ac) + ":" + text + "\n";
                    sysmem_freeptr(av);
                }
                sysmem_freeptr(names);
            }
        }
    }
    return out;
}

// The classes' attributes as externals, the inspector and files read them; KIV_TEST_CLASS_DUMP
// names a file to write them to, for comparing the class set-up of two builds.
TEST_F(UiSetup, EveryClassAttributeIsFiledUnderItsNameAndReadsBack)
{
    const std::string dump = b21_class_attribute_dump();
    EXPECT_GT(std::count(dump.begin(), dump.end(), '\n'), 5000);
    if (const char* path = std::getenv("KIV_TEST_CLASS_DUMP"))
        std::ofstream(path) << dump;
}

// Every box class's prototype holds, under each attribute's name, the attribute's "default"
// as the class answers it, else its "defaultname"; neither leaves the name out. Classes
// registered before prototypes are built (their prototype is empty) are passed over.
TEST_F(UiSetup, EveryBoxPrototypeHoldsTheDefaultsItsClassAnswers)
{
    t_hashtab* classes = kiv::objects::class_table_of(gensym("box"), false);
    t_atom_long count = 0;
    symbol** keys = nullptr;
    ASSERT_EQ(hashtab_getkeys(classes, &count, &keys), 0);
    const auto attrattr_text = [](kivclass* c, symbol* name, const char* which) {
        long ac = 0;
        atom* av = nullptr;
        std::string text;
        if (class_attr_attr_getvalueof(c, name, gensym(which), &ac, &av) == 0)
            text = b21_atoms_text(ac, av);
        sysmem_freeptr(av);
        return text;
    };
    int checked = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        void* record = nullptr;
        hashtab_lookup(classes, keys[i], &record);
        auto c = static_cast<kivclass*>(record);
        t_dictionary* proto = c && c->attributes ? dictionary_prototypefromclass(c) : nullptr;
        if (!proto || dictionary_getentrycount(proto) == 0)
            continue;
        t_atom_long n = 0;
        symbol** names = nullptr;
        ASSERT_EQ(hashtab_getkeys(c->attributes, &n, &names), 0);
        for (t_atom_long k = 0; k < n; ++k) {
            std::string expected = attrattr_text(c, names[k], "default");
            if (expected.empty())
                expected = attrattr_text(c, names[k], "defaultname");
            long ac = 0;
            atom* av = nullptr;
            std::string held;
            if (dictionary_getatoms(proto, names[k], &ac, &av) == 0)
                held = b21_atoms_text(ac, av);
            EXPECT_EQ(held, expected) << keys[i]->name << " " << names[k]->name;
            checked += !expected.empty();
        }
        sysmem_freeptr(names);
    }
    sysmem_freeptr(keys);
    EXPECT_GT(checked, 100);
}

}  // namespace ui_setup_tests
