// The colour cell of data views and its "colorcomponentproxy", which hears the hidden colour
// well and the popup and hands what they announce to the cell.
#include <cstdio>

#include "classes/method_call.h"
#include "colour/colorwell_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorcell.h"
#include "kiv/jcolorpopup.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jdrag.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jnewobject.h"
#include "kiv/jrgba_juce.h"
#include "kiv/jstylefill.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/juce_text.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

// popUpColourSelector refuses to open within this time of the popup's hiding, so the click that
// dismissed it does not bring it straight back. Hidden at 10000, a click at 10200 is ignored and
// one at 10500 opens it.
constexpr double kReopenGuardMs = 500;
// The longest form of a cell value, the dynamic colour that readDynamic takes apart.
constexpr long kMaxValueAtoms = 12;

kivclass* s_proxy_class = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Stands in for the cell as an object that can be attached to the well and the popup and can
// receive their messages; the cell itself is a toolkit component. The cell creates and frees it.
struct t_colorcomponentproxy {
    object ob;
    // Null before the cell has set it and after the cell's destructor has cleared it; messages are
    // then dropped.
    ColorCustomComponent* cell;
    // When the popup last hid, in milliseconds; 0 before the first time.
    double closetime;
    // Set between the well's begin and end messages, while colour changes belong to one edit.
    char intransaction;
    // Set when the popup has gone by itself; a click on the screen then leaves the rest alone
    // until the next opening resets it.
    char popupfreed;
};

t_colorcomponentproxy* proxy_of(object* o)
{
    return reinterpret_cast<t_colorcomponentproxy*>(o);
}

t_kiv_err proxy_notify(t_colorcomponentproxy* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (x->cell)
        x->cell->proxyNotify(msg, static_cast<object*>(sender), data);
    return 0;
}

void proxy_clickinscreen(t_colorcomponentproxy* x)
{
    if (x->cell)
        x->cell->clickInScreen(true);
}

void* proxy_new()
{
    auto* x = s_proxy_class ? static_cast<t_colorcomponentproxy*>(object_alloc(s_proxy_class)) : nullptr;
    if (!x)
        return nullptr;
    x->cell = nullptr;
    x->closetime = 0;
    x->intransaction = 0;
    x->popupfreed = 0;
    return x;
}

// Called by each new cell and does its work once. The static is set only after registration
// succeeded, so after a failure proxy_new answers null and the next cell tries again.
void proxy_initclass()
{
    if (s_proxy_class)
        return;
    kivclass* c = class_new("colorcomponentproxy", as_method(&proxy_new), nullptr, sizeof(t_colorcomponentproxy),
                            nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&proxy_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&proxy_clickinscreen), "clickinscreen", atomtype_cant, 0);
    if (class_register(sym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_proxy_class = c;
}

bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

juce::Colour colour_of_atoms(long count, const atom* av)
{
    t_jrgba c{0, 0, 0, 1};
    atoms_to_jrgba(count, av, &c);
    return kiv::graphics::to_juce_colour(c);
}

juce::Colour over(juce::Colour c, juce::Colour bottom)
{
    return bottom.overlaidWith(c);
}

}  // namespace

// A null option becomes the empty symbol, because popUpColourSelector reads its name without a
// check.
ColorCustomComponent::ColorCustomComponent(t_jdataview* dv, t_jdataview_section* section, long row, symbol* column,
                                           symbol* option, object* patcherview)
    : dv_(dv), section_(section), row_(row), column_(column), option_(option ? option : sym("")),
      patcherview_(patcherview), dynamic_name_(sym(""))
{
    fill_.color = t_jrgba{1, 1, 1, 1};
    proxy_initclass();
    proxy_ = static_cast<object*>(object_new(sym("nobox"), sym("colorcomponentproxy")));
    if (proxy_)
        proxy_of(proxy_)->cell = this;
    setWantsKeyboardFocus(false);
}

// The popup and well are closed while the proxy still exists, since their messages come through
// it. The back pointer is cleared before the proxy is freed, so nothing reaches a half-destroyed
// cell.
ColorCustomComponent::~ColorCustomComponent()
{
    ownerClosing();
    if (proxy_) {
        proxy_of(proxy_)->cell = nullptr;
        object_free(proxy_);
    }
}

