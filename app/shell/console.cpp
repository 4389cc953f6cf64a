#include "shell/console.h"

#include "classes/class_register.h"
#include "console/reveal.h"
#include "docs/refpage.h"
#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "appobject/app_settings.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/watchpoints.h"
#include "filepreferences/filepreferences.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "kiv/collective.h"
#include "kiv/errorsub.h"
#include "kiv/external.h"
#include "kiv/jloadbang.h"
#include "kiv/jloader.h"
#include "kiv/jloading.h"
#include "kiv/jretired.h"
#include "kiv/param_map.h"
#include "kiv/jbridges.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jnewobject.h"
#include "kiv/jstyle.h"
#include "kiv/params.h"
#include "kiv/console_popups.h"
#include "kiv/popup.h"
#include "kiv/post.h"
#include "log/logger.h"
#include "objects/app_interfaces.h"
#include "packages/packages.h"
#include "projects/project.h"

namespace kiv::app {
namespace {

std::mutex s_mutex;                             // one line at a time, from any thread
std::vector<std::string>* s_captured = nullptr;  // error lines kept by a ConsoleErrors

// Lines posted between the console's installation and the console data's making (the kernel's
// start): made rows then, without their source, which may be gone by that time.
struct EarlyLine {
    long kind;
    long flags;
    std::string text;
};
constexpr size_t kEarlyLinesKept = 1000;
bool s_keeping_early = false;
std::vector<EarlyLine> s_early;

void keep_early(long kind, long flags, const char* text)
{
    std::lock_guard<std::mutex> hold(s_mutex);
    if (s_keeping_early && s_early.size() < kEarlyLinesKept)
        s_early.push_back({kind, flags, text});
}

long log_level_of_kind(long kind)
{
    if (kind == POST_KIND_ERROR || kind == POST_KIND_BUG)
        return 4;
    return kind == POST_KIND_WARNING ? 3 : 2;
}

class TerminalConsole : public kiv::CoreInterface {
public:
    void object_poststring(object* source, long kind, long flags, const char* text) override
    {
        if (!text)
            return;
        if (!kivwindow_post(source, kind, flags, text))
            keep_early(kind, flags, text);
        size_t n = std::strlen(text);
        while (n && (text[n - 1] == '\n' || text[n - 1] == '\r'))
            --n;
        symbol* name = post_source_name(source);
        {
            std::lock_guard<std::mutex> hold(s_mutex);
            // Every line of the text is the source's.
            for (size_t at = 0; at <= n;) {
                size_t end = at;
                while (end < n && text[end] != '\n')
                    ++end;
                const size_t len = (end > at && text[end - 1] == '\r') ? end - at - 1 : end - at;
                if (name && *name->name)
                    std::fprintf(stdout, "%s: %.*s\n", name->name, int(len), text + at);
                else
                    std::fprintf(stdout, "%.*s\n", int(len), text + at);
                at = end + 1;
            }
            std::fflush(stdout);
            if (s_captured && (kind == POST_KIND_ERROR || kind == POST_KIND_BUG))
                s_captured->emplace_back(text, n);
        }
        kiv::log::write_console_line(int(log_level_of_kind(kind)), std::string_view(text, n));
    }
    t_kiv_err class_parameter_init(kivclass* c) override { return ::class_parameter_init(c); }
    void filepreferences_update() override { ::filepreferences_update(); }
    void wiretap_redraw() override { kiv::app::watchpoints_redraw(); }
    t_kiv_err object_parameter_alloc(object* x) override { return ::object_parameter_alloc(x); }
    t_atom_long attribute_isstyleattr(object* attr) override { return ::attribute_isstyleattr(attr); }
    void object_dynamiccolor_postprocess(object* x, t_dictionary* d) override
    {
        ::object_dynamiccolor_postprocess(x, d);
    }
    t_kiv_err class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, t_atom_long flags) override
    {
        return ::class_attr_dynamiccolor_init(c, attrname, flags);
    }
    // Class prototypes, while the patcher layer runs: a box made without a dictionary starts
    // from a copy of its class's, and a new box dictionary takes its class's defaults for the
    // keys it lacks.
    t_kiv_err class_buildprototype(kivclass* c) override
    {
        return prototypes ? ::class_buildprototype(c) : t_kiv_err{KIV_ERR_NONE};
    }
    t_dictionary* class_cloneprototype(kivclass* c) override
    {
        return prototypes ? ::class_cloneprototype(c) : nullptr;
    }
    t_kiv_err dictionary_copyunique_defaults(t_dictionary* d, kivclass* c) override
    {
        return prototypes ? ::dictionary_copyunique_defaults(d, c) : t_kiv_err{KIV_ERR_NONE};
    }
    // The package layer: the folders each package keeps files in, the table's rebuilds and
    // the suspension while an older user folder is copied.
    const char* const* packages_getsearchpaths() override { return ::packages_getsearchpaths(); }
    short packages_getpackagepath_caseinsensitive(const char* name) override
    {
        return ::packages_getpackagepath_caseinsensitive(name);
    }
    void packages_path_build() override { ::packages_path_build(); }
    t_kiv_err event_getproject(object** project) override
    {
        if (project)
            *project = ::event_getproject(nullptr);
        return KIV_ERR_NONE;
    }
    void packages_resume_startup() override { ::packages_resume_startup(); }
    t_kiv_err packages_suspend_startup() override { return ::packages_suspend_startup(); }
    void packages_handlesupportfolder(short path) override { ::packages_handlesupportfolder(path); }
    // Collectives and externals are the kernel's own; loading and mappings the layers'.
    short event_locatefile_collectiveload(char* name, short* path, t_fourcc* type, const t_fourcc* typelist,
                                          short numtypes) override
    {
        return ::event_locatefile_collectiveload(name, path, type, typelist, numtypes);
    }
    t_kiv_err external_load(char* filename, short path, symbol* classname) override
    {
        return ::external_load(filename, path, classname);
    }
    void loadbang_dequeue() override { ::loadbang_dequeue(); }
    // The message debugger gives back the overdrive lock of a trace (no object: the application's).
    void kiv_unlockoverdrive(void* x, t_atom_long n) override
    {
        if (object* app = x ? static_cast<object*>(x) : app_object())
            app_unlockoverdrive(app, n);
    }
    // Retired: reports itself and fails.
    t_kiv_err textpreferences_default(short) override { return ::textpreferences_default(); }
    void loadbang_clearqueue() override { ::loadbang_clearqueue(); }
    // A collective named like the program beside it makes it a standalone application.
    short single_check() override { return ::single_check(); }
    t_atom_long loader_setdisablesetoldreadatom(t_atom_long flag) override
    {
        return ::loader_setdisablesetoldreadatom(flag);
    }
    void loader_setpath(t_fourcc type, short path) override { ::loader_setpath(type, path); }
    // Shown in the bar of the source's patcher, else posted as an error.
    void ouchstring(const char* format, va_list args) override { ::ouchstring_va(format, args); }
    void object_error_obtrusive(object* x, const char* format, va_list args) override
    {
        ::object_error_obtrusive_va(x, format, args);
    }
    void parameter_map_global_midievent(_midi_eventnotification* n) override { ::parameter_map_global_midievent(n); }
    object* object_reveal(object* x, t_atom_long flag) override { return ::object_reveal(x, flag); }
    t_dictionary* object_refpage_get_class_info_fromclassname(symbol* classname) override
    {
        // The kernel announces each box class as it registers; its information is made when a
        // reader first asks.
        if (kiv::objects::class_ref_loader_announcing())
            return nullptr;
        return ::object_refpage_get_class_info_fromclassname(classname);
    }
    void kivwindow_showoutput(object* x) override { kiv::app::kivwindow_showoutput(x); }
    void kivwindowcontroller_showstandalone() override { kiv::app::kivwindowcontroller_showstandalone(); }
    void kivwindowcontroller_showstandalone_frominterface() override
    {
        kiv::app::kivwindowcontroller_showstandalone_frominterface();
    }
    void* popup_new() override { return ::popup_new(); }
    void popup_free(void* popper) override { ::popup_free(popper); }
    void popup_show(void* popper, object* x, const char* text) override { ::popup_show(popper, x, text); }
    bool prototypes = false;
};

TerminalConsole s_console;
std::vector<std::string> s_lines;

}  // namespace

