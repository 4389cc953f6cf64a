// Converting a path name between its forms (absolute, boot, relative, named roots) and styles.
#include <cctype>
#include <cstring>
#include <string>

#include "files/path_names.h"
#include "files/path_object.h"
#include "files/path_roots.h"
#include "files/path_table.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

// The longest text that still fits a MAX_PATH_CHARS buffer with its terminator.
constexpr size_t text_max = MAX_PATH_CHARS - 1;

// How one style spells things: the separator, what follows a volume or root name, and the starts
// of boot, relative and home names. "Data" with its suffix is "Data:/" in the slash style,
// "Data:\" in the backslash style and "Data:" in the colon style.
struct Style {
    char sep;
    const char* volume_suffix;
    const char* root;
    const char* relative;
    const char* home;
};

Style style_of(long style)
{
    switch (style) {
    case PATH_STYLE_COLON:
        return {':', ":", "^:", ":", "~:"};
    case PATH_STYLE_BACKSLASH:
        return {'\\', ":\\", "\\", ".\\", "~\\"};
    // Any style value without a case of its own gets the slash spelling.
    default:
        return {'/', ":/", "/", "./", "~/"};
    }
}

std::string volume(const Style& st, const std::string& name)
{
    return name + st.volume_suffix;
}

// The name as read: its form, the work string in the target style, and what was found
// for it on the way.
struct Source {
    // One of the PATH_TYPE values; it decides which branch each conversion in Converter takes.
    long form = PATH_TYPE_ABSOLUTE;
    std::string work;
    // The start of the work string that stands for the root ('Desktop:/', '~/', './', '/').
    std::string root;
    // The first name: a volume or a named root.
    std::string first;
    // The folder of a Project or Patcher root.
    short folder = 0;
};

struct NamedRoot {
    const char* name;
    long form;
};

// Names are compared whole, so "Q52" does not catch "Q52_VST3". The three plug-in roots share one
// form, and Source::first keeps which of them was written.
constexpr NamedRoot named_roots[] = {
    {"Q52", PATH_TYPE_Q52},           {"Desktop", PATH_TYPE_DESKTOP},   {"~", PATH_TYPE_TILDE},
    {"Tempfolder", PATH_TYPE_TEMPFOLDER}, {"Userkiv", PATH_TYPE_USERKIV}, {"Q52_AU", PATH_TYPE_PLUGININFO},
    {"Q52_VST3", PATH_TYPE_PLUGININFO}, {"Q52_VST", PATH_TYPE_PLUGININFO}, {"Package", PATH_TYPE_PACKAGE},
    {"Project", PATH_TYPE_PROJECT},   {"Patcher", PATH_TYPE_PATCHER},
};

// The whole first name equals the root, its first character compared ignoring case.
bool is_root(const std::string& first, const char* root)
{
    // "desktop" matches "Desktop", but "DESKTOP" does not, as the rest is compared exactly. The
    // test for an empty name guards the access to first[0].
    return first.size() == std::strlen(root) && !first.empty() &&
           std::tolower(static_cast<unsigned char>(first[0])) == std::tolower(static_cast<unsigned char>(root[0])) &&
           first.compare(1, std::string::npos, root + 1) == 0;
}

// The folder of the top patcher of the innermost event that has one; 0 when none.
short patcher_folder()
{
    static symbol* const s_vol = gensym("vol");
    static symbol* const s_collective = gensym("collective");
    // Walks outwards from the current event. The first one with a top patcher decides, even when
    // that patcher yields no folder and the answer is 0.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        object* top = ec->data ? object_top_patcher(ec->data) : nullptr;
        if (!top)
            continue;
        auto vol = static_cast<short>(object_attr_getlong(top, s_vol));
        // A positive value is not used as a folder id: the folder of the patcher's collective
        // replaces it, or 0 when the patcher has none.
        if (vol > 0) {
            void* collective = object_attr_getobj(top, s_collective);
            vol = collective ? root_collective_folder(collective) : 0;
        }
        return vol < 0 ? vol : 0;
    }
    return 0;
}

