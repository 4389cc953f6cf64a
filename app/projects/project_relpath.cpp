// Relative paths between a folder and a path name, and their resolution.
#include "projects/project_relpath.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"

namespace {

// Turns a target path into text relative to a folder, and such text back into a folder id and a
// name. The first direction conforms both paths to one form, drops the folders they share and
// writes "../" for each folder left over. The second counts the steps up, climbs by folder id,
// appends the rest and looks the result up; only when that fails and create is set does it make
// folders and look again. A form that cannot be produced falls back to the absolute one.
std::string conform(const std::string& name, long type)
{
    char out[MAX_PATH_CHARS] = "";
    if (path_nameconform(name.c_str(), out, PATH_STYLE_DEFAULT, type) != 0 || !out[0])
        path_nameconform(name.c_str(), out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE);
    return out;
}

// A folder leaves no last name after the lookup. A failed lookup counts as not a folder.
bool is_folder(const std::string& name)
{
    short vol = 0;
    char last[MAX_PATH_CHARS] = "";
    return path_frompathname(name.c_str(), &vol, last) == 0 && !last[0];
}

// "disk:/a/b" gives "disk:"; a name without a slash is returned whole.
std::string volume_of(const std::string& name)
{
    return name.substr(0, name.find('/'));
}

void copy_out(char* out, const std::string& text)
{
    std::snprintf(out, MAX_PATH_CHARS, "%s", text.c_str());
}

}  // namespace

long path_torelativepath(short folder, const char* target, char* out)
{
    if (!out)
        return -1;
    // Emptied first, so that the early failures below leave an empty string.
    out[0] = 0;
    char foldername[MAX_PATH_CHARS] = "";
    if (!target || path_topathname(folder, "", foldername) != 0)
        return -1;
    std::string from = conform(foldername, PATH_TYPE_BOOT);
    std::string to = conform(target, PATH_TYPE_BOOT);
    if (from.empty() || to.empty())
        return -1;
    // Volumes are told apart by the absolute forms ("name:/..."): the boot form writes every
    // volume from "/".
    const std::string fromvolume = conform(foldername, PATH_TYPE_ABSOLUTE);
    const std::string tovolume = conform(target, PATH_TYPE_ABSOLUTE);
    // Two absolute forms that both begin with "/" carry no volume name, so the volume comparison
    // is skipped for them.
    const bool rooted = !fromvolume.empty() && !tovolume.empty() && fromvolume[0] == '/' && tovolume[0] == '/';
    if (!rooted && volume_of(fromvolume) != volume_of(tovolume)) {
        copy_out(out, target);
        return -1;
    }
    // Each folder must end in a slash, because the steps up are counted by slashes.
    if (from.back() != '/')
        from += '/';
    if (to.back() != '/' && is_folder(target))
        to += '/';
    if (from == to) {
        copy_out(out, ".");
        return 0;
    }
    // common ends just past the last shared slash, so names that merely start alike are not split.
    // From "/a/b/c/" to "/a/d/x" it is 3, the rest "b/c/" has two slashes, and the result is
    // "../../d/x".
    size_t common = 0;
    for (size_t i = 0; i < from.size() && i < to.size() && from[i] == to[i]; ++i)
        if (from[i] == '/')
            common = i + 1;
    std::string result;
    const std::string rest = from.substr(common);
    size_t ups = 0;
    for (char c : rest)
        ups += c == '/';
    if (ups == 0)
        result = "./";
    for (size_t i = 0; i < ups; ++i)
        result += "../";
    result += to.substr(common);
    // The parent folder comes out as ".." rather than "../".
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    copy_out(out, result);
    return 0;
}

long path_fromrelativepath(short folder, const char* text, char* name, short* path, long create)
{
    if (!text || !text[0] || !name || !path)
        return -1;
    const char* slash = std::strpbrk(text, "/\\");
    const char sep = slash ? *slash : 0;
    // Text that mixes both kinds of slash is refused, since only one separator is handled below.
    if (sep && std::strchr(text, sep == '/' ? '\\' : '/'))
        return -1;
    std::string rest = text;
    long levels = 0;
    if (rest == "..") {
        levels = 1;
        rest.clear();
    } else if (rest == ".") {
        rest.clear();
    } else if (sep) {
        const std::string here = std::string(".") + sep;
        const std::string up = std::string("..") + sep;
        if (rest.compare(0, here.size(), here) == 0)
            rest.erase(0, here.size());
        // "../../d/x" leaves levels 2 and rest "d/x".
        for (size_t at = rest.find(up); at != std::string::npos; at = rest.find(up)) {
            ++levels;
            rest.erase(0, at + up.size());
        }
        if (sep == '\\')
            for (char& c : rest)
                if (c == '\\')
                    c = '/';
    }
    short base = folder;
    char part[MAX_PATH_CHARS] = "";
    for (; levels > 0; --levels) {
        short parent = 0;
        if (path_getname(base, part, &parent) != 0)
            return -1;
        // At the top, one remaining step leads to "/", while more than one is an error.
        if (!parent || parent == base) {
            if (levels > 1)
                return -1;
            if (path_frompathname("/", &base, part) != 0)
                return -1;
            break;
        }
        base = parent;
    }
    char full[MAX_PATH_CHARS] = "";
    if (path_topathname(base, "", full) != 0)
        return -1;
    std::string joined = full;
    if (!rest.empty()) {
        if (joined.back() != '/')
            joined += '/';
        joined += rest;
    }
    if (path_frompathname(joined.c_str(), path, name) == 0)
        return 0;
    if (!create || rest.empty())
        return -1;
    // Each folder reached becomes the parent of the next component, and empty components, as in
    // "a//b", are skipped. Leaving the loop early is not itself an error: the lookup after it
    // decides the result.
    short at = base;
    size_t start = 0;
    while (start < rest.size()) {
        const size_t end = rest.find('/', start);
        const std::string component = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? rest.size() : end + 1;
        if (component.empty())
            continue;
        // Only folders below the one reached are made.
        short next = 0;
        if (component == "." || component == ".." || path_createfolder(at, component.c_str(), &next) != 0)
            break;
        at = next;
    }
    return path_frompathname(joined.c_str(), path, name) == 0 ? 0 : -1;
}
