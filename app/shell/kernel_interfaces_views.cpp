// What the patcher library and the box functions ask of the views, fonts, text fields, text
// windows and the patcher controller.
#include "shell/kernel_interfaces.h"

#include "kiv/jboxgroup.h"
#include "templates/templates.h"
#include "kiv/jboxlayer.h"
#include "kiv/jboxview.h"
#include "kiv/jbridges.h"
#include "kiv/jdialog.h"
#include "kiv/jed.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jparamedits.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jsnippet.h"
#include "packages/packages.h"
#include "kiv/jstylefill.h"
#include "kiv/jtextfield.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"

namespace kiv::app {
namespace {

// The interface names patchers as plain objects where the global functions want t_jpatcher. This
// only changes the pointer's type, with no class check, so a box passed by mistake would be read
// as a patcher.
t_jpatcher* bridge_patcher(object* x)
{
    return reinterpret_cast<t_jpatcher*>(x);
}

// Forwards each call to the global function of the same name; the leading :: is what keeps a
// method from calling itself. A method does more than forward only where the two sides differ in
// types, argument order or result.
class BridgePatcherLibrary final : public kivpatcher_interface {
public:
    object* jmouse_getobject() override { return ::jmouse_getobject(); }
    void jboxgroup_restorefromdictionary(object* patcher, t_dictionary* d) override
    {
        ::jboxgroup_restorefromdictionary(bridge_patcher(patcher), d);
    }
    void jboxgroup_appendtodictionary(object* patcher, t_dictionary* d) override
    {
        ::jboxgroup_appendtodictionary(bridge_patcher(patcher), d);
    }
    void jbox_invalidate_layer(object* box, object* view, symbol* layer) override
    {
        ::jbox_invalidate_layer(box, view, layer);
    }
    // The argument order differs: the interface puts the position before the output colour, the
    // global function after it.
    void fillspec_getfillcolor_atposition(_fillspec* fill, double position, t_jrgba* out) override
    {
        ::fillspec_getfillcolor_atposition(fill, out, position);
    }
    void* packages_getserverpackages() override { return ::packages_getserverpackages(); }
    t_atom_long snippet_file_to_dbid(const char* filename, short path) override
    {
        return ::snippet_file_to_dbid(filename, path);
    }
    void jgraphics_path_destroy(_jpath* path) override { ::jgraphics_path_destroy(path); }
    void jgraphics_destroy(_jgraphics* g) override { ::jgraphics_destroy(g); }
    // The text dialog answers 1 when confirmed; the interface 0.
    t_kiv_err jdialog_showtext(const char* prompt, const char* text, t_atom_long flags, const char** result) override
    {
        // Stays null unless the dialog writes to it, so the caller never receives an uninitialised
        // pointer.
        char* entered = nullptr;
        // A caller that passes no result pointer wants only the yes or no, so the dialog is given
        // null in place of an address to write the text to.
        const long confirmed = ::jdialog_showtext(prompt, text, long(flags), result ? &entered : nullptr);
        // Set whether or not the dialog was confirmed, so the return value, not this pointer,
        // tells the two cases apart. The text is neither copied nor freed here.
        if (result)
            *result = entered;
        return confirmed ? KIV_ERR_NONE : KIV_ERR_GENERIC;
    }
    void templates_applyattributes(object* patcher, symbol* name) override
    {
        ::templates_applyattributes(bridge_patcher(patcher), name);
    }
    // The reverse of bridge_patcher: the template's pointer goes back as a plain object, and null
    // stays null for the caller to test.
    object* templates_loaddefault(symbol* kind) override
    {
        return reinterpret_cast<object*>(::templates_loaddefault(kind));
    }
};

class BridgeBoxViews final : public interface_jboxview {
public:
    void jboxview_cachejboxviewattributes(_jbox* box, _dictionary* d) override
    {
        ::jboxview_cachejboxviewattributes(box, d);
    }
    t_atom_long jboxview_can_display_containingview(_jbox* box) override
    {
        return ::jboxview_can_display_containingview(box);
    }
    void jboxview_restorejboxviewattributes(_jbox* box) override { ::jboxview_restorejboxviewattributes(box); }
    void jboxview_updatescrollbars(_jbox* box) override { ::jboxview_updatescrollbars(box); }
    void jboxview_notifybgcolor(_jbox* box) override { ::jboxview_notifybgcolor(box); }
    void jboxview_dictionary_appendattributes(_jbox* box, _dictionary* d) override
    {
        ::jboxview_dictionary_appendattributes(box, d);
    }
};

class BridgeFonts final : public interface_jfont {
public:
    // Slant and weight come in as whole numbers and are cast to the drawing library's enums. No
    // range is checked, so a number that matches no enumerator is passed on as it is.
    _jfont* jfont_create(const char* name, t_atom_long slant, t_atom_long weight, double size) override
    {
        return ::jfont_create(name, t_jgraphics_font_slant(slant), t_jgraphics_font_weight(weight), size);
    }
    void jfont_destroy(_jfont* font) override { ::jfont_destroy(font); }
    double jfont_get_heighttocharheightratio(_jfont* font) override
    {
        return ::jfont_get_heighttocharheightratio(font);
    }
};

class BridgeTextEditor final : public interface_jed {
public:
    // Any result but 0 is folded into -1: a 3 from the editor reaches the kernel as -1, so the
    // particular code is lost and only success or failure remains.
    t_kiv_err jed_openfile(const char* filename, short path) override
    {
        return ::jed_openfile(filename, path) == 0 ? 0 : -1;
    }
    // The interface carries the binbuf as an untyped pointer. The cast back is valid only if the
    // caller passed a binbuf pointer in the first place, and nothing here can check it.
    void jed_binbuf(void* b) override { ::jed_binbuf(static_cast<binbuf*>(b)); }
};

class BridgeTextFields final : public interface_textfield {
public:
    t_kiv_err textfield_settext(object* field, const char* text) override { return ::textfield_settext(field, text); }
    t_kiv_err textfield_getlayoutinfo(object* field, t_atom_long wrap, double* width, double* height,
                                      t_atom_long* numlines, double* linewidth, double* lineheight) override
    {
        return ::textfield_getlayoutinfo(field, wrap, width, height, numlines, linewidth, lineheight);
    }
    void textfield_sizeboxtofittext(object* field, symbol* kind, double minwidth, double maxwidth) override
    {
        ::textfield_sizeboxtofittext(field, kind, minwidth, maxwidth);
    }
};

// Carries snapshot, transaction, mapping and parameter bank edits to the controller given as the
// first argument. The class holds no controller of its own, so calls for different controllers can
// share the one object.
class BridgeControllerEdits final : public interface_jpatchercontroller {
public:
    void jpatchercontroller_addsnapshot(_jpatchercontroller* c, object* box, t_dictionary* d,
                                        t_atom_long index) override
    {
        ::jpatchercontroller_addsnapshot(c, box, d, index);
    }
    void jpatchercontroller_replacesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_dictionary* d) override
    {
        ::jpatchercontroller_replacesnapshot(c, box, id, d);
    }
    void jpatchercontroller_deletesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index) override
    {
        ::jpatchercontroller_deletesnapshot(c, box, id, index);
    }
    void jpatchercontroller_movesnapshot(_jpatchercontroller* c, object* box, symbol* id, t_atom_long index) override
    {
        ::jpatchercontroller_movesnapshot(c, box, id, index);
    }
    void jpatchercontroller_namesnapshot(_jpatchercontroller* c, object* box, symbol* id, symbol* oldname,
                                         symbol* newname) override
    {
        ::jpatchercontroller_namesnapshot(c, box, id, oldname, newname);
    }
    void jpatchercontroller_autosavesnapshot(_jpatchercontroller* c, object* box, char value) override
    {
        ::jpatchercontroller_autosavesnapshot(c, box, value);
    }
    t_atom_long jpatchercontroller_insidetransaction(_jpatchercontroller* c) override
    {
        return ::jpatchercontroller_insidetransaction(c);
    }
    // Begin and end are two separate calls and this class keeps nothing between them, so pairing
    // them on the same controller is up to the caller.
    void jpatchercontroller_wrapper_begin(_jpatchercontroller* c, symbol* key) override
    {
        ::jpatchercontroller_wrapper_begin(c, key);
    }
    void jpatchercontroller_wrapper_end(_jpatchercontroller* c, t_atom_long cancel) override
    {
        ::jpatchercontroller_wrapper_end(c, cancel);
    }
    void jpatchercontroller_mapping_state(_jpatchercontroller* c, t_dictionary* d) override
    {
        ::jpatchercontroller_mapping_state(c, d);
    }
    void jpatchercontroller_mapping_update(_jpatchercontroller* c, t_dictionary* before, t_dictionary* after) override
    {
        ::jpatchercontroller_mapping_update(c, before, after);
    }
    // The flag changes from unsigned char to char. 0 and 1 come through unchanged; where char is
    // signed, 200 arrives as -56, so only zero against nonzero is certain to keep its meaning.
    t_kiv_err jpatchercontroller_mapping_delete(_jpatchercontroller* c, t_dictionary* d, unsigned char apply) override
    {
        return ::jpatchercontroller_mapping_delete(c, d, char(apply));
    }
    t_kiv_err jpatchercontroller_mapping_create(_jpatchercontroller* c, t_dictionary* d, unsigned char apply) override
    {
        return ::jpatchercontroller_mapping_create(c, d, char(apply));
    }
    // The atoms are passed on as a count and a pointer without a copy here, so the array must stay
    // valid for the whole call.
    t_kiv_err jpatchercontroller_parameterbanks_newbank(_jpatchercontroller* c, object* box, t_atom_long index,
                                                        symbol* name, t_atom_long argc, atom* argv) override
    {
        return ::jpatchercontroller_parameterbanks_newbank(c, box, index, name, argc, argv);
    }
    t_kiv_err jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller* c, object* box,
                                                           t_atom_long index) override
    {
        return ::jpatchercontroller_parameterbanks_deletebank(c, box, index);
    }
    t_kiv_err jpatchercontroller_parameterbanks_editbank(_jpatchercontroller* c, object* box, t_atom_long index,
                                                         symbol* name, t_atom_long argc, atom* argv) override
    {
        return ::jpatchercontroller_parameterbanks_editbank(c, box, index, name, argc, argv);
    }
};

// One object of each class, with static storage, since the getters below give out their addresses.
BridgePatcherLibrary s_bridge_patcher_library;
BridgeBoxViews s_bridge_box_views;
BridgeFonts s_bridge_fonts;
BridgeTextEditor s_bridge_text_editor;
BridgeTextFields s_bridge_text_fields;
BridgeControllerEdits s_bridge_controller_edits;

}  // namespace

// The return type is the base class, so the kernel sees only the virtual methods and the Bridge
// classes can stay in the unnamed namespace.
kivpatcher_interface* patcher_library_interface() { return &s_bridge_patcher_library; }
interface_jboxview* jboxview_interface() { return &s_bridge_box_views; }
interface_jfont* jfont_interface() { return &s_bridge_fonts; }
interface_jed* jed_interface() { return &s_bridge_text_editor; }
interface_textfield* textfield_interface() { return &s_bridge_text_fields; }
interface_jpatchercontroller* jpatchercontroller_interface() { return &s_bridge_controller_edits; }

}  // namespace kiv::app
