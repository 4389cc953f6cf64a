/*
 * Starts the kernel once and checks what start-up leaves behind: logged steps, registered classes,
 * and records bound to well-known symbols. The fixture sends log data to a temporary folder,
 * captures the log lines and keeps the result code for the tests. Because all tests share this one
 * kernel, those that bind symbols or start it again have to leave its state as they found it. Log
 * lines arrive through a worker thread, so the tests wait for a known line before they count or
 * compare.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/locatefile.h"
#include "kiv/pathcache.h"
#include "kiv/pathlist.h"
#include "kiv/itm.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "objects/core_init_zyt.h"
#include "support/log_capture.h"

namespace {

using kiv::test::LogCapture;

// The timed steps that exist, in start-up order.
const std::vector<std::string> kStepOrder = {
    "utils_init",           "defer_init",           "obex_init",         "qnew_init",
    "globalsymbol_initclass", "charset_init",       "jsonreader_initclass", "jsonwriter_initclass",
    "fileformat_init",      "msg_stack_init",       "path_init",            "external_loader_init", "xpcoll_init",
    "eventcontext_startup", "eventcontext_begin", "sched_init", "path_buildcache",
    "syscrypto_init",       "itm_initclass",        "jmidifile_initclass",  "proxy_initclass",      "sched_start",       "eventreporter_init",
    "eventcontext_end",     "jpatcher_kernel_syms_init",
};

// The kernel, started once for the suite with its log folder in a fresh temporary folder.
class CoreStarted : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/kiv_core_init_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        data_home_ = new std::string(folder);
        // Has to be set before the start, since the kernel opens its log folder while starting.
        setenv("XDG_DATA_HOME", folder, 1);
        // Must exist before the start as well, or the first lines would be missed, including the
        // one with the version.
        capture_ = new LogCapture;
        result_ = kiv_core_init(6);
        // Start-up lines reach the capture through the logger's worker thread.
        wait_for_line("<- " + kStepOrder.back() + "(): ");
    }

    static void TearDownTestSuite()
    {
        // The capture is deleted only after the kernel has shut down, and the folder is removed
        // only after that, so lines logged during shutdown still have a place to go.
        obex_shutdown();
        kiv_core_deinit();
        delete capture_;
        std::filesystem::remove_all(*data_home_);
        delete data_home_;
    }

    // Polls every 2 milliseconds for up to 20 seconds and returns false when the time runs out, so
    // a missing line fails a test instead of hanging it.
    static bool wait_for_line(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!capture_->contains(text)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The step lines ("-> " and "<- ") of the capture, in order.
    static std::vector<std::string> step_lines()
    {
        std::vector<std::string> steps;
        for (const std::string& line : capture_->lines())
            if (line.rfind("-> ", 0) == 0 || line.rfind("<- ", 0) == 0)
                steps.push_back(line);
        return steps;
    }

    static inline std::string* data_home_ = nullptr;
    static inline LogCapture* capture_ = nullptr;
    // Starts at -1, so a start that never ran cannot pass for a successful one.
    static inline t_kiv_err result_ = -1;
};

TEST_F(CoreStarted, SucceedsUnderTheTargetFlags)
{
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(kiv_target_flags_get(), 6u);
    EXPECT_EQ(kiv_target_flags_get() & KIV_TARGET_EDITOR, 0u);
}

TEST_F(CoreStarted, LogsEveryTimedStepInOrder)
{
    const std::vector<std::string> lines = step_lines();
    ASSERT_EQ(lines.size(), 2 * kStepOrder.size());
    for (size_t i = 0; i < kStepOrder.size(); ++i) {
        SCOPED_TRACE(kStepOrder[i]);
        EXPECT_EQ(lines[2 * i], "-> " + kStepOrder[i] + "()");
        EXPECT_TRUE(std::regex_match(lines[2 * i + 1], std::regex("<- " + kStepOrder[i] + R"(\(\): \d+\.\d{3})")))
            << lines[2 * i + 1];
    }
    const std::vector<std::string> all = capture_->lines();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "Kiv is starting: 8.0.0");
}

TEST_F(CoreStarted, TheFileLookupAndTheMainPathCacheAreReady)
{
    ASSERT_NE(path_getcache(), nullptr);
    EXPECT_EQ(pathcache_fast_slots(path_getcache()), 997);
    // Reached through the binding only, so that this program does not link the lookup itself.
    using Flagged = short (*)(char*, short*, t_fourcc*, const t_fourcc*, short, long);
    // The binding is an untyped pointer. The cast has to match the real signature, because the
    // compiler cannot check it.
    auto flagged = reinterpret_cast<Flagged>(gensym("__locatefile_extended_flags__")->binding);
    ASSERT_NE(flagged, nullptr);
    char name[MAX_FILENAME_CHARS] = "/no/such/folder/file.txt";
    short path = 0;
    t_fourcc type = 0;
    // A result of 1 means not found, and the name buffer must then still hold the full path that
    // was passed in.
    EXPECT_EQ(flagged(name, &path, &type, nullptr, 0, 0), 1);
    EXPECT_STREQ(name, "/no/such/folder/file.txt");
    for (const t_pathlink* link = g_path_pathlist_search; link; link = link->next)
        EXPECT_EQ(path_insearchpath(link->path), 1) << link->path;
}

TEST_F(CoreStarted, KernelClassesAreRegisteredInNobox)
{
    symbol* nobox = gensym("nobox");
    for (const char* name : {"hashtab", "hashtab_entry", "linklist", "method_object", "object_reference",
                             "atomarray", "string", "dictionary", "symobject", "#N", "itm", "quickmap",
                             "xmltree_document", "xmltree_element", "xmltree_attribute", "xmltree_text",
                             "xmltree_comment", "xmltree_cdata", "jmidifile"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(class_getifloaded(nobox, gensym(name)), nullptr);
    }
}

TEST_F(CoreStarted, GlobalTimebaseAndItsHostRecordArePublished)
{
    t_itm* global = itm_getglobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(itm_getname(global), gensym("internal"));
    // The name <default> leads to the same object as the global timebase, and so does the record
    // bound to the host symbol below. A second timebase in either place would fail here.
    EXPECT_EQ(itm_getnamed(gensym("<default>"), nullptr, nullptr, 0), global);
    auto record = static_cast<t_plugsync*>(gensym("##plugsync_host##")->binding);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->timebase, global);
    EXPECT_EQ(object_attr_getfloat(global, gensym("tempo")), 120.0);
}

TEST_F(CoreStarted, CreationReceiverIsBoundToHashN)
{
    symbol* hash_n = gensym("#N");
    auto* receiver = static_cast<object*>(hash_n->binding);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(object_isnogood(receiver), 0);
    EXPECT_EQ(object_classname(receiver), hash_n);
    EXPECT_EQ(object_class(receiver), class_getifloaded(gensym("nobox"), hash_n));
    // The receiver has no fields beyond the object header.
    EXPECT_EQ(object_class(receiver)->instance_size, t_atom_long(sizeof(object)));
}

TEST_F(CoreStarted, SecondStartChangesNothing)
{
    symbol* nobox = gensym("nobox");
    kivclass* hashtab_class = class_getifloaded(nobox, gensym("hashtab"));
    void* receiver = gensym("#N")->binding;
    const size_t steps_before = step_lines().size();

    EXPECT_EQ(obex_init(), 0);
    EXPECT_EQ(kiv_core_init(6), 0);
    // This line is a marker sent through the same logger. Once it is captured, any step lines the
    // second start had logged would have arrived too, so comparing the counts is meaningful.
    // Without the wait, late lines could go unnoticed.
    kivlogger_log(nullptr, 2, "second start done");
    ASSERT_TRUE(wait_for_line("second start done"));

    EXPECT_EQ(step_lines().size(), steps_before);
    EXPECT_EQ(class_getifloaded(nobox, gensym("hashtab")), hashtab_class);
    EXPECT_EQ(gensym("#N")->binding, receiver);
    EXPECT_EQ(kiv_target_flags_get(), 6u);
}

TEST_F(CoreStarted, TakeoverRecordIsPublishedInOrder)
{
    auto* over = static_cast<t_sched_takeover*>(gensym("__takeover")->binding);
    // The binding must be the global record itself and not a copy of it.
    ASSERT_EQ(over, &g_sched_over);
    EXPECT_EQ(over->take_action, &systimer_takeaction);
    EXPECT_EQ(over->set_takeover, &sched_set_takeover);
    EXPECT_EQ(over->time, 0.0);
    EXPECT_EQ(over->sample_rate, 44100.0);
    // The record holds the address of the flag, not its value, so a later change of the flag is
    // visible through it.
    EXPECT_EQ(over->overdrive, &g_kiv_preempt);
}

// A small class "reference_held" answering "answer" with 42.
void* held_answer(object*)
{
    // The number travels as a pointer value and is never dereferenced.
    return reinterpret_cast<void*>(42);
}

TEST_F(CoreStarted, ObjectReferencePassesMessagesToTheHeldObject)
{
    kivclass* c = class_new("reference_held", nullptr, nullptr, sizeof(object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    class_addmethod(c, reinterpret_cast<method>(&held_answer), "answer", atomtype_cant, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    void* held = object_alloc(c);
    void* ref = object_reference_new(held);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(object_classname(ref), gensym("object_reference"));
    // The reference has no answer method of its own here; 42 can come only from the held object.
    // The decorator message, by contrast, is answered with the held object itself.
    EXPECT_EQ(object_method(ref, gensym("answer")), reinterpret_cast<void*>(42));
    EXPECT_EQ(object_method(ref, gensym("decorator")), held);
    // The reference goes first, while the object it points to still exists. Freeing it does not
    // free the held object, which the test releases itself.
    object_free(ref);
    object_free(held);
}

// The video family publishes its functions as methods of the object it binds to "vexlin".
void* zyt_function(object*)
{
    return nullptr;
}

TEST_F(CoreStarted, VideoBridgeBindsOnlyWhenAllFunctionsArePublished)
{
    EXPECT_EQ(obex_zyt_init(), 0);  // nothing bound to "vexlin"

    const char* selectors[] = {
        "exp_zyt_object_getmethod",           "exp_zyt_object_findregistered",
        "exp_kiv_zyt_obex_zytob_get",         "exp_kiv_zyt_method_is_attr",
        "exp_kiv_zyt_method_is_undocumented", "exp_kiv_zyt_method_is_groupreference",
        "exp_kiv_zyt_obex_attrlist_get",      "exp_zyt_mop_ioproc_tosym",
        "exp_kiv_zyt_classex_get",            "exp_kiv_defer_method",
        "exp_kiv_zyt_usurp_method",
    };
    kivclass* c = class_new("video_family", nullptr, nullptr, sizeof(object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    // The condition i + 1 < size stops one short: of the 11 names, indexes 0 to 9 are added and
    // index 10 is held back, so the next call finds an incomplete set and returns 0.
    for (size_t i = 0; i + 1 < std::size(selectors); ++i)
        class_addmethod(c, reinterpret_cast<method>(&zyt_function), selectors[i], atomtype_cant, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    void* family = object_alloc(c);
    gensym("vexlin")->binding = family;
    EXPECT_EQ(obex_zyt_init(), 0);  // one function missing

    class_addmethod(c, reinterpret_cast<method>(&zyt_function), selectors[10], atomtype_cant, 0);
    EXPECT_EQ(obex_zyt_init(), 1);
    // Calling again after success gives 1 once more.
    EXPECT_EQ(obex_zyt_init(), 1);
    EXPECT_EQ(kiv::objects::zyt_bridge().usurp_method, reinterpret_cast<method>(&zyt_function));
    EXPECT_EQ(kiv::objects::zyt_bridge().object_getmethod, reinterpret_cast<method>(&zyt_function));

    // The symbol outlives the object, so it is unbound first; otherwise it would keep pointing at
    // freed memory.
    gensym("vexlin")->binding = nullptr;
    object_free(family);
}

}  // namespace
