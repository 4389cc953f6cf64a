// The "yaml" class: the kernel reads and writes dictionaries as YAML files through its two
// functions.
#include <cstring>
#include <string>

#include "common/method_cast.h"
#include "files/fileops_internal.h"
#include "kiv/fileops.h"
#include "kiv/kernel.h"
#include "kiv/sysfile.h"
#include "yaml/yaml_text.h"

using kiv::objects::as_method;

namespace {

// Registers a class whose instances hold nothing but the object header, so its two methods work on
// their arguments alone. Reading goes from file to text handle to dictionary; writing goes from
// dictionary to string to handle to a replacement file. yaml_initclass has to run before yaml_new,
// which looks the class up by name.
struct t_yaml {
    object ob;
};

void* yaml_new()
{
    return object_alloc(class_findbyname(gensym("nobox"), gensym("yaml")));
}

t_kiv_err yaml_read(t_yaml*, const char* filename, t_atom_long path, t_dictionary** d)
{
    if (!d)
        return -1;
    *d = nullptr;
    t_filehandle fh = nullptr;
    if (const short err = path_opensysfile(filename, static_cast<short>(path), &fh, PATH_READ_PERM))
        return err;
    t_handle text = sysmem_newhandle(1);
    const t_kiv_err read = text ? sysfile_readtextfile(fh, text, 0, TEXT_NULL_TERMINATE) : -1;
    sysfile_close(fh);
    // The parse length stops at the first null byte, so anything after one is not read. The size
    // test keeps strlen off an empty handle.
    if (read == 0)
        *d = kiv::objects::yaml_to_dictionary(*text, sysmem_handlesize(text) > 0 ? std::strlen(*text) : 0);
    if (text)
        sysmem_freehandle(text);
    return *d ? 0 : -1;
}

t_kiv_err yaml_write(t_yaml*, t_dictionary* d, const char* filename, t_atom_long path)
{
    std::string text;
    if (!kiv::objects::dictionary_to_yaml(d, text))
        return -1;
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(text.size()));
    if (!h)
        return -1;
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    // Written beside the file and renamed over it, as dictionary files are.
    kiv::files::Replacement file;
    t_kiv_err err = kiv::files::replacement_open(filename, static_cast<short>(path), file);
    // The close is told whether the text was written, so it has to run after a failed write too;
    // it is skipped only when the open failed.
    if (!err)
        err = kiv::files::replacement_close(file, sysfile_writetextfile(file.fh, h, TEXT_LB_NATIVE) == 0);
    sysmem_freehandle(h);
    return err;
}

}  // namespace

extern "C" void yaml_initclass(void)
{
    // The initializer of a static local runs once, so later calls do not register the class again.
    static const bool done = [] {
        kivclass* c = class_new("yaml", as_method(yaml_new), nullptr, sizeof(t_yaml), nullptr, 0);
        class_addmethod(c, as_method(yaml_read), "dictionary_yamlread", atomtype_cant, 0);
        class_addmethod(c, as_method(yaml_write), "dictionary_yamlwrite", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        return true;
    }();
    (void)done;
}
