// The class "jpluginwrapper" as the outside audio engine drives it: creation and its errors, the
// scan cache, files of several plug-ins, processing with MIDI through the lock-free queues,
// parameters, the play head and bus channel counts; on the in-process "TestFormat" and on real
// LV2 plug-ins installed by the set-up script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/devices/audio_devices_fixture.h"
#include "audio/devices/test_plugin_format.h"
#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/path.h"
#include "kiv/pluginwrapper.h"
#include "kiv/pluginwrapper_juce.h"
#include "kiv/translate.h"
#include "kiv/x11_process.h"
#include "plugins/lv2_ports.h"
#include "plugins/wrapper_interface.h"
#include "support/log_capture.h"

namespace {

using kiv::test::recorded;

// The engine's object that owns wrappers: records "parameterchanged" and "processorchanged" and
// answers "timeupdate" with the current record.
struct t_pluginowner_stand {
    // The header comes first, so the pointer from object_alloc, cast to this struct, serves both
    // as the object and as its record; the creation test compares the console's source with the
    // address of this field.
    object ob;
    // Published as the attribute "sr". The play head's expected sample count rests on it: 4.0
    // seconds at 48000 give 192000 samples.
    t_atom_long sr;
    // Published as the attribute "legacytransport". With it at 1 the play head must report playing
    // even when the record's "running" is 0.
    char legacytransport;
};

// One list shared by the owner's callbacks and the tests. It outlives each test, so SetUp empties
// it with take(), or a test would read the lines of the one before.
kiv::test::LockedLines& owner_calls()
{
    static kiv::test::LockedLines lines;
    return lines;
}
// What the owner answers to "timeupdate"; null stands for no record, and the play head then has no
// position. A test points it at a record on its own stack, so SetUp puts it back to null for the
// next test.
t_plugintimerecord* g_owner_record = nullptr;
// Set once by the environment below and used by each fixture's SetUp to allocate the owner, so the
// environment has to run before the first test.
kivclass* s_pluginowner_stand_class = nullptr;

// The index is written as it arrives and the value with the six decimals of std::to_string, for
// example "parameterchanged 0 0.250000". Tests compare whole lines, so a change of this text must
// be made in them too.
void owner_parameterchanged(t_pluginowner_stand*, int32_t index, float value)
{
    owner_calls().add("parameterchanged " + std::to_string(index) + " " + std::to_string(value));
}
// Writes to the same list as the parameter callback, so a test that expects exactly one
// "parameterchanged" line also fails when this notification comes with it.
void owner_processorchanged(t_pluginowner_stand*)
{
    owner_calls().add("processorchanged");
}
// Hands out the address of the test's record, not a copy: a test can change the record's fields
// between two calls of getPosition and the next call reads the new ones.
void owner_timeupdate(t_pluginowner_stand*, t_plugintimerecord** out)
{
    *out = g_owner_record;
}

// Registers the test format and the owner's class, then the wrapper's class, in each start of
// the kernel (after the devices' environment, which starts it).
class PluginWrapperStarted : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A callback and not a finished list, because the format manager may be deleted and made
        // again within one run, and each new one needs its own format objects. The second is named
        // "VST" so that the tests have both a format with a row of preset file types and, in
        // "TestFormat", one without.
        kiv::audio::set_extra_plugin_formats([](juce::AudioPluginFormatManager& m) {
            m.addFormat(new kiv::test::TestPluginFormat);
            m.addFormat(new kiv::test::TestPluginFormat("VST"));
        });
        using kiv::objects::as_method;
        // Neither constructor nor destructor is given: the fixture makes the owner with
        // object_alloc and fills in its fields itself.
        kivclass* c = class_new("pluginowner_stand", nullptr, nullptr, sizeof(t_pluginowner_stand), nullptr, 0);
        class_addmethod(c, as_method(&owner_parameterchanged), "parameterchanged", atomtype_cant, 0);
        class_addmethod(c, as_method(&owner_processorchanged), "processorchanged", atomtype_cant, 0);
        class_addmethod(c, as_method(&owner_timeupdate), "timeupdate", atomtype_cant, 0);
        // The attribute is an offset into the struct, so its type name has to agree with the
        // field's size: "long" for the t_atom_long, "char" for the single byte below.
        class_addattr(c, attr_offset_new("sr", gensym("long"), 0, nullptr, nullptr, offsetof(t_pluginowner_stand, sr)));
        class_addattr(c, attr_offset_new("legacytransport", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(t_pluginowner_stand, legacytransport)));
        class_register(gensym("nobox"), c);
        s_pluginowner_stand_class = c;
        jpluginwrapper_initclass();
        // The editor windows: JUCE's GUI side, on the display the test holds, as the program
        // starts it.
        kiv_x11_prepare_process();
        kiv_x11_keep_window_protocols();
        juce::initialiseJuce_GUI();
    }
    void TearDown() override
    {
        // The wrapper's formats go while JUCE still runs. shutdownJuce_GUI deletes the objects
        // JUCE keeps until its shut-down, the format manager among them, so the reverse order
        // would leave this call nothing to delete.
        kiv::audio::jpluginwrapper_shutdown();
        juce::shutdownJuce_GUI();
        kiv::audio::set_extra_plugin_formats({});
    }
};

::testing::Environment* const plugin_wrapper_started = ::testing::AddGlobalTestEnvironment(new PluginWrapperStarted);

// Calls a method by its selector through a function pointer built from the argument types at the
// call. Nothing converts the arguments to what the method declares, so each literal must have the
// exact type: 48000L for a long, 1.0 for a double. The arguments are deduced by value, so a local
// array such as "double* channels[]" arrives as a double**.
template <class R, class... A>
R call_as(void* x, const char* selector, A... args)
{
    method m = object_getmethod(x, gensym(selector));
    EXPECT_NE(m, nullptr) << selector;
    return kiv::objects::method_as<R (*)(void*, A...)>(m)(x, args...);
}

// Opens the wrapper's own fields, such as "processor", "window" and "presetformat", to the tests,
// which otherwise see it only as an object with methods and attributes.
t_jpluginwrapper* as_wrapper(object* x)
{
    return reinterpret_cast<t_jpluginwrapper*>(x);
}

// Pops until the queue reports anything but success, so the queue is empty afterwards. The items
// keep the order in which they were pushed, and the MIDI tests compare that order.
std::vector<t_pluginmidiitem> drain_items(t_lockfreequeue* q)
{
    std::vector<t_pluginmidiitem> out;
    t_pluginmidiitem item;
    while (lockfreequeue_pop(q, &item) == LOCKFREEQUEUE_OK)
        out.push_back(item);
    return out;
}

// Fills one queue item: bytes beyond the third are left out and absent ones stay 0, so {0xF8}
// travels as F8 00 00. The offset is passed on unchecked, which lets a test send one outside the
// block. The assertion ends only this function, not the test that called it.
void push_item(t_lockfreequeue* q, std::vector<unsigned char> bytes, int32_t offset)
{
    t_pluginmidiitem item = {{0, 0, 0}, 0, offset};
    for (size_t i = 0; i < bytes.size() && i < 3; ++i)
        item.bytes[i] = bytes[i];
    ASSERT_EQ(lockfreequeue_push(q, &item), LOCKFREEQUEUE_OK);
}

// Largest absolute sample from index "from" on, and 0 when no sample is left. The start index lets
// a caller skip the part where an output is still settling.
double peak_of(const std::vector<float>& v, size_t from = 0)
{
    double p = 0;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, double(std::fabs(v[i])));
    return p;
}

// Each call starts at phase 0, so consecutive blocks join smoothly only when a block holds whole
// periods. At 100 Hz and 48000 Hz a period is 480 samples, and a block of 512 therefore restarts
// with a jump.
std::vector<float> sine_block(size_t n, double freq, double rate, double amplitude)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = float(amplitude * std::sin(2 * M_PI * freq * double(i) / rate));
    return v;
}

