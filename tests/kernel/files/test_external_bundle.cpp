// The external bundle on disk: the machine its code is for, and the default validity check
// that refuses code other users could change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "externals/external_internal.h"
#include "kernel/files/external_test_support.h"

namespace {

using kiv::test::elf_head;

TEST(ExternalBundle, OnlyA64BitLittleEndianX86ObjectIsNative)
{
    kiv::test::TempFolder tmp;
    // Byte 5 of an ELF header gives the byte order, and 2 there means big-endian; the rest of the
    // header stays as in the native case.
    std::string big_endian = elf_head(kiv::test::kMachineX86_64);
    big_endian[5] = 2;
    struct Case {
        const char* what;
        std::string bytes;  // "" with folder: a folder
        bool folder;
        bool native;
    };
    // The machine field takes bytes 18 and 19 of the header, so 20 bytes are the fewest that can
    // be judged and 19 end in the middle of the field.
    const Case cases[] = {
        {"x86-64", elf_head(kiv::test::kMachineX86_64), false, true},
        {"exactly the header", elf_head(kiv::test::kMachineX86_64, 2, 20), false, true},
        {"aarch64", elf_head(kiv::test::kMachineAarch64), false, false},
        {"32-bit", elf_head(kiv::test::kMachineX86_64, 1), false, false},
        {"big-endian", big_endian, false, false},
        {"cut short", elf_head(kiv::test::kMachineX86_64).substr(0, 19), false, false},
        {"no ELF", std::string(64, 'x'), false, false},
        {"a folder", "", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = tmp.file(std::to_string(n++));
        if (c.folder)
            std::filesystem::create_directory(file);
        else
            kiv::test::write_bytes(file, c.bytes);
        EXPECT_EQ(kiv::files::external_executable_is_native(file), c.native) << c.what;
    }
    // A path with no file behind it answers false, like a file of the wrong kind.
    EXPECT_FALSE(kiv::files::external_executable_is_native(tmp.file("missing")));
}

TEST(ExternalBundle, DefaultValidityRefusesCodeOthersCouldChange)
{
    using Change = std::function<void(const std::string& folder, const std::string& code)>;
    struct Case {
        const char* what;
        Change change;
        bool valid;
    };
    // Two answers depend on who runs the test. Only root can give the code to user 4242; for
    // anyone else the chown fails, its result is dropped, and the code stays valid as the runner's
    // own. The sticky folder is expected to pass for root alone.
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"private", [](const std::string&, const std::string&) {}, true},
        {"code writable by the group", [](const std::string&, const std::string& code) { ::chmod(code.c_str(), 0664); },
         false},
        {"code writable by others", [](const std::string&, const std::string& code) { ::chmod(code.c_str(), 0646); },
         false},
        {"a folder writable by others", [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 0777); },
         false},
        {"a sticky folder writable by others",
         [](const std::string& f, const std::string&) { ::chmod(f.c_str(), 01777); }, root},
        {"code of another user",
         [](const std::string&, const std::string& code) { (void)!::chown(code.c_str(), 4242, 4242); }, !root},
        {"no code", [](const std::string&, const std::string& code) { std::filesystem::remove(code); }, false},
    };
    for (const Case& c : cases) {
        // Each case builds its bundle in a new folder, so a changed mode or owner or a removed
        // file does not reach the next case.
        kiv::test::TempFolder tmp;
        kiv::files::ExternalBundle b;
        b.folder = tmp.file("ok.qvo");
        b.executable = b.folder + "/Contents/Linux-x86_64/ok";
        // The mode is set explicitly after writing, because the umask could otherwise leave the
        // code writable by the group and spoil the cases that expect it to be valid.
        kiv::test::write_bytes(b.executable, elf_head(kiv::test::kMachineX86_64));
        ::chmod(b.executable.c_str(), 0755);
        // The folder handed to the change is Contents, two levels above the code, so the check has
        // to look further up than the folder that directly holds the executable.
        c.change(b.folder + "/Contents", b.executable);
        // Starts as true so that the check must clear it itself, in the refused cases too;
        // starting from false would hide a check that never writes it.
        bool quarantined = true;
        EXPECT_EQ(kiv::files::external_validity_default(b, &quarantined), c.valid) << c.what;
        EXPECT_FALSE(quarantined) << c.what;
        ::chmod((b.folder + "/Contents").c_str(), 0755);
    }
}

}  // namespace
