// Dialog folders: one record per key, read at start-up from "kivdialogpaths.txt" as messages
// to the application object and written back at quit.
#include "filedialogs/dialog_folders.h"

#include <vector>

#include "filedialogs/file_dialogs.h"
#include "kiv/charset.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::filedialogs {
namespace {

constexpr const char* kFileName = "kivdialogpaths.txt";

std::vector<FolderRecord>& records()
{
    static std::vector<FolderRecord> list;
    return list;
}

t_fourcc g_key = 0;

bool is_ascii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text in the other encoding, or empty when it has none.
std::string converted(const std::string& text, const char* from, const char* to)
{
    char* out = nullptr;
    long length = 0;
    if (charset_convert(gensym(from), text.data(), long(text.size()), gensym(to), &out, &length) != 0 || !out)
        return {};
    std::string result(out);
    sysmem_freeptr(out);
    return result;
}

}  // namespace

const std::vector<FolderRecord>& dialog_folder_records()
{
    return records();
}

FolderRecord* folder_record(t_fourcc key)
{
    for (FolderRecord& r : records())
        if (r.key == key)
            return &r;
    return nullptr;
}

FolderRecord& folder_record_made(t_fourcc key)
{
    if (FolderRecord* r = folder_record(key))
        return *r;
    records().push_back({key, 0, 0});
    return records().back();
}

t_fourcc current_key()
{
    return g_key;
}

void clear_current_key()
{
    g_key = 0;
}

void forget_dialog_folders()
{
    records().clear();
    g_key = 0;
}

std::string key_text(t_fourcc key)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((key >> shift) & 0xFF);
        if (c == '\0')
            break;
        bytes += c;
    }
    // The padding goes; a blank inside stays, so that no two keys share a text.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    // Bytes past seven bits are Mac Roman characters, written in UTF-8: a byte that begins no
    // UTF-8 character would have the whole file read as Mac Roman, every other folder with it.
    if (!is_ascii(bytes))
        if (std::string text = converted(bytes, "macroman", "utf-8"); !text.empty())
            return text;
    return bytes;
}

t_fourcc key_from_text(const char* text)
{
    std::string bytes = text ? text : "";
    if (!is_ascii(bytes))
        if (std::string mac = converted(bytes, "utf-8", "macroman"); !mac.empty())
            bytes = mac;
    t_fourcc key = 0;
    for (size_t i = 0; i < 4; ++i)
        key = (key << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : static_cast<unsigned char>(' '));
    return key;
}

binbuf* dialog_folders_messages()
{
    binbuf* b = textpreferences_open();
    if (b == nullptr)
        return nullptr;
    for (const FolderRecord& r : records()) {
        char full[MAX_PATH_CHARS] = "";
        if (r.failed || r.path == 0 || path_topathname(r.path, "", full) != 0 || full[0] == '\0')
            continue;
        textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key_text(r.key).c_str()), gensym(full));
    }
    return b;
}

}  // namespace kiv::app::filedialogs

using namespace kiv::app::filedialogs;

extern "C" {

void dialog_setkey(t_fourcc key)
{
    g_key = key;
}

void fileutils_setdialogpath(symbol* key, symbol* path)
{
    if (key == nullptr || path == nullptr)
        return;
    char name[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    if (path_frompathname(path->name, &folder, name) != 0 || folder == 0)
        return;
    FolderRecord& r = folder_record_made(key_from_text(key->name));
    r.path = folder;
    r.failed = 0;
}

void fileutils_init(void)
{
    gensym("dialog_setkey")->binding = reinterpret_cast<void*>(&dialog_setkey);
    forget_dialog_folders();
    textpreferences_read(kFileName, 0, 0);
}

void fileutils_saveprefs(void)
{
    short settings = 0;
    if (preferences_path(nullptr, 1, &settings) != 0 || settings == 0)
        return;
    if (binbuf* b = dialog_folders_messages())
        textpreferences_close(b, kFileName, settings);
}

}  // extern "C"