class PluginWrapper : public kiv::test::AudioDevices {
protected:
    void SetUp() override
    {
        AudioDevices::SetUp();
        // mkdtemp writes the folder's real name over the six X characters, so it needs a writable
        // string, and the name is taken from that string only after the call.
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_plugins_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        owner_ = static_cast<t_pluginowner_stand*>(object_alloc(s_pluginowner_stand_class));
        owner_->sr = 48000;
        g_owner_record = nullptr;
        owner_calls().take();
        // Without this a cache left by an earlier test would answer instead of a scan. Asking for
        // the cache's name looks the format up, so the formats exist from here on; a test of their
        // first use has to shut them down again.
        for (const char* name : {"TestFormat", "LV2", "VST"})
            std::filesystem::remove(cache_file(name).getFullPathName().toStdString());
        // Reset as the last step, so a test counts only the scans of its own creations.
        kiv::test::g_testformat_scans = 0;
    }
    // Wrappers go first, while their owner and the queues they were given still exist; the folder
    // with their files and the base fixture follow.
    void TearDown() override
    {
        for (object* w : plugins_)
            object_free(w);
        for (t_lockfreequeue* q : queues_)
            lockfreequeue_free(q);
        object_free(owner_);
        std::filesystem::remove_all(folder_);
        AudioDevices::TearDown();
    }
    static juce::AudioPluginFormat* format_named(const char* name)
    {
        return kiv::audio::jpluginwrapper_getnamedformat(gensym(name), nullptr);
    }
    // The wrapper's own function names the file, so the tests follow it wherever the settings
    // folder is. The list it fills is thrown away here.
    static juce::File cache_file(const char* format)
    {
        juce::KnownPluginList list;
        juce::File file;
        juce::AudioPluginFormat* f = format_named(format);
        EXPECT_TRUE(f && kiv::audio::jpluginwrapper_knownplugins_forformat(*f, list, file));
        return file;
    }
    // Each line describes one plug-in by kind, name and id, and the id is hexadecimal: "gain Gain
    // 11" is found in the cache under 0x11. The stream is a temporary that closes at the end of
    // its statement, so the text is on disk before the path is returned.
    std::string plugin_file(const std::string& name, const std::string& lines)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << lines;
        return path;
    }
    // The slash at the end makes the whole string a folder with an empty file name; without it the
    // last folder would be taken for the file. The result is the short path number that the
    // wrapper's methods take.
    short folder_path()
    {
        short path = 0;
        char file[MAX_PATH_CHARS] = {0};
        EXPECT_EQ(path_frompathname((folder_ + "/").c_str(), &path, file), 0);
        return path;
    }
    // Arguments follow the order of the wrapper's constructor, and integers are passed as long.
    // "file" may be empty, which leaves the cache out, and for LV2 it holds the plug-in's URI. A
    // failed creation gives null and is not recorded, so TearDown frees only wrappers that were
    // made.
    object* create(const char* format, const std::string& name, const std::string& file, long id = 0)
    {
        auto* x = static_cast<object*>(object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym(format),
                                                  name.c_str(), long(folder_path()), owner_, file.c_str(), id));
        if (x)
            plugins_.push_back(x);
        return x;
    }
    // The element size must be that of t_pluginmidiitem, as drain_items and push_item hand the
    // queue whole items of that type. TearDown frees the queue, so a test never does.
    t_lockfreequeue* queue(long capacity = 64)
    {
        queues_.push_back(lockfreequeue_new(capacity, sizeof(t_pluginmidiitem)));
        return queues_.back();
    }
    // Runs one block in place: the plug-in's output replaces the samples in "channels". The first
    // channel's length is taken as the block's length, so the other channels must be at least as
    // long.
    static void perform(object* x, std::vector<std::vector<float>>& channels, t_lockfreequeue* in = nullptr,
                        t_lockfreequeue* out = nullptr)
    {
        std::vector<float*> pointers;
        for (auto& c : channels)
            pointers.push_back(c.data());
        // Heap memory of exactly the engine's channel count, so a read past it is caught.
        auto* array = new float*[pointers.size()];
        std::copy(pointers.begin(), pointers.end(), array);
        call_as<void>(x, "perform", array, long(channels.size()), long(channels.empty() ? 0 : channels[0].size()), in,
                      out);
        delete[] array;
    }

    std::string folder_;
    t_pluginowner_stand* owner_ = nullptr;
    // TearDown frees what is listed here. A test that frees a wrapper itself, or lets a client do
    // so, must erase it from the list, or it would be freed twice.
    std::vector<object*> plugins_;
    std::vector<t_lockfreequeue*> queues_;
};

TEST_F(PluginWrapper, CreationFailuresPostTheirErrorsAndMakeNoWrapper)
{
    plugin_file("empty.kivtestplug", "");
    plugin_file("broken.kivtestplug", "broken Broken 5\n");
    const struct {
        const char* format;
        const char* name;
        const char* line;
        // Only the error for an unknown format is posted with the owner as its source object; the
        // failures that come after the format is found name another source or none.
        bool owner_is_source;
    } cases[] = {
        {"Bogus", "gain.kivtestplug", "error: Bogus: not a valid plug-in format", true},
        {"TestFormat", "missing.kivtestplug", "error: missing.kivtestplug: plugin file not found", false},
        {"TestFormat", "empty.kivtestplug", "error: empty.kivtestplug: no format TestFormat exists", false},
        {"TestFormat", "broken.kivtestplug",
         "error: broken.kivtestplug (format TestFormat): failed to instantiate, error: broken on purpose", false},
    };
    // The rows go ever deeper into the creation: no such format, no such file, a file that yields
    // no plug-in, and a plug-in that is found but cannot be made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Drops what was posted before, so the comparison below holds exactly the one line of this
        // creation.
        recorded().console.take();
        EXPECT_EQ(create(c.format, c.name, ""), nullptr);
        EXPECT_EQ(recorded().console.take(), std::vector<std::string>{c.line});
        EXPECT_EQ(recorded().console_source.load() == &owner_->ob, c.owner_is_source);
    }
}

// A translation may widen a conversion (a translation file is read from disk): the line is
// formatted into room of its own size, never past it.
TEST_F(PluginWrapper, TranslatedCreationErrorsFitTheirLine)
{
    // The wider conversion right-aligns the name in 300 characters: "missing.kivtestplug" has 19,
    // so 281 spaces stand before it. A buffer sized from the untranslated text would be too short
    // for that.
    t_hashtab* map = hashtab_new(0);
    hashtab_storesym(map, gensym("%s: plugin file not found"), gensym("%300s: Datei fehlt"));
    translation_core_map(map);
    recorded().console.take();
    EXPECT_EQ(create("TestFormat", "missing.kivtestplug", ""), nullptr);
    // Taken out of use before the table is freed, so no later message is looked up in freed
    // memory.
    translation_core_map(nullptr);
    hashtab_chuck(map);
    const std::vector<std::string> lines = recorded().console.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error: " + std::string(300 - std::strlen("missing.kivtestplug"), ' ') +
                            "missing.kivtestplug: Datei fehlt");
}

