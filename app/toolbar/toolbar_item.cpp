/*
 * Shows one toolbar entry as a button whose behaviour comes from the command, menu or hosted
 * control registered under its name. The constructor resolves the name in that order and loads the
 * icons; painting recolours a copy of the icon to suit the state. mouseDown, the timer and mouseUp
 * tell a click from a long press before clicked or popupMenu acts. A click or an open menu can
 * delete the item, so both hold a weak reference and check it before touching members again.
 */
#include "toolbar/toolbar_item.h"

#include <cstdio>

#include "frame/patcher_frame_component.h"
#include "svg/remap.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/folders.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jsvg_juce.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/fileref.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"
#include "window/kiv_look_and_feel.h"
#include "kiv/juce_text.h"

// The toolkit's reading of a named colour pair (its header clashes with the menu model's).
void jcolor_getjucecolors(symbol* name, juce::Colour& color, juce::Colour& second);

namespace kiv::app {
namespace {

// The view's "paintovericon": command, window active, enabled, graphics, width, height.
using PaintOverIcon = void (*)(object*, symbol*, t_atom_long, void*, juce::Graphics*, double, double);

bool names_colour(symbol* s)
{
    // Null and the empty symbol both mean that no name was given; the constructor uses the same
    // test for icon names.
    return s && s->name[0] != '\0';
}

juce::Colour theme_or(const char* name, juce::Colour fallback)
{
    // Preset to the fallback, which stands if the lookup writes nothing.
    juce::Colour c = fallback;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

juce::String text_of(symbol* s)
{
    return s && s->name[0] ? kiv::utf8_string(s->name) : juce::String();
}

}  // namespace

PatcherToolbarItemComponent::PatcherToolbarItemComponent(PatcherToolbarComponent* toolbar, int itemId,
                                                         t_jtoolbaritem* item)
    : juce::ToolbarItemComponent(itemId, {}, true), item_(item), toolbar_(toolbar)
{
    symbol* iconName = nullptr;
    symbol* downIconName = nullptr;
    // A command wins over a menu of the same name, and a menu over a control.
    command_ = item ? jcommand_lookup(item->name) : nullptr;
    if (command_) {
        iconName = command_->icon;
        downIconName = command_->downicon;
        hidesCaptionOnClick_ = (command_->flags & JCOMMAND_HIDECAPTIONONCLICK) != 0;
        if (command_->flags & JCOMMAND_GLOWS)
            glow_ = std::make_unique<juce::GlowEffect>();
    } else if (t_jmenuobj* m = menu()) {
        iconName = m->icon;
        downIconName = m->downicon;
        hidesCaptionOnClick_ = true;
        // A plain menu opens on the press. One that runs a default command must wait for the
        // release, since a long press opens its menu instead.
        if (!(m->flags & JMENU_CLICKRUNSDEFAULT))
            setTriggeredOnMouseDown(true);
    } else if (t_jcontrol* control = item ? jcontrol_lookup(item->name) : nullptr) {
        if (control->classname)
            controlObject_ = static_cast<object*>(object_new_imp(gensym("nobox"), control->classname,
                                                                 static_cast<kiv::controls::ToolbarControlHost*>(this), control,
                                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        juce::Component* component = nullptr;
        // The control object answers by writing a component pointer through the argument; it stays
        // null if the object offers none.
        if (controlObject_)
            object_method(controlObject_, gensym("createcomponent"), &component);
        if (component) {
            // The item takes ownership of the component and later deletes it.
            controlComponent_.reset(component);
            addAndMakeVisible(component);
        }
    }
    if (names_colour(iconName))
        icon_ = createDrawableForIcon(iconName);
    if (names_colour(downIconName))
        downIcon_ = createDrawableForIcon(downIconName);
    // Kind 1 makes paintButtonArea draw the icon and makes the factory's refresh use the toggle
    // state.
    displayKind = 1;
}

PatcherToolbarItemComponent::~PatcherToolbarItemComponent()
{
    stopTimer();
    // The caption keeps a pointer to this item as its container, so it has to go first.
    hideCaption();
    // The component goes before the control object that created it.
    controlComponent_.reset();
    if (controlObject_)
        object_free(controlObject_);
    glow_.reset();
}

t_jmenuobj* PatcherToolbarItemComponent::menu() const
{
    // Looked up by name on each call rather than stored, so that popupMenu can notice when the
    // menu under this name has changed.
    return item_ && item_->name ? jmenu_lookup(item_->name) : nullptr;
}

std::unique_ptr<juce::Drawable> PatcherToolbarItemComponent::createDrawableForIcon(symbol* fileName)
{
    if (!fileName || !fileName->name[0])
        return nullptr;
    char name[MAX_FILENAME_CHARS] = "";
    // The file search receives a local copy, so the shared symbol's characters cannot be altered.
    std::snprintf(name, sizeof name, "%s", fileName->name);
    short folder = 0;
    // The interfaces folder takes precedence; only if the file is not there does the general file
    // search run, which also sets the folder.
    bool found = path_sysnameinpath("interfaces", &folder) == 0 && path_exists(folder, name) != 0;
    if (!found) {
        t_fourcc type = 0;
        found = locatefile_extended(name, &folder, &type, nullptr, 0) == 0;
    }
    if (!found)
        return nullptr;
    char absolute[MAX_PATH_CHARS] = "", native[MAX_PATH_CHARS] = "";
    if (path_topathname(folder, name, absolute) != 0 ||
        path_nameconform(absolute, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return nullptr;
    return jsvg_drawable_from_file(native);
}

object* PatcherToolbarItemComponent::getActivePatcherview()
{
    return toolbar_ ? toolbar_->getFrame().getActivePatcherview() : nullptr;
}

juce::Point<int> PatcherToolbarItemComponent::bottomLeftOnScreen() const
{
    // The lower left corner, where clicked tells the item's action that the button is.
    return localPointToGlobal(juce::Point<int>(0, getHeight()));
}

juce::String PatcherToolbarItemComponent::getCaption()
{
    const bool on = getToggleState();
    juce::String text;
    symbol* key = nullptr;
    if (command_) {
        // A toggled item uses its down caption. If the text for the current state is empty, the
        // label stands in for it.
        text = text_of(on ? command_->downcaption : command_->caption);
        if (text.isEmpty())
            text = text_of(command_->label);
        key = interface_lookupinsertobj(command_->message);
    } else if (t_jmenuobj* m = menu()) {
        text = text_of(on ? m->downcaption : m->caption);
        if (text.isEmpty())
            text = text_of(m->label);
        // A menu shows the key of its default command, as that is what a plain click runs.
        if (m->defaultcommand)
            key = interface_lookupinsertobj(m->defaultcommand);
    } else if (t_jcontrol* control = item_ ? jcontrol_lookup(item_->name) : nullptr) {
        text = text_of(control->label);
    }
    if (text.isEmpty() || !key)
        return text;
    // Thin spaces set the key off from its brackets: a text Lock with the key E becomes Lock, two
    // spaces, then E in brackets with a thin space on either side.
    const juce::String thin = juce::String::charToString(juce::juce_wchar(0x2009));
    return text + "  (" + thin + kiv::utf8_string(key->name) + thin + ")";
}

void PatcherToolbarItemComponent::updateCaption(t_jtoolbaritem* item, object* view)
{
    ToolbarCaptionComponent* caption = getCaptionComponent();
    // Only a caption that exists is refreshed; this does not create one.
    if (!caption)
        return;
    // A caption owner named by the view takes over the wording. If it supplies no text the present
    // one stays, and getCaption is not consulted.
    object* owner = view ? static_cast<object*>(object_attr_getobj(view, gensym("captionowner"))) : nullptr;
    if (owner && item) {
        const char* text = nullptr;
        object_method(owner, gensym("caption"), item->name, reinterpret_cast<void*>(t_atom_long(getToggleState())),
                      &text);
        if (text)
            caption->setText(kiv::utf8_string(text));
        return;
    }
    caption->setText(getCaption());
}

void PatcherToolbarItemComponent::showCaption()
{
    auto& frame = toolbar_->getFrame();
    juce::Colour text = theme_or("kivwindow_posttext", juce::Colours::white);
    // Gives the caption the colour of the icon. As in paintButtonArea, an item with a down icon
    // keeps the off colour, because the other icon already shows the state.
    if (command_)
        getTransformColor(text, (command_->checkstate != 0) && !downIcon_);
    else if (t_jcontrol* control = item_ ? jcontrol_lookup(item_->name) : nullptr; control && names_colour(control->color))
        jcolor_getjucecolor(control->color, text);
    const juce::Colour background = theme_colour("toolbar_background_active");
    // The edge lines are drawn only for a top toolbar, and only while container 0 or 1 has a bar.
    const bool sideLines = toolbar_->getPosition() == PatcherToolbarComponent::top &&
                           (frame.getContainer(0).getBar() || frame.getContainer(1).getBar());
    // Has to precede the show call below, which fetches the caption back from the container.
    setCaption(std::make_unique<ToolbarCaptionComponent>(this, getCaption(), getScreenBounds(), toolbar_->getPosition(),
                                                         frame.getScreenBounds(), text, background, sideLines));
    const auto now = juce::Time::getMillisecondCounter();
    // Moving on from a recent caption skips the first delay: a hide at 10000 ms and an entry at
    // 10200 show at once, an entry at 10300 waits. Zero counts as no earlier hide, and the
    // unsigned difference stays right when the counter wraps.
    const bool recent = toolbar_->lastCaptionHideTime != 0 &&
                        now - toolbar_->lastCaptionHideTime < juce::uint32(ToolbarCaptionComponent::followDelay);
    getCaptionComponent()->show(recent);
}

void PatcherToolbarItemComponent::mouseEnter(const juce::MouseEvent& e)
{
    juce::ToolbarItemComponent::mouseEnter(e);
    // No caption starts while the toolbar is animating or the user is resizing the window.
    if (getCaption().isNotEmpty() && isEnabled() && toolbar_->isWindowActive() && !toolbar_->isAnimating() &&
        !toolbar_->getFrame().userSizing)
        showCaption();
}

void PatcherToolbarItemComponent::mouseExit(const juce::MouseEvent& e)
{
    juce::ToolbarItemComponent::mouseExit(e);
    hideCaption();
    // Read by showCaption of the next item entered, which is why the time lives in the toolbar and
    // not here.
    toolbar_->lastCaptionHideTime = juce::Time::getMillisecondCounter();
}

void PatcherToolbarItemComponent::visibilityChanged()
{
    juce::ToolbarItemComponent::visibilityChanged();
    // A hidden item may get no mouseExit, so the caption is also taken down here.
    hideCaption();
}

void PatcherToolbarItemComponent::enablementChanged()
{
    juce::ToolbarItemComponent::enablementChanged();
    // The hosted control is a component of its own and has to be told of the new state.
    if (controlComponent_)
        controlComponent_->setEnabled(isEnabled());
    repaint();
}

void PatcherToolbarItemComponent::resized()
{
    juce::ToolbarItemComponent::resized();
    if (controlComponent_)
        controlComponent_->setBounds(getLocalBounds());
}

bool PatcherToolbarItemComponent::getToolbarItemSizes(int, bool, int& preferred, int& minimum, int& maximum)
{
    // A hosted control states its own lengths; other items share fixed ones, with more room when
    // text is shown.
    if (t_jcontrol* control = item_ ? item_->control : nullptr) {
        preferred = maximum = int(control->length);
        minimum = int(control->minlength);
    } else {
        preferred = toolbar_->getStyle() == juce::Toolbar::iconsWithText ? 34 : 29;
        minimum = 27;
        maximum = 37;
    }
    object* view = getActivePatcherview();
    if (!item_ || !view)
        return true;
    // The answer decides more than size: on false the toolkit leaves the item out of the layout.
    // Without an item or view the code above keeps it in.
    return object_method(view, gensym("toolbarcommandvisible"), item_->name, reinterpret_cast<void*>(1)) != nullptr;
}

void PatcherToolbarItemComponent::getTransformColor(juce::Colour& colour, bool on)
{
    if (on) {
        colour = theme_colour("toolbar_enabled_on");
        if (command_ && names_colour(command_->color))
            jcolor_getjucecolor(command_->color, colour);
    } else {
        colour = theme_colour("toolbar_enabled_off");
        if (command_ && names_colour(command_->color)) {
            // The off state uses the second colour of the named pair; first only receives the
            // other half and is dropped.
            juce::Colour first = colour;
            jcolor_getjucecolors(command_->color, first, colour);
        }
    }
}

juce::Rectangle<float> PatcherToolbarItemComponent::getContentCenterArea(float width, float height)
{
    // Zero means the item's own size, which is how mouseUp asks for the icon area; painting passes
    // explicit sizes, as the drag image differs from the item.
    const float w = width > 0 ? width : float(getWidth());
    const float h = height > 0 ? height : float(getHeight());
    return juce::Rectangle<float>(iconSize_, iconSize_).withCentre({w / 2, h / 2});
}

void PatcherToolbarItemComponent::applyGlow(juce::Graphics& g, juce::Drawable* drawable, int width, int height,
                                            juce::Colour colour)
{
    // The icon is first drawn into an image at physical resolution, so the glow stays sharp on
    // dense displays. At scale 2 a 29 by 30 area becomes a 58 by 60 image.
    const float s = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    juce::Image image(juce::Image::ARGB, std::max(1, int(float(width) * s)), std::max(1, int(float(height) * s)), true);
    {
        juce::Graphics ig(image);
        ig.addTransform(juce::AffineTransform::scale(s));
        drawable->drawWithin(ig, getContentCenterArea(float(width), float(height)), juce::RectanglePlacement::centred, 1.0f);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        // Shrinks the image back to logical size; the saved state undoes this before the icon is
        // drawn once more.
        g.addTransform(juce::AffineTransform::scale(1.0f / s));
        if (!glow_)
            glow_ = std::make_unique<juce::GlowEffect>();
        glow_->setGlowProperties(3.9f, colour);
        glow_->applyEffect(image, g, s, 0.2f);
    }
    // The icon goes over its own glow, which would otherwise blur its edges.
    drawable->drawWithin(g, getContentCenterArea(float(width), float(height)), juce::RectanglePlacement::centred, 1.0f);
    lastGlowed = true;
}

bool PatcherToolbarItemComponent::clickWillTriggerPopup()
{
    if (!command_ || !(command_->flags & JCOMMAND_POPUP))
        return false;
    // Without the box restriction the popup flag alone decides; with it, the active patcher's
    // class namespace must be box.
    if (!(command_->flags & JCOMMAND_POPUPINBOXPATCHERS))
        return true;
    object* view = getActivePatcherview();
    object* patcher = view ? static_cast<object*>(object_attr_getobj(view, gensym("patcher"))) : nullptr;
    return patcher && object_attr_getsym(patcher, gensym("classnamespace")) == gensym("box");
}

void PatcherToolbarItemComponent::paintButtonArea(juce::Graphics& g, int width, int height, bool, bool)
{
    lastGlowed = lastTriangle = false;
    // Items without an icon, such as hosted controls, paint nothing here, and the view's overlay
    // is not asked for either.
    if (displayKind != 1 || !icon_)
        return;
    bool on = getToggleState();
    juce::Drawable* drawable = icon_.get();
    // The down icon itself shows the state, so it is drawn in the off colour; clearing on also
    // keeps the glow away.
    if (on && downIcon_) {
        drawable = downIcon_.get();
        on = false;
    }
    const bool active = toolbar_->isWindowActive();
    const juce::Colour b = theme_colour(active ? "toolbar_background_active" : "toolbar_background_inactive");
    juce::Colour f;
    if (!isEnabled())
        f = theme_colour(active ? "toolbar_disabled_active" : "toolbar_disabled_inactive");
    else
        getTransformColor(f, on);
    lastForeground = f;
    lastBackground = b;
    // Icons are drawn in black and white as placeholders: black becomes the foreground and white
    // the toolbar background. The colours go into a copy, so the loaded icon can be recoloured on
    // the next paint.
    graphics::DrawableRemapper remapper(drawable);
    remapper.setMapColor(juce::Colours::black, f);
    remapper.setMapColor(juce::Colours::white, b);
    auto copy = remapper.createRemappedCopy();
    if (!copy)
        return;
    if (isEnabled() && on && command_ && (command_->flags & JCOMMAND_GLOWS))
        applyGlow(g, copy.get(), width, height, f);
    else
        copy->drawWithin(g, getContentCenterArea(float(width), float(height)), juce::RectanglePlacement::centred, 1.0f);
    if (clickWillTriggerPopup()) {
        // A small triangle at the bottom edge points down to hint at the popup. At 30 by 32, u is
        // 4 and the corners are (15, 32), (11, 28) and (19, 28).
        const float u = float(height - 16) * 0.25f, w2 = float(width) / 2, h = float(height);
        juce::Path p;
        p.addTriangle(w2, h, w2 - u, h - u, w2 + u, h - u);
        g.setColour(f);
        g.fillPath(p);
        lastTriangle = true;
    }
    // Comes last so that the view draws on top of the icon and triangle.
    if (command_ && (command_->flags & JCOMMAND_PAINTOVERICON))
        if (object* view = getActivePatcherview())
            // Width and height are doubles: the method is called through its own signature.
            if (auto* paint = reinterpret_cast<PaintOverIcon>(
                    reinterpret_cast<void (*)()>(zgetfn(view, gensym("paintovericon")))))
                paint(view, command_->message, active, reinterpret_cast<void*>(t_atom_long(isEnabled())), &g,
                      double(width), double(height));
}

void PatcherToolbarItemComponent::clicked()
{
    // The open menu keeps handling events, so another click can arrive before popupMenu has
    // returned.
    if (popupShowing_ || !item_)
        return;
    object* view = getActivePatcherview();
    object* w = patcherview_get_window(view);
    const auto p = bottomLeftOnScreen();
    if (hidesCaptionOnClick_)
        hideCaption();
    juce::WeakReference<PatcherToolbarItemComponent> self(this);
    // Copied to a local because reading the member would need this item to be alive still.
    PatcherToolbarComponent* toolbar = toolbar_;
    t_jmenuobj* m = menu();
    // An item with a menu runs its action directly only if a click is meant to run the default
    // command; otherwise the menu opens.
    if (!m || (m->flags & JMENU_CLICKRUNSDEFAULT))
        jtoolbaritem_processclick(item_, w, view, 0, p.x, p.y);
    else
        popupMenu(view);
    // The click may have rebuilt the toolbar and deleted this item.
    if (self && toolbar->getFactory())
        toolbar->updateItems();
}

void PatcherToolbarItemComponent::mouseDown(const juce::MouseEvent& e)
{
    downScreenPosition_ = e.getScreenPosition();
    downPosition_ = e.getPosition();
    // A popup click neither presses the button nor starts the timer; the toolbar's edit listener
    // answers it.
    if (e.mods.isPopupMenu())
        return;
    pressPending_ = longPressFired_ = false;
    // Only a menu whose click runs a default command needs the long press, which is its way to
    // open.
    if (t_jmenuobj* m = menu(); m && (m->flags & JMENU_CLICKRUNSDEFAULT) && isEnabled()) {
        pressPending_ = true;
        startTimer(longPressDelay);
    }
    juce::ToolbarItemComponent::mouseDown(e);
}

void PatcherToolbarItemComponent::timerCallback()
{
    // The timer repeats by default, while a press should open the menu once.
    stopTimer();
    // Set before the menu opens, so that the release of this press is recognised however late it
    // arrives.
    longPressFired_ = true;
    if (!pressPending_)
        return;
    // popupMenu updates and shows the menu once; letting the click handler pop it up as well
    // would open it twice.
    popupMenu(getActivePatcherview());
}

void PatcherToolbarItemComponent::mouseUp(const juce::MouseEvent& e)
{
    hideCaption();
    // The long press has already opened the menu. Returning before the toolkit's handler keeps the
    // release from counting as a click and running the default command too.
    if (pressPending_ && longPressFired_) {
        pressPending_ = false;
        return;
    }
    if (juce::DragAndDropContainer* dnd = dragContainer(); dnd && dnd->isDragAndDropActive()) {
        // During a drag, a release away from the icon is a drop and not a click.
        if (!getContentCenterArea(0, 0).contains(e.position))
            return;
    }
    // A release before the delay is an ordinary click, so the menu must not open afterwards.
    stopTimer();
    pressPending_ = false;
    // The click may rebuild the toolbar and delete this item: nothing may follow it.
    juce::ToolbarItemComponent::mouseUp(e);
}

void PatcherToolbarItemComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled() || !command_ || !(command_->flags & JCOMMAND_DRAGOUT)) {
        juce::ToolbarItemComponent::mouseDrag(e);
        return;
    }
    if (popupShowing_)
        return;
    if (pressPending_) {
        // Small movements within the button keep the long press alive; leaving it gives the press
        // up and lets a drag begin.
        if (getLocalBounds().contains(e.getPosition()))
            return;
        pressPending_ = false;
    }
    if (!e.mouseWasDraggedSinceMouseDown())
        return;
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, reinterpret_cast<object*>(command_), nullptr);
    // The drag travels as a string; an empty one would give a drop target nothing to read, so no
    // drag starts.
    const juce::String description = kiv::utf8_string(jdrag_tostring(drag));
    auto* dnd = dragContainer();
    if (description.isEmpty() || !dnd || dnd->isDragAndDropActive())
        return;
    // Puts the 24 pixel image's centre where the item's centre is. Grabbing a 30 pixel wide item
    // at x 20 gives -(20 - 15) - 12 = -17, so the image centre lies 5 pixels left of the pointer,
    // like the item's.
    const juce::Point<int> offset(-(e.x - getWidth() / 2) - 12, -(e.y - getHeight() / 2) - 12);
    dnd->startDragging(description, this, juce::ScaledImage(createDragImage()), true, &offset, &e.source);
}

juce::DragAndDropContainer* PatcherToolbarItemComponent::dragContainer()
{
    if (auto* dnd = juce::DragAndDropContainer::findParentDragContainerFor(this))
        return dnd;
    // The toolbar is no child of the patcher component, which carries the drags of the window.
    return toolbar_ ? dynamic_cast<juce::DragAndDropContainer*>(toolbar_->getFrame().getActivePatcherComponent())
                    : nullptr;
}

juce::Image PatcherToolbarItemComponent::createDragImage()
{
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    {
        // The inner scope ends the drawing context, and with it the drawing, before the alpha of
        // the finished pixels is changed.
        juce::Graphics g(image);
        g.fillAll(juce::Colour(83, 88, 95));
        paintButtonArea(g, 24, 24, false, false);
    }
    image.multiplyAllAlphas(0.9f);
    return image;
}

void PatcherToolbarItemComponent::popupMenu(object* view)
{
    t_jmenuobj* m = menu();
    if (!m)
        return;
    // The menu is brought up to date for this view before the popup is built from it.
    jmenu_update(m, view);
    jmenu_invalidate(m, view);
    t_jpopupmenu* popup = jtoolbar_makepopup(m);
    popupShowing_ = true;
    juce::WeakReference<PatcherToolbarItemComponent> self(this);
    PatcherToolbarComponent* toolbar = toolbar_;
    // Marks the default command as on while the menu is open; the refresh that follows carries
    // this to the buttons.
    if (m->defaultcommand)
        jmenu_command_setstate(m->defaultcommand, 1);
    toolbar->updateItems();
    // The menu opens towards the window: below a top toolbar, above at the other positions.
    const bool below = toolbar->getPosition() == PatcherToolbarComponent::top;
    const auto r = getScreenBounds();
    const t_rect screen{double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
    const int result = s_popup ? s_popup(*this, popup, below, r)
                       : below ? jpopupmenu_popup_belowrect(popup, 0, screen)
                               : jpopupmenu_popup_aboverect(popup, 0, screen);
    jpopupmenu_destroy(popup);
    if (m->defaultcommand)
        jmenu_command_setstate(m->defaultcommand, 0);
    // Closing the window while the menu was open deletes this item, and may free the view and
    // the menu: the choice is then dropped.
    if (!self)
        return;
    popupShowing_ = false;
    toolbar->updateItems();
    // A result below 1 means nothing was chosen. The refresh and the time spent open may have
    // changed things, so the choice runs only if this item still has the same menu and the same
    // view is active.
    if (result >= 1 && self && menu() == m && getActivePatcherview() == view)
        jmenu_processitem(m, result, patcherview_get_window(view));
}

}  // namespace kiv::app
