// The ALSA MIDI driver: one port per MIDI input and output device the system lists. Input
// arrives on the device's own thread and is queued with sysmidi_enqbigpacket; output bytes
// are gathered into whole messages and sent at once.
#include <juce_audio_devices/juce_audio_devices.h>

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "kiv/kernel.h"

namespace {

// Gathers bytes sent one at a time into whole messages.
class ByteAssembler {
public:
    // A whole message once the byte completes one, else empty.
    std::vector<unsigned char> add(unsigned char b)
    {
        // Leaves the message under way untouched: 0x90 60 0xF8 100 gives {0xF8}, then {0x90 60
        // 100}.
        if (b >= 0xF8)
            return {b};
        if (b & 0x80) {
            if (b == 0xF7 && sysex_) {
                bytes_.push_back(b);
                sysex_ = false;
                return take();
            }
            // Any other status byte starts afresh and drops what was unfinished, an open
            // system-exclusive message included.
            bytes_.assign(1, b);
            sysex_ = b == 0xF0;
            need_ = length_of(b);
        } else if (!bytes_.empty()) {
            bytes_.push_back(b);
        }
        // A data byte with no status before it was not stored, and need_ is then 0, so nothing
        // comes out.
        if (!sysex_ && need_ && bytes_.size() == need_) {
            std::vector<unsigned char> out = bytes_;
            // Keeping the status lets 0x90 60 100 62 100 give two full messages, the second being
            // {0x90 62 100}.
            bytes_.resize(1);  // running status
            return out;
        }
        return {};
    }

private:
    static size_t length_of(unsigned char status)
    {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        case 0xF0:
            // 0 for 0xF0 means the length is not known ahead; only 0xF7 completes that message.
            return status == 0xF1 || status == 0xF3 ? 2 : status == 0xF2 ? 3 : status == 0xF0 ? 0 : 1;
        default:
            return 3;
        }
    }
    // Leaves no status behind, so data bytes after a system-exclusive message are dropped until a
    // new status byte comes.
    std::vector<unsigned char> take()
    {
        std::vector<unsigned char> out;
        out.swap(bytes_);
        need_ = 0;
        return out;
    }
    std::vector<unsigned char> bytes_;
    size_t need_ = 0;
    bool sysex_ = false;
};

// The device holds this object's address as its callback, so it must stay in place and outlive the
// open device.
struct InputPort : juce::MidiInputCallback {
    juce::MidiDeviceInfo info;
    t_midiportinfo* port = nullptr;
    std::unique_ptr<juce::MidiInput> device;
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& m) override
    {
        // The closing 1 and 0 ask for the packet to be stamped when it is read instead of carrying
        // a time.
        sysmidi_enqbigpacket(port, m.getRawData(), m.getRawDataSize(), 1, 0);
    }
};

// Each output has its own assembler, so single bytes sent to two ports in turn do not mix.
struct OutputPort {
    juce::MidiDeviceInfo info;
    t_midiportinfo* port = nullptr;
    std::unique_ptr<juce::MidiOutput> device;
    ByteAssembler bytes;
};

// The records are held by pointer so that their addresses, known to the ports and devices, survive
// growth of the vectors. open tells alsamidi_portenable whether the ports are currently meant to
// be open.
struct Devices {
    std::vector<std::unique_ptr<InputPort>> inputs;
    std::vector<std::unique_ptr<OutputPort>> outputs;
    bool open = false;
};

struct t_alsamidi {
    // Must come first: the driver object pointer is cast straight to t_alsamidi.
    t_sysmididriver d;
    Devices* devices;
};

kivclass* s_class;

template <class F>
method as_method(F f)
{
    // The step through void (*)() avoids the compiler's warning about casting between unlike
    // function types.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void send_message(OutputPort& out, const std::vector<unsigned char>& m)
{
    // An output that is closed or failed to open has no device, and its messages are dropped.
    if (out.device && !m.empty())
        out.device->sendMessageNow(juce::MidiMessage(m.data(), static_cast<int>(m.size())));
}

void alsamidi_send(object* driver, t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    auto* x = reinterpret_cast<t_alsamidi*>(driver);
    auto* out = static_cast<OutputPort*>(port->driverdata);
    if (!x->devices || !out || count < 1 || count > 3)
        return;
    // A single byte is part of a stream and goes through the assembler. Two or three bytes are
    // taken as one whole message and sent directly, which leaves the assembler's running status
    // alone.
    if (count == 1) {
        send_message(*out, out->bytes.add(static_cast<unsigned char>(b1)));
        return;
    }
    const unsigned char all[3] = {static_cast<unsigned char>(b1), static_cast<unsigned char>(b2), static_cast<unsigned char>(b3)};
    send_message(*out, std::vector<unsigned char>(all, all + count));
}

// Does nothing for an input that is already open or is disabled. If opening fails, device stays
// null and a later call tries again.
void open_input(InputPort& in)
{
    if (in.device || !in.port->enabled)
        return;
    in.device = juce::MidiInput::openDevice(in.info.identifier, &in);
    if (in.device)
        in.device->start();
}

// Stops the callbacks before the device is destroyed; calling it on a closed input is harmless.
void close_input(InputPort& in)
{
    if (in.device)
        in.device->stop();
    in.device.reset();
}

void* alsamidi_new()
{
    auto* x = static_cast<t_alsamidi*>(object_alloc(s_class));
    if (x)
        x->devices = new Devices;
    return x;
}

void alsamidi_free(t_alsamidi* x)
{
    if (!x->devices)
        return;
    // Inputs are stopped first, because their callbacks use the records deleted below.
    for (auto& in : x->devices->inputs)
        close_input(*in);
    delete x->devices;
    x->devices = nullptr;
}

void alsamidi_info(t_alsamidi* x)
{
    x->d.name = gensym("alsamidi");
    x->d.valid = 1;
    x->d.send = &alsamidi_send;
}

// ALSA writes its own failures to standard error; they go to the log.
void log_alsa_error(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    // Longer messages are cut to 511 characters.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    kivlogger_log(nullptr, 1, "ALSA %s:%d (%s): %s%s%s", file ? file : "", line, function ? function : "", text,
                  err ? ": " : "", err ? snd_strerror(err) : "");
}

