// Shared by the external-loading tests: a console recorder, the built test bundles, bundles
// made on the spot, the folder id of a native folder, and the loaded externals forgotten.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "classes/class_register.h"
#include "externals/external_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/hashtab.h"
#include "kiv/kernel.h"
#include "objects/app_interfaces.h"
#include "platform/bundle.h"

namespace kiv::test {

// One console line: kind 0 post, 1 error, 2 warning, 3 internal error.
struct ConsoleLine {
    long kind;
    std::string text;
    bool operator==(const ConsoleLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ConsoleLine& l)
{
    return os << "{" << l.kind << ", \"" << l.text << "\"}";
}

class ConsoleRecorder : public kiv::CoreInterface {
public:
    void object_poststring(object*, long kind, long, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back({kind, text ? text : ""});
    }
    std::vector<ConsoleLine> take()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex lock_;
    std::vector<ConsoleLine> lines_;
};

// While in scope the externals load as in a new process: the box classes registered meanwhile
// (by the externals' entries) are forgotten at the end, so that the next load enters its bundle
// again and registers its class with that load's folder, and the record of failed loads is
// cleared at both ends.
class ExternalsForgotten {
public:
    ExternalsForgotten()
    {
        kiv::files::external_loadfailclear();
        before_ = box_class_names();
    }
    ~ExternalsForgotten()
    {
        t_hashtab* boxes = kiv::objects::class_table_of(gensym("box"), false);
        for (symbol* name : box_class_names())
            if (boxes && std::find(before_.begin(), before_.end(), name) == before_.end())
                hashtab_chuckkey(boxes, name);
        kiv::files::external_loadfailclear();
    }
    ExternalsForgotten(const ExternalsForgotten&) = delete;
    ExternalsForgotten& operator=(const ExternalsForgotten&) = delete;

private:
    static std::vector<symbol*> box_class_names()
    {
        std::vector<symbol*> names;
        t_hashtab* boxes = kiv::objects::class_table_of(gensym("box"), false);
        t_atom_long count = 0;
        symbol** keys = nullptr;
        if (boxes && hashtab_getkeys(boxes, &count, &keys) == 0 && keys) {
            names.assign(keys, keys + count);
            sysmem_freeptr(keys);
        }
        return names;
    }

    std::vector<symbol*> before_;
};

#ifdef KIV_TEST_BUNDLES_DIR
// The folder holding the bundles the build lays out.
inline std::string built_bundles()
{
    return KIV_TEST_BUNDLES_DIR;
}
#endif

inline void write_bytes(const std::string& file, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Lays out folder/<name><suffix> as a bundle of the package type whose code is the bytes.
inline void make_bundle(const std::string& folder, const std::string& name, const std::string& suffix,
                        const std::string& type, const std::string& code)
{
    const std::string contents = folder + "/" + name + suffix + "/Contents";
    write_bytes(contents + "/Info.plist", "<plist><dict><key>CFBundlePackageType</key><string>" + type +
                                              "</string></dict></plist>");
    write_bytes(contents + "/PkgInfo", type + "????");
    write_bytes(contents + "/Linux-x86_64/" + name, code);
}

// The first 20 bytes of a 64-bit little-endian ELF object for the machine, padded.
inline std::string elf_head(unsigned machine, unsigned char elf_class = 2, size_t size = 64)
{
    std::string h(size, '\0');
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = static_cast<char>(elf_class);
    h[5] = 1;
    h[6] = 1;
    h[16] = 3;  // shared object
    h[18] = static_cast<char>(machine & 0xff);
    h[19] = static_cast<char>(machine >> 8);
    return h;
}

constexpr unsigned kMachineX86_64 = 62;
constexpr unsigned kMachineAarch64 = 183;

}  // namespace kiv::test
