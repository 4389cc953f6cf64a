// The photo face of a drag list: a grid of square photos of the owner's items (each item's
// image file, or what the owner paints), whose mouse events go to the owner.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/draglist.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/placed_tooltip.h"

namespace kiv::app::playlist {

class PhotoGridContentComponent;

// One square cell of the grid. It shows its image file through a thumbnail or leaves the painting
// to the owner, and reports the mouse under its index.
class PhotoComponent : public juce::Component, public juce::TooltipClient, public kiv::toolkit::PlacedTooltipClient {
public:
    PhotoComponent(PhotoGridContentComponent& content, object* owner, int index, const juce::String& name,
                   short pathId);
    ~PhotoComponent() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    juce::String getTooltip() override { return name; }
    void updateTooltipBounds(const juce::String& tip, juce::Point<int> mouse, juce::Rectangle<int> area,
                             juce::Rectangle<int>& bounds) override;

    int getIndex() const { return index; }
    short getPathId() const { return pathId; }
    // True before the first paint as well, while the image is still a surface; false when no image
    // was loaded.
    bool hasImage() const { return surface != nullptr || thumbnail.isValid(); }

private:
    void tell(const char* message, const juce::MouseEvent& e);
    // The content owns this photo, so the reference outlives it.
    PhotoGridContentComponent& content;
    // Owned here from loading until paint has made the thumbnail, then null.
    t_jsurface* surface = nullptr;
    object* owner;
    // Place in the content's photos; mouseDrag sets it to -1 for a moment while it draws the drag
    // picture.
    int index;
    bool mouseIsDown = false;
    bool dragging = false;
    // Set by the first drag attempt of a press and cleared by the next mouseDown.
    bool dragAsked = false;
    juce::String name;
    short pathId;
    // Keeps the size it was given at its first paint.
    juce::Image thumbnail;
    // Width of the clip at the last owner paint, 0 until then; goes to the owner with each mouse
    // event.
    double lastPaintedWidth = 0;
};

// Holds the photos, places them and keeps the single highlight. Photos reach the holder and the
// patcher view through it.
class PhotoGridContentComponent : public juce::Component {
public:
    PhotoGridContentComponent(object* holder, object* owner, object* patcherview);

    PhotoComponent* addItem(const juce::String& name, short pathId);
    void clear();
    void handleMouse(int index, bool down);
    juce::String getDragDescriptionForPhoto(int index);
    void layout(int width);
    void resized() override;

    int getColumns() const { return columns; }
    int getHighlighted() const { return highlighted; }
    int getNumPhotos() const { return photos.size(); }
    // Null for an index out of range, as OwnedArray answers.
    PhotoComponent* getPhoto(int i) const { return photos[i]; }
    object* getHolder() const { return holder; }
    object* getPatcherView() const { return patcherview; }

private:
    object* holder;
    object* owner;
    object* patcherview;
    // Non-zero from the start, because addItem calls resized, which divides by it, before the
    // first layout.
    int columns = 2;
    juce::OwnedArray<PhotoComponent> photos;
    int highlighted = -1;
};

// The scrolling frame around the content. With a null owner regenerateContent does nothing, so the
// grid gets no photos from it.
class PhotoGridComponent : public kiv::controls::DragGridView {
public:
    PhotoGridComponent(object* holder, object* owner, object* patcherview);

    void regenerateContent() override;
    void resized() override;
    // Sizes the content for the viewport's width and lays the photos out.
    void layoutContent();

    PhotoGridContentComponent& getContent() { return *content; }
    juce::Viewport& getViewport() { return viewport; }
    object* getHolder() const { return holder; }
    object* getOwner() const { return owner; }
    object* getPatcherView() const { return patcherview; }

private:
    juce::Viewport viewport;
    PhotoGridContentComponent* content;  // owned by the viewport
    object* holder;
    object* owner;
    object* patcherview;
};

// Columns for a viewport width, and the content's height for the photos in them.
int photo_columns(int width);
// columns must not be 0; photo_columns gives at least 2.
int photo_content_height(int width, int columns, int photos);

}  // namespace kiv::app::playlist
