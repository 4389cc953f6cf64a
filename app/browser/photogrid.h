// The "photogrid" box: the results of a browser query as a scrolling grid of square tiles,
// pulled one at a time from the box's controller; without a controller it shows files added by
// name or dropped. Its view (one per patcher view) is a viewport of tiles.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/photogrid_selection.h"
#include "kiv/jbox.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jrgba.h"
#include "kiv/qelem.h"

t_kiv_err photogrid2_initclass();

namespace kiv::graphics {
class DrawableRemapper;
}

namespace kiv::app::browser {

class PhotoGrid2Component;
class PhotoGrid2ContentComponent;
class Photo2Component;

struct t_photogrid2 {
    t_jbox b;
    PhotoGrid2Component* grid;  // the view of the last "newpatcherview", null before
    object* visible_view;
    object* controller;
    symbol* controllername;
    object* imagesupplier;
    t_jrgba bgcolor;
    t_jrgba imagebgcolor;
    t_atom_long result_count;
    t_atom_long next_result;
    t_qelem* loading_step;
    symbol* kind;
    t_atom_long itemsize;
    char centeringmode;
    char scalingmode;
    char playpreview;
    char readpending;
    char multiselect;
    // The grid view of each patcher view; the box owns them (the box view does not).
    std::map<object*, std::unique_ptr<PhotoGrid2Component>>* views;
};

// The viewport of one patcher view; owns its content.
class PhotoGrid2Component : public juce::Viewport {
public:
    PhotoGrid2Component(t_photogrid2* box, object* patcherview);
    ~PhotoGrid2Component() override;
    PhotoGrid2ContentComponent& content() { return *content_; }
    void resized() override;
    void mouseMove(const juce::MouseEvent&) override {}
    void mouseEnter(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}

private:
    t_photogrid2* box_;
    PhotoGrid2ContentComponent* content_;
};

// The tiles in square cells, row by row, with their selection.
class PhotoGrid2ContentComponent : public juce::Component {
public:
    PhotoGrid2ContentComponent(t_photogrid2* box, object* patcherview);
    ~PhotoGrid2ContentComponent() override;

    t_photogrid2* box() const { return box_; }
    int columns() const { return columns_; }
    void setColumns(int columns) { columns_ = columns; }
    int tileCount() const { return static_cast<int>(tiles_.size()); }
    Photo2Component* tile(int index) const;
    TileSelection& selection() { return selection_; }
    int previewingIndex() const { return previewing_; }

    // A new tile for a file, owned by this content; resultIndex -1 stands for its grid position.
    Photo2Component* addItem(const juce::String& name, short path, int resultIndex = -1);
    // A tile kept elsewhere (the tile cache) listed again at the end of the grid.
    void addCachedTile(Photo2Component* tile, int resultIndex);
    // Takes every tile out of the grid (the owned ones are deleted), clears the selection.
    void clearTiles();
    // A listed tile is being deleted elsewhere (the cache at shutdown): it is listed no more.
    void forgetTile(Photo2Component* tile);

    bool getImage(int resultIndex, const juce::String& name, short path, int width, int height, juce::Image& out);
    juce::Image rescaleImagePreservingSquareness(const juce::Image& source, int width, int height) const;
    void getInfoText(int resultIndex, juce::String& title, juce::String& second);
    // Fills the menu with the controller's items (ids from 1); false when it gives none.
    bool getContextMenu(int resultIndex, t_jpopupmenu* menu);
    void playPreview(int index, const juce::String& name, short path, bool play);
    void selectItemsBasedOnModifierKeys(int index, juce::ModifierKeys mods, bool mouseUp);
    void setSelectedItems(const juce::SparseSet<int>& selection);
    juce::String getDragDescriptionForSelectedItems();
    juce::Image getDragImageForSelectedItems(int index, juce::Point<int>& offset);
    // Sends the box a message with pointer-sized arguments.
    void tellBox(const char* message, void* a = nullptr, void* b = nullptr, void* c = nullptr);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void listTile(Photo2Component* tile, int resultIndex);

    t_photogrid2* box_;
    object* patcherview_;
    int columns_ = 2;
    std::vector<Photo2Component*> tiles_;
    std::vector<std::unique_ptr<Photo2Component>> owned_;
    TileSelection selection_;
    int previewing_ = -1;
};

// One tile: a thumbnail with its title and play button while hovered.
class Photo2Component : public juce::Component, private juce::Timer {
public:
    Photo2Component(PhotoGrid2ContentComponent* content, int index, const juce::String& name, short path);
    ~Photo2Component() override;

    // Where the tile is listed now: its content, grid position and the controller's result index.
    void place(PhotoGrid2ContentComponent* content, int index, int resultIndex);
    // Its content let go of it.
    void detach();
    int index() const { return index_; }
    int resultIndex() const { return result_; }
    const juce::String& name() const { return name_; }
    short path() const { return path_; }
    bool isSvg() const { return svg_; }
    bool hasNoImage() const { return noimage_; }
    bool isPlaying() const { return playing_; }
    float overlayLevel() const { return overlay_; }
    void stopPreview() { started_ = playing_ = false; }
    void setPlaying(bool on) { playing_ = on; }

    juce::Image getDragImage();
    juce::String getDragSourceDescription();

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // Inside the play/pause button's hit area.
    bool overButton(juce::Point<int> p) const;

private:
    void timerCallback() override;
    void drawSVG(juce::Graphics& g);
    void drawBogus(juce::Graphics& g);
    void drawTitle(juce::Graphics& g, juce::Colour colour);
    void drawPlayPause(juce::Graphics& g);

    PhotoGrid2ContentComponent* content_;
    int index_;
    int result_;
    bool down_ = false;
    bool dragStarted_ = false;
    juce::String name_;
    short path_;
    juce::Image thumbnail_;
    bool noimage_ = false;
    bool svg_;
    bool hover_ = false;
    bool started_ = false;
    bool playing_ = false;
    bool previewEnabled_;
    bool overButton_ = false;
    float overlay_ = 0;
    float step_ = 0;
    std::shared_ptr<juce::Drawable> drawable_;
    std::unique_ptr<kiv::graphics::DrawableRemapper> remapper_;
};

// A long as one pointer-sized argument of a message.
inline void* photogrid_word(t_atom_long v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// The tiles made while loading results, kept across refreshes by the file's full path; deleted
// when the toolkit shuts down.
Photo2Component* photogrid_cached_tile(const std::string& path);
void photogrid_cache_tile(const std::string& path, std::unique_ptr<Photo2Component> tile);
void photogrid_make_tile_cache();

// The grid view the box made for the patcher view, or null (for tests and the view's owner).
PhotoGrid2Component* photogrid_view_of(object* box, object* patcherview);

}  // namespace kiv::app::browser