// Needs 12 atoms: 0 to 3 the static colour, 4 the dynamic colour's name, 5 whether it is on, 6 to
// 9 its present colour, 10 its readable name and 11 the gradient flag.
void ColorCustomComponent::readDynamic(const atom* av)
{
    const bool was_on = dynamic_on_ != 0;
    mode_ = 2;
    colour_ = colour_of_atoms(4, av);
    dynamic_name_ = atom_gettype(av + 4) == atomtype_symbol ? atom_getsym(av + 4) : sym("");
    dynamic_on_ = atom_getlong(av + 5) == 1;
    // The gradient flag is taken over only when dynamic colour goes from off to on, and a negative
    // value means leave it as it is. Going from on to off clears it.
    if (dynamic_on_ && !was_on && atom_getfloat(av + 11) >= 0)
        fill_gradient_ = atom_getfloat(av + 11) != 0;
    if (!dynamic_on_ && was_on)
        fill_gradient_ = 0;
    dynamic_colour_ = colour_of_atoms(4, av + 6);
    human_name_ = atom_gettype(av + 10) == atomtype_symbol ? atom_getsym(av + 10) : nullptr;
}

// Reads the cell's value afresh and, while a well exists, passes it on so that the open popup
// keeps step. Three forms are understood: 12 atoms for a dynamic colour, a dictionary for a fill,
// and 3 to 5 atoms starting with numbers for a plain colour. Anything else, or a failed read,
// leaves the state as it was.
void ColorCustomComponent::setState()
{
    void* row = jdataview_id2row(dv_, section_, row_);
    atom av[kMaxValueAtoms];
    for (atom& a : av)
        atom_setlong(&a, 0);
    // Goes in as the room in av and comes back as the number of atoms in the value.
    t_atom_long count = kMaxValueAtoms;
    if (!column_ || jdataview_getcellvalue(dv_, column_, row, &count, av) != 0)
        return;
    if (count == 12) {
        readDynamic(av);
    } else if ((count == 1 || count == 2) && atomisdictionary(av)) {
        auto* d = static_cast<t_dictionary*>(atom_getobj(av));
        is_fill_ = 1;
        // A second atom after the dictionary, like a fifth one after a plain colour, gives mode 1:
        // the popup offers dynamic colours though none is stored. A dynamiccolor entry in the
        // dictionary raises the mode to 2 below.
        mode_ = count == 2 ? 1 : 0;
        fillspec_fromdictionary(d, &fill_);
        long n = 0;
        atom* dyn = nullptr;
        if (dictionary_getatoms(d, sym("dynamiccolor"), &n, &dyn) == 0 && n >= 12)
            readDynamic(dyn);
    } else if (count >= 3 && count <= 5 && is_number(av) && is_number(av + 1) && is_number(av + 2)) {
        mode_ = count == 5 ? 1 : 0;
        dynamic_on_ = 0;
        colour_ = colour_of_atoms(count >= 4 ? 4 : 3, av);
    } else {
        return;
    }
    if (!well_)
        return;
    const bool dynamic = mode_ == 2 && dynamic_on_;
    if (is_fill_) {
        object_method(well_, sym("set"), &fill_, reinterpret_cast<void*>(static_cast<t_atom_long>(!dynamic)),
                      reinterpret_cast<void*>(0));
        if (dynamic)
            object_attr_setchar(well_, sym("dynamiccolor_on"), 1);
    } else if (dynamic) {
        // Four colour components, the name and the on flag, the same layout writeColour stores in
        // mode 2.
        atom six[6];
        const t_jrgba c = kiv::graphics::from_juce_colour(colour_);
        jrgba_to_atoms(&c, six);
        atom_setsym(six + 4, dynamic_name_);
        atom_setlong(six + 5, 1);
        object_method(well_, sym("dynamiccolor"), reinterpret_cast<void*>(6), six);
        if (popup_)
            object_method(popup_, sym("update_dynamic"));
    } else {
        const t_jrgba c = kiv::graphics::from_juce_colour(colour_);
        object_attr_setdouble_array(well_, sym("color"), 4, &c.red);
    }
}

