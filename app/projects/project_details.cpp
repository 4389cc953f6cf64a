// The details text of a project item, as the project window's details box shows it.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kiv/fileref.h"
#include "kiv/symbol.h"
#include "projects/project_items.h"

namespace {

// Builds a short marked-up description of one project item: name, kind, where its file lies, its
// dependency status and whether it opens with the project. project_details_text appends the lines
// in order, formatting each through details_line, which cuts a single line at 2047 characters.
// Name and path pass through the caller's escape function, so that markup characters in them can
// be made harmless; without one they go in unchanged.
__attribute__((format(printf, 1, 2))) std::string details_line(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool details_inside(const std::string& file, const std::string& folder)
{
    if (folder.empty())
        return false;
    // The closing slash makes the match stop at a folder boundary: "/a/proj" contains "/a/proj/x"
    // but not "/a/proj2/x".
    const std::string top = folder.back() == '/' ? folder : folder + "/";
    return file.compare(0, top.size(), top) == 0;
}

}  // namespace

namespace kiv::app {

std::string project_details_text(t_project* x, t_dataspec* item, std::string (*escape)(const char*, void*),
                                 void* context)
{
    if (!x || !item)
        return {};
    auto esc = [&](const char* s) { return escape ? escape(s, context) : std::string(s); };
    std::string text = details_line("<b>%s</b><br />", esc(item->name->name).c_str());
    text += details_line("Kind: <i>%s</i><br />", item->kind ? item->kind->name : "file");
    char name[MAX_PATH_CHARS];
    short vol = 0;
    char full[MAX_PATH_CHARS] = "";
    // Evaluated left to right: an item already marked missing isn't looked up, and full is filled
    // only after name and vol are known.
    if (item->missing || project_locate_dataspec(x, item, name, &vol, nullptr) != 0 ||
        path_toabsolutesystempath(vol, name, full) != 0) {
        text += "Path: <i><b>missing</b></i><br />";
    } else {
        char folder[MAX_PATH_CHARS] = "";
        const short projectfolder = project_getprojectfolder_impl(x, 1);
        // Without a project folder, folder stays empty and details_inside answers false, so a
        // local item is shown as on the project search path.
        if (projectfolder && projectfolder != PROJECT_NO_FOLDER)
            path_toabsolutesystempath(projectfolder, "", folder);
        const char* where = !item->local ? "global" : details_inside(full, folder) ? "project folder" : "project search path";
        // A set localchanged means the file turned up on the other side than expected, so the text
        // names the opposite of item->local.
        const char* expected = !item->localchanged ? ""
                               : item->local       ? " [expected global]"
                                                   : " [expected project-managed]";
        text += details_line("Path: <i>%s</i> (%s)%s<br />", esc(full).c_str(), where, expected);
    }
    if (item->parents)
        text += details_line("<i>%s</i> dependency [<showparents>show parent(s)</showparents>]<br />",
                     item->isexplicit ? "Explicit" : "Implicit");
    if (item->kind == gensym("patcher") || item->kind == gensym("helpfile"))
        text += details_line("Is%s opened on project load%s<br />", item->toplevel ? "" : " <i>not</i>",
                     item->document ? " (currently open)" : "");
    if (text.size() > 4096)
        text.resize(4096);
    return text;
}

}  // namespace kiv::app
