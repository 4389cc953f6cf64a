// Fuzzes the zip archive class: the input is an archive's bytes. Listing it, reading each entry
// and extracting it must succeed or fail cleanly, and nothing may be written outside the
// destination folder, nor any link inside it. Read as a packed package, its info is a dictionary
// or nothing, and its top-level folder name one folder name or none.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "extensions/kivzlib.h"
#include "packages/packages_install.h"
#include "fuzz_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

namespace fs = std::filesystem;

const std::string& folder()
{
    static const std::string f = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzzipXXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    return f;
}

// The work folder goes when the run ends.
void remove_folder()
{
    std::error_code ec;
    fs::remove_all(folder(), ec);
}

object* zlib()
{
    static object* const z = [] {
        attr_init();
        kivzlib_initclass();
        folder();  // made first, so that it is still there when the handler runs
        std::atexit(&remove_folder);
        return static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    }();
    return z;
}

// Only the archive and the destination are in the work folder, and no link in the destination,
// which then goes.
void confined(const std::string& archive, const std::string& dest)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec))
        if (e.path() != fs::path(archive) && e.path() != fs::path(dest))
            std::abort();
    for (const auto& e : fs::recursive_directory_iterator(dest, ec))
        if (e.is_symlink())
            std::abort();
    fs::remove_all(dest, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    object* z = zlib();
    if (!z)
        std::abort();
    const std::string archive = folder() + "/in.zip";
    const std::string dest = folder() + "/dest";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (auto* list = static_cast<t_atomarray*>(object_method(z, gensym("getfilelist"), archive.c_str()))) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(list, &ac, &av);
        for (long i = 0; i < ac && i < 16; ++i) {
            char* bytes = nullptr;
            t_atom_long n = 0;
            const char* name = string_getptr(static_cast<t_string*>(atom_getobj(av + i)));
            if (!object_method(z, gensym("getfiledata"), archive.c_str(), name, &bytes, &n) && n > 0 && !bytes)
                std::abort();
            if (bytes)
                sysmem_freeptr(bytes);
        }
        freeobject(list);
    }
    char top[512] = "";
    long atroot = 0;
    if (t_dictionary* info = packages_getpackageinfo_fromkivpack(archive.c_str(), top, &atroot))
        freeobject(info);
    if (std::strpbrk(top, "/\\:") || (atroot != 0 && atroot != 1))
        std::abort();
    object_method(z, gensym("unzip"), archive.c_str(), dest.c_str());
    confined(archive, dest);
    // Unpacked as a project, the project file is one file name inside the destination; unpacked
    // again, nothing goes over what the first unpacking left.
    char project[2048] = "";
    short folder_id = 0;
    if (!object_method(z, gensym("unkivzip"), archive.c_str(), dest.c_str(), project, &folder_id)) {
        char where[MAX_PATH_CHARS] = "";
        if (std::strpbrk(project, "/\\") || !project[0] || path_toabsolutesystempath(folder_id, "", where) != 0)
            std::abort();
        std::error_code ec;
        const std::string inside = fs::weakly_canonical(where, ec).string();
        const std::string root = fs::weakly_canonical(dest, ec).string();
        if (inside.compare(0, root.size(), root) != 0)
            std::abort();
        if (!object_method(z, gensym("unkivzip"), archive.c_str(), dest.c_str(), project, &folder_id))
            std::abort();
    }
    confined(archive, dest);
    return 0;
}