// The dynamic colour counts only in mode 2 and while switched on; otherwise the static one shows.
juce::Colour ColorCustomComponent::effectiveColour() const
{
    return mode_ == 2 && dynamic_on_ ? dynamic_colour_ : colour_;
}

juce::String ColorCustomComponent::shownName() const
{
    if (mode_ != 2 || !dynamic_on_)
        return {};
    // The readable name is preferred; when it is missing or empty, the dynamic colour's own name
    // is shown.
    symbol* name = human_name_ && human_name_->name[0] ? human_name_ : dynamic_name_;
    return kiv::utf8_string(name ? name->name : "");
}

// Stores four atoms, or six in mode 2, so mode_ must be right before the call. Opaque red is 1 0 0
// 1, and in mode 2 the name and 1 or 0 for on follow; a null name is stored as the empty symbol.
void ColorCustomComponent::writeColour(juce::Colour c, bool on, symbol* name)
{
    atom av[6];
    const t_jrgba rgba = kiv::graphics::from_juce_colour(c);
    jrgba_to_atoms(&rgba, av);
    long count = 4;
    if (mode_ == 2) {
        atom_setsym(av + 4, name ? name : sym(""));
        atom_setlong(av + 5, on ? 1 : 0);
        count = 6;
    }
    jdataview_setcellvalue(dv_, column_, jdataview_id2row(dv_, section_, row_), count, av);
    repaint();
}

// in_change_ keeps begin and end paired: a second begin inside an open change is ignored, and so
// is an end without a begin, as when the popup hides untouched. The data view thus sees one
// bracket around an edit.
void ColorCustomComponent::beginChange()
{
    if (in_change_)
        return;
    jdataview_begincellchange(dv_, column_, jdataview_id2row(dv_, section_, row_));
    in_change_ = 1;
}

void ColorCustomComponent::endChange()
{
    if (!in_change_)
        return;
    if (column_)
        jdataview_endcellchange(dv_, column_, jdataview_id2row(dv_, section_, row_));
    in_change_ = 0;
}

// Takes a static colour or fill from the popup. Inside a transaction the well's own messages open
// and close the change, so a whole drag of the colour is one edit; a single change gets its own
// bracket here.
void ColorCustomComponent::gradientChange(const t_fillspec* fill, bool inTransaction)
{
    if (!fill)
        return;
    if (!inTransaction)
        beginChange();
    // A static choice switches the dynamic colour off but keeps its name, which writeColour stores
    // with the flag at 0.
    dynamic_on_ = 0;
    writeColour(kiv::graphics::to_juce_colour(fill->color), false, dynamic_name_);
    if (is_fill_) {
        fill_ = *fill;
        // The dictionary only carries the fill into this one call and is freed afterwards.
        t_dictionary* d = dictionary_new();
        fillspec_setdictionary(&fill_, d);
        atom a;
        atom_setobj(&a, d);
        jdataview_setcellvalue(dv_, column_, jdataview_id2row(dv_, section_, row_), 1, &a);
        object_free(d);
        repaint();
    }
    if (!inTransaction)
        endChange();
}

void ColorCustomComponent::dynamicChange(symbol* name)
{
    if (!name || !name->name[0])
        return;
    // Choosing the colour that is already active writes nothing, so no empty edit arises.
    if (!(mode_ == 2 && dynamic_on_ && dynamic_name_ == name)) {
        beginChange();
        mode_ = 2;
        dynamic_on_ = 1;
        dynamic_name_ = name;
        human_name_ = dynamiccolor_colorname_to_humanname(name);
        t_jrgba c{0, 0, 0, 1};
        dynamiccolor_rgba_from_colorname(&c, name);
        dynamic_colour_ = kiv::graphics::to_juce_colour(c);
        // colour_ is written along with the name, so the static colour is still there when the
        // dynamic one is switched off.
        writeColour(colour_, true, name);
        endChange();
    }
    // Reads the value back, so the cell and the well show what the data view really holds.
    setState();
    repaint();
}