// The current project's folder; false when there is no current project.
bool project_folder(short* folder)
{
    // The result tells whether there is a project, not whether its folder is valid. An id of 0
    // passes here and is refused later by resolve().
    static symbol* const s_getprojectpath = gensym("getprojectpath");
    object* project = kivcore_event_getproject();
    if (!project)
        return false;
    *folder = static_cast<short>(reinterpret_cast<t_ptr_int>(object_method(project, s_getprojectpath)));
    return true;
}

// Steps up to the work string; false when the name cannot be read.
bool read_source(std::string name, const Style& st, Source& out)
{
    // '../a' is relative to the application folder.
    if (name.size() > 2 && name.compare(0, 2, "..") == 0 && is_separator(name[2]))
        name = "./" + name;
    // '/Volumes/Data/a' is 'Data:/a'.
    if (name.size() > 9 && (name[0] == '/' || name[0] == '\\') && name.compare(1, 7, "Volumes") == 0 &&
        is_separator(name[8]) && !is_separator(name[9])) {
        // For "/Volumes/Data/a" the name starts at 9 and ends at 13, giving "Data". The separators
        // after it are skipped and the volume suffix is put in their place, so the name then takes
        // the branch for volumes below.
        size_t end = 9;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        const std::string vol = name.substr(9, end - 9);
        while (end < name.size() && is_separator(name[end]))
            ++end;
        name = volume(st, vol) + name.substr(end);
    }

    // pos becomes the index of the first character after the root; everything from there on is
    // copied into the work string. Missing characters read as '\0', so short names need no length
    // tests below.
    size_t pos = 0;
    const char c0 = name.empty() ? '\0' : name[0];
    const char c1 = name.size() > 1 ? name[1] : '\0';
    if (c0 == ':') {
        out.form = PATH_TYPE_RELATIVE;
        out.root = st.relative;
        pos = 1;
    } else if (c0 == '.' && (c1 == '/' || c1 == '\\')) {
        out.form = PATH_TYPE_RELATIVE;
        out.root = st.relative;
        pos = 2;
    } else if (c0 == '/' || c0 == '\\' || c0 == '^') {
        out.form = PATH_TYPE_BOOT;
        out.root = st.root;
        // The second separator is part of the root when there is one, so "^:a" and "/a" both leave
        // "a".
        pos = is_separator(c1) ? 2 : 1;
    } else if (c0 == '~' && (c1 == '\0' || is_separator(c1))) {
        // "~" counts as home when it stands alone or before a separator. A name like "~x/a" goes
        // on to the branch below and is read as a volume name.
        out.form = PATH_TYPE_TILDE;
        out.root = st.home;
        pos = is_separator(c1) ? 2 : 1;
    } else if (c0 != '\0') {
        size_t end = 0;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        out.first = name.substr(0, std::min(end, text_max));
        // '.' and '..' name no volume: '/Volumes/..' would climb out of the volumes.
        if (out.first == "." || out.first == "..")
            return false;
        pos = end;
        // Up to two separators belong to the first name: in "Data:/a" it ends at 4, ":" and "/"
        // are skipped, and pos is 6. "Data/a" loses one and leaves the same rest.
        for (int n = 0; n < 2 && pos < name.size() && is_separator(name[pos]); ++n)
            ++pos;
        out.form = PATH_TYPE_ABSOLUTE;
        for (const NamedRoot& r : named_roots) {
            if (is_root(out.first, r.name)) {
                out.form = r.form;
                break;
            }
        }
        // The folder is found while reading, so a name under Project or Patcher is refused here
        // when there is no such context, whatever the target form is.
        if (out.form == PATH_TYPE_PROJECT && !project_folder(&out.folder))
            return false;
        if (out.form == PATH_TYPE_PATCHER && !(out.folder = patcher_folder()))
            return false;
        out.root = out.form == PATH_TYPE_TILDE ? st.home : volume(st, out.first);
    }
    out.work = out.root;
    // The root is already in the target style; here the remaining separators follow, so "a\b"
    // becomes "a/b" in the slash style.
    for (; pos < name.size(); ++pos)
        out.work += is_separator(name[pos]) ? st.sep : name[pos];
    // A work string that does not fit would be cut to another name.
    return out.work.size() <= text_max;
}