TEST_F(PluginWrapper, FormatNamesIgnoreCaseButPresetRecordsDoNot)
{
    t_presetformatinfo* exact = nullptr;
    t_presetformatinfo* lower = nullptr;
    // The second argument receives the format's preset row and is found by the exact spelling:
    // "VST3" gives one, "vst3" gives the same format but no row.
    juce::AudioPluginFormat* vst3 = kiv::audio::jpluginwrapper_getnamedformat(gensym("VST3"), &exact);
    ASSERT_NE(vst3, nullptr);
    EXPECT_EQ(kiv::audio::jpluginwrapper_getnamedformat(gensym("vst3"), &lower), vst3);
    ASSERT_NE(exact, nullptr);
    EXPECT_STREQ(exact->programextension->name, "vst3preset");
    EXPECT_EQ(lower, nullptr);
    EXPECT_NE(format_named("LV2"), nullptr);
    EXPECT_EQ(format_named("AudioUnit"), nullptr);

    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("testformat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(as_wrapper(x)->presetformat, nullptr);
    // A wrapper's title starts as the full path of its plug-in file, not as the name from the
    // file, "Gain".
    EXPECT_STREQ(object_attr_getsym(x, gensym("title"))->name, file.c_str());
}

// The formats (LV2's loads the list of every installed plug-in) are made on the first lookup, not
// at the class's set-up: a start of the program that hosts no plug-in does not wait for them.
TEST_F(PluginWrapper, FormatsAreMadeOnFirstUse)
{
    // The fixture's SetUp has already looked formats up to find the cache files, so they must be
    // deleted before a first use can be observed.
    kiv::audio::jpluginwrapper_shutdown();  // as after the class's set-up
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    EXPECT_NE(create("TestFormat", "gain.kivtestplug", file), nullptr);
    EXPECT_NE(format_named("LV2"), nullptr);
}

// Wrappers may be created on two threads at once (JUCE then makes the instances on its message
// thread): the first lookups of a format make one manager.
TEST_F(PluginWrapper, FormatsAreMadeOnceByLookupsOnTwoThreads)
{
    kiv::audio::jpluginwrapper_shutdown();
    // Holds each thread until both have arrived, so the two lookups start as close together as
    // possible; otherwise the first could finish before the second begins.
    std::latch start(2);
    juce::AudioPluginFormat* seen[2] = {};
    std::vector<std::thread> threads;
    // The loop variable is a reference to an array slot, and capturing it by reference reaches
    // that slot itself, so each thread writes its own element after the loop has moved on.
    for (auto*& format : seen)
        threads.emplace_back([&start, &format] {
            start.arrive_and_wait();
            format = format_named("LV2");
        });
    for (auto& t : threads)
        t.join();
    EXPECT_NE(seen[0], nullptr);
    // Equal addresses mean that both threads were given the format of the same manager; two
    // managers would each hold an LV2 format object of their own.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(format_named("LV2"), seen[0]);
}

// JUCE's shut-down may delete the manager before the quit task runs: the quit task then deletes
// nothing, and the next lookup makes a new one.
TEST_F(PluginWrapper, FormatsDeletedByJucesShutDownAreNotDeletedAgain)
{
    ASSERT_NE(format_named("TestFormat"), nullptr);
    // Deletes the manager as JUCE's shut-down would. If the wrapper's code kept the old pointer,
    // the shut-down on the next line would delete it a second time.
    juce::DeletedAtShutdown::deleteAll();
    kiv::audio::jpluginwrapper_shutdown();
    EXPECT_NE(format_named("TestFormat"), nullptr);
}

TEST_F(PluginWrapper, ScanCacheIsWrittenThenUsedUntilTheFileChanges)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    ASSERT_NE(create("TestFormat", "gain.kivtestplug", file), nullptr);
    EXPECT_EQ(kiv::test::g_testformat_scans, 1);
    const juce::File cache = cache_file("TestFormat");
    EXPECT_EQ(cache.getFileName(), "TestFormat_Scanned_64.xml");
    // The cache is read back from disk, not from the list in memory, so tag names, attribute names
    // and their order are fixed by this test as the file's format.
    auto xml = juce::parseXML(cache);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "KNOWNPLUGINS");
    ASSERT_EQ(xml->getNumChildElements(), 1);
    const juce::XmlElement* e = xml->getChildElement(0);
    EXPECT_EQ(e->getTagName(), "PLUGIN");
    juce::StringArray names;
    for (int i = 0; i < e->getNumAttributes(); ++i)
        names.add(e->getAttributeName(i));
    // No "descriptiveName": it equals the name.
    EXPECT_EQ(names.joinIntoString(" "), "name format category manufacturer version file uniqueId isInstrument "
                                         "fileTime infoUpdateTime numInputs numOutputs isShell hasARAExtension uid");
    EXPECT_EQ(e->getStringAttribute("uid"), "11");
    EXPECT_EQ(e->getStringAttribute("file"), juce::String(file));
    const juce::String firsttime = e->getStringAttribute("fileTime");

    // Found in the cache: no scan.
    ASSERT_NE(create("TestFormat", "gain.kivtestplug", file), nullptr);
    // The count stays at 1 because path and file time still agree with the cached entry.
    EXPECT_EQ(kiv::test::g_testformat_scans, 1);
    juce::AudioPluginFormat& format = *format_named("TestFormat");
    // The last argument is the plug-in's id. The entry was written with uid "11", which is
    // hexadecimal, so 0x11 finds it and 0x12, with the same file and name, does not.
    EXPECT_NE(kiv::audio::jpluginwrapper_getdescriptionfromxmlfile(format, file, "gain.kivtestplug", 0x11), nullptr);
    EXPECT_EQ(kiv::audio::jpluginwrapper_getdescriptionfromxmlfile(format, file, "gain.kivtestplug", 0x12), nullptr);

    struct stat before = {};
    ASSERT_EQ(stat(cache.getFullPathName().toRawUTF8(), &before), 0);

    // A changed file time: scanned again, and the entry replaced.
    juce::File(file).setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::hours(1));
    // The time was moved by a whole hour, so it differs from the cached one however coarsely the
    // file system keeps times. One child afterwards shows that the stale entry was replaced and
    // not joined by a second.
    ASSERT_NE(create("TestFormat", "gain.kivtestplug", file), nullptr);
    EXPECT_EQ(kiv::test::g_testformat_scans, 2);
    xml = juce::parseXML(cache);
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 1);
    EXPECT_NE(xml->getChildElement(0)->getStringAttribute("fileTime"), firsttime);
    // Written through a temporary file renamed over the cache (a new file, never the old one cut
    // and rewritten), and nothing else is left beside it.
    struct stat after = {};
    ASSERT_EQ(stat(cache.getFullPathName().toRawUTF8(), &after), 0);
    // Renaming another file over the cache gives the name a new inode, while truncating and
    // rewriting would keep the old one. The old file still exists when the new one is made, so the
    // two numbers cannot coincide.
    EXPECT_NE(before.st_ino, after.st_ino);
    int files = 0;
    const std::string settings = cache.getParentDirectory().getFullPathName().toStdString();
    // Each match adds 1, so a temporary file left behind with the format's name in it would make
    // the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(settings))
        files += entry.path().filename().string().find("TestFormat") != std::string::npos;
    EXPECT_EQ(files, 1);
}

// A cache that is not well-formed reads as empty, and the next addition replaces it.
TEST_F(PluginWrapper, MalformedScanCacheIsReplaced)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    const juce::File cache = cache_file("TestFormat");
    // Three ways for reading to fail: text without any markup, an element cut off in the middle,
    // and bytes that do not decode.
    const std::string texts[] = {
        "not a cache",
        "<KNOWNPLUGINS><PLUGIN name=\"Gain\"",
        std::string("<?\xff\xff\xff>\xff\xff\xff\xff>\xff?>"),  // not UTF-8
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Counted anew for each text: one scan shows that the broken cache offered no entry,
        // although the same plug-in was cached in the round before.
        kiv::test::g_testformat_scans = 0;
        std::ofstream(cache.getFullPathName().toStdString(), std::ios::binary) << text;
        ASSERT_NE(create("TestFormat", "gain.kivtestplug", file), nullptr);
        EXPECT_EQ(kiv::test::g_testformat_scans, 1);
        auto xml = juce::parseXML(cache);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getNumChildElements(), 1);
    }
}

