// Text preference files: messages to the application object written as message text, read
// back from the Settings folder; and named sub-folders of a preferences folder.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "files/fileops_internal.h"

#include "files/pathlist_internal.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/fileops.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

// Appends the leading symbols, then one message of the format and values ended by ";".
void append_message(binbuf* b, std::initializer_list<symbol*> head, const char* fmt, va_list args)
{
    if (!b || !fmt)
        return;
    // Room for two leading symbols, the most a caller here passes; the loop would silently drop a
    // third.
    atom av[2];
    short ac = 0;
    for (symbol* s : head)
        if (ac < 2)
            atom_setsym(&av[ac++], s);
    if (ac)
        binbuf_append(b, nullptr, ac, av);
    binbuf_valistinsert(b, fmt, args);
}

// The application's default preferences are no longer offered.
short textpreferences_default()
{
    error("textprefernces_default: not longer supported");
    return -1;
}

}  // namespace

// Returns 0 once the text was read and parsed; what the evaluated messages themselves do has no
// effect on the result. The text and the binbuf are both freed on every path.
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
    object_free(b);
    return result;
}

extern "C" {

// The caller holds the binbuf until textpreferences_close, which frees it.
binbuf* textpreferences_open(void)
{
    return binbuf_new();
}

void textpreferences_add(binbuf* b, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    append_message(b, {gensym("kiv")}, fmt, args);
    va_end(args);
}

// Adds no leading symbols, so the format and its values must supply the receiver as well.
void textpreferences_addraw(binbuf* b, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    append_message(b, {}, fmt, args);
    va_end(args);
}

void textpreferences_addoption(binbuf* b, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    append_message(b, {gensym("kiv"), gensym("setoption")}, fmt, args);
    va_end(args);
}

void textpreferences_addrect(binbuf* b, const char* name, long left, long top, long right, long bottom)
{
    // For the name "frame" and the sides 10, 20, 300, 200 the message is: kiv frame 10 20 300 200.
    if (b && name)
        binbuf_vinsert(b, "ssllll", gensym("kiv"), gensym(name), left, top, right, bottom);
}

// Uses up b whether or not the file gets written, so the caller must not touch it afterwards.
short textpreferences_close(binbuf* b, const char* name, short path)
{
    if (!b)
        return -1;
    t_handle text = sysmem_newhandle(0);
    long size = 0;
    const bool made = text && binbuf_totext(b, text, &size) == 0;
    object_free(b);
    // Writes the size given by binbuf_totext, not the size of the handle.
    const short err = made ? replace_file(name, path, *text, size_t(size)) : -1;
    if (text)
        sysmem_freehandle(text);
    return err;
}

short textpreferences_read(const char* name, short path, short fallback)
{
    // A non-zero folder returns 0 at once, with nothing read.
    if (path)
        return 0;
    short settings = 0;
    // Asks for creation, so even a first read makes the Settings folder.
    const short err = preferences_path(nullptr, 1, &settings);
    if (err != 0 || !settings || !name || !path_exists(settings, name)) {
        if (fallback)
            return textpreferences_default();
        return err ? err : -1;
    }
    const short default_before = path_getdefault();
    // The loader setting holds for this one load; the previous value is put back whatever the
    // result.
    const long previous = kivcore_loader_setdisablesetoldreadatom(1);
    const short result = kivcore_primload(name, settings);
    kivcore_loader_setdisablesetoldreadatom(previous);
    // A negative default folder gets its list emptied and rebuilt from that folder alone after the
    // load. With zero or a positive number the list stays as the load left it.
    if (default_before < 0) {
        path_freelist(&g_path_pathlist_default);
        path_build(&g_path_pathlist_default, default_before, 0);
    }
    return result;
}

// Returns 0 only together with a non-zero *out; every failure leaves *out at 0.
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