// The folder's absolute name in the style, with a final separator when asked.
bool resolve(short folder, long style, const Style& st, bool final_separator, std::string& out)
{
    // Gets the name from the path table, then restyles it through a nested path_nameconform.
    // PATH_TYPE_IGNORE has no case in to_target, so the nested call leaves the form alone and does
    // not come back here. Folder 0 stands for a failed lookup and is refused.
    t_pathobject obj;
    char absolute[MAX_PATH_CHARS];
    char styled[MAX_PATH_CHARS];
    if (!folder || path_lookup(folder, &obj) != 0 || pathobject_topotentialname(&obj, "", absolute, 0) != 0 ||
        path_nameconform(absolute, styled, style, PATH_TYPE_IGNORE) != 0)
        return false;
    out = styled;
    // A volume's own name already ends in a separator, so one is added just where it is missing.
    if (final_separator && (out.empty() || !is_separator(out.back())))
        out += st.sep;
    return true;
}

// The rest of the work string after the folder's name, which it must begin with and end at
// a separator or the end of (so '/a/bc' is not inside '/a/b').
bool remainder_in(const std::string& folder, const std::string& work, bool exact, std::string& rest)
{
    if (work.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        const auto a = static_cast<unsigned char>(folder[i]);
        const auto b = static_cast<unsigned char>(work[i]);
        if (exact ? a != b : std::tolower(a) != std::tolower(b))
            return false;
    }
    size_t pos = folder.size();
    // With folder "Data:/a/b" pos is 9: "Data:/a/b/c" has a separator there and leaves "c", while
    // "Data:/a/bc" has "c" there and is refused. A folder such as "Data:/" ends in its separator
    // and needs no further one. Equal names leave an empty rest.
    if (pos < work.size() && !(pos > 0 && is_separator(folder[pos - 1]))) {
        if (!is_separator(work[pos]))
            return false;
        ++pos;
    }
    rest = work.substr(pos);
    return true;
}

// The folder of a standard root, by form.
short root_folder(long form)
{
    switch (form) {
    case PATH_TYPE_Q52:
        return path_getsupportpath();
    case PATH_TYPE_DESKTOP:
        return root_desktop_folder();
    case PATH_TYPE_TILDE:
        return root_home_folder();
    case PATH_TYPE_TEMPFOLDER:
        return root_temp_folder();
    case PATH_TYPE_USERKIV:
        return root_userkiv_folder();
    // Forms without a standard folder give 0, which resolve() turns into a failure.
    default:
        return 0;
    }
}

const char* root_name(long form)
{
    switch (form) {
    case PATH_TYPE_Q52:
        return "Q52";
    case PATH_TYPE_DESKTOP:
        return "Desktop";
    case PATH_TYPE_TEMPFOLDER:
        return "Tempfolder";
    case PATH_TYPE_USERKIV:
        return "Userkiv";
    case PATH_TYPE_PROJECT:
        return "Project";
    // Whatever is not listed answers "Patcher", so callers must pass a form that has a named root.
    // Home is spelled by Style::home and does not belong here.
    default:
        return "Patcher";
    }
}

// The plug-in information sub-folder of the Settings folder for a root name; 0 when missing.
short plugin_folder(const std::string& root, const char** suffix)
{
    // The values for "Q52_VST", used unless one of the other two roots matches. The suffix is set
    // even when the folder turns out to be missing.
    const char* sub = "VSTs";
    *suffix = ".vstinfo";
    if (is_root(root, "Q52_AU")) {
        sub = "AudioUnits";
        *suffix = ".auinfo";
    } else if (is_root(root, "Q52_VST3")) {
        sub = "VST3s";
        *suffix = ".vst3info";
    }
    short folder = 0;
    const short settings = root_settings_folder();
    return settings && path_getpath(settings, sub, &folder) == 0 ? folder : 0;
}

// Each conversion writes out and returns true, or returns false when the name has no spelling in
// the target form. The style number and the Style record must describe the same style, since
// nested calls use the number and the joins here use the record.
class Converter {
public:
    Converter(long style, const Style& st) : style_(style), st_(st) {}

