// The external bundle on disk: is it a package, where is its code, is the code this machine's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "externals/external_internal.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "platform/bundle.h"

namespace kiv::files {

namespace {

// The folder of a bundle's shared object, below Contents.
constexpr const char* kCodeFolder = "/Contents/Linux-x86_64/";

constexpr unsigned char kElfMagic[] = {0x7f, 'E', 'L', 'F'};
constexpr unsigned char kElfClass64 = 2;
constexpr unsigned char kElfLittleEndian = 1;
constexpr unsigned kElfMachineX86_64 = 62;
// Bytes of the ELF header read: identification (16), type (2), machine (2).
constexpr size_t kElfHeadBytes = 20;

// The first character lands in the highest byte, so "ABCD" gives 0x41424344; text of any other
// length gives 0. The casts to unsigned char keep bytes above 0x7f from being sign-extended over
// the others.
t_fourcc fourcc_of(const std::string& text)
{
    if (text.size() != 4)
        return 0;
    return (t_fourcc(static_cast<unsigned char>(text[0])) << 24) |
           (t_fourcc(static_cast<unsigned char>(text[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(text[2])) << 8) | t_fourcc(static_cast<unsigned char>(text[3]));
}

// The first four bytes of Contents/PkgInfo, "" when it has fewer.
std::string pkginfo_type(const std::string& folder)
{
    std::string text;
    if (!kiv::platform::bundle_plist_read(folder + "/Contents/PkgInfo", text) || text.size() < 4)
        return {};
    return text.substr(0, 4);
}

// A plain name of a file inside the code folder: no separators, not "." or "..".
bool plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string suffix_of(const std::string& name)
{
    // A dot at the start does not begin a suffix: ".abc" gives an empty string, while "a.b.c"
    // gives ".c".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

}  // namespace

bool external_bundle_open(const char* filename, short path, ExternalBundle& out)
{
    // Cleared first, so that after a failure the caller finds no values from an earlier bundle.
    out = ExternalBundle{};
    char native[MAX_PATH_CHARS];
    if (!filename || !*filename || path_toabsolutesystempath(path, filename, native) != 0)
        return false;
    struct stat st;
    if (::stat(native, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    kiv::platform::BundleInfo info;
    if (!kiv::platform::bundle_info_read(native, info))
        return false;
    out.folder = native;
    const std::string leaf = out.folder.substr(out.folder.rfind('/') + 1);
    out.extension = suffix_of(leaf);
    const auto type = info.strings.find("CFBundlePackageType");
    // PkgInfo is read only when the key is absent. A CFBundlePackageType that is present but not
    // four characters long gives type 0, with no second try.
    out.type = fourcc_of(type != info.strings.end() ? type->second : pkginfo_type(out.folder));
    const auto exe = info.strings.find("CFBundleExecutable");
    // A name with a separator could lead out of the code folder, so it is passed over for the
    // bundle's own name without its suffix: "foo.bar" gives "foo". Whether the file exists is not
    // checked here.
    std::string code = exe != info.strings.end() && plain_name(exe->second)
                           ? exe->second
                           : leaf.substr(0, leaf.size() - out.extension.size());
    out.executable = out.folder + kCodeFolder + code;
    return true;
}

bool external_executable_is_native(const std::string& file)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. The type is then checked on the
    // descriptor, so the file tested is the one read even if the path changes meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[kElfHeadBytes] = {};
    struct stat st;
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = plain ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kElfMagic, sizeof kElfMagic) != 0)
        return false;
    // The machine field is put together low byte first, so bytes 0x3e 0x00 give 62. That order
    // holds only for little-endian files, which the return below also requires.
    const unsigned machine = head[18] | (unsigned(head[19]) << 8);
    return head[4] == kElfClass64 && head[5] == kElfLittleEndian && machine == kElfMachineX86_64;
}

}  // namespace kiv::files
