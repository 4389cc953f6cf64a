// The MIDI layer with the loopback driver loaded from the user's "mididrivers" folder, as the
// program loads its drivers; packets are handed on by polling the scheduler.
#pragma once

#include <filesystem>
#include <string>

#include "kiv/sysmidi_layer.h"
#include "objects/objects_test_support.h"
#include "sched/midi_seam.h"

namespace kiv::test {

inline std::string user_driver_folder()
{
    char buf[4096] = "";
    path_toabsolutesystempath(path_appsupport_kivfolder(), "", buf);
    return std::string(buf) + "/mididrivers";
}

// Loads the loopback driver once; its object, or null.
inline object* loopmidi()
{
    static object* const d = [] {
        namespace fs = std::filesystem;
        const fs::path dest = user_driver_folder();
        fs::create_directories(dest);
        fs::permissions(dest, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        fs::copy(KIV_LOOPMIDI_BUNDLE, dest / "loopmidi.qvo", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        sysmidi_initdrivers();
        return static_cast<object*>(gensym("#loopmidi")->binding);
    }();
    return d;
}

// Hands every queued packet to the objects.
inline void poll_midi()
{
    for (int i = 0; i < 1000 && sysmidi_haspacket(); ++i)
        sched_poll(1);
}

inline std::string sent_bytes()
{
    char buf[4096] = "";
    object_method(loopmidi(), gensym("sent"), buf, reinterpret_cast<void*>(static_cast<t_ptr_int>(sizeof buf)));
    return buf;
}

inline void inject(const char* text)
{
    std::vector<atom> av = parse(text);
    object_method_typed(loopmidi(), gensym("inject"), static_cast<long>(av.size()), av.data(), nullptr);
}

inline void sm(const char* text)
{
    std::vector<atom> av = parse(text);
    typedmess(static_cast<object*>(sysmidi_getinstance()), atom_getsym(av.data()), static_cast<long>(av.size() - 1), av.data() + 1);
}

}  // namespace kiv::test
