// The port layer with the loopback driver: letters and offsets, unique names, creation
// errors, counts without ports, and preferences of absent ports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "files/path_object.h"
#include "files/path_table.h"

#include "midiports/sysmidi_internal.h"
#include "objects/midiports/midi_test_support.h"

namespace {

std::string port_names(long isinput)
{
    std::string out;
    for (long i = 0; t_midiportinfo* p = sysmidi_indextoport(i, isinput); ++i)
        out += std::string(p->name->name) + "=" + char(p->abbrev ? 'a' + p->abbrev - 1 : '-') + std::to_string(p->in.channel_offset) + " ";
    return out;
}

// Writes the loopback driver's preference file; the settings folder, or empty.
std::string write_loopmidi_prefs(const char* text)
{
    short settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0)
        return {};
    char folder[4096] = "";
    path_toabsolutesystempath(settings, "", folder);
    std::ofstream(std::string(folder) + "/midi@loopmidi.txt") << text;
    return folder;
}

// The driver is loaded once in the program: its preference file, written by the case, is read
// again as its loading reads it.
bool loopmidi_reads_its_prefs()
{
    object* d = kiv::test::loopmidi();
    if (!d)
        return false;
    kiv::midi::prefs_read(reinterpret_cast<t_sysmididriver*>(d));
    return true;
}

// Takes the named ports of the direction out again, as a deleted port goes.
void delete_ports(std::initializer_list<const char*> names, long isinput)
{
    for (const char* name : names)
        if (t_midiportinfo* p = sysmidi_nametoport(gensym(name), isinput))
            p->deleted = 1;
    sysmidi_deletemarked(isinput);
}

// Takes a driver a case added out of the layer again: its ports go as deleted ones do, the
// records its preference file made for absent ports go, and "#loopmidi" names the driver the
// other cases use.
void forget_driver(t_sysmididriver* d)
{
    kiv::midi::Layer* l = kiv::midi::layer();
    ASSERT_NE(l, nullptr);
    for (kiv::midi::PortList* missing : {&l->missing_in, &l->missing_out}) {
        std::unique_lock hold(missing->lock);
        std::erase_if(missing->ports, [d](t_midiportinfo* p) {
            if (p->driver != &d->ob)
                return false;
            kiv::midi::port_free(p);
            return true;
        });
    }
    for (long isinput : {1L, 0L}) {
        std::vector<t_midiportinfo*> its;
        for (long i = 0; t_midiportinfo* p = sysmidi_indextoport(i, isinput); ++i)
            if (p->driver == &d->ob)
                its.push_back(p);
        for (t_midiportinfo* p : its)
            p->deleted = 1;
        sysmidi_deletemarked(isinput);
    }
    std::erase(l->drivers, d);
    gensym("#loopmidi")->binding = kiv::test::loopmidi();
    object_free(d);
}

// Before any driver is loaded in the process (fresh_process.txt).
TEST(SysmidiNoPorts, CountsAreOnePortAndSixteenChannels)
{
    EXPECT_EQ(sysmidi_numinports(), 1);
    EXPECT_EQ(sysmidi_inchans(), 16);
    EXPECT_EQ(sysmidi_numoutports(), 1);
    EXPECT_EQ(sysmidi_outchans(), 16);
}

TEST(SysmidiPorts, AutosetupLettersDuplicateNamesAndRefusedLetters)
{
    ASSERT_NE(kiv::test::loopmidi(), nullptr);
    kiv::test::console().take();
    kiv::test::sm("createinport extra loopmidi");
    kiv::test::sm("createinport extra loopmidi");  // refused: exists
    EXPECT_EQ(kiv::test::console().first_error(), "sysmidi: createinport: port extra already exists");
    kiv::test::sm("autosetup");
    EXPECT_EQ(port_names(1), "loop 1=a0 loop 2=b16 extra=c32 ");
    // A name taken in the direction gets " #2", then " #3".
    object* d = kiv::test::loopmidi();
    EXPECT_EQ(sysmidi_createport(0, nullptr, gensym("extra"), d, 1, 1)->name, gensym("extra #2"));
    EXPECT_EQ(sysmidi_createport(0, nullptr, gensym("extra"), d, 1, 1)->name, gensym("extra #3"));
    // "b" is carried by "loop 2": giving it to the first port changes nothing.
    kiv::test::sm("abbrev innum 0 2");
    EXPECT_EQ(sysmidi_indextoport(0, 1)->abbrev, 1);
    kiv::test::sm("abbrev innum 0 0");
    EXPECT_EQ(sysmidi_indextoport(0, 1)->abbrev, 0);
    delete_ports({"extra", "extra #2", "extra #3"}, 1);
}