void ColorCustomComponent::proxyNotify(symbol* msg, object* sender, void* data)
{
    t_colorcomponentproxy* p = proxy_of(proxy_);
    if (msg == sym("colorchange")) {
        gradientChange(static_cast<const t_fillspec*>(data), p->intransaction != 0);
    } else if (msg == sym("colorchange_dynamic")) {
        dynamicChange(static_cast<symbol*>(data));
    } else if (msg == sym("popuphiding")) {
        // Hiding closes a change that is still open. The well stays until closePopup or the next
        // opening frees it.
        endChange();
        editing_ = 0;
        repaint();
        p->closetime = colorwell_now();
        removeClickScreen();
    } else if (msg == sym("colorwell_begintransaction")) {
        p->intransaction = 1;
        beginChange();
    } else if (msg == sym("colorwell_endtransaction")) {
        endChange();
        p->intransaction = 0;
    } else if (msg == sym("free") && sender && sender == popup_) {
        // The popup is already being freed, so the pointer is only dropped; freeing it again would
        // be a double free.
        popup_ = nullptr;
        p->popupfreed = 1;
    } else if (msg == sym("free") && sender && sender == well_) {
        // The well went with its patcher: the popup it owned has no one to answer it.
        well_ = nullptr;
        closePopup();
    }
}

// Each pointer is cleared before its object is freed, because freeing sends "free" back to
// proxyNotify, which then no longer matches the sender and does not run its own clean-up. The
// popup goes before the well it was made for.
void ColorCustomComponent::closePopup()
{
    if (popup_) {
        object* popup = popup_;
        popup_ = nullptr;
        object_free(popup);
    }
    if (well_) {
        object* well = well_;
        well_ = nullptr;
        object_free(well);
    }
    removeClickScreen();
}

// A click heard through the proxy passes true and does nothing once the popup has freed itself;
// the owner passes false and always closes.
void ColorCustomComponent::clickInScreen(bool checkFreed)
{
    if (checkFreed && proxy_ && proxy_of(proxy_)->popupfreed)
        return;
    closePopup();
}

void ColorCustomComponent::ownerClosing()
{
    clickInScreen(false);
}

void ColorCustomComponent::removeClickScreen()
{
    if (auto* view = dynamic_cast<kiv::toolkit::DataViewComponent*>(screened_.getComponent()))
        view->removeClickScreen();
    screened_ = nullptr;
}

bool ColorCustomComponent::returnKeyPressed()
{
    popUpColourSelector();
    return true;
}

