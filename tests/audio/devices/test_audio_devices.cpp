// The device types and the wrapper's queries, naming rule, start check and device changes.
#include <cmath>

#include "audio/devices/audio_devices_fixture.h"
#include "devices/device_layer.h"
#include "support/eventually.h"

namespace kiv::test {
namespace {

TEST_F(AudioDevices, TypeListAnswersTheSharedNameArray)
{
    object* a = static_cast<object*>(object_new(gensym("nobox"), gensym("jaw_typelist")));
    object* b = static_cast<object*>(object_new(gensym("nobox"), gensym("jaw_typelist")));
    ASSERT_NE(a, nullptr);
    symbol** first = nullptr;
    symbol** second = nullptr;
    long n = -1, m = -1;
    call(a, "gettypes", &first, &n);
    call(b, "gettypes", &second, &m);
    ASSERT_NE(first, nullptr);
    // Both objects answer one shared array, so a caller must not free it; the test does not
    // either.
    EXPECT_EQ(first, second);
    EXPECT_EQ(n, m);
    ASSERT_GE(n, 2);
    // The platform's types come first, the fakes last.
    EXPECT_STREQ(first[n - 2]->name, "Fake");
    EXPECT_STREQ(first[n - 1]->name, "FakeEmpty");
    object_free(a);
    object_free(b);
}

TEST_F(AudioDevices, CreationByTypeName)
{
    EXPECT_EQ(new_wrapper(nullptr, "Nope"), nullptr);
    // Taking the lines also clears them, so the last check sees only what the later creations
    // print.
    EXPECT_EQ(recorded().console.take(), std::vector<std::string>{"error: unknown audio device type Nope"});
    // The empty name selects the first type, whatever the machine offers.
    auto* first = reinterpret_cast<t_jaudiowrapper*>(wrapper(""));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(kiv::audio::device_types(), nullptr);
    EXPECT_EQ(first->devicetype, kiv::audio::device_types()->getFirst());
    EXPECT_NE(wrapper("Fake"), nullptr);
    EXPECT_TRUE(recorded().console.take().empty());
}

// In these cases a name gets the prefix when it is the number of its own place, counted from 1:
// "3" in third place becomes "Input 3", "x" stays, and so does a lone "2", which stands first. One
// list can mix both kinds.
TEST_F(AudioDevices, NamingRule)
{
    const struct {
        juce::StringArray names;
        const char* prefix;
        std::vector<std::string> symbols;
    } cases[] = {
        {{"1", "2", "3"}, "Input", {"Input 1", "Input 2", "Input 3"}},
        {{"Left", "Right"}, "Input", {"Left", "Right"}},
        {{"2"}, "Input", {"2"}},
        {{"1", "x", "3"}, "Output", {"Output 1", "x", "Output 3"}},
        {{"None", "hw:0"}, "", {"None", "hw:0"}},
    };
    for (const auto& c : cases) {
        long count = -1;
        symbol** out = jaudiowrapper_stringarraytosymbols(c.names, c.prefix, &count);
        EXPECT_EQ(names_of(out, count), c.symbols) << c.names.joinIntoString(",");
        sysmem_freeptr(out);
    }
    long count = -1;
    // An empty list gives no array, only a count of 0, so nothing is left to free.
    EXPECT_EQ(jaudiowrapper_stringarraytosymbols({}, "Input", &count), nullptr);
    EXPECT_EQ(count, 0);
}

// "None" heads each device list, so the wrapper's indices are one above the type's: the fake's
// default 0 becomes 1, and the -1 of a type without devices becomes 0.
TEST_F(AudioDevices, DeviceAndChannelLists)
{
    object* none = wrapper("FakeEmpty");
    object* fake = wrapper("Fake");
    ASSERT_TRUE(none && fake);
    symbol** names = nullptr;
    long count = -1;
    call(none, "getdevicenames", t_atom_long{0}, &names, &count);
    EXPECT_EQ(names_of(names, count), std::vector<std::string>{"None"});
    sysmem_freeptr(names);
    call(fake, "getdevicenames", t_atom_long{1}, &names, &count);
    EXPECT_EQ(names_of(names, count), (std::vector<std::string>{"None", "Fake Out"}));
    sysmem_freeptr(names);

    long index = -1;
    call(fake, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 0);
    call(fake, "getdefaultdeviceindex", t_atom_long{0}, &index);
    EXPECT_EQ(index, 1);
    call(none, "getdefaultdeviceindex", t_atom_long{1}, &index);
    EXPECT_EQ(index, 0);
    // The input name comes first here, the reverse of the type's createDevice(out, in).
    call(fake, "createdevice", gensym("Fake In"), gensym("Fake Out"));
    call(fake, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 1);
    call(fake, "getcurrentoutputdeviceindex", &index);
    EXPECT_EQ(index, 1);
    // "Gone" is in no list, so the input's index falls back to 0, the place of "None".
    call(fake, "createdevice", gensym("Gone"), gensym("Fake Out"));
    call(fake, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 0);

    call(fake, "getnuminputchannels", &count);
    EXPECT_EQ(count, 2);
    call(fake, "getinputchannelnames", &names, &count);
    EXPECT_EQ(names_of(names, count), (std::vector<std::string>{"Input 1", "Input 2"}));
    sysmem_freeptr(names);
    call(fake, "getoutputchannelnames", &names, &count);
    EXPECT_EQ(names_of(names, count), (std::vector<std::string>{"Left", "Right"}));
    sysmem_freeptr(names);
    // Without a device the count is 0 and the array is left as it was.
    names = reinterpret_cast<symbol**>(&count);
    call(none, "getinputchannelnames", &names, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, reinterpret_cast<symbol**>(&count));
}

// 44100 wins where it is offered, even when not first; without it 48000 is taken out of 48000 and
// 96000, and an empty list gives 44100 again.
TEST_F(AudioDevices, DefaultRateAndSize)
{
    const struct {
        juce::Array<double> rates;
        double expected;
    } cases[] = {
        {{32000.0, 44100.0, 48000.0}, 44100.0},
        {{48000.0, 96000.0}, 48000.0},
        {{}, 44100.0},
    };
    for (const auto& c : cases) {
        fake_settings().rates = c.rates;
        object* x = wrapper();
        double rate = 0;
        call(x, "getdefaultsamplerate", &rate);
        EXPECT_EQ(rate, c.expected) << c.rates.size();
        double* rates = nullptr;
        long count = -1;
        call(x, "getsamplerates", &rates, &count);
        ASSERT_EQ(count, c.rates.size());
        for (long i = 0; i < count; ++i)
            EXPECT_EQ(rates[i], c.rates[int(i)]);
        sysmem_freeptr(rates);
    }
    // Without a device the answers are 44100 and 512; the 256 further down is the fake's
    // default_size.
    object* none = wrapper("FakeEmpty");
    double rate = 0;
    long size = 0;
    call(none, "getdefaultsamplerate", &rate);
    call(none, "getdefaultvectorsize", &size);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(size, 512);
    call(wrapper(), "getdefaultvectorsize", &size);
    EXPECT_EQ(size, 256);
    long* sizes = nullptr;
    long count = -1;
    call(wrapper(), "getvectorsizes", &sizes, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sizes[0], 256);
    EXPECT_EQ(sizes[1], 512);
    sysmem_freeptr(sizes);
}

// What the engine's IO function saw.
struct IoSeen {
    // The device's thread writes the plain fields and the test reads them: seeing calls above 0 is
    // what makes them readable, and later calls leave them alone.
    std::atomic<long> calls{0};
    const float* const* in = nullptr;
    float* const* out = nullptr;
    long nin = -1, nout = -1, n = -1;
};
IoSeen g_io;

void record_io(object*, const float* const* in, long nin, float* const* out, long nout, long n)
{
    // The first call's arguments, kept before the count shows them.
    if (g_io.calls == 0) {
        g_io.in = in;
        g_io.out = out;
        g_io.nin = nin;
        g_io.nout = nout;
        g_io.n = n;
    }
    // Must stay the last step, as it publishes the fields above; raised earlier, it would let a
    // test read arguments not yet stored.
    ++g_io.calls;
}

class StartCheck : public AudioDevices {
protected:
    void SetUp() override
    {
        AudioDevices::SetUp();
        // Zero also makes record_io store the arguments anew; the older ones stay in place until
        // that first call.
        g_io.calls = 0;
    }
    // A wrapper asking for 44100 Hz and 512 samples, started.
    object* started()
    {
        object* x = wrapper();
        call(x, "setiocallback", &record_io);
        call(x, "setsamplerate", t_atom_long{44100});
        call(x, "setvectorsize", t_atom_long{512});
        call(x, "start");
        return x;
    }
};

// 44098 is 2 Hz off and counts as another rate, while the 44101.5 of the next test is 1.5 Hz off
// and passes. NaN and 1e300 fit no integer rate and are reported as 0.
TEST_F(StartCheck, OtherRateIsReportedAndSilent)
{
    const struct {
        double running;
        const char* reported;
    } cases[] = {
        {48000.0, "sr 48000"},
        {44098.0, "sr 44098"},
        {std::nan(""), "sr 0"},
        {1e300, "sr 0"},
    };
    for (const auto& c : cases) {
        fake_settings().running_rate = c.running;
        // A fixed 50 lets the test wait until the device has made them all; g_io.calls at 0 then
        // shows that none was passed on.
        fake_settings().callbacks = 50;
        fake_settings().calls = 0;
        object* x = started();
        // Read without waiting, so the report has to be made before "start" returns.
        EXPECT_EQ(recorded().dsp.take(), std::vector<std::string>{c.reported}) << c.running;
        ASSERT_TRUE(eventually([] { return fake_settings().calls == 50; }));
        EXPECT_EQ(g_io.calls, 0);
        call(x, "stop");
        // Drops what the stop reported, or the next case would find it ahead of its own line.
        recorded().dsp.take();
    }
}

TEST_F(StartCheck, NearRateMatchesAndIoArrives)
{
    fake_settings().running_rate = 44101.5;
    object* x = started();
    ASSERT_TRUE(eventually([] { return g_io.calls > 0; }));
    EXPECT_TRUE(recorded().dsp.take().empty());
    // Equal pointers mean that the wrapper hands the device's own arrays through, without a copy.
    EXPECT_EQ(g_io.in, fake_settings().inputs);
    EXPECT_EQ(g_io.out, fake_settings().outputs);
    EXPECT_EQ(g_io.nin, 2);
    EXPECT_EQ(g_io.nout, 2);
    EXPECT_EQ(g_io.n, 512);
    call(x, "stop");
    EXPECT_EQ(recorded().dsp.take(), std::vector<std::string>{"notifystopped"});
    // "stop" also closes the device, and the opening asks for 44100 although the device runs at
    // 44101.5.
    EXPECT_EQ(fake_settings().take_log(), (std::vector<std::string>{"open 44100 512", "start", "stop", "close"}));
    // Stopped and closed: a second stop does nothing.
    call(x, "stop");
    EXPECT_TRUE(fake_settings().take_log().empty());
}

TEST_F(StartCheck, OtherSizeIsReportedAfterTheRate)
{
    fake_settings().running_size = 256;
    object* x = started();
    EXPECT_EQ(recorded().dsp.take(), std::vector<std::string>{"iovs 256"});
    call(x, "stop");
    // Takes effect because the stop closed the device: running_rate is read in open(), which the
    // next start calls again.
    fake_settings().running_rate = 48000.0;
    recorded().dsp.take();
    call(x, "start");
    EXPECT_EQ(recorded().dsp.take(), (std::vector<std::string>{"sr 48000", "iovs 256"}));
    call(x, "stop");
    EXPECT_EQ(g_io.calls, 0);
}

TEST_F(StartCheck, RateChanges)
{
    object* x = started();
    fake_settings().take_log();
    // The stored rate: nothing, although the device runs.
    call(x, "setsamplerate", t_atom_long{44100});
    EXPECT_TRUE(fake_settings().take_log().empty());
    call(x, "setsamplerate", t_atom_long{48000});
    // A new rate on a playing device costs a full round: stopped, closed, opened at 48000 with the
    // size kept, and started.
    EXPECT_EQ(fake_settings().take_log(), (std::vector<std::string>{"stop", "close", "open 48000 512", "start"}));
    call(x, "stop");
    fake_settings().take_log();
    // A closed device only takes the value at its next opening.
    call(x, "setvectorsize", t_atom_long{256});
    EXPECT_TRUE(fake_settings().take_log().empty());
    call(x, "start");
    EXPECT_EQ(fake_settings().take_log(), (std::vector<std::string>{"open 48000 256", "start"}));
    // A new device replaces a playing one, which stops as it goes.
    recorded().dsp.take();
    call(x, "createdevice", gensym("Fake In"), gensym("Fake Out"));
    // No "open" follows: the new device waits for a start of its own.
    EXPECT_EQ(fake_settings().take_log(), (std::vector<std::string>{"stop", "close"}));
    EXPECT_EQ(recorded().dsp.take(), std::vector<std::string>{"notifystopped"});
}

int g_listed = 0;
object* g_listed_owner = nullptr;

TEST_F(AudioDevices, DeviceListChangeReachesTheEngine)
{
    // Not a real object: the address only has to come back unchanged in the callback.
    object* owner = reinterpret_cast<object*>(&g_listed);
    object* x = new_wrapper(owner, "Fake");
    ASSERT_NE(x, nullptr);
    g_listed = 0;
    ASSERT_NE(g_fake_type, nullptr);
    g_fake_type->announce();
    EXPECT_EQ(g_listed, 0);
    // The unary plus makes the lambda a plain function pointer, which cannot capture, hence the
    // globals.
    call(x, "sethardwarecallback", +[](object* o) {
        ++g_listed;
        g_listed_owner = o;
    });
    g_fake_type->announce();
    EXPECT_EQ(g_listed, 1);
    EXPECT_EQ(g_listed_owner, owner);
    object_free(x);
    // A freed wrapper no longer listens.
    g_fake_type->announce();
    EXPECT_EQ(g_listed, 1);
}

// The layer's shutdown deletes the types while a wrapper still exists: freeing it later, or
// asking it for its devices, must not reach the deleted type.
TEST_F(AudioDevices, WrapperOutlivesTheDeviceLayer)
{
    object* x = new_wrapper(nullptr, "Fake");
    ASSERT_NE(x, nullptr);
    kiv::audio::jaudiowrapper_shutdown();
    // The shutdown deleted the type, so the pointer dangles; nulled, it shows after the setup that
    // a new type was made.
    g_fake_type = nullptr;
    symbol** names = nullptr;
    long count = -1;
    call(x, "getdevicenames", t_atom_long{1}, &names, &count);
    EXPECT_EQ(names_of(names, count), std::vector<std::string>{"None"});
    sysmem_freeptr(names);
    call(x, "createdevice", gensym("Fake In"), gensym("Fake Out"));
    call(x, "getcurrentoutputdeviceindex", &count);
    EXPECT_EQ(count, 0);
    object_free(x);
    // Builds the layer again for the tests that follow in this process.
    kiv::audio::jaudiowrapper_setup();
    ASSERT_NE(g_fake_type, nullptr);
    EXPECT_NE(wrapper("Fake"), nullptr);
}

}  // namespace
}  // namespace kiv::test