// The id table maps a plug-in's name to its id. It is made when the file holds several plug-ins or
// a shell, so the shell with a single plug-in has one and the ordinary file with a single plug-in
// has none.
TEST_F(PluginWrapper, FilesOfSeveralPluginsGiveAnIdTable)
{
    const std::string three = plugin_file("three.kivtestplug", "gain Alpha 1\ngain Beta 2\ngain Gamma 3\n");
    const std::string one = plugin_file("one.kivtestplug", "gain Solo 7\n");
    const std::string shell = plugin_file("shell.kivtestplug", "shell Inside 9\n");
    const struct {
        std::string file;
        long id;
        const char* chosen;
        long tablesize;  // -1: no table
    } cases[] = {
        {three, 2, "Beta", 3},
        {three, 0x99, "Alpha", 3},  // an id of none of them: the first
        {one, 0, "Solo", -1},
        {shell, 0, "Inside", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The file name only, so the cache is not consulted.
        object* x = create("TestFormat", std::filesystem::path(c.file).filename().string(), "", c.id);
        ASSERT_NE(x, nullptr);
        const char* name = nullptr;
        call_as<void>(x, "getpluginname", &name);
        EXPECT_STREQ(name, c.chosen);
        t_hashtab* table = nullptr;
        call_as<void>(x, "getidtab", &table);
        if (c.tablesize < 0) {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(hashtab_getsize(table), c.tablesize);
        t_atom_long id = 0;
        // A return of 0 means that the name was found; the chosen plug-in must itself be in the
        // table, not only its neighbours.
        EXPECT_EQ(hashtab_lookuplong(table, gensym(c.chosen), &id), 0);
    }
    // The shell, cached by its first creation, found in the cache: a table, left empty.
    const int scans = kiv::test::g_testformat_scans;
    object* x = create("TestFormat", "shell.kivtestplug", shell);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(kiv::test::g_testformat_scans, scans);
    t_hashtab* table = nullptr;
    call_as<void>(x, "getidtab", &table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hashtab_getsize(table), 0);
}

TEST_F(PluginWrapper, MidiPassesThroughTheQueues)
{
    const std::string file = plugin_file("synth.kivtestplug", "synth Echo 21\n");
    object* x = create("TestFormat", "synth.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getchar(x, gensym("producesmidi")), 1);
    EXPECT_EQ(object_attr_getchar(x, gensym("issynth")), 1);
    EXPECT_EQ(object_attr_getchar(x, gensym("acceptsmidi")), 1);
    // The cast reaches the test synth behind the wrapper, whose "received" list shows the messages
    // as the instance saw them, before anything is written to the output queue.
    auto* synth = dynamic_cast<kiv::test::TestSynthPlugin*>(as_wrapper(x)->processor);
    ASSERT_NE(synth, nullptr);
    t_lockfreequeue* in = queue();
    t_lockfreequeue* out = queue();
    std::vector<std::vector<float>> audio(2, std::vector<float>(64, 0.0f));

    // Nothing before "prepare": the input stays queued.
    push_item(in, {0xF8}, 0);
    perform(x, audio, in, out);
    EXPECT_TRUE(synth->received.empty());
    EXPECT_EQ(lockfreequeue_isempty(in), 0);

    call_as<void>(x, "prepare", 48000L, 64L, 0L);
    // An item has room for three bytes, but the message's length follows from its status byte:
    // this program change must reach the instance as two bytes, without the padding 0.
    push_item(in, {0xC0, 0x05}, 3);
    push_item(in, {0x3C, 0x40, 0x00}, 4);  // no status byte: dropped
    push_item(in, {0x90, 0x3C, 0x64}, 5);
    push_item(in, {0xB0, 0x07, 0x64}, 6);
    perform(x, audio, in, out);
    // The clock byte comes first because it was left in the queue by the run before "prepare". The
    // data bytes pushed without a status byte are missing.
    const std::vector<std::vector<uint8_t>> sizes = {{0xF8}, {0xC0, 0x05}, {0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x64}};
    EXPECT_EQ(synth->received, sizes);
    std::vector<std::string> got;
    for (const auto& i : drain_items(out))
        got.push_back(juce::String::toHexString(i.bytes, 3).toStdString() + " " + std::to_string(i.zero) + " @" +
                      std::to_string(i.offset));
    // On the way out shorter messages are padded with zeros to three bytes again. The fifth item
    // has no counterpart among the four received messages; it is the synth's own addition at the
    // offset of the last event.
    const std::vector<std::string> want = {"f8 00 00 0 @0", "c0 05 00 0 @3", "90 3c 64 0 @5", "b0 07 64 0 @6",
                                           "f0 7d 01 0 @6"};
    EXPECT_EQ(got, want);

    // A full output queue drops what does not fit.
    t_lockfreequeue* small = queue(2);
    for (int i = 0; i < 4; ++i)
        push_item(in, {0x90, uint8_t(0x40 + i), 0x64}, i);
    perform(x, audio, in, small);
    EXPECT_EQ(drain_items(small).size(), 2u);
}

// The engine's offsets are taken into the block: an instance may write its output at an event's
// offset.
TEST_F(PluginWrapper, MidiOffsetsOutsideTheBlockAreClampedToIt)
{
    const std::string file = plugin_file("synth.kivtestplug", "synth Echo 21\n");
    object* x = create("TestFormat", "synth.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    call_as<void>(x, "prepare", 48000L, 64L, 0L);
    t_lockfreequeue* in = queue();
    t_lockfreequeue* out = queue();
    // For a block of 64 the valid offsets are 0 to 63: -5 and INT32_MIN become 0, 10 stays, and 64
    // and 100000 become 63. The events come out ordered by their offset, hence 0, 0, 10, 63, 63
    // and not the order of pushing.
    for (const int32_t offset : {-5, 10, 64, 100000, INT32_MIN})
        push_item(in, {0x90, 0x3C, 0x64}, offset);
    std::vector<std::vector<float>> audio(2, std::vector<float>(64, 0.0f));
    perform(x, audio, in, out);
    std::vector<int32_t> offsets;
    for (const auto& i : drain_items(out))
        offsets.push_back(i.offset);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, 10, 63, 63}));
    // The synth marks the audio at each event's offset, so this also shows that the offsets it was
    // given lay inside the buffer. Five events leave three marks, since two pairs share a sample.
    std::vector<size_t> marked;
    for (size_t i = 0; i < audio[0].size(); ++i)
        if (audio[0][i] != 0.0f)
            marked.push_back(i);
    EXPECT_EQ(marked, (std::vector<size_t>{0, 10, 63}));

    // A block of no samples has no offset to take: its events wait for the next block.
    push_item(in, {0x90, 0x3D, 0x64}, 3);
    // An array of length 0 gives a pointer that is not null but has no element to touch, so even
    // one sample written at offset 0 would be out of bounds.
    std::unique_ptr<float[]> left(new float[0]), right(new float[0]);
    float* empty[] = {left.get(), right.get()};
    call_as<void>(x, "perform", static_cast<float**>(empty), 2L, 0L, in, out);
    EXPECT_TRUE(drain_items(out).empty());
    perform(x, audio, in, out);
    const std::vector<t_pluginmidiitem> later = drain_items(out);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].bytes[1], 0x3D);
    // The event kept its own offset of 3 while it waited; the empty block neither clamped it to 0
    // nor lost it.
    EXPECT_EQ(later[0].offset, 3);
}

TEST_F(PluginWrapper, DoublePrecisionRunsOnlyWhereTheInstanceHasIt)
{
    const std::string gainfile = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    const std::string synthfile = plugin_file("synth.kivtestplug", "synth Echo 21\n");
    object* gain = create("TestFormat", "gain.kivtestplug", gainfile);
    object* synth = create("TestFormat", "synth.kivtestplug", synthfile);
    ASSERT_TRUE(gain && synth);
    EXPECT_EQ(call_as<long>(gain, "canperform64"), 1);
    EXPECT_EQ(call_as<long>(synth, "canperform64"), 0);
    // The last argument asks for double precision. It is a request: the synth gets the same 1 and
    // stays in single precision, as "usingperform64" then tells.
    call_as<void>(gain, "prepare", 48000L, 16L, 1L);
    call_as<void>(synth, "prepare", 48000L, 16L, 1L);
    EXPECT_EQ(call_as<long>(gain, "usingperform64"), 1);
    EXPECT_EQ(call_as<long>(synth, "usingperform64"), 0);

    std::vector<double> left(16, 1.0), right(16, 1.0);
    double* channels[] = {left.data(), right.data()};
    // The test gain halves its input, so 1.0 becomes 0.5. The count of double blocks shows that
    // the samples were not converted to float and back on the way.
    call_as<void>(gain, "perform64", channels, 2L, 16L, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(left[0], 0.5);
    EXPECT_EQ(dynamic_cast<kiv::test::TestGainPlugin*>(as_wrapper(gain)->processor)->double_blocks, 1);

    t_lockfreequeue* in = queue();
    push_item(in, {0x90, 0x3C, 0x64}, 0);
    // An instance prepared for single precision ignores this call, and the untouched input queue
    // is the sign of it: the event is left for a later "perform".
    call_as<void>(synth, "perform64", channels, 2L, 16L, in, nullptr);
    EXPECT_EQ(lockfreequeue_isempty(in), 0);
}

TEST_F(PluginWrapper, FewerEngineChannelsThanTheInstanceHas)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    call_as<void>(x, "prepare", 48000L, 32L, 0L);
    // The engine brings one channel and the plug-in has two. The wrapper must supply the second
    // itself, as "perform" passes an array of exactly one pointer; "last_channels" shows that the
    // instance still saw both.
    std::vector<std::vector<float>> mono(1, std::vector<float>(32, 1.0f));
    perform(x, mono, nullptr, nullptr);
    EXPECT_FLOAT_EQ(mono[0][31], 0.5f);
    EXPECT_EQ(dynamic_cast<kiv::test::TestGainPlugin*>(as_wrapper(x)->processor)->last_channels, 2);
}

TEST_F(PluginWrapper, ParametersAnswerQueriesAndReportChangesToTheOwner)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("parametercount")), 3);
    // The index found here counts from 0 and goes with "setparameter" and "getparameter".
    // "getparametername" counts from 1: the same "Level" is index 1 here and number 2 below.
    EXPECT_EQ(call_as<long>(x, "getparameterindex", gensym("Level")), 1);
    EXPECT_EQ(call_as<long>(x, "getparameterindex", gensym("Loudness")), -1);

    double value = -1;
    const char* text = nullptr;
    // Number 7 lies beyond the three parameters. Queries out of range still write their result, 0
    // or an empty text, and the -1 set beforehand makes a missing write visible.
    call_as<void>(x, "getparameter", 7L, &value);
    EXPECT_EQ(value, 0.0);
    call_as<void>(x, "getparametername", 7L, &text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(call_as<long>(x, "getparameterautomatable", 7L), 1);
    value = -1;
    call_as<void>(x, "getparameterdefault", 7L, &value);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(call_as<long>(x, "getparametervalue_fromtext", 7L, "0.5", &value), -1);
    call_as<void>(x, "getparametername", 2L, &text);
    EXPECT_STREQ(text, "Level");
    call_as<void>(x, "getparameterdefault", 2L, &value);
    EXPECT_FLOAT_EQ(float(value), 0.75f);

    call_as<void>(x, "setparameter", 0L, 0.25);
    // Setting a parameter from outside is reported back to the owner exactly once, with the index
    // as it was given.
    EXPECT_EQ(owner_calls().take(), std::vector<std::string>{"parameterchanged 0 " + std::to_string(0.25f)});
    call_as<void>(x, "getparameter", 0L, &value);
    EXPECT_FLOAT_EQ(float(value), 0.25f);
    // The count was 3 at the start of the test and reads 4 after this call, so an index range
    // taken earlier does not hold for good.
    call_as<void>(x, "refreshparameters");
    EXPECT_EQ(object_attr_getlong(x, gensym("parametercount")), 4);
}

