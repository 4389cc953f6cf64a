// Pictures of a view: the canvas (or part of it) at a zoom, the export to a PNG file with its
// resolution, and a picture of one box.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "component/patcher_viewport.h"
#include "component/zoom_controller.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jgraphics_image.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/watched_object.h"
#include "view/view_toolbars.h"

namespace kiv::patcherview {
namespace {

// Renders a view, a part of it or one box into an image and hands it back as a surface, or writes
// it to a PNG file. Every picture is taken by changing the view's real zoom through ZoomGuard,
// taking a snapshot of the component and letting the guard restore the zoom. Exports turn a
// resolution into a whole zoom factor; a resolution below 1 falls back to the preference held in
// s_exportDpi, which all views share. The file export renders first and only then settles the
// name, since its dialog may outlive the view.
constexpr t_atom_long kDefaultDpi = 72;
constexpr std::size_t kMaxExportName = 512;
t_atom_long s_exportDpi = kDefaultDpi;

void* export_dpi_get(void*, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    // atom_alloc_array either uses the caller's atoms or allocates new ones, so the result is
    // written only after it succeeds.
    if (ac && av && atom_alloc_array(1, ac, av, &allocated) == 0 && *av) {
        *ac = 1;
        atom_setlong(*av, s_exportDpi);
    }
    return nullptr;
}

void* export_dpi_set(void*, void*, t_atom_long ac, atom* av)
{
    // Zero, negative or missing values are ignored, so s_exportDpi stays at least 1 and can serve
    // as the fallback.
    if (ac > 0 && av && atom_getlong(av) > 0)
        s_exportDpi = atom_getlong(av);
    return nullptr;
}

t_atom_long export_dpi()
{
    return s_exportDpi;
}

object* as_object(void* p)
{
    return static_cast<object*>(p);
}

// Sets the zoom for the lifetime of the guard, then puts the remembered one back.
class ZoomGuard {
public:
    // The old zoom is read in the initialiser, before the body changes it. The view must have a
    // component and must outlive the guard.
    ZoomGuard(View* x, double zoom) : view_(as_object(x)), previous_(x->component->getZoomFactor())
    {
        patcherview_set_zoomfactor(view_, zoom);
    }
    ~ZoomGuard() { patcherview_set_zoomfactor(view_, previous_); }
    // A copy would restore the zoom a second time, at the end of its own life.
    ZoomGuard(const ZoomGuard&) = delete;
    ZoomGuard& operator=(const ZoomGuard&) = delete;

private:
    object* view_;
    double previous_;
};

// The canvas rectangle in the canvas's pixels at the current zoom; empty stays empty.
juce::Rectangle<int> canvas_pixels(View* x, const t_rect* rect)
{
    if (!rect || rect->width <= 0 || rect->height <= 0)
        return {};
    ZoomController* z = x->component->getZoomController();
    const auto tl = z->canvasToPixel(rect->x, rect->y);
    const auto br = z->canvasToPixel(rect->x + rect->width, rect->y + rect->height);
    return juce::Rectangle<int>(tl, br);
}

t_jsurface* surface_of(const juce::Image& image)
{
    return image.isValid() ? jgraphics_image_surface_create_from_juce_image(image) : nullptr;
}

std::vector<object*> objects_of(t_atom_long count, const atom* boxes)
{
    std::vector<object*> out;
    // Atoms that are not objects are skipped, and a null array gives an empty list whatever the
    // count.
    for (t_atom_long i = 0; boxes && i < count; ++i)
        if (atom_gettype(boxes + i) == atomtype_object)
            out.push_back(static_cast<object*>(atom_getobj(boxes + i)));
    return out;
}

// The rectangle the boxes take in the view, leaving out boxes the view hides.
t_rect box_span(View* x, const std::vector<object*>& boxes)
{
    juce::Rectangle<double> span;
    bool any = false;
    for (object* box : boxes) {
        t_rect r{};
        // In presentation, boxes outside it do not count. Hidden boxes are left out only while the
        // view is locked, because an unlocked view still shows them.
        if ((x->presentation && !jbox_get_presentation(box)) || (x->locked && jbox_get_hidden(box)) ||
            jbox_get_rect_for_view(box, as_object(x), &r) != 0)
            continue;
        const juce::Rectangle<double> one(r.x, r.y, r.width, r.height);
        span = any ? span.getUnion(one) : one;
        any = true;
    }
    // If no box counted, this is the zero rectangle, which canvas_pixels turns into an empty area.
    return t_rect{span.getX(), span.getY(), span.getWidth(), span.getHeight()};
}

// Where the export goes, from a name given in a message or from the save dialog; false when
// there is no file to write.
bool export_target(View* x, symbol* filename, char* name, short* folder)
{
    // A name given in the message skips the dialog; a null or empty one leads to it. Both ways
    // fill name and folder together.
    if (filename && filename->name[0]) {
        if (std::strlen(filename->name) > kMaxExportName) {
            object_error(as_object(x), "export image: file name too long");
            return false;
        }
        if (path_frompotentialpathname(filename->name, folder, name) != 0) {
            object_error(as_object(x), "export image: can't write %s", filename->name);
            return false;
        }
        return name[0] != 0;
    }
    auto* dialog = neighbours().save_dialog;
    if (!dialog)
        return false;
    symbol* patcherName = jpatcher_get_name(as_object(x->patcher));
    // The proposal is a file name in the patcher's folder: a separator in the patcher's name
    // would start the dialog in another folder.
    std::string proposed = patcherName ? patcherName->name : "";
    std::replace(proposed.begin(), proposed.end(), '/', '_');
    // Leaves 5 bytes for ".png" and the terminator, so the extension is never cut off by snprintf.
    proposed.resize(std::min(proposed.size(), std::size_t(MAX_FILENAME_CHARS - 5)));
    std::snprintf(name, MAX_FILENAME_CHARS, "%s.png", proposed.c_str());
    *folder = static_cast<short>(x->patcher->path);
    const unsigned int png = ('P' << 24) | ('N' << 16) | ('G' << 8) | ' ';
    // The dialog runs events: the view may be freed before it answers.
    const kiv::toolkit::WatchedObject alive(as_object(x));
    const bool chosen = dialog("expi", png, name, folder);
    // alive is tested first. If the view was freed, the false answer also keeps view_doexportimage
    // from using x for its messages.
    return alive.get() && chosen && name[0];
}

// A name from a message must not make the export write through a link or over something that
// is not a plain file.
bool safe_target(View* x, short folder, const char* name, std::string& written)
{
    char native[MAX_PATH_CHARS] = {};
    if (path_toabsolutesystempath(folder, name, native) != 0) {
        object_error(as_object(x), "export image: can't write %s", name);
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the link itself and does not follow it, so a link to an ordinary
    // file is refused too. An existing regular file is accepted, and so is a name that does not
    // exist yet.
    const auto status = std::filesystem::symlink_status(native, ec);
    if (!ec && status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::regular) {
        object_error(as_object(x), "export image: %s is not a plain file", native);
        return false;
    }
    // This path is only for the messages; the writer gets the name and folder.
    written = native;
    return true;
}

}  // namespace

void define_image_preferences()
{
    // Makes the call repeatable: the preference is defined at most once.
    static bool done = false;
    if (done)
        return;
    done = true;
    if (auto define = neighbours().define_preference)
        define("export_dpi", "long", "Export Image Resolution (DPI)", "Interface",
               reinterpret_cast<method>(&export_dpi_get), reinterpret_cast<method>(&export_dpi_set));
}

// Whole steps only, rounded down: 72 and 100 give 1, 150 gives 2 and 300 gives 4.
int export_zoom(t_atom_long dpi)
{
    // Below 72 dpi the whole number of times 72 goes in is 0, which cannot be rendered.
    return static_cast<int>(std::max<t_atom_long>(1, dpi / 72));
}

t_jsurface* view_dogetimage_ex(View* x, t_rect* rect, bool onlySelected, bool noFade, double zoom)
{
    if (!x || !x->component)
        return nullptr;
    juce::Image image;
    {
        // canvas_pixels must run while the guard is active, because the pixel rectangle has to
        // match the zoom of the snapshot. The block then restores the zoom before the surface is
        // made.
        ZoomGuard guard(x, zoom);
        image = x->component->createPatcherSnapshot(canvas_pixels(x, rect), onlySelected, noFade);
    }
    return surface_of(image);
}

t_jsurface* view_getimage(View* x, t_rect* rect)
{
    return view_dogetimage_ex(x, rect, false, false, 1.0);
}

t_jsurface* view_getzoomedimage(View* x, t_rect* rect, double zoom)
{
    return view_dogetimage_ex(x, rect, false, false, zoom);
}

t_jsurface* view_getexportimagesurface_ex(View* x, t_atom_long dpi, t_atom_long count, atom* boxes,
                                          bool onlySelected, bool noFade, t_rect rect)
{
    if (!x || !x->component)
        return nullptr;
    if (dpi < 1)
        dpi = export_dpi();
    // Without a usable rectangle the area comes from the boxes passed in or, failing those, from
    // the selection. If there are no boxes at all, the empty rectangle is passed on.
    if (rect.width <= 0 || rect.height <= 0) {
        std::vector<object*> chosen;
        if (count && boxes) {
            chosen = objects_of(count, boxes);
            // Boxes passed in need not be selected, so limiting the picture to the selection could
            // leave them out. The list decides the area only.
            onlySelected = false;
        } else {
            chosen = x->component->getSelectedBoxes();
        }
        if (!chosen.empty()) {
            rect = box_span(x, chosen);
        }
    }
    return view_dogetimage_ex(x, &rect, onlySelected, noFade, export_zoom(dpi));
}

void view_doexportimage(View* x, symbol* filename, t_atom_long dpi, t_rect rect)
{
    if (!x || !x->patcher)
        return;
    if (dpi <= 0)
        dpi = export_dpi();
    if (jpatcher_get_count(as_object(x->patcher)) == 0) {
        object_post(as_object(x), "export image: nothing to do since patcher is empty");
        return;
    }
    // Rendered before the dialog opens, so the picture shows the view as it was when the export
    // was asked for.
    t_jsurface* surface = view_getexportimagesurface_ex(x, dpi, 0, nullptr, false, false, rect);
    if (!surface)
        return;
    char name[MAX_FILENAME_CHARS] = {};
    short folder = 0;
    std::string written;
    // The order matters: export_target fills name and folder, which safe_target then checks. A
    // cancelled dialog ends here without a message.
    if (export_target(x, filename, name, &folder) && safe_target(x, folder, name, written)) {
        // The writer gets the resolution as asked, not the rounded zoom: 300 dpi is rendered at
        // zoom 4 and still passed as 300.
        if (jgraphics_image_surface_writepng(surface, name, folder, static_cast<long>(dpi)) == 0)
            object_post(as_object(x), "export image: wrote %s", written.c_str());
        else
            object_error(as_object(x), "export image: can't write %s", written.c_str());
    }
    // Reached after success, failure and cancel alike, so the surface is released on each path.
    jgraphics_surface_destroy(surface);
}

t_jsurface* view_getboximage(View* x, object* box, t_rect* rect)
{
    if (!x || !x->component || !box || !rect)
        return nullptr;
    PatcherComponent& pc = *x->component;
    BoxComponent* bc = pc.boxComponentFromBox(box);
    // A box without a component, or one that is not on screen, has no picture.
    if (!bc || !bc->isShowing())
        return nullptr;
    PatcherViewport* viewport = pc.getViewport();
    // Position and selection are remembered before the zoom changes, as both are disturbed below.
    const juce::Point<int> position = viewport ? viewport->getReferencePosition() : juce::Point<int>();
    const auto selected = x->ismappingenabled ? std::vector<object*>() : pc.getSelectedBoxes();
    juce::Image image;
    {
        ZoomGuard guard(x, 4.0);
        const double m = BoxComponent::getMargin();
        // Skips the margin around the box and takes the rectangle's size, all at the guard's zoom
        // of 4: a rectangle of 100 by 22 gives 400 by 88 pixels. The factor 4 here must stay equal
        // to the guard's.
        const juce::Rectangle<int> area(juce::roundToInt(m * 4), juce::roundToInt(m * 4),
                                        juce::roundToInt(rect->width * 4), juce::roundToInt(rect->height * 4));
        // The selection is emptied for the snapshot and put back before the zoom is restored.
        pc.getSelectedBoxSet().setSelectedComponents({});
        image = bc->createComponentSnapshot(area, false, 1.0f);
        pc.setSelectedBoxes(selected);
    }
    // Done after the guard has ended, so that the old scroll position is applied at the old zoom.
    if (viewport)
        viewport->setReferencePosition(position);
    return surface_of(image);
}

}  // namespace kiv::patcherview

namespace {

// Turns an object of another class into null, which the functions called below answer with null or
// by doing nothing.
t_patcherview* as_view(object* view)
{
    return view && object_classname(view) == gensym("patcherview") ? reinterpret_cast<t_patcherview*>(view)
                                                                    : nullptr;
}

}  // namespace

extern "C" {

t_jsurface* patcherview_getexportimagesurface_ex(object* view, t_atom_long dpi, t_atom_long count, atom* boxes,
                                                 t_atom_long onlySelected, t_atom_long noFade, t_rect rect)
{
    using namespace kiv::patcherview;
    return view_getexportimagesurface_ex(as_view(view), dpi, count, boxes, onlySelected != 0, noFade != 0, rect);
}

void patcherview_doexportimage(object* view, symbol* filename, t_atom_long dpi, t_rect rect)
{
    kiv::patcherview::view_doexportimage(as_view(view), filename, dpi, rect);
}

t_jsurface* patcherview_getboximage(object* view, object* box, t_rect* rect)
{
    return kiv::patcherview::view_getboximage(as_view(view), box, rect);
}

}  // extern "C"