    // Makes the source absolute in place (a nested conversion); false on failure.
    bool make_absolute(Source& src) const
    {
        // The nested call reads the work string again from the start and ends in to_absolute,
        // which does not call make_absolute, so the nesting stops there.
        char out[MAX_PATH_CHARS];
        if (path_nameconform(src.work.c_str(), out, style_, PATH_TYPE_ABSOLUTE) != 0)
            return false;
        // work and form are replaced but root is not, so after_root() must not be used on a source
        // that went through here.
        src.work = out;
        src.form = PATH_TYPE_ABSOLUTE;
        return true;
    }

    bool to_absolute(const Source& src, std::string& out) const
    {
        std::string folder;
        switch (src.form) {
        case PATH_TYPE_ABSOLUTE:
            out = src.work;
            return true;
        case PATH_TYPE_RELATIVE:
            if (!resolve(path_getapppath(), style_, st_, true, folder))
                return false;
            // The folder was asked for with a final separator, so the two parts join directly:
            // "Data:/Apps/" and "a" from "./a" give "Data:/Apps/a".
            out = folder + after_root(src);
            return true;
        case PATH_TYPE_BOOT:
            out = volume(st_, boot_volume()) + after_root(src);
            return true;
        case PATH_TYPE_PLUGININFO: {
            const char* suffix = nullptr;
            if (!resolve(plugin_folder(src.first, &suffix), style_, st_, true, folder))
                return false;
            const std::string rest = after_root(src);
            char escaped[MAX_PATH_CHARS];
            path_sanitizeplugname(rest.c_str(), escaped);
            // The plug-in's name is escaped and gets its kind's suffix, so "Q52_AU:/Reverb" leads
            // to a ".auinfo" file in the AudioUnits folder. The root alone means the folder itself
            // and gets no suffix.
            out = rest.empty() ? folder : folder + escaped + suffix;
            return true;
        }
        case PATH_TYPE_PACKAGE: {
            const std::string rest = after_root(src);
            // find() gives npos when only a package name was written; the minimum then takes the
            // whole rest as the name. In "Foo/media/x" end is 3, and "/media/x" is appended with
            // its own separator.
            const size_t end = std::min(rest.find(st_.sep), rest.size());
            const short package =
                kivcore_packages_getpackagepath_caseinsensitive(rest.substr(0, end).c_str());
            t_pathobject obj;
            char absolute[MAX_PATH_CHARS];
            if (!package || path_lookup(package, &obj) != 0 || pathobject_topotentialname(&obj, "", absolute, 0) != 0)
                return false;
            out = absolute + rest.substr(end);
            return true;
        }
        default: {
            // Project and Patcher use the folder that read_source stored, while the standard roots
            // are looked up now.
            const short id = src.form == PATH_TYPE_PROJECT || src.form == PATH_TYPE_PATCHER ? src.folder
                                                                                            : root_folder(src.form);
            if (!resolve(id, style_, st_, true, folder))
                return false;
            out = folder + after_root(src);
            return true;
        }
        }
    }

    bool to_relative(Source src, std::string& out) const
    {
        if (src.form == PATH_TYPE_RELATIVE) {
            out = src.work;
            return true;
        }
        if (src.form == PATH_TYPE_BOOT && !make_absolute(src))
            return false;
        std::string folder;
        std::string rest;
        // Names under other roots are refused instead of being converted. The folder must match
        // with exact case here, unlike in inside().
        if (src.form != PATH_TYPE_ABSOLUTE || !resolve(path_getapppath(), style_, st_, false, folder) ||
            !remainder_in(folder, src.work, true, rest))
            return false;
        out = st_.relative + rest;
        return true;
    }