// Opens the popup by way of a hidden colorwell made in the patcher: the well carries the value and
// option, the popup edits the well, and both report to the proxy. The steps run in that order
// because the popup takes the well as its argument.
void ColorCustomComponent::popUpColourSelector()
{
    t_colorcomponentproxy* p = proxy_of(proxy_);
    if (!p || colorwell_now() - p->closetime < kReopenGuardMs)
        return;
    object* patcher = patcherview_get_patcher(patcherview_);
    // The well of the last opening may still be there, as hiding the popup does not remove it.
    if (well_) {
        object_free(well_);
        well_ = nullptr;
    }
    if (!patcher)
        return;
    well_ = static_cast<object*>(newobject_sprintf(
        patcher,
        "@kivclass colorwell @patching_rect -100 -100 10 10 @colorattrname %s @bgcolor 0 0 0 1 @preview default "
        "@captiontext %s @draggable 0 @dragrole color @isfillattr %ld @hidden 1",
        option_->name, "", static_cast<long>(is_fill_)));
    if (!well_)
        return;
    // Mode 0 values have no place for a dynamic colour, so it is offered only in the other modes.
    if (mode_ != 0) {
        object_method(well_, sym("enabledynamiccolor"), dynamic_name_, reinterpret_cast<void*>(
                                                                           static_cast<t_atom_long>(dynamic_on_)));
        if (fill_gradient_)
            object_attr_setchar(well_, sym("dynamiccolor_fillgradient"), 1);
    }
    // From here on the well's messages, its "free" included, reach proxyNotify.
    object_attach_byptr_register(proxy_, well_, sym("nobox"));
    if (auto* view = findParentComponentOfClass<kiv::toolkit::DataViewComponent>()) {
        // Presses elsewhere in the data view now reach clickInScreen through the proxy. The view
        // is remembered so that removeClickScreen can undo this.
        view->addClickScreen(proxy_);
        screened_ = view;
    }
    if (is_fill_) {
        object_method(well_, sym("set"), &fill_, reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
        if (mode_ == 2 && dynamic_on_)
            object_attr_setchar(well_, sym("dynamiccolor_on"), 1);
    } else {
        const t_jrgba c = kiv::graphics::from_juce_colour(colour_);
        object_attr_setdouble_array(well_, sym("color"), 4, &c.red);
    }
    long flags = 0;
    if (is_fill_)
        flags |= COLORPOPUP_GRADIENT;
    if (fill_gradient_)
        flags |= COLORPOPUP_GRADIENT_BEFORE_DYNAMIC;
    if (mode_ != 0)
        flags |= COLORPOPUP_DYNAMIC;
    atom args[3];
    atom_setobj(args, well_);
    atom_setlong(args + 1, 0);
    atom_setlong(args + 2, flags);
    popup_ = static_cast<object*>(object_new_typed(sym("nobox"), sym("colorpopup"), 3, args));
    if (popup_) {
        object_attach_byptr_register(proxy_, popup_, sym("nobox"));
        // Screen coordinates while the cell is showing, else its bounds within its parent.
        const juce::Rectangle<int> r = isShowing() ? getScreenBounds() : getBounds();
        atom show[6];
        atom_setobj(show, patcherview_);
        atom_setobj(show + 1, patcherview_);
        atom_setfloat(show + 2, r.getX());
        atom_setfloat(show + 3, r.getY());
        atom_setfloat(show + 4, r.getWidth());
        atom_setfloat(show + 5, r.getHeight());
        object_method_typed(popup_, sym("show"), 6, show, nullptr);
    }
    // A fresh start: clicks on the screen may close the popup again, and no change is open until
    // the first message from the well.
    p->popupfreed = 0;
    in_change_ = 0;
    editing_ = 1;
    repaint();
}

void ColorCustomComponent::paint(juce::Graphics& g)
{
    // Painting reads the value first, so a repaint is enough to show a change in the data view.
    setState();
    // The swatch leaves 4 pixels at either side and stops growing at 180: a cell 120 wide gives
    // 112, and from 188 on it is 180.
    const float sw = getWidth() < 188 ? static_cast<float>(getWidth() - 8) : 180.0f;
    const float sh = static_cast<float>(getHeight() - 6);
    const juce::Rectangle<float> swatch(4, 3, sw, sh);
    const juce::Colour e = effectiveColour();
    if (is_fill_) {
        juce::FillType fill;
        jgraphics_filltype_from_fillspec(&fill_, 4, 3, sw, sh, fill);
        g.setFillType(fill);
    } else if (!e.isOpaque()) {
        // A translucent colour is shown over black at the top left and over white at the bottom
        // right. The gradient's two points lie so close together that the change looks like a
        // sharp edge along the diagonal, not a fade.
        const float cx = sw / 2 + 4, cy = sh / 2 + 3;
        g.setGradientFill(juce::ColourGradient(over(e, juce::Colours::black), cx - 0.01f * sh, cy - 0.01f * sw,
                                               over(e, juce::Colours::white), cx + 0.01f * sh, cy + 0.01f * sw,
                                               false));
    } else {
        g.setColour(e);
    }
    g.fillRoundedRectangle(swatch, sh / 2);
    t_jrgba outline{0, 0, 0, 1};
    float thickness = 1;
    const char* id = "kivwindow_posttext";
    // The drop highlight wins over the editing outline when both apply.
    if (drop_highlight_)
        id = "patcher_box_selection", thickness = 2;
    else if (editing_)
        id = "text_editingcolor", thickness = 2;
    jcolor_getcolor(sym(id), &outline, nullptr);
    g.setColour(kiv::graphics::to_juce_colour(outline));
    g.drawRoundedRectangle(swatch, sh / 2, thickness);
    const juce::String name = shownName();
    if (name.isEmpty())
        return;
    juce::Font font(static_cast<float>(jdataview_getfontsize(dv_)) * 0.93f, juce::Font::bold);
    // Dark colours get light text and bright ones dark text, with the border at a brightness of
    // 0.6.
    juce::Colour text = e.getPerceivedBrightness() < 0.6f ? juce::Colours::white.darker(0.15f)
                                                          : juce::Colours::black.brighter(0.25f);
    if (!isEnabled())
        text = text.withAlpha(0.5f);
    g.setFont(font);
    g.setColour(text);
    g.drawText(name, juce::Rectangle<float>(10, 3, sw - 12, sh), juce::Justification::centredLeft, true);
}

juce::String ColorCustomComponent::dragPayload() const
{
    if (is_fill_)
        return {};
    const t_jrgba c = kiv::graphics::from_juce_colour(effectiveColour());
    return kiv::utf8_string(jdrag_color_tostring(option_, static_cast<char>(mode_ == 2), dynamic_name_,
                                                       dynamic_on_, c.red, c.green, c.blue, c.alpha));
}

void ColorCustomComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The toolkit calls this for each movement; drag_started_ lets one press start one drag and is
    // reset in mouseUp. Fills cannot be dragged, and dragPayload is empty for them.
    if (!e.mouseWasDraggedSinceMouseDown() || is_fill_ || drag_started_)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container)
        return;
    const int side = juce::jmax(1, getHeight());
    juce::Image image(juce::Image::ARGB, side, side, true);
    {
        juce::Graphics g(image);
        g.fillAll(effectiveColour());
        g.setColour(juce::Colours::black);
        g.drawRect(0, 0, side, side, 1);
    }
    image.multiplyAllAlphas(0.9f);
    // Puts the image's top left corner on the cell's own: with the mouse at 30, 8 the offset is
    // -30, -8.
    const juce::Point<int> offset = -e.getPosition();
    drag_started_ = 1;
    container->startDragging(dragPayload(), this, juce::ScaledImage(image), true, &offset);
}

