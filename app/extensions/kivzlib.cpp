// The "kivzlib" class over the toolkit's zip reader and writer. Every operation answers 0 on
// success and 1 on failure, but "getfilelist", which answers a list or null. Extraction refuses
// an archive holding an absolute entry, an entry with a ".." part or a link, or one that would go
// through a link already in the destination, before writing anything.
#include "extensions/kivzlib.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

kivclass* s_kivzlib_class = nullptr;

struct t_kivzlib {
    object ob;
};

constexpr t_atom_long kZipFailed = 1;
// The largest entry "getfiledata" hands out.
constexpr size_t kMaxEntryBytes = 256u << 20;
// The most folders an extracted entry may lie in.
constexpr int kMaxEntryDepth = 128;

void* zip_result(t_atom_long r)
{
    return reinterpret_cast<void*>(r);
}

// The system form of an absolute path given in either form; empty when it cannot be had.
juce::File zip_native_file(const char* name)
{
    if (!name || !*name)
        return {};
    if (!juce::CharPointer_UTF8::isValidString(name, static_cast<int>(std::strlen(name))))
        return {};
    if (name[0] == '/')
        return juce::File(juce::String::fromUTF8(name));
    short path = 0;
    char file[MAX_FILENAME_CHARS] = {};
    char out[MAX_PATH_CHARS] = {};
    if (path_frompotentialpathname(name, &path, file) != 0 || path_toabsolutesystempath(path, file, out) != 0)
        return {};
    return juce::File(juce::String::fromUTF8(out));
}

// Whether an entry may be extracted: a relative name of valid UTF-8 without ".." parts, not a
// link, that a folder could hold.
bool zip_safe_entry(const juce::ZipFile::ZipEntry& e)
{
    const std::string name = e.filename.toStdString();
    // The toolkit reads a name starting with "~" as in a home folder.
    if (e.isSymbolicLink || name.empty() || name[0] == '/' || name[0] == '\\' || name[0] == '~' ||
        name.size() >= MAX_PATH_CHARS)
        return false;
    if (!juce::CharPointer_UTF8::isValidString(name.c_str(), static_cast<int>(name.size())))
        return false;
    int depth = 0;
    for (size_t from = 0; from <= name.size();) {
        size_t end = name.find_first_of("/\\", from);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(from, end - from, "..") == 0 || ++depth > kMaxEntryDepth)
            return false;
        from = end + 1;
    }
    return true;
}

// Whether a folder the entry lies in is a link already in dest: writing through it would leave
// the destination.
bool zip_through_link(const juce::ZipFile::ZipEntry& e, const std::filesystem::path& dest)
{
    const std::string name = e.filename.replaceCharacter('\\', '/').toStdString();
    std::filesystem::path at = dest;
    for (size_t from = 0, end; (end = name.find('/', from)) != std::string::npos; from = end + 1) {
        at /= name.substr(from, end - from);
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return true;
    }
    return false;
}

// The first top-level part of the archive's entries that is already in dest (a link counts,
// whether or not it points anywhere), or empty.
std::string zip_top_taken(const juce::ZipFile& zip, const juce::File& dest)
{
    const std::filesystem::path root(dest.getFullPathName().toStdString());
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const auto* e = zip.getEntry(i);
        if (!e || !zip_safe_entry(*e))
            continue;
        // The first part that names something: "." and empty parts do not.
        const std::filesystem::path name(e->filename.replaceCharacter('\\', '/').toStdString());
        for (const auto& part : name) {
            if (part.empty() || part == "." || part == "/")
                continue;
            std::error_code ec;
            if (std::filesystem::exists(std::filesystem::symlink_status(root / part, ec)))
                return part.string();
            break;
        }
    }
    return {};
}

bool zip_all_safe(const juce::ZipFile& zip, const juce::File& dest)
{
    const std::filesystem::path root(dest.getFullPathName().toStdString());
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry(i); !e || !zip_safe_entry(*e) || zip_through_link(*e, root))
            return false;
    return true;
}

// Extracts every entry of the archive into dest (made when missing).
bool zip_extract(const juce::File& archive, const juce::File& dest, juce::String* project = nullptr)
{
    if (!archive.existsAsFile() || dest == juce::File())
        return false;
    juce::ZipFile zip(archive);
    if (zip.getNumEntries() == 0 || !zip_all_safe(zip, dest))
        return false;
    if (!dest.isDirectory() && !dest.createDirectory())
        return false;
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const juce::Result r = zip.uncompressEntry(i, dest, juce::ZipFile::OverwriteFiles::yes,
                                                   juce::ZipFile::FollowSymlinks::no);
        if (r.failed())
            return false;
        const juce::String& name = zip.getEntry(i)->filename;
        // The shallowest project file is the archive's project.
        if (project && name.endsWithIgnoreCase(".kivproj") &&
            (project->isEmpty() || name.length() < project->length()))
            *project = name;
    }
    return true;
}