    bool to_boot(Source src, std::string& out) const
    {
        if (src.form == PATH_TYPE_BOOT) {
            out = src.work;
            return true;
        }
        if (src.form != PATH_TYPE_ABSOLUTE && !make_absolute(src))
            return false;
        const std::string& work = src.work;
        const std::string prefix = volume(st_, boot_volume());
        const size_t n = std::min(prefix.size(), work.size());
        // With a boot volume "Disk" the prefix is "Disk:/", so "Disk:/a/b" matches for 6
        // characters and becomes "/a/b". A further separator right after the prefix is skipped.
        if (work.compare(0, n, prefix, 0, n) == 0) {
            size_t pos = n;
            if (pos < work.size() && is_separator(work[pos]))
                ++pos;
            out = st_.root + work.substr(pos);
            return true;
        }
        size_t end = 0;
        while (end < work.size() && !is_separator(work[end]))
            ++end;
        size_t rest = end;
        while (rest < work.size() && is_separator(work[rest]))
            ++rest;
        // Another volume goes under "Volumes", the reverse of the step in read_source: in
        // "Data:/a/b" the name ends at 4 and the rest starts at 6, giving "/Volumes/Data/a/b".
        out = std::string(st_.root) + "Volumes" + st_.sep + work.substr(0, end) + st_.sep + work.substr(rest);
        return true;
    }

    bool to_q52(Source src, std::string& out) const
    {
        if (src.form == PATH_TYPE_Q52) {
            out = src.work;
            return true;
        }
        // A relative name is refused even though it could be made absolute; other forms are made
        // absolute first.
        if (src.form == PATH_TYPE_RELATIVE || (src.form != PATH_TYPE_ABSOLUTE && !make_absolute(src)))
            return false;
        return inside(path_getsupportpath(), src.work, volume(st_, "Q52"), out);
    }

    // Desktop, home, Tempfolder and Userkiv targets.
    bool to_root(Source src, long target, std::string& out) const
    {
        if (src.form == target) {
            out = src.work;
            return true;
        }
        // A boot name is made absolute for each of these targets, a package name for Userkiv
        // alone. Sources under other roots fail at the test below.
        const bool nested =
            src.form == PATH_TYPE_BOOT || (target == PATH_TYPE_USERKIV && src.form == PATH_TYPE_PACKAGE);
        if (nested && !make_absolute(src))
            return false;
        if (src.form != PATH_TYPE_ABSOLUTE)
            return false;
        const std::string root = target == PATH_TYPE_TILDE ? std::string(st_.home) : volume(st_, root_name(target));
        return inside(root_folder(target), src.work, root, out);
    }

    bool to_plugin(Source src, std::string& out) const
    {
        if (src.form == PATH_TYPE_PLUGININFO) {
            out = src.work;
        } else {
            if (src.form == PATH_TYPE_BOOT && !make_absolute(src))
                return false;
            if (src.form != PATH_TYPE_ABSOLUTE)
                return false;
            // The root is guessed from a folder name found anywhere in the path. The guess is then
            // checked, because the name must lie inside the real folder of that root, or the
            // conversion fails.
            const std::string& work = src.work;
            const char* root = work.find(st_.sep + std::string("AudioUnits")) != std::string::npos ? "Q52_AU"
                               : work.find(st_.sep + std::string("VST3s")) != std::string::npos  ? "Q52_VST3"
                                                                                                : "Q52_VST";
            const char* suffix = nullptr;
            std::string folder;
            std::string rest;
            if (!resolve(plugin_folder(root, &suffix), style_, st_, false, folder) ||
                !remainder_in(folder, work, false, rest))
                return false;
            char plain[MAX_PATH_CHARS];
            path_desanitizeplugname(rest.c_str(), plain);
            out = volume(st_, root) + plain;
        }
        // Runs for both branches, so "Q52_AU:/Reverb.auinfo" loses its suffix as well. Other
        // extensions stay, since they may be part of the plug-in's name.
        const size_t dot = out.rfind('.');
        if (dot != std::string::npos) {
            const std::string ext = out.substr(dot);
            if (ext == ".auinfo" || ext == ".vstinfo" || ext == ".vst3info")
                out.erase(dot);
        }
        return true;
    }

    // Project and Patcher targets: the current project or patcher folder is looked up here
    // too, so absolute and boot names convert when they lie inside it.
    bool to_context(Source src, long target, std::string& out) const
    {
        if (src.form == target) {
            out = src.work;
            return true;
        }
        if (src.form == PATH_TYPE_BOOT && !make_absolute(src))
            return false;
        if (src.form != PATH_TYPE_ABSOLUTE)
            return false;
        short folder = 0;
        // A missing project or a patcher folder of 0 ends the conversion; a project folder of 0 is
        // caught by resolve() inside the last call.
        if (target == PATH_TYPE_PROJECT ? !project_folder(&folder) : !(folder = patcher_folder()))
            return false;
        return inside(folder, src.work, volume(st_, root_name(target)), out);
    }

private:
    std::string after_root(const Source& src) const
    {
        // A work string no longer than its root has nothing after it and gives "".
        return src.work.size() > src.root.size() ? src.work.substr(src.root.size()) : std::string();
    }

