// Fuzzes the dialog folders' file: the input's first line names a folder (one path component,
// made in a folder of the run's own) kept under a key, the rest is evaluated as the file's
// message lines. Whatever was read, the lines written for the records read back as the same
// records: no folder name adds, drops or changes a message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filedialogs/dialog_folders.h"
#include "filedialogs/file_dialogs.h"
#include "fuzz_support.h"
#include "kiv/binbuf.h"
#include "kiv/charset.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

namespace fd = kiv::app::filedialogs;

std::string& root()
{
    static std::string r;
    return r;
}

void receive_setdialogpath(object*, symbol* key, symbol* path)
{
    fileutils_setdialogpath(key, path);
}

void start()
{
    static const bool done = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv_fuzz_dialogpaths_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        root() = pattern;
        atexit([] { std::filesystem::remove_all(root()); });
        kiv::fuzz::start_quiet();
        if (kiv_core_init(0) != 0)
            abort();
        static kiv::fuzz::SilentCore core;
        kiv::set_core_interface(&core);
        // The application object, as far as these lines reach it.
        kivclass* c = class_new("fuzzdialogpaths", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&receive_setdialogpath), "setdialogpath", atomtype_symbol,
                        atomtype_symbol, 0);
        class_register(gensym("nobox"), c);
        gensym("kiv")->binding = object_alloc(c);
        return true;
    }();
    (void)done;
}

void evaluate(const char* text, long size)
{
    binbuf* b = binbuf_new();
    if (!b)
        abort();
    char* t = const_cast<char*>(text);
    if (binbuf_text(b, &t, size) == 0)
        binbuf_eval(b, 0, nullptr, nullptr);
    object_free(b);
}

// A folder name the path layer and the text form keep: one component of UTF-8 text (the text
// form reads other bytes as Mac Roman) without a backslash or a colon (the kernel form takes them
// for separators).
bool one_component(const std::string& name)
{
    static const std::string refused("/\\:\0", 4);
    return !name.empty() && name != "." && name != ".." && name.find_first_of(refused) == std::string::npos &&
           name.size() < 200 && charset_isvalidutf8(name.c_str(), long(name.size()), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    fd::forget_dialog_folders();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string name = input.substr(0, end);
    const std::string lines = end == std::string::npos ? std::string() : input.substr(end + 1);

    std::filesystem::path folder;
    if (one_component(name)) {
        std::error_code err;
        folder = std::filesystem::path(root()) / name;
        if (std::filesystem::create_directory(folder, err) && !err)
            fileutils_setdialogpath(gensym("otxt"), gensym(folder.c_str()));
        else
            folder.clear();
    }
    evaluate(lines.c_str(), long(lines.size()));

    const std::vector<fd::FolderRecord> before = fd::dialog_folder_records();
    binbuf* written = fd::dialog_folders_messages();
    if (!written)
        abort();
    char** text = sysmem_newhandle(0);
    long length = 0;
    if (binbuf_totext(written, text, &length) != 0)
        abort();
    object_free(written);
    fd::forget_dialog_folders();
    evaluate(*text, length);
    sysmem_freehandle(text);

    const std::vector<fd::FolderRecord>& after = fd::dialog_folder_records();
    if (after.size() != before.size())
        abort();
    for (size_t i = 0; i < before.size(); ++i)
        if (after[i].key != before[i].key || after[i].path != before[i].path)
            abort();
    if (!folder.empty())
        std::filesystem::remove(folder);
    return 0;
}
