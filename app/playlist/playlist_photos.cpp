/*
 * Builds and runs a scrolling grid of square photos. regenerateContent asks the owner for its
 * items and adds a photo for each, with an image file or empty; layoutContent then passes the
 * viewport's width down, which sets the columns, the content's height and each photo's cell. A
 * photo sends its mouse events to the owner first, while presses and releases also reach the
 * holder. Either call could rebuild the grid and delete the photo, so handlers that go on after a
 * call test a SafePointer before touching members.
 */
#include "playlist/playlist_photos.h"

#include <cmath>
#include <cstring>

#include "kiv/fileref.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics_image.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatcherview.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "overlays/box_hints.h"
#include "playlist/playlist_owner.h"

namespace kiv::app::playlist {

// A width of 239 gives 2 columns, 240 gives 3 and 400 gives 5. The result is at least 2, so
// callers can divide by it.
int photo_columns(int width)
{
    return (width < 101 || width / 80 < 3) ? 2 : width / 80;
}

// Rows are rounded up and are as high as a column is wide, with a minimum of 100 for the total.
// Seven photos in 3 columns at width 240 make 3 rows of 80, so 240; one photo in 2 columns at
// width 150 makes 75, raised to 100.
int photo_content_height(int width, int columns, int photos)
{
    const int rows = photos / columns + (photos % columns != 0 ? 1 : 0);
    const int height = static_cast<int>(static_cast<double>(width) / columns * rows);
    return height <= 100 ? 100 : height;
}

// --- a photo

PhotoComponent::PhotoComponent(PhotoGridContentComponent& content, object* owner, int index, const juce::String& name,
                               short pathId)
    : content(content), owner(owner), index(index), name(name), pathId(pathId)
{
    if (name.isNotEmpty())
        surface = jgraphics_image_surface_create_from_file(name.toRawUTF8(), pathId);
}

PhotoComponent::~PhotoComponent()
{
    if (surface)
        jgraphics_surface_destroy(surface);
}

void PhotoComponent::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    object* view = content.getPatcherView();
    if (owner && !surface) {
        const juce::Rectangle<int> clip = g.getClipBounds();
        const double cw = clip.getWidth(), ch = clip.getHeight();
        t_jgraphics* jg = jgraphics_create_internal(g, juce::AffineTransform(), cw, ch);
        if (has_method(owner, "paintphoto")) {
            // The view holds jg just for the owner's call and is cleared before jg is destroyed,
            // so it keeps no stale context.
            patcherview_set_jgraphics(view, jg);
            jgraphics_save(jg);
            g.reduceClipRegion(0, 0, clip.getWidth(), clip.getHeight());
            jgraphics_new_path(jg);
            call_paint(owner, "paintphoto", view, index, 0, cw, ch);
            jgraphics_new_path(jg);
            jgraphics_restore(jg);
            patcherview_set_jgraphics(view, nullptr);
        }
        jgraphics_destroy(jg);
        lastPaintedWidth = cw;
    }
    if (!thumbnail.isValid()) {
        if (!surface || w <= 2 || h <= 2)
            return;
        // Scaled once, at the first paint with room for it, less a one-pixel margin on each side:
        // a cell of 80 gives a 78 by 78 thumbnail. The full-size surface is then released, and
        // later paints stretch the thumbnail to the current size.
        thumbnail = jgraphics_image_from_surface(surface).rescaled(w - 2, h - 2, juce::Graphics::mediumResamplingQuality);
        jgraphics_surface_destroy(surface);
        surface = nullptr;
    }
    g.drawImage(thumbnail, 1, 1, w - 2, h - 2, 0, 0, thumbnail.getWidth(), thumbnail.getHeight());
    if (index == content.getHighlighted()) {
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawRect(0, 0, static_cast<int>(w - 1.5), static_cast<int>(h - 1.5), 3);
    }
}

void PhotoComponent::tell(const char* message, const juce::MouseEvent& e)
{
    OwnerMouse mouse = owner_mouse(e, lastPaintedWidth);
    send_mouse(owner, message, index, mouse);
}

void PhotoComponent::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PhotoComponent> alive(this);
    if (owner)
        tell("photomousedown", e);
    if (!alive)
        return;
    mouseIsDown = true;
    dragAsked = false;
    content.handleMouse(index, true);
    if (alive)
        repaint();
}

void PhotoComponent::mouseUp(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PhotoComponent> alive(this);
    if (owner)
        tell("photomouseup", e);
    if (!alive)
        return;
    mouseIsDown = false;
    // Goes straight to the holder with 0 for a release, the message handleMouse would send with
    // down false.
    if (content.getNumPhotos() > 0)
        object_method(content.getHolder(), gensym("mouse"), static_cast<long>(index), 0L);
    if (!alive)
        return;
    dragging = false;
    repaint();
}

void PhotoComponent::mouseEnter(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PhotoComponent> alive(this);
    if (owner)
        tell("photomouseenter", e);
    if (!alive)
        return;
    mouseIsDown = false;
    repaint();
}

void PhotoComponent::mouseExit(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PhotoComponent> alive(this);
    if (owner)
        tell("photomouseexit", e);
    if (!alive)
        return;
    mouseIsDown = false;
    repaint();
}

void PhotoComponent::mouseMove(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PhotoComponent> alive(this);
    if (owner)
        tell("photomousemove", e);
    if (!alive)
        return;
    mouseIsDown = false;
    repaint();
}