void ColorCustomComponent::mouseUp(const juce::MouseEvent& e)
{
    drag_started_ = 0;
    // A release that ends a drag is no click and opens nothing.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    jdataview_cellclick(dv_, column_, jdataview_id2row(dv_, section_, row_), e.position.x, e.position.y);
    popUpColourSelector();
}

bool ColorCustomComponent::isInterestedInDragSource(const SourceDetails& details)
{
    // A description that is not one of these drags gives null and is refused.
    t_jdrag* drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    if (!drag)
        return false;
    jdrag_clearactions(drag);
    return jdrag_matchdragrole(drag, sym("attribute"), 0) || jdrag_matchdragrole(drag, sym("color"), 0);
}

void ColorCustomComponent::itemDragEnter(const SourceDetails&)
{
    drop_highlight_ = 1;
    repaint();
}

void ColorCustomComponent::itemDragExit(const SourceDetails&)
{
    drop_highlight_ = 0;
    repaint();
}

void ColorCustomComponent::itemDropped(const SourceDetails& details)
{
    t_jdrag* drag = jdrag_fromstring(details.description.toString().toRawUTF8());
    object* o = drag ? jdrag_getobject(drag, 0) : nullptr;
    if (o && !jdrag_matchdragrole(drag, sym("attribute"), 0) && jdrag_matchdragrole(drag, sym("color"), 0)) {
        t_jrgba c{0, 0, 0, 1};
        object_attr_getjrgba(o, sym("color"), &c);
        bool on = false;
        // Without a dynamic mode in the source, the cell's own name is kept and written as
        // switched off.
        symbol* name = dynamic_name_;
        if (object_attr_getlong(o, sym("dynamic_mode")) != 0) {
            name = object_attr_getsym(o, sym("dynamic_name"));
            human_name_ = dynamiccolor_colorname_to_humanname(name);
            on = object_attr_getlong(o, sym("dynamic_on")) != 0;
            t_jrgba d{0, 0, 0, 1};
            dynamiccolor_rgba_from_colorname(&d, name);
            dynamic_colour_ = kiv::graphics::to_juce_colour(d);
        }
        // The bracket makes the drop one edit for the data view.
        beginChange();
        writeColour(kiv::graphics::to_juce_colour(c), on, name);
        endChange();
    }
    drop_highlight_ = 0;
    repaint();
}

}  // namespace kiv::controls::colour
