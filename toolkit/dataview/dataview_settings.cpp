// The data view's display settings: those that tell the components (even when unchanged) and
// plain stores.
#include "dataview/dataview_internal.h"

using namespace kiv::toolkit::dataview;

namespace {

// T is deduced from both the field and the value, so the two types must match exactly; that is why
// callers cast integers to double or long first. The value is stored before the notice goes out,
// so a component that reads the field while handling it sees the new one.
template <class T>
void set_and_tell(t_jdataview* dv, T _jdataview::*field, T value, const char* notice)
{
    if (!dv)
        return;
    dv->*field = value;
    notify(dv, notice);
}

// A null destination is allowed, which lets getters be called just for their return value.
void copy_colour(const t_jrgba& from, t_jrgba* to)
{
    if (to)
        *to = from;
}

}  // namespace

extern "C" {

// The height arrives as an integer but the field is a double, hence the cast.
void jdataview_setheight(t_jdataview* dv, t_atom_long height)
{
    set_and_tell(dv, &_jdataview::rowheight, static_cast<double>(height), "rowheightchanged");
}

t_atom_long jdataview_getheight(t_jdataview* dv)
{
    // The cast drops any fraction, so a stored 17.5 would be reported as 17.
    return static_cast<t_atom_long>(read(dv, &_jdataview::rowheight));
}

void jdataview_setcolumnheaderheight(t_jdataview* dv, double height)
{
    set_and_tell(dv, &_jdataview::headerheight, height, "columnheaderheightchanged");
}

double jdataview_getcolumnheaderheight(t_jdataview* dv)
{
    return read(dv, &_jdataview::headerheight);
}

// A null colour is ignored: nothing is stored and no notice is sent. Both row colours and the
// selection colour share the "rowcolorchanged" notice, so a receiver cannot tell from its name
// which of the three was set.
void jdataview_setrowcolor1(t_jdataview* dv, t_jrgba* c)
{
    if (c)
        set_and_tell(dv, &_jdataview::rowcolor1, *c, "rowcolorchanged");
}

void jdataview_setrowcolor2(t_jdataview* dv, t_jrgba* c)
{
    if (c)
        set_and_tell(dv, &_jdataview::rowcolor2, *c, "rowcolorchanged");
}

void jdataview_setselectcolor(t_jdataview* dv, t_jrgba* c)
{
    if (c)
        set_and_tell(dv, &_jdataview::selectcolor, *c, "rowcolorchanged");
}

// Returns the colour through c. With a null dv, *c keeps whatever the caller had in it.
void jdataview_getselectcolor(t_jdataview* dv, t_jrgba* c)
{
    if (dv)
        copy_colour(dv->selectcolor, c);
}

// The char is stored as given rather than reduced to 0 or 1, so readers of the field should test
// it against zero.
void jdataview_setcanselectmultiple(t_jdataview* dv, char way)
{
    set_and_tell(dv, &_jdataview::canselectmultiple, way, "canselectchanged");
}

char jdataview_getcanselectmultiple(t_jdataview* dv)
{
    return read(dv, &_jdataview::canselectmultiple);
}

void jdataview_setcancopy(t_jdataview* dv, char way)
{
    set_and_tell(dv, &_jdataview::cancopy, way, "cancopychanged");
}

char jdataview_getcancopy(t_jdataview* dv)
{
    return read(dv, &_jdataview::cancopy);
}

void jdataview_setcanpaste(t_jdataview* dv, char way)
{
    set_and_tell(dv, &_jdataview::canpaste, way, "canpastechanged");
}

char jdataview_getcanpaste(t_jdataview* dv)
{
    return read(dv, &_jdataview::canpaste);
}

// Shares "borderchanged" with jdataview_setbordercolor, so a handler of that notice has to reread
// both the thickness and the colour.
void jdataview_setborderthickness(t_jdataview* dv, t_atom_long thickness)
{
    set_and_tell(dv, &_jdataview::borderthickness, static_cast<long>(thickness), "borderchanged");
}

t_atom_long jdataview_getborderthickness(t_jdataview* dv)
{
    return read(dv, &_jdataview::borderthickness);
}

void jdataview_setbordercolor(t_jdataview* dv, t_jrgba* c)
{
    if (!dv || !c)
        return;
    // Marks the colour as explicitly chosen before the notice is sent, so a component that calls
    // jdataview_getbordercolor while handling it already gets 1 and the new colour.
    dv->bordercolorset = 1;
    set_and_tell(dv, &_jdataview::bordercolor, *c, "borderchanged");
}

// Answers 1 when a border colour has been set and 0 otherwise. On 0, *c is not written, so the
// caller must keep its own default. A null c is fine for just asking whether a colour exists.
t_atom_long jdataview_getbordercolor(t_jdataview* dv, t_jrgba* c)
{
    if (!dv || !dv->bordercolorset)
        return 0;
    copy_colour(dv->bordercolor, c);
    return 1;
}

void jdataview_setkeyfocusable(t_jdataview* dv, char way)
{
    set_and_tell(dv, &_jdataview::keyfocusable, way, "keyfocuschanged");
}

char jdataview_getkeyfocusable(t_jdataview* dv)
{
    return read(dv, &_jdataview::keyfocusable);
}

// The symbol is stored by pointer, without a null check, so a null name replaces the former one
// and is announced like any other.
void jdataview_setfontname(t_jdataview* dv, symbol* name)
{
    set_and_tell(dv, &_jdataview::fontname, name, "fontnamechanged");
}

symbol* jdataview_getfontname(t_jdataview* dv)
{
    return read(dv, &_jdataview::fontname);
}

void jdataview_setfontsize(t_jdataview* dv, double size)
{
    set_and_tell(dv, &_jdataview::fontsize, size, "fontsizechanged");
}

double jdataview_getfontsize(t_jdataview* dv)
{
    return read(dv, &_jdataview::fontsize);
}

// From here on most setters go through store and send no notice. Code that needs the components to
// react at once has to notify them itself.
void jdataview_setusegradient(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::usegradient, way);
}