TEST_F(PluginWrapper, PlayHeadReadsTheOwnersTimeRecord)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    juce::AudioPlayHead* head = as_wrapper(x)->processor->getPlayHead();
    ASSERT_NE(head, nullptr);
    // A missing record gives an empty position, not one filled with zeros, which a plug-in would
    // take for a stopped transport at the start.
    EXPECT_FALSE(head->getPosition().hasValue());  // no record

    t_plugintimerecord record = {};
    record.position = 8.0;
    record.numerator = 3;
    record.denominator = t_atom_long(0x700000008);  // only the low 32 bits count
    record.beat = 2;
    record.fraction = 0.5;
    record.tempo = 90;
    // A field counts only when its bit is set here. The tempo of 90 above is filled in without its
    // bit, so it must be ignored in favour of 120.
    record.validity = PLUGINTIME_POSITION | PLUGINTIME_TIMESIG;
    g_owner_record = &record;
    auto info = head->getPosition();
    ASSERT_TRUE(info.hasValue());
    EXPECT_EQ(*info->getBpm(), 120.0);  // no tempo bit
    EXPECT_EQ(info->getTimeSignature()->numerator, 3);
    EXPECT_EQ(info->getTimeSignature()->denominator, 8);
    // Eight beats at the default 120 beats a minute last 8 * 60 / 120 = 4.0 seconds, and at the
    // owner's 48000 Hz that is 192000 samples. With the unmarked tempo of 90 it would be more than
    // 5 seconds.
    EXPECT_DOUBLE_EQ(*info->getTimeInSeconds(), 4.0);
    EXPECT_EQ(*info->getTimeInSamples(), 192000);
    // The bar began 1.5 beats before position 8: beat 2 counts from 1, so one whole beat has
    // passed, plus the fraction of 0.5.
    EXPECT_DOUBLE_EQ(*info->getPpqPositionOfLastBarStart(), 6.5);
    EXPECT_FALSE(info->getIsPlaying());

    // Now the other bits: the tempo is valid, while position and time signature fall back to no
    // value and to 4 beats, although their old numbers still stand in the record.
    record.validity = PLUGINTIME_TEMPO | PLUGINTIME_TRANSPORT;
    // Playing is reported when either the record runs or the owner's "legacytransport" is set; the
    // middle row has only the latter.
    const struct {
        char legacy;
        t_atom_long running;
        bool playing;
    } transports[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
    for (const auto& t : transports) {
        owner_->legacytransport = t.legacy;
        record.running = t.running;
        info = head->getPosition();
        ASSERT_TRUE(info.hasValue());
        EXPECT_EQ(*info->getBpm(), 90.0);
        EXPECT_EQ(info->getTimeSignature()->numerator, 4);
        EXPECT_FALSE(info->getPpqPosition().hasValue());
        EXPECT_FALSE(info->getTimeInSamples().hasValue());
        EXPECT_EQ(info->getIsPlaying(), t.playing);
    }
}

TEST_F(PluginWrapper, MainBusChannelCounts)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("numinputs")), 2);
    EXPECT_EQ(object_attr_setlong(x, gensym("numinputs"), 1), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("nummaininputs")), 1);
    // Asking for more than the bus takes succeeds and gives the 2 it has. The main input count
    // stood at 1 before, so the 2 is a new layout and not the old one kept.
    EXPECT_EQ(object_attr_setlong(x, gensym("numinputs"), 6), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("numinputs")), 2);
    EXPECT_EQ(object_attr_getlong(x, gensym("nummainoutputs")), 2);

    // Counts no bus takes: the setter fails, says so in the log, and the bus keeps its layout.
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    const struct {
        const char* attribute;
        long count;
        const char* line;
        long kept;
    } impossible[] = {
        {"numinputs", 0, "could not set 0 inputs", 2},
        {"numoutputs", 0, "could not set 0 outputs", 2},
        {"numoutputs", 1, "could not set 1 outputs", 2},
    };
    for (const auto& c : impossible) {
        SCOPED_TRACE(c.line);
        // Emptied for each row, so the line found below was written by this setter call.
        log.clear();
        EXPECT_EQ(object_attr_setlong(x, gensym(c.attribute), c.count), -1);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(object_attr_getlong(x, gensym(c.attribute)), c.kept);
    }
}