TEST(SysmidiPorts, CreateErrors)
{
    ASSERT_NE(kiv::test::loopmidi(), nullptr);
    kiv::test::console().take();
    const std::pair<const char*, const char*> cases[] = {
        {"createoutport newport", "sysmidi: createoutport: no driver coremidi"},
        {"createoutport", "sysmidi: createoutport: missing arguments"},
        {"createoutport 3", "sysmidi: createoutport: bad arguments"},
        {"deleteinport nothere", "sysmidi: deleteinport: no port nothere"},
        {"deleteinport \"loop 1\"", "sysmidi: deleteinport: port loop 1 cannot be deleted"},
    };
    for (const auto& [message, error] : cases) {
        kiv::test::sm(message);
        EXPECT_EQ(kiv::test::console().first_error(), error) << message;
    }
}

TEST(SysmidiPorts, SettingsOfAbsentPortsSurviveAndApply)
{
    const std::string folder = write_loopmidi_prefs("#SM portabbrev innum later 5;\n#SM portoffset innum later 48;\n");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(loopmidi_reads_its_prefs());
    EXPECT_EQ(sysmidi_nametoport(gensym("later"), 1), nullptr);
    sysmidi_layer_stop();
    std::ifstream in(std::string(folder) + "/midi@loopmidi.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("#SM portabbrev innum later 5"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("#SM portoffset innum later 48"), std::string::npos) << text.str();
    // The driver makes the port: it takes the saved settings.
    kiv::test::sm("createinport later loopmidi");
    t_midiportinfo* p = sysmidi_nametoport(gensym("later"), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->abbrev, 5);
    EXPECT_EQ(p->in.channel_offset, 48);
    delete_ports({"later"}, 1);
}

TEST(SysmidiPorts, MappingOfAnAbsentOutputCountsOnceWhenItAppears)
{
    ASSERT_FALSE(write_loopmidi_prefs("#SM mappingenable later 1 1;\n").empty());
    ASSERT_TRUE(loopmidi_reads_its_prefs());
    EXPECT_EQ(sysmidi_has_outgoing_mapping(), 0);
    kiv::test::sm("createoutport later loopmidi");
    EXPECT_EQ(sysmidi_has_outgoing_mapping(), 1);
    kiv::test::sm("mappingenable later 0 1");
    EXPECT_EQ(sysmidi_has_outgoing_mapping(), 0);
    delete_ports({"later"}, 0);
}

TEST(SysmidiDrivers, BundleLinkedFromElsewhereIsRefused)
{
    namespace fs = std::filesystem;
    ASSERT_NE(kiv::test::loopmidi(), nullptr);
    char tmpl[] = "/tmp/kiv_midi_drivers_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    // A copy of the driver in a folder anyone may change.
    const fs::path open = base / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::copy(KIV_LOOPMIDI_BUNDLE, open / "loopmidi.qvo", fs::copy_options::recursive);
    struct Case {
        const char* folder;
        bool linked;
        long added;
    };
    const Case cases[] = {{"linked", true, 0}, {"copied", false, 1}};
    for (const Case& c : cases) {
        const fs::path folder = base / c.folder;
        fs::create_directories(folder);
        if (c.linked)
            fs::create_directory_symlink(open / "loopmidi.qvo", folder / "loopmidi.qvo");
        else
            fs::copy(open / "loopmidi.qvo", folder / "loopmidi.qvo", fs::copy_options::recursive);
        t_pathobject obj;
        ASSERT_EQ(pathobject_fromstring(&obj, folder.c_str()), 0);
        const std::size_t before = kiv::midi::layer()->drivers.size();
        EXPECT_EQ(sysmidi_trydriverfolder(pathobject_genpath_dir(&obj)), c.added) << c.folder;
        // The other cases run with the one loopback driver.
        if (kiv::midi::layer()->drivers.size() > before)
            forget_driver(kiv::midi::layer()->drivers.back());
    }
    fs::remove_all(base);
}

}  // namespace