void PhotoComponent::mouseDrag(const juce::MouseEvent& e)
{
    // With an owner the drag is the owner's affair; the picture drag below serves a grid without
    // one.
    if (owner) {
        tell("photomousedrag", e);
        return;
    }
    // Asks once per press, and not before the mouse has moved far enough for the toolkit to count
    // it as a drag.
    if (dragAsked || !e.mouseWasDraggedSinceMouseDown())
        return;
    dragAsked = true;
    const juce::String description = content.getDragDescriptionForPhoto(index);
    if (description.isEmpty())
        return;
    dragging = true;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container)
        return;
    const int side = getHeight();
    // Cells are square, so the height serves both ways; a side of 0 becomes 1 because an image
    // needs at least one pixel.
    juce::Image picture(juce::Image::ARGB, std::max(side, 1), std::max(side, 1), true);
    {
        juce::Graphics g(picture);
        const int shown = index;
        index = -1;  // painted without the highlight
        paintEntireComponent(g, false);
        index = shown;
    }
    picture.multiplyAllAlphas(0.6f);
    // The offset runs from the mouse to the picture's corner: a photo grabbed at (10, 20) gives
    // (-10, -20), so the picture starts out exactly over the photo.
    const juce::Point<int> offset = -e.getPosition();
    container->startDragging(description, this, juce::ScaledImage(picture, 1.0), true, &offset);
}

// bounds comes in with the tip's size and goes out with its place, worked out from the photo's own
// screen area and not from the mouse.
void PhotoComponent::updateTooltipBounds(const juce::String&, juce::Point<int>, juce::Rectangle<int> area,
                                         juce::Rectangle<int>& bounds)
{
    bounds = kiv::patcherview::place_tooltip(getScreenBounds(), {bounds.getWidth(), bounds.getHeight()}, area);
}

// --- the grid's content

PhotoGridContentComponent::PhotoGridContentComponent(object* holder, object* owner, object* patcherview)
    : holder(holder), owner(owner), patcherview(patcherview)
{
}

// The new photo's index is the array's size before it is added, so index and place in photos
// match. The array owns the photo; the returned pointer is good until clear.
PhotoComponent* PhotoGridContentComponent::addItem(const juce::String& name, short pathId)
{
    auto* photo = new PhotoComponent(*this, owner, photos.size(), name, pathId);
    addAndMakeVisible(photo);
    photos.add(photo);
    resized();
    repaint();
    return photo;
}

void PhotoGridContentComponent::clear()
{
    photos.clear();
    highlighted = -1;
}

void PhotoGridContentComponent::handleMouse(int index, bool down)
{
    if (photos.isEmpty())
        return;
    if (down) {
        // The old photo is repainted to lose its frame, the new one to gain it. The range test
        // covers -1, which means no highlight.
        if (highlighted >= 0 && highlighted < photos.size())
            photos[highlighted]->repaint();
        highlighted = index;
        if (highlighted >= 0 && highlighted < photos.size())
            photos[highlighted]->repaint();
    }
    // Comes last: the holder could rebuild the grid, and nothing of the content is used after.
    object_method(holder, gensym("mouse"), static_cast<long>(index), static_cast<long>(down ? 1 : 0));
}

juce::String PhotoGridContentComponent::getDragDescriptionForPhoto(int index)
{
    // Stays null when the holder has nothing to drag; the empty string returned then makes
    // mouseDrag give up.
    object* item = nullptr;
    object_method(holder, gensym("getdrag"), static_cast<long>(index), &item);
    if (!item)
        return {};
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, item, nullptr);
    return juce::String(jdrag_tostring(drag));
}

void PhotoGridContentComponent::layout(int width)
{
    columns = photo_columns(width);
    // columns must be set first, since resized divides by it. setSize calls resized just when the
    // size changes, so the call below covers an unchanged size.
    setSize(width, photo_content_height(width, columns, photos.size()));
    resized();
}

void PhotoGridContentComponent::resized()
{
    // Whole pixels: a width of 250 in 3 columns gives cells of 83 with 1 pixel left over, and
    // photo 4 lands at (83, 83).
    const int cell = getWidth() / columns;
    for (int i = 0; i < photos.size(); ++i)
        photos[i]->setBounds((i % columns) * cell, (i / columns) * cell, cell, cell);
}

// --- the grid

PhotoGridComponent::PhotoGridComponent(object* holder, object* owner, object* patcherview)
    : viewport(""), content(new PhotoGridContentComponent(holder, owner, patcherview)), holder(holder), owner(owner),
      patcherview(patcherview)
{
    viewport.setViewedComponent(content, true);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
    regenerateContent();
}

void PhotoGridComponent::regenerateContent()
{
    if (!owner)
        return;
    content->clear();
    const long count = ask_number(owner, "getnumitems");
    for (long i = 0; i < count; ++i) {
        auto* source = static_cast<symbol*>(object_method(owner, gensym("getitem_source"), i));
        if (!source || call_photomanagecontent(owner) != 0) {
            // The owner paints it (or gave no path): an empty photo.
            content->addItem({}, 0);
        } else {
            short path = 0;
            char filename[MAX_PATH_CHARS] = "";
            if (path_frompathname(source->name, &path, filename) != 0) {
                // The name did not resolve as a path, so it is searched for as it stands. strncpy
                // adds no terminator to a longer name, hence the one set at 511.
                std::strncpy(filename, source->name, 511);
                filename[511] = '\0';
                t_fourcc type = 0;
                if (locatefile_extended(filename, &path, &type, nullptr, 0) != 0)
                    path = 0;
            }
            content->addItem(juce::String(juce::CharPointer_UTF8(filename)), path);
        }
        layoutContent();
    }
    // Needed for an empty list, where the loop sized nothing.
    layoutContent();
}

void PhotoGridComponent::resized()
{
    // The viewport comes first, because layoutContent reads its width.
    viewport.setBounds(getLocalBounds());
    layoutContent();
}

void PhotoGridComponent::layoutContent()
{
    content->layout(viewport.getWidth());
}

}  // namespace kiv::app::playlist