// Real plug-ins: a gain and a filter from Debian's LV2 packages change a sine's level as their
// parameter says.
TEST_F(PluginWrapper, Lv2PluginsRunThroughTheWrapper)
{
    const struct {
        const char* uri;
        const char* enable;  // a switch to turn on first, or null
        const char* parameter;
        double low;  // parameter values, normalised
        double high;
        double ratio;  // of the peaks, high over low, at least
    } cases[] = {
        // Amps gain (dB), -70 to 70: 0 dB against +6 dB doubles the level.
        {"http://plugin.org.uk/swh-plugins/amp", nullptr, "Amps gain (dB)", 0.5, 76.0 / 140.0, 1.9},
        // The parametric filter's gain (dB), -20 to 20: -20 dB against +20 dB.
        {"http://drobilla.net/plugins/fomp/parametric1", "Filter", "Gain", 0.0, 1.0, 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        // An LV2 plug-in is named by its URI in the file argument, and the name stays empty.
        object* x = create("LV2", "", c.uri);
        ASSERT_NE(x, nullptr);
        const long index = call_as<long>(x, "getparameterindex", gensym(c.parameter));
        // "getparameterindex" answers -1 for an unknown name, and the index is passed on to
        // "setparameter" below, so the test stops here.
        ASSERT_GE(index, 0);
        // Set before "prepare", which makes the LV2 instance anew: the value holds.
        if (c.enable)
            call_as<void>(x, "setparameter", call_as<long>(x, "getparameterindex", gensym(c.enable)), 1.0);
        call_as<void>(x, "prepare", 48000L, 512L, 0L);
        double peaks[2];
        // The same instance runs at the low value first and then at the high one, so the second
        // measurement also has to leave the first one's state behind.
        for (int i = 0; i < 2; ++i) {
            call_as<void>(x, "setparameter", index, i == 0 ? c.low : c.high);
            std::vector<std::vector<float>> block;
            for (int b = 0; b < 8; ++b) {  // long enough for the filter to settle
                block.assign(1, sine_block(512, 100.0, 48000.0, 0.25));
                perform(x, block);
            }
            // Only the second half of the last block counts, after the restart of the sine at
            // sample 0 has died down. The half is still long enough: the sine's negative peak
            // falls on sample 360, three quarters of 480.
            peaks[i] = peak_of(block[0], 256);
        }
        // Guards the ratio below: a plug-in that stays nearly silent at both settings could
        // otherwise still give a large quotient. The 1e-9 there keeps a silent low setting from
        // dividing by zero.
        EXPECT_GT(peaks[1], 0.01);
        EXPECT_GE(peaks[1] / std::max(peaks[0], 1e-9), c.ratio) << peaks[0] << " " << peaks[1];
    }
    auto xml = juce::parseXML(cache_file("LV2"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumChildElements(), 2);
}

// JUCE's LV2 host connects CV ports to nothing before each run: such a plug-in is refused at
// creation (an instance would read or write through a null port in its first block). A plug-in
// that takes its control signals through audio ports is hosted as any other.
TEST_F(PluginWrapper, Lv2PluginsWithCvPortsAreRefused)
{
    const struct {
        const char* uri;
        const char* name;  // of a plug-in refused, or null
    } cases[] = {
        {"http://drobilla.net/plugins/fomp/mvclpf1", "Moog Low-Pass Filter 1"},
        {"http://drobilla.net/plugins/fomp/pulse_vco", "Pulse VCO"},
        {"http://plugin.org.uk/swh-plugins/bodeShifterCV", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        recorded().console.take();
        object* x = create("LV2", "", c.uri);
        // Drives one block even where a refusal is expected, so a plug-in taken by mistake shows
        // at once what its unconnected port does.
        if (x) {
            call_as<void>(x, "prepare", 48000L, 64L, 0L);
            std::vector<std::vector<float>> block(2, std::vector<float>(64, 0.25f));
            perform(x, block);
        }
        if (!c.name) {
            EXPECT_NE(x, nullptr);
            EXPECT_EQ(recorded().console.take(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(recorded().console.take(),
                  std::vector<std::string>{"error: " + std::string(c.uri) +
                                           " (format LV2): failed to instantiate, error: " + c.name +
                                           " has CV ports that cannot be connected"});
        // The refusal is posted without a source object, as opposed to the error for an unknown
        // format, which names the owner.
        EXPECT_EQ(recorded().console_source.load(), nullptr);
    }
}

// The ports are read from the bundles installed when the formats were made: plug-ins installed
// later are known, ports and all, once the formats are made again. Their bundle describes them
// only (refused, a plug-in is never loaded); a CV port marked optional may stay unconnected.
TEST_F(PluginWrapper, Lv2PortsAreReadAgainWithNewFormats)
{
    // Makes sure that the formats have read the installed bundles before the new one appears;
    // otherwise the later lookup would find it without having to read again.
    ASSERT_EQ(create("LV2", "", "http://drobilla.net/plugins/fomp/mvclpf1"), nullptr);
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / ".lv2";
    // Remembered so that the clean-up removes the user's LV2 folder only if this test made it.
    const bool made_folder = !std::filesystem::exists(folder);
    const std::filesystem::path bundle = folder / "kiv_cv.lv2";
    // The test stops if the bundle is already there, since it would overwrite the files and delete
    // the folder at the end.
    ASSERT_FALSE(std::filesystem::exists(bundle));
    std::filesystem::create_directories(bundle);
    const std::string prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix doap: <http://usefulinc.com/ns/doap#> .\n";
    std::ofstream manifest(bundle / "manifest.ttl");
    std::ofstream description(bundle / "plugin.ttl");
    manifest << prefixes;
    description << prefixes;
    // Two descriptions that differ in one property: the second marks its CV port as one that may
    // stay unconnected. The binary they name does not exist, so any attempt to load it would give
    // a different error from the expected one.
    for (const char* kind : {"cv", "optional"}) {
        manifest << "<urn:kiv:tests:" << kind << "> a lv2:Plugin ; lv2:binary <missing.so> ; "
                 << "rdfs:seeAlso <plugin.ttl> .\n";
        description << "<urn:kiv:tests:" << kind << "> a lv2:Plugin ; doap:name \"In " << kind << "\" ; lv2:port\n"
                    << "  [ a lv2:CVPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol \"cv\" ; lv2:name \"CV\""
                    << (std::string(kind) == "optional" ? " ; lv2:portProperty lv2:connectionOptional" : "")
                    << " ] ,\n  [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 1 ; lv2:symbol \"out\" ; "
                    << "lv2:name \"Out\" ] .\n";
    }
    // Closing writes out what the streams still hold; the formats made after the shut-down below
    // read these files from disk.
    manifest.close();
    description.close();
    kiv::audio::jpluginwrapper_shutdown();
    recorded().console.take();
    EXPECT_EQ(create("LV2", "", "urn:kiv:tests:cv"), nullptr);
    EXPECT_EQ(recorded().console.take(),
              std::vector<std::string>{"error: urn:kiv:tests:cv (format LV2): failed to instantiate, error: In cv has "
                                       "CV ports that cannot be connected"});
    juce::AudioPluginFormat& lv2 = *format_named("LV2");
    // The function counts only the CV ports that must be connected, so the optional one gives 0
    // although it is a CV port.
    EXPECT_EQ(kiv::audio::lv2_required_cv_ports(lv2, "urn:kiv:tests:optional"), 0);
    EXPECT_EQ(kiv::audio::lv2_required_cv_ports(lv2, "urn:kiv:tests:cv"), 1);
    std::filesystem::remove_all(bundle);
    if (made_folder)
        std::filesystem::remove(folder);
    // Deletes the formats that know the bundle just removed; later tests make new ones without it.
    kiv::audio::jpluginwrapper_shutdown();
}

// Gives null when the instance is not one of the test plug-ins, for example a real LV2 plug-in.
kiv::test::TestPluginBase* test_instance(object* x)
{
    return dynamic_cast<kiv::test::TestPluginBase*>(as_wrapper(x)->processor);
}

// Copies by length, so a zero byte in the middle of the text is kept; the base64 test depends on
// it.
juce::MemoryBlock block_of(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

// A file that cannot be opened reads as an empty text, so a comparison with an expected content
// fails instead of stopping the test.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the highest byte first by shifting, so the text reads as the code is written, such as
// "AFxP", on any byte order.
std::string fourcc_text(t_fourcc t)
{
    return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

// A wrapper as one of a VST3 plug-in: its format name and that format's row (no VST3 plug-in is
// installed here).
void as_vst3(object* x)
{
    // Only the wrapper's view changes; the instance stays a test plug-in whose states can be
    // inspected. Both fields are set together, so that the name and the preset row agree.
    as_wrapper(x)->formatname = gensym("VST3");
    as_wrapper(x)->presetformat = kiv::audio::presetformat_lookup(gensym("VST3"));
}

TEST_F(PluginWrapper, PresetFileTypesFollowTheFormatsRow)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    const struct {
        const char* format;
        bool vst3;
        std::vector<std::string> types;  // "type extension"
    } cases[] = {
        {"VST", false, {"AFxP fxp", "AFxB fxb"}},
        {"TestFormat", true, {"V3ps vst3preset"}},
        {"TestFormat", false, {}},  // no row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        object* x = create(c.format, "gain.kivtestplug", file);
        ASSERT_NE(x, nullptr);
        if (c.vst3)
            as_vst3(x);
        // Two slots, as many as the longest row here needs; the wrapper writes the program's type
        // first and the bank's second.
        t_fourcc types[2] = {};
        symbol* extensions[2] = {};
        short count = -1;
        call_as<long>(x, "presetfiletypes", types, extensions, &count);
        std::vector<std::string> got;
        for (short i = 0; i < count; ++i)
            got.push_back(fourcc_text(types[i]) + " " + extensions[i]->name);
        EXPECT_EQ(got, c.types);
    }
}

TEST_F(PluginWrapper, PresetFilesTakeTheFormatsExtensionOnce)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("VST", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    auto* plugin = test_instance(x);
    // Different texts for the two states, so a file's content tells which of them was saved: bank
    // 1 writes the whole state, bank 0 the current program's.
    plugin->whole_state = block_of("whole");
    plugin->program_state = block_of("program");
    // The extension is added unless the name already ends in it, and dots at the end are dropped
    // first. In "a.fxp.x" the ".fxp" is not at the end, so the name gets another.
    const struct {
        const char* name;
        long bank;
        const char* file;
        const char* contents;
    } cases[] = {
        {"Strings", 1, "Strings.fxb", "whole"},
        {"Strings.fxb", 1, "Strings.fxb", "whole"},
        {"Strings.", 1, "Strings.fxb", "whole"},
        {"Strings..", 1, "Strings.fxb", "whole"},
        {"a.fxp.x", 0, "a.fxp.x.fxp", "program"},
        {"b.fxp", 0, "b.fxp", "program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first four rows share one file, so it is removed before each save; otherwise a save
        // that did nothing would pass on the file of the row before.
        std::filesystem::remove(folder_ + "/" + c.file);
        call_as<void>(x, "savepresetfile", c.name, folder_path(), c.bank);
        EXPECT_EQ(file_text(folder_ + "/" + c.file), c.contents);
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        files += entry.path().extension() != ".kivtestplug";
    // "Strings.fxb", "a.fxp.x.fxp" and "b.fxp": a fourth would be a file saved under a name that
    // no row expects.
    EXPECT_EQ(files, 3);

    // Saved over a longer file of that name, the file holds the new state alone.
    plugin->whole_state = block_of("new");
    call_as<void>(x, "savepresetfile", "Strings", folder_path(), 1L);
    EXPECT_EQ(file_text(folder_ + "/Strings.fxb"), "new");

    // A state of no bytes, and an empty name, write nothing.
    plugin->whole_state.reset();
    call_as<void>(x, "savepresetfile", "Empty", folder_path(), 1L);
    call_as<void>(x, "savepresetfile", "", folder_path(), 0L);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Empty.fxb"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/.fxp"));

    // A name that is a path saves nothing outside the folder, given it or the default one.
    plugin->whole_state = block_of("whole");
    std::filesystem::create_directory(folder_ + "/other");
    const std::string outside = folder_ + "/other/Escaped";
    // An absolute path is tried with the folder's number, with 0 and with the default path, then
    // relative names that contain a folder.
    const struct {
        std::string name;
        short path;
    } paths[] = {{outside, folder_path()}, {outside, 0}, {outside, path_getdefault()},
                 {"../other/Escaped", folder_path()}, {"other/Escaped", folder_path()}};
    for (const auto& c : paths) {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.path));
        call_as<void>(x, "savepresetfile", c.name.c_str(), c.path, 1L);
        EXPECT_FALSE(std::filesystem::exists(outside + ".fxb"));
        // Removed even though it should not exist, so one failing row does not make the following
        // ones fail too.
        std::filesystem::remove(outside + ".fxb");
    }

    // Loaded back by its file name, whatever the extension; a missing file changes nothing.
    call_as<void>(x, "loadpresetfile", "a.fxp.x.fxp", folder_path(), 1L);
    // The file's ".fxp" plays no part: the bank argument of 1 sends the content to the whole
    // state, although it was saved from the program's.
    EXPECT_EQ(plugin->whole_state, block_of("program"));
    plugin->state_restores = 0;
    call_as<void>(x, "loadpresetfile", "missing.fxb", folder_path(), 1L);
    EXPECT_EQ(plugin->state_restores, 0);
}

// A format without a row saves no preset file but still loads one.
TEST_F(PluginWrapper, FormatWithoutPresetTypesOnlyLoads)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    test_instance(x)->program_state = block_of("program");
    call_as<void>(x, "savepresetfile", "P", folder_path(), 0L);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        files += entry.path().filename().string().rfind("P", 0) == 0;
    EXPECT_EQ(files, 0);
    std::ofstream(folder_ + "/saved.any") << "loaded";
    call_as<void>(x, "loadpresetfile", "saved.any", folder_path(), 0L);
    EXPECT_EQ(test_instance(x)->program_state, block_of("loaded"));
}

TEST_F(PluginWrapper, Vst3UsesTheWholeStateForBankZero)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("TestFormat", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    // Changed before any state is saved, since the wrapper chooses the extension and the kind of
    // state by its format when the method is called.
    as_vst3(x);
    auto* plugin = test_instance(x);
    plugin->whole_state = block_of("whole");
    plugin->program_state = block_of("program");
    call_as<void>(x, "savepresetfile", "Pad", folder_path(), 0L);
    EXPECT_EQ(file_text(folder_ + "/Pad.vst3preset"), "whole");
    std::ofstream(folder_ + "/other.vst3preset") << "restored";
    call_as<void>(x, "loadpresetfile", "other.vst3preset", folder_path(), 0L);
    // Loading follows the same rule as saving: bank 0 restores the whole state here and leaves the
    // program's state as it was.
    EXPECT_EQ(plugin->whole_state, block_of("restored"));
    EXPECT_EQ(plugin->program_state, block_of("program"));
}

TEST_F(PluginWrapper, StateAsBase64TextRoundTrips)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("VST", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    auto* plugin = test_instance(x);
    // The length is given because the text holds a zero byte in its third place; without it the
    // string would end after "st". The last byte is above 127, so the round trip covers the full
    // byte range.
    const std::string bytes("st\0ate\xff", 7);
    plugin->whole_state = block_of(bytes);
    plugin->program_state = block_of("p");
    t_ptr_uint size = 0;
    char* text = nullptr;
    call_as<void>(x, "getpresetblobbase64", 1L, &size, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), block_of(bytes).toBase64Encoding().toStdString());
    // JUCE's text form starts with the number of bytes and a dot, then its own base64 characters,
    // so seven bytes begin with "7.".
    EXPECT_EQ(std::string(text).rfind("7.", 0), 0u);
    // The size counts the zero at the end, so a caller can copy the block as it is.
    EXPECT_EQ(size, std::strlen(text) + 1);

    // Changes the state first, so that the equality below can only come from the restored text.
    plugin->whole_state = block_of("changed");
    call_as<void>(x, "setpresetblobbase64", 1L, text);
    EXPECT_EQ(plugin->whole_state, block_of(bytes));
    sysmem_freeptr(text);  // a block of the caller's

    // Bank 0: the program's state.
    call_as<void>(x, "getpresetblobbase64", 0L, &size, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, block_of("p").toBase64Encoding().toRawUTF8());
    sysmem_freeptr(text);

    // Malformed texts restore nothing: JUCE's decoder would hand the plug-in whatever it made of
    // them, and allocates the count it reads, however large.
    const std::string good = block_of("abc").toBase64Encoding().toStdString();  // "3.Xw7Y"
    // Among them are counts that are absent, signed or too large (2147483648 is one more than a
    // 32-bit int holds), a missing dot, characters outside the alphabet, and lengths that do not
    // fit the count: three bytes are 24 bits, which takes exactly four characters of six bits.
    const std::string malformed[] = {"", "no dot", ".", "-3." + good.substr(2), "3", "3." + good.substr(2, 2),
                                     good + "A", "3.!!!!", "2147483648.", "99999999999." + good.substr(2),
                                     "+3." + good.substr(2)};
    plugin->state_restores = 0;
    for (const std::string& t : malformed) {
        SCOPED_TRACE(t);
        call_as<void>(x, "setpresetblobbase64", 1L, t.c_str());
    }
    EXPECT_EQ(plugin->state_restores, 0);
    EXPECT_EQ(plugin->whole_state, block_of(bytes));
    call_as<void>(x, "setpresetblobbase64", 1L, good.c_str());
    EXPECT_EQ(plugin->whole_state, block_of("abc"));
    // A count of zero with nothing after the dot is well-formed and restores an empty state,
    // unlike the bare "." above.
    call_as<void>(x, "setpresetblobbase64", 1L, "0.");
    EXPECT_EQ(plugin->whole_state.getSize(), 0u);
}

TEST_F(PluginWrapper, NoInstanceHereKeepsUserPresets)
{
    const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
    object* x = create("VST", "gain.kivtestplug", file);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 0);
    EXPECT_EQ(object_attr_getchar(x, gensym("savesuserpresets")), 0);
    for (long index : {-1L, 0L, 1L}) {
        // A value that is not null, so the test sees that the wrapper writes null for each index
        // and does not just leave the pointer alone.
        const char* name = "unset";
        call_as<void>(x, "getpresetname", index, &name);
        EXPECT_EQ(name, nullptr) << index;
    }
}

// A client of a wrapper counting its "windowclosing" notifications, and a stand-in for the
// application object with its two window attributes.
struct t_pluginclient_presets {
    object ob;
    long closings;
    object* activewindow;
    object* activenonfloatingwindow;
    // Null does nothing. "free" is not sent as a message but makes the callback free the wrapper
    // directly; any other text is sent as a method name.
    const char* on_closing;  // a message sent back to the wrapper on hearing "windowclosing"
};

// Runs inside the wrapper's own notification, so what it does to the sender happens while the
// wrapper is still handling the user's close.
void* pluginclient_presets_notify(t_pluginclient_presets* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg != gensym("windowclosing"))
        return nullptr;
    ++x->closings;
    if (x->on_closing && std::string(x->on_closing) == "free")
        object_free(sender);
    else if (x->on_closing)
        object_method(sender, gensym(x->on_closing));
    return nullptr;
}

kivclass* pluginclient_presets_class()
{
    // A static local runs the registration once, on the first use; later fixtures get the same
    // class.
    static kivclass* c = [] {
        kivclass* k = class_new("pluginclient_presets", nullptr, nullptr, sizeof(t_pluginclient_presets), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&pluginclient_presets_notify), "notify", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("activewindow", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(t_pluginclient_presets, activewindow)));
        class_addattr(k, attr_offset_new("activenonfloatingwindow", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(t_pluginclient_presets, activenonfloatingwindow)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class PluginEditor : public PluginWrapper {
protected:
    void SetUp() override
    {
        PluginWrapper::SetUp();
        client_ = static_cast<t_pluginclient_presets*>(object_alloc(pluginclient_presets_class()));
        const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
        x_ = create("TestFormat", "gain.kivtestplug", file);
        ASSERT_NE(x_, nullptr);
    }
    void TearDown() override
    {
        // The client may be bound as the application object, and the base TearDown still has to
        // free the wrappers. They must not find a freed client there, so the binding goes first.
        if (gensym("kiv")->binding == &client_->ob)
            gensym("kiv")->binding = nullptr;
        object_free(client_);
        PluginWrapper::TearDown();
    }
    // Null while no window is open. The wrapper declares the field with another type, hence the
    // cast.
    juce::DocumentWindow* window() const { return reinterpret_cast<juce::DocumentWindow*>(as_wrapper(x_)->window); }
    // Called with no array of its own, so the attribute allocates one, and it is freed here after
    // the numbers are copied.
    std::vector<double> windowrect() const
    {
        long ac = 0;
        atom* av = nullptr;
        EXPECT_EQ(object_attr_getvalueof(x_, gensym("windowrect"), &ac, &av), 0);
        std::vector<double> out;
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    }

    t_pluginclient_presets* client_ = nullptr;
    object* x_ = nullptr;
};

TEST_F(PluginEditor, WindowOpensAtItsPlaceAndMovesWhenAsked)
{
    EXPECT_EQ(windowrect(), (std::vector<double>{0, 0, 500, 200}));
    juce::Component* component = nullptr;
    call_as<void>(x_, "getcomponent", &component);
    EXPECT_EQ(component, nullptr);

    // The last two arguments are the window's place. With both at 0 no place is given, and a new
    // window opens at 100, 100.
    EXPECT_EQ(call_as<long>(x_, "openeditor", 0L, 0L, 0L), 0);
    juce::DocumentWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getName(), "Gain");
    EXPECT_EQ(w->getPosition(), juce::Point<int>(100, 100));
    // The test plug-ins have no editor of their own: a generic one.
    call_as<void>(x_, "getcomponent", &component);
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(component), nullptr);
    EXPECT_EQ(w->getContentComponent(), component);
    const std::vector<double> rect = windowrect();
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_EQ(rect[0], 100);
    EXPECT_EQ(rect[1], 100);
    EXPECT_EQ(rect[2], w->getWidth());

    // Setting takes four numbers or more and changes nothing; fewer fail.
    atom four[4], three[3];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(four + i, 10.0 * (i + 1));
    std::copy(four, four + 3, three);
    // The setter reports success, yet the position checked below is unchanged: the attribute
    // accepts a rectangle but does not move the window.
    EXPECT_EQ(object_attr_setvalueof(x_, gensym("windowrect"), 4, four), 0);
    EXPECT_EQ(object_attr_setvalueof(x_, gensym("windowrect"), 3, three), -1);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(100, 100));

    // Open again: the same window, raised, and moved only when a place is given.
    call_as<long>(x_, "openeditor", 0L, 0L, 0L);
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(100, 100));
    // One coordinate other than 0 is enough to count as a place, and the other is then taken as it
    // stands: the window goes to 300, 0.
    call_as<long>(x_, "openeditor", 0L, 300L, 0L);
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->getPosition(), juce::Point<int>(300, 0));
}