char jdataview_getusegradient(t_jdataview* dv)
{
    return read(dv, &_jdataview::usegradient);
}

void jdataview_setautosizeright(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::autosizeright, way);
}

void jdataview_setautosizebottom(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::autosizebottom, way);
}

void jdataview_setautosizerightcolumn(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::autosizerightcolumn, way);
}

char jdataview_getautosizerightcolumn(t_jdataview* dv)
{
    return read(dv, &_jdataview::autosizerightcolumn);
}

void jdataview_setdragenabled(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::dragenabled, way);
}

char jdataview_getdragenabled(t_jdataview* dv)
{
    return read(dv, &_jdataview::dragenabled);
}

void jdataview_setcustomselectcolor(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::customselectcolor, way);
}

char jdataview_getcustomselectcolor(t_jdataview* dv)
{
    return read(dv, &_jdataview::customselectcolor);
}

void jdataview_setpaintcellseparator(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::paintcellseparator, way);
}

char jdataview_getpaintcellseparator(t_jdataview* dv)
{
    return read(dv, &_jdataview::paintcellseparator);
}

void jdataview_setdrawgrid(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::drawgrid, way);
}

char jdataview_getdrawgrid(t_jdataview* dv)
{
    return read(dv, &_jdataview::drawgrid);
}

void jdataview_setusesystemfont(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::usesystemfont, way);
}

char jdataview_getusesystemfont(t_jdataview* dv)
{
    return read(dv, &_jdataview::usesystemfont);
}

// Writes the usecharheight field, a separate flag from usesystemfont; setting one does not change
// the other.
void jdataview_setusecharheightfont(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::usecharheight, way);
}

void jdataview_setoverridefocus(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::overridefocus, way);
}

void jdataview_setshowcolumnheadercaptions(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::showheadercaptions, way);
}

char jdataview_getshowcolumnheadercaptions(t_jdataview* dv)
{
    return read(dv, &_jdataview::showheadercaptions);
}

void jdataview_setheadersolidcolor(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::headersolidcolor, way);
}

char jdataview_getheadersolidcolor(t_jdataview* dv)
{
    return read(dv, &_jdataview::headersolidcolor);
}

void jdataview_setdrawheadertopline(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::drawheadertopline, way);
}

char jdataview_getdrawheadertopline(t_jdataview* dv)
{
    return read(dv, &_jdataview::drawheadertopline);
}

void jdataview_setdrawheaderbottomline(t_jdataview* dv, char way)
{
    store(dv, &_jdataview::drawheaderbottomline, way);
}

char jdataview_getdrawheaderbottomline(t_jdataview* dv)
{
    return read(dv, &_jdataview::drawheaderbottomline);
}