    // root + the rest of work inside the folder (matched ignoring case).
    bool inside(short id, const std::string& work, const std::string& root, std::string& out) const
    {
        std::string folder;
        std::string rest;
        // The folder comes without an added separator, as remainder_in handles the boundary. With
        // Desktop at "Data:/me/Desktop", the name "data:/me/desktop/a" leaves "a" and becomes
        // "Desktop:/a".
        if (!resolve(id, style_, st_, false, folder) || !remainder_in(folder, work, false, rest))
            return false;
        out = root + rest;
        return true;
    }

    long style_;
    Style st_;
};

// The source converted into the target form (form 5 is the boot form).
bool to_target(const Converter& conv, const Source& src, long type, std::string& out)
{
    switch (type) {
    case PATH_TYPE_ABSOLUTE: return conv.to_absolute(src, out);
    case PATH_TYPE_RELATIVE: return conv.to_relative(src, out);
    case PATH_TYPE_BOOT:
    case PATH_TYPE_PATH: return conv.to_boot(src, out);
    case PATH_TYPE_Q52: return conv.to_q52(src, out);
    case PATH_TYPE_DESKTOP:
    case PATH_TYPE_TILDE:
    case PATH_TYPE_TEMPFOLDER:
    case PATH_TYPE_USERKIV: return conv.to_root(src, type, out);
    case PATH_TYPE_PLUGININFO: return conv.to_plugin(src, out);
    case PATH_TYPE_PROJECT:
    case PATH_TYPE_PATCHER: return conv.to_context(src, type, out);
    // An unlisted type changes the separators and the spelling of the root but keeps the form.
    default: out = src.work; return true;
    }
}

bool convert(const std::string& name, long style, long type, std::string& out)
{
    const Style st = style_of(style);
    Source src;
    // Reading comes first because it fills src, which the conversion takes by reference.
    if (!read_source(name, st, src) || !to_target(Converter(style, st), src, type, out))
        return false;
    // A result that does not fit would name another file: refuse it.
    return out.size() <= text_max;
}

}  // namespace

// Whenever -1 is returned and dst is given, dst holds an empty string. An empty name is no
// failure: it returns 0 with an empty dst, so callers that need a name must test dst[0] too.
extern "C" short path_nameconform(const char* src, char* dst, long style, long type)
{
    if (!dst)
        return -1;
    if (!src) {
        dst[0] = '\0';
        return -1;
    }
    if (type == PATH_TYPE_DATABASE) {
        // The copy keeps the input intact when src and dst are the same buffer.
        const std::string copy(src);
        root_database_conform(copy.c_str(), dst);
        return 0;
    }
    // A name too long for the result is refused rather than cut to another name.
    if (strnlen(src, MAX_PATH_CHARS) > text_max) {
        dst[0] = '\0';
        return -1;
    }
    // Such a name is already in the wanted form and is passed through as written, without the
    // rewriting and normalizing below.
    if (type == PATH_TYPE_PATH && style == PATH_STYLE_NATIVE && src[0] == '/') {
        if (src != dst)
            strncpy_zero(dst, src, MAX_PATH_CHARS);
        return 0;
    }
    // src and dst may be the same buffer.
    const std::string name(src);
    dst[0] = '\0';
    if (name.empty())
        return 0;
    std::string out;
    if (!convert(name, style, type, out))
        return -1;
    char result[MAX_PATH_CHARS];
    // convert() has limited the length to text_max, so the text and its terminator fit.
    std::memcpy(result, out.c_str(), out.size() + 1);
    // Normalizing works on the local buffer, so a failure leaves dst empty and not half changed.
    if (path_normalize(result, style_of(style).sep) != 0)
        return -1;
    std::memcpy(dst, result, std::strlen(result) + 1);
    return 0;
}