TEST_F(PluginEditor, UserClosingNotifiesClientsOnce)
{
    // Only an attached client hears the wrapper's notifications; it is detached at the end, before
    // TearDown frees it.
    ASSERT_EQ(object_attach_byptr(client_, x_), 0);
    call_as<long>(x_, "openeditor", 0L, 0L, 0L);
    ASSERT_NE(window(), nullptr);
    // The close request of the title bar (a window manager's, through the native title bar).
    window()->getPeer()->handleUserClosingWindow();
    EXPECT_EQ(client_->closings, 1);
    EXPECT_EQ(window(), nullptr);
    // An address that is never followed, only different from null, so the test can tell a null
    // that was written from a pointer that was left alone.
    juce::Component* component = reinterpret_cast<juce::Component*>(1);
    call_as<void>(x_, "getcomponent", &component);
    EXPECT_EQ(component, nullptr);
    call_as<void>(x_, "closeeditor");  // nothing left to close
    EXPECT_EQ(client_->closings, 1);
    // Opened anew.
    call_as<long>(x_, "openeditor", 0L, 0L, 0L);
    EXPECT_NE(window(), nullptr);
    object_detach_byptr(client_, x_);
}

// A client may close the editor, or free the wrapper, on hearing that the user closed the
// window: the window and its editor go once, before the instance.
TEST_F(PluginEditor, AClientMayCloseTheEditorOrFreeTheWrapperOnHearingTheUsersClose)
{
    for (const char* on_closing : {"closeeditor", "free"}) {
        SCOPED_TRACE(on_closing);
        const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
        object* x = create("TestFormat", "gain.kivtestplug", file);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(object_attach_byptr(client_, x), 0);
        client_->closings = 0;
        client_->on_closing = on_closing;
        call_as<long>(x, "openeditor", 0L, 0L, 0L);
        ASSERT_NE(as_wrapper(x)->window, nullptr);
        reinterpret_cast<juce::DocumentWindow*>(as_wrapper(x)->window)->getPeer()->handleUserClosingWindow();
        client_->on_closing = nullptr;
        EXPECT_EQ(client_->closings, 1);
        if (std::string(on_closing) == "free") {
            // The client has already freed this wrapper, so only its address is used, to take it
            // off the list. The loop then goes on without the checks and the detaching below,
            // which would touch the freed object.
            plugins_.erase(std::find(plugins_.begin(), plugins_.end(), x));
            continue;
        }
        EXPECT_EQ(as_wrapper(x)->window, nullptr);
        call_as<long>(x, "openeditor", 0L, 0L, 0L);  // opened anew
        EXPECT_NE(as_wrapper(x)->window, nullptr);
        object_detach_byptr(client_, x);
    }
}

