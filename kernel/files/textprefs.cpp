// Text preference files: messages to the application object written as message text, read
// back from the Settings folder; and named sub-folders of a preferences folder.
#include <cstdarg>

#include "files/pathlist_internal.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/fileops.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

constexpr t_uint32 kTextType = 0x54455854;  // 'TEXT'

void append_symbols(binbuf* b, std::initializer_list<symbol*> syms)
{
    atom av[2];
    short ac = 0;
    for (symbol* s : syms)
        atom_setsym(&av[ac++], s);
    binbuf_append(b, nullptr, ac, av);
}

// The application's default preferences are no longer offered.
short textpreferences_default()
{
    error("textprefernces_default: not longer supported");
    return -1;
}

}  // namespace

short kiv_message_file_load(const char* name, short path)
{
    binbuf* b = binbuf_new();
    if (!b)
        return -1;
    short result = -1;
    t_handle text = nullptr;
    long size = 0;
    if (readtohandle(name, path, &text, &size) == 0 && text) {
        if (binbuf_text(b, text, size) == 0) {
            binbuf_eval(b, 0, nullptr, nullptr);
            result = 0;
        }
        sysmem_freehandle(text);
    }
    binbuf_free(b);
    return result;
}

extern "C" {

binbuf* textpreferences_open(void)
{
    return binbuf_new();
}

void textpreferences_add(binbuf* b, const char* fmt, ...)
{
    if (!b || !fmt)
        return;
    append_symbols(b, {gensym("kiv")});
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

void textpreferences_addraw(binbuf* b, const char* fmt, ...)
{
    if (!b || !fmt)
        return;
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

void textpreferences_addoption(binbuf* b, const char* fmt, ...)
{
    if (!b || !fmt)
        return;
    append_symbols(b, {gensym("kiv"), gensym("setoption")});
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

void textpreferences_addrect(binbuf* b, const char* name, long left, long top, long right, long bottom)
{
    if (b && name)
        binbuf_vinsert(b, "ssllll", gensym("kiv"), gensym(name), left, top, right, bottom);
}

short textpreferences_close(binbuf* b, const char* name, short path)
{
    if (!b)
        return -1;
    t_handle text = sysmem_newhandle(0);
    long size = 0;
    if (!text || binbuf_totext(b, text, &size) != 0) {
        if (text)
            sysmem_freehandle(text);
        binbuf_free(b);
        return -1;
    }
    binbuf_free(b);
    t_filehandle fh = nullptr;
    short err = path_createsysfile(name, path, kTextType, &fh);
    if (err == 0) {
        t_ptr_int count = size;
        sysfile_seteof(fh, 0);
        err = short(sysfile_write(fh, &count, *text));
        if (err == 0)
            sysfile_seteof(fh, t_ptr_uint(size));
        sysfile_close(fh);
    }
    sysmem_freehandle(text);
    return err;
}

short textpreferences_read(const char* name, short path, short fallback)
{
    if (path)
        return 0;
    short settings = 0;
    const short err = preferences_path(nullptr, 1, &settings);
    if (err != 0 || !settings || !name || !path_exists(settings, name)) {
        if (fallback)
            return textpreferences_default();
        return err ? err : -1;
    }
    const short default_before = path_getdefault();
    const long previous = kivcore_loader_setdisablesetoldreadatom(1);
    const short result = kivcore_primload(name, settings);
    kivcore_loader_setdisablesetoldreadatom(previous);
    if (default_before < 0) {
        path_freelist(&g_path_pathlist_default);
        path_build(&g_path_pathlist_default, default_before, 0);
    }
    return result;
}

short preferences_subpath(const char* name, short path, short create, short* out)
{
    if (!out)
        return -1;
    *out = 0;
    if (!name || !*name || !path)
        return -1;
    if (path_getpath(path, name, out) == 0 && *out)
        return 0;
    *out = 0;
    if (create && path_createfolder(path, name, out) == 0 && *out)
        return 0;
    *out = 0;
    return -1;
}

}  // extern "C"
