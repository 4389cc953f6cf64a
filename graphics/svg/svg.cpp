// SVG handles: loading, size and drawing.
#include "svg/svg.h"

#include <cstring>

#include "context/context.h"
#include "imagefile/imagefile.h"
#include "kiv/fileops.h"
#include "kiv/juce_text.h"
#include "kiv/post.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "kiv/text.h"

using namespace kiv::graphics;

// Returns a handle to be released with jsvg_destroy, or null when the file can't be opened, read
// or parsed. Both routes end in markup_text and svg_from_text, so the same encoding and parsing
// rules hold for either kind of path.
t_jsvg* jsvg_create_from_file(const char* filename, short path)
{
    if (filename == nullptr)
        return nullptr;
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, filename, sizeof name);
    if (path > 0) {
        // A collective's file, read whole through the path layer.
        t_filehandle fh = nullptr;
        if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0)
            return nullptr;
        t_handle h = nullptr;
        const t_kiv_err err = sysfile_readtohandle(fh, &h);
        // Closed before the result is looked at, so a failed read does not leave the file open.
        sysfile_close(fh);
        if (err != 0 || h == nullptr) {
            sysmem_freehandle(h);
            return nullptr;
        }
        t_jsvg* svg = svg_from_text(markup_text(*h, static_cast<size_t>(sysmem_handlesize(h))));
        // The text was copied into a string for parsing, so the handle is no longer needed.
        sysmem_freehandle(h);
        return svg;
    }
    const std::string native = native_file_name(path, name, false);
    if (native.empty()) {
        // Only a name that can't be made native is reported here; a missing file just gives null.
        object_error(nullptr, "jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    const juce::File file(kiv::utf8_string(native.c_str()));
    if (!file.existsAsFile())
        return nullptr;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return nullptr;
    return svg_from_text(markup_text(static_cast<const char*>(bytes.getData()), bytes.getSize()));
}

t_jsvg* jsvg_create_from_xmlstring(const char* xmlstring)
{
    return xmlstring != nullptr ? svg_from_text(kiv::utf8_string(xmlstring)) : nullptr;
}

t_jsvg* jsvg_create_from_resource(const t_bundle* bundle, const char* resname)
{
    symbol* exts[] = {gensym("svg")};
    void* data = nullptr;
    unsigned long size = 0;
    jgraphics_get_resource_data(bundle, resname, 1, exts, &data, &size);
    if (data == nullptr || size == 0) {
        // The data is released on both routes, also when a pointer comes with a size of 0.
        sysmem_freeptr(data);
        return nullptr;
    }
    t_jsvg* svg = svg_from_text(markup_text(static_cast<const char*>(data), size));
    sysmem_freeptr(data);
    return svg;
}

void jsvg_destroy(t_jsvg* svg)
{
    // Drops one reference to the drawable. A holder that got it from jsvg_load_drawable keeps it
    // alive.
    delete svg;
}

void jsvg_get_size(t_jsvg* svg, double* width, double* height)
{
    // Zeroed first, so a null or empty handle reads as 0 by 0.
    if (width != nullptr)
        *width = 0;
    if (height != nullptr)
        *height = 0;
    if (svg == nullptr || svg->drawable == nullptr)
        return;
    // The size is measured from the origin to the far edges: bounds at (10, 20) of 90 by 30 give
    // 100 by 50, not 90 by 30.
    const juce::Rectangle<int> bounds = svg->drawable->getBounds();
    if (width != nullptr)
        *width = bounds.getRight();
    if (height != nullptr)
        *height = bounds.getBottom();
}

// Draws in the SVG's own coordinates through the context's transform, without fitting it to a
// rectangle as jgraphics_draw_jsvg does.
void jsvg_render(t_jsvg* svg, t_jgraphics* g)
{
    if (svg == nullptr || g == nullptr || svg->drawable == nullptr)
        return;
    const State& s = *g->state;
    if (juce::Graphics* gr = s.graphics())
        svg->drawable->draw(*gr, 1.0f, to_pixels(s));
}

void jgraphics_draw_jsvg(t_jgraphics* g, t_jsvg* svg, t_rect* r, int flags, double opacity)
{
    if (g == nullptr || svg == nullptr || r == nullptr || svg->drawable == nullptr || r->width == 0 || r->height == 0)
        return;
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    juce::Drawable& d = *svg->drawable;
    const juce::Rectangle<float> target(static_cast<float>(r->x), static_cast<float>(r->y),
                                        static_cast<float>(r->width), static_cast<float>(r->height));
    // No stretch flag, so proportions are kept: a 100 by 50 drawing in a 200 by 200 target is
    // scaled by 2 to 200 by 100, with 50 left above and below.
    const juce::RectanglePlacement centred(juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid);
    // Without this bit the extent of the drawn shapes is fitted and nothing is clipped.
    if ((flags & 2) == 0) {
        const juce::AffineTransform fit = centred.getTransformToFit(d.getDrawableBounds(), target);
        d.draw(*gr, static_cast<float>(opacity), fit.followedBy(s.base));
        return;
    }
    // Fitted to the view box and clipped to it.
    const auto* composite = dynamic_cast<const juce::DrawableComposite*>(&d);
    const juce::Rectangle<float> bounds = composite != nullptr ? composite->getContentArea() : d.getDrawableBounds();
    // Undoes the transforms and the clip below when the function returns.
    juce::Graphics::ScopedSaveState saved(*gr);
    gr->addTransform(s.base);
    // The transform added last applies first, so points go through the fit and then the base, as
    // with followedBy above.
    gr->addTransform(centred.getTransformToFit(bounds, target));
    // Set after both transforms, so the clip is in the drawing's own coordinates. Rounding
    // outwards keeps partly covered edge pixels.
    gr->reduceClipRegion(bounds.getSmallestIntegerContainer());
    d.draw(*gr, static_cast<float>(opacity), juce::AffineTransform());
}