TEST_F(PluginEditor, ClosingTheActiveEditorClearsTheApplicationsActiveWindow)
{
    // The wrapper finds the application through this symbol's binding, so the client stands in for
    // it here.
    gensym("kiv")->binding = &client_->ob;
    object* other = &owner_->ob;
    // The active window is cleared only when it is this wrapper's: the second row holds another
    // object, which must survive the closing.
    const struct {
        object* active;
        object* after;
    } cases[] = {{x_, nullptr}, {other, other}};
    for (const auto& c : cases) {
        call_as<long>(x_, "openeditor", 0L, 0L, 0L);
        ASSERT_NE(window(), nullptr);
        client_->activewindow = c.active;
        client_->activenonfloatingwindow = x_;
        call_as<void>(x_, "closeeditor");
        EXPECT_EQ(window(), nullptr);
        EXPECT_EQ(client_->activewindow, c.after);
        // Closing alone leaves this attribute in place, since the wrapper still exists; freeing it
        // clears this one as well, as the next test shows.
        EXPECT_EQ(client_->activenonfloatingwindow, x_);
        EXPECT_EQ(client_->closings, 0);
    }
    // Freeing the wrapper closes an open window.
    call_as<long>(x_, "openeditor", 0L, 0L, 0L);
    client_->activewindow = x_;
    object_free(x_);
    plugins_.erase(std::find(plugins_.begin(), plugins_.end(), x_));
    EXPECT_EQ(client_->activewindow, nullptr);
}

// The application keeps no pointer to a freed wrapper, whether its window was open or the user
// closed it first.
TEST_F(PluginEditor, FreedWrapperIsNoLongerTheApplicationsWindow)
{
    gensym("kiv")->binding = &client_->ob;
    // After the user's close there is no window left to close on freeing, so the attributes must
    // be cleared by the freeing itself and not only along with the window.
    for (const bool user_closed : {false, true}) {
        SCOPED_TRACE(user_closed ? "closed by the user" : "open");
        const std::string file = plugin_file("gain.kivtestplug", "gain Gain 11\n");
        object* x = create("TestFormat", "gain.kivtestplug", file);
        ASSERT_NE(x, nullptr);
        call_as<long>(x, "openeditor", 0L, 0L, 0L);
        ASSERT_NE(as_wrapper(x)->window, nullptr);
        client_->activewindow = x;
        client_->activenonfloatingwindow = x;
        if (user_closed)
            reinterpret_cast<juce::DocumentWindow*>(as_wrapper(x)->window)->getPeer()->handleUserClosingWindow();
        object_free(x);
        plugins_.erase(std::find(plugins_.begin(), plugins_.end(), x));
        EXPECT_EQ(client_->activewindow, nullptr);
        EXPECT_EQ(client_->activenonfloatingwindow, nullptr);
    }
}

// "enablehscroll" governs the vertical bar and "enablevscroll" the horizontal one, as JUCE's
// setScrollBarsShown takes them in that order: kept so for the engines that rely on it.
TEST_F(PluginEditor, EditorViewScrollBarFlagsAreSwapped)
{
    auto* view = static_cast<object*>(call_as<void*>(x_, "geteditor"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_classname(view), gensym("jpluginwrapper_editorview"));
    juce::Component* component = nullptr;
    object_method(view, gensym("patchercomponent"), &component);
    auto* viewport = dynamic_cast<juce::Viewport*>(component);
    ASSERT_NE(viewport, nullptr);
    ASSERT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(viewport->getViewedComponent()), nullptr);
    juce::Component parent;
    parent.setSize(400, 400);
    parent.addAndMakeVisible(viewport);
    // The content is 600 by 600 in a view of 100 by 100, so both bars are needed and their
    // visibility depends on the two flags alone.
    viewport->getViewedComponent()->setSize(600, 600);  // larger both ways
    viewport->setBounds(0, 0, 100, 100);

    EXPECT_EQ(object_attr_setlong(view, gensym("enablehscroll"), 1), 0);
    EXPECT_EQ(object_attr_setlong(view, gensym("enablevscroll"), 0), 0);
    EXPECT_EQ(object_attr_getchar(view, gensym("enablehscroll")), 1);
    // "enablehscroll" is 1 and "enablevscroll" 0, and it is the vertical bar that shows.
    EXPECT_TRUE(viewport->getVerticalScrollBar().isVisible());
    EXPECT_FALSE(viewport->getHorizontalScrollBar().isVisible());

    ((void (*)(object*, double, double))object_getmethod(view, gensym("updateoffset")))(view, -20.7, -5.2);
    // Fractions are cut towards zero: -20.7 gives -20, where rounding down or to the nearest would
    // give -21.
    EXPECT_EQ(viewport->getViewedComponent()->getPosition(), juce::Point<int>(-20, -5));

    // Freed before its wrapper: the view leaves its parent.
    object_free(view);
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

}  // namespace