// Unlike the row colours, this is stored without telling the components. A null colour leaves the
// old one in place.
void jdataview_setheadertextcolor(t_jdataview* dv, t_jrgba* c)
{
    if (c)
        store(dv, &_jdataview::headertextcolor, *c);
}

void jdataview_getheadertextcolor(t_jdataview* dv, t_jrgba* c)
{
    if (dv)
        copy_colour(dv->headertextcolor, c);
}

void jdataview_getheaderbgcolor(t_jdataview* dv, t_jrgba* c)
{
    if (dv)
        copy_colour(dv->headerbgcolor, c);
}

void jdataview_setcolumnheadercluemsg(t_jdataview* dv, symbol* msg)
{
    store(dv, &_jdataview::headercluemsg, msg);
}

// The column is kept by pointer, not by name or id, and the getter hands back that same pointer.
void jdataview_setreturnkeycolumn(t_jdataview* dv, t_jcolumn* col)
{
    store(dv, &_jdataview::returnkeycolumn, col);
}

t_jcolumn* jdataview_getreturnkeycolumn(t_jdataview* dv)
{
    return read(dv, &_jdataview::returnkeycolumn);
}

// An opaque pointer for the caller: it is stored and returned here without being read through or
// freed.
void jdataview_setcontext(t_jdataview* dv, void* context)
{
    store(dv, &_jdataview::context, context);
}

void* jdataview_getcontext(t_jdataview* dv)
{
    return read(dv, &_jdataview::context);
}

void* jdataview_getinset(t_jdataview* dv)
{
    return read(dv, &_jdataview::inset);
}

char jdataview_getenabledeletekey(t_jdataview* dv)
{
    return read(dv, &_jdataview::enabledeletekey);
}

// Both insets are replaced together, so to change one, read the pair with jdataview_getrowinset
// and pass the other back. No notice is sent.
void jdataview_setrowinset(t_jdataview* dv, t_atom_long top, t_atom_long bottom)
{
    store(dv, &_jdataview::rowinsettop, static_cast<long>(top));
    store(dv, &_jdataview::rowinsetbottom, static_cast<long>(bottom));
}

// Either pointer may be null when the caller wants just one of the two values.
void jdataview_getrowinset(t_jdataview* dv, t_atom_long* top, t_atom_long* bottom)
{
    if (top)
        *top = read(dv, &_jdataview::rowinsettop);
    if (bottom)
        *bottom = read(dv, &_jdataview::rowinsetbottom);
}

// Stores the choice and also pushes it to every existing view directly, without a notice.
void jdataview_setscrollvisible(t_jdataview* dv, t_atom_long vertical, t_atom_long horizontal)
{
    if (!dv)
        return;
    // The arguments are reduced to 0 or 1, so a vertical of 2 is stored as 1.
    dv->showvscroll = vertical != 0;
    dv->showhscroll = horizontal != 0;
    // Records that the visibility was chosen explicitly, which the two flags alone cannot show:
    // both being 0 could be a choice or merely the starting state.
    dv->scrollvisibilityset = 1;
    for (auto& v : dv->state->views)
        v->setScrollVisible(dv->showvscroll != 0, dv->showhscroll != 0);
}

// Returns 0 for success and -1 for failure, so the result must not be tested as a truth value. The
// first view alone is asked; having no view counts as failure. The false argument selects the
// horizontal bar, true the vertical one.
t_atom_long jdataview_gethorizscrollvalues(t_jdataview* dv, double* min, double* max, double* start, double* size)
{
    DataViewComponentBase* v = first_view(dv);
    return v && v->getScrollValues(false, min, max, start, size) ? 0 : -1;
}

t_atom_long jdataview_getvertscrollvalues(t_jdataview* dv, double* min, double* max, double* start, double* size)
{
    DataViewComponentBase* v = first_view(dv);
    return v && v->getScrollValues(true, min, max, start, size) ? 0 : -1;
}

// Applies the range to each view, while the matching getter reads back from the first view alone,
// so views that settle on different values are not told apart there.
void jdataview_sethorizscrollvalues(t_jdataview* dv, double start, double size)
{
    if (dv)
        for (auto& v : dv->state->views)
            v->setScrollValues(false, start, size);
}

void jdataview_setvertscrollvalues(t_jdataview* dv, double start, double size)
{
    if (dv)
        for (auto& v : dv->state->views)
            v->setScrollValues(true, start, size);
}

}  // extern "C"