// Whether the system has a MIDI sequencer; its absence (no sound card) is said once in the log.
bool sequencer_present()
{
    static bool s_told = false;
    snd_seq_t* seq = nullptr;
    // Opened only as a probe and closed at once, before JUCE is asked for its device lists.
    const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (err >= 0) {
        snd_seq_close(seq);
        return true;
    }
    if (!s_told)
        kivlogger_log(nullptr, 2, "alsamidi: no ALSA sequencer (%s): no MIDI devices", snd_strerror(err));
    s_told = true;
    return false;
}

// Creates the ports only; the devices are opened later by alsamidi_openports.
void alsamidi_setup(t_alsamidi* x, object*)
{
    if (!sequencer_present())
        return;
    const long flags = SYSMIDI_PORT_ENABLED | SYSMIDI_PORT_SAVED;
    for (const juce::MidiDeviceInfo& info : juce::MidiInput::getAvailableDevices()) {
        auto in = std::make_unique<InputPort>();
        in->info = info;
        // The record's address is handed over before the move into the vector, which is sound
        // because moving a unique_ptr does not move its object. If no port is made, the record is
        // freed at the end of the pass.
        in->port = sysmidi_createport(sysmidi_uniqueid(), in.get(), gensym(info.name.toRawUTF8()), &x->d.ob, 1, flags);
        if (in->port)
            x->devices->inputs.push_back(std::move(in));
    }
    for (const juce::MidiDeviceInfo& info : juce::MidiOutput::getAvailableDevices()) {
        auto out = std::make_unique<OutputPort>();
        out->info = info;
        out->port = sysmidi_createport(sysmidi_uniqueid(), out.get(), gensym(info.name.toRawUTF8()), &x->d.ob, 0, flags);
        if (out->port)
            x->devices->outputs.push_back(std::move(out));
    }
}

void alsamidi_openports(t_alsamidi* x)
{
    x->devices->open = true;
    for (auto& in : x->devices->inputs)
        open_input(*in);
    // Outputs are opened whether or not their port is enabled, unlike inputs.
    for (auto& out : x->devices->outputs)
        out->device = juce::MidiOutput::openDevice(out->info.identifier);
}

// Acts on inputs only. While the driver is closed nothing happens here, as open_input reads the
// enabled flag when the ports are opened.
void alsamidi_portenable(t_alsamidi* x, t_midiportinfo* port, void*)
{
    for (auto& in : x->devices->inputs)
        if (in->port == port && x->devices->open)
            port->enabled ? open_input(*in) : close_input(*in);
}

// Closes the devices but keeps the records and ports, so alsamidi_openports can open them again.
void alsamidi_stop(t_alsamidi* x)
{
    for (auto& in : x->devices->inputs)
        close_input(*in);
    for (auto& out : x->devices->outputs)
        out->device.reset();
    x->devices->open = false;
}

}  // namespace

extern "C" KIV_EXPORT void ext_main(void*)
{
    // This handler is process-wide, so errors from JUCE's own ALSA calls reach the log too.
    snd_lib_error_set_handler(&log_alsa_error);
    s_class = class_new("alsamidi", as_method(&alsamidi_new), as_method(&alsamidi_free), sizeof(t_alsamidi), nullptr, 0);
    class_addmethod(s_class, as_method(&alsamidi_info), "mididriverinfo", 0);
    class_addmethod(s_class, as_method(&alsamidi_setup), "setup", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&alsamidi_openports), "openports", 0);
    class_addmethod(s_class, as_method(&alsamidi_portenable), "portenable", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&alsamidi_stop), "stop", 0);
    class_register(gensym("nobox"), s_class);
}