void console_install()
{
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        s_keeping_early = kivwindow_global() == nullptr;
    }
    kiv::set_core_interface(&s_console);
    kiv::console::use_core_popups(true);
}

void console_build_prototypes(bool on)
{
    s_console.prototypes = on;
}

void console_open_rows()
{
    kivwindow_open_for_posts(true);
    kivwindow_initclass();
    std::vector<EarlyLine> early;
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        s_keeping_early = false;
        early.swap(s_early);
    }
    for (const EarlyLine& line : early)
        kivwindow_post(nullptr, line.kind, line.flags, line.text.c_str());
}

void console_uninstall()
{
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        s_keeping_early = false;
        s_early.clear();
    }
    if (kiv::core_interface() == &s_console) {
        kiv::console::use_core_popups(false);
        kiv::set_core_interface(nullptr);
    }
}

ConsoleErrors::ConsoleErrors()
{
    std::lock_guard<std::mutex> hold(s_mutex);
    s_lines.clear();
    s_captured = &s_lines;
}

ConsoleErrors::~ConsoleErrors()
{
    std::lock_guard<std::mutex> hold(s_mutex);
    s_captured = nullptr;
    s_lines.clear();
}

std::vector<std::string> ConsoleErrors::lines() const
{
    std::lock_guard<std::mutex> hold(s_mutex);
    return s_lines;
}

}  // namespace kiv::app