// Writes the folder, under its own name, with every file and folder in it, into the archive.
bool zip_write_archive(const juce::File& folder, const juce::File& archive)
{
    if (!folder.isDirectory() || archive == juce::File())
        return false;
    juce::ZipFile::Builder builder;
    const juce::String root = folder.getFileName();
    builder.addEntry(new juce::MemoryInputStream(nullptr, 0, false), 0, root + "/", folder.getLastModificationTime());
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories)) {
        const juce::File& f = entry.getFile();
        if (f.isSymbolicLink())
            continue;
        const juce::String stored = root + "/" + f.getRelativePathFrom(folder);
        if (entry.isDirectory())
            builder.addEntry(new juce::MemoryInputStream(nullptr, 0, false), 0, stored + "/",
                             f.getLastModificationTime());
        else
            builder.addFile(f, 9, stored);
    }
    // Written beside the archive and moved over it once complete.
    juce::TemporaryFile temp(archive);
    {
        juce::FileOutputStream out(temp.getFile());
        if (out.failedToOpen() || !builder.writeToStream(out, nullptr))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

void* kivzlib_getfilelist(t_kivzlib*, const char* archive)
{
    const juce::File file = zip_native_file(archive);
    if (!file.existsAsFile())
        return nullptr;
    juce::ZipFile zip(file);
    if (zip.getNumEntries() == 0)
        return nullptr;
    t_atomarray* list = atomarray_new(0, nullptr);
    if (!list)
        return nullptr;
    // The names go with the list.
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        atom a;
        atom_setobj(&a, string_new(zip.getEntry(i)->filename.toRawUTF8()));
        atomarray_appendatom(list, &a);
    }
    return list;
}

void* kivzlib_getfiledata(t_kivzlib*, const char* archive, const char* entry, char** data, t_atom_long* size)
{
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
    const juce::File file = zip_native_file(archive);
    if (!entry || !data || !size || !file.existsAsFile())
        return zip_result(kZipFailed);
    juce::ZipFile zip(file);
    // Names are compared as bytes: an archive's names need not be valid UTF-8.
    int index = -1;
    for (int i = 0; i < zip.getNumEntries() && index < 0; ++i)
        if (std::strcmp(zip.getEntry(i)->filename.toRawUTF8(), entry) == 0)
            index = i;
    if (index < 0)
        return zip_result(kZipFailed);
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (!in)
        return zip_result(kZipFailed);
    // Read as it comes, not by the size the archive claims, up to a bound.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out(bytes, false);
        char chunk[65536];
        for (int n; (n = in->read(chunk, sizeof chunk)) > 0;) {
            if (out.getDataSize() + static_cast<size_t>(n) > kMaxEntryBytes)
                return zip_result(kZipFailed);
            out.write(chunk, static_cast<size_t>(n));
        }
    }
    char* block = sysmem_newptr(static_cast<t_atom_long>(bytes.getSize()));
    if (!block && bytes.getSize() > 0)
        return zip_result(kZipFailed);
    if (bytes.getSize() > 0)
        std::memcpy(block, bytes.getData(), bytes.getSize());
    *data = block;
    *size = static_cast<t_atom_long>(bytes.getSize());
    return zip_result(0);
}

void* kivzlib_unzip(t_kivzlib*, const char* archive, const char* dest)
{
    return zip_result(zip_extract(zip_native_file(archive), zip_native_file(dest)) ? 0 : kZipFailed);
}

void* kivzlib_unkivzip(t_kivzlib*, const char* archive, const char* dest, char* projectname, short* path)
{
    if (projectname)
        projectname[0] = 0;
    if (path)
        *path = 0;
    const juce::File folder = zip_native_file(dest);
    const juce::File file_in = zip_native_file(archive);
    // A project archive goes only where nothing of its own is yet: it never writes over a
    // project (or anything else) of the same name.
    if (file_in.existsAsFile() && folder != juce::File()) {
        juce::ZipFile zip(file_in);
        if (const std::string taken = zip_top_taken(zip, folder); !taken.empty()) {
            error("%s: %s is already in %s", file_in.getFileName().toRawUTF8(), taken.c_str(),
                  folder.getFullPathName().toRawUTF8());
            return zip_result(kZipFailed);
        }
    }
    juce::String project;
    if (!zip_extract(file_in, folder, &project) || project.isEmpty())
        return zip_result(kZipFailed);
    const juce::File file = folder.getChildFile(project);
    char name[MAX_FILENAME_CHARS] = {};
    short parent = 0;
    if (path_frompathname(file.getFullPathName().toRawUTF8(), &parent, name) != 0)
        return zip_result(kZipFailed);
    if (projectname)
        std::snprintf(projectname, 2048, "%s", name);
    if (path)
        *path = parent;
    return zip_result(0);
}

void* kivzlib_kivzip(t_kivzlib*, const char* folder, const char* archive)
{
    return zip_result(zip_write_archive(zip_native_file(folder), zip_native_file(archive)) ? 0 : kZipFailed);
}

void* kivzlib_zipext(t_kivzlib*, const char* folder, const char* dest, const char* suffix)
{
    if (!dest || !suffix)
        return zip_result(kZipFailed);
    std::string name = dest;
    if (*suffix && *suffix != '.')
        name += '.';
    name += suffix;
    return zip_result(zip_write_archive(zip_native_file(folder), zip_native_file(name.c_str())) ? 0 : kZipFailed);
}

void* kivzlib_new()
{
    return object_alloc(s_kivzlib_class);
}

template <typename F>
method zip_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

extern "C" void kivzlib_initclass(void)
{
    if (s_kivzlib_class && class_getifloaded(gensym("nobox"), gensym("kivzlib")) == s_kivzlib_class)
        return;
    kivclass* c = class_new("kivzlib", zip_method(&kivzlib_new), nullptr, sizeof(t_kivzlib), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zip_method(&kivzlib_getfilelist), "getfilelist", atomtype_cant, 0);
    class_addmethod(c, zip_method(&kivzlib_getfiledata), "getfiledata", atomtype_cant, 0);
    class_addmethod(c, zip_method(&kivzlib_unzip), "unzip", atomtype_cant, 0);
    class_addmethod(c, zip_method(&kivzlib_unkivzip), "unkivzip", atomtype_cant, 0);
    class_addmethod(c, zip_method(&kivzlib_kivzip), "kivzip", atomtype_cant, 0);
    class_addmethod(c, zip_method(&kivzlib_zipext), "zipext", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_kivzlib_class = c;
}
