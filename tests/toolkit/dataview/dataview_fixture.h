// A started kernel with a data view, a client that answers cells from plain row records and
// records what it is told, and components that record every notice they receive.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classes/method_call.h"
#include "dataview/dataview_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jcolor.h"
#include "kiv/jdataview.h"
#include "kiv/jdataview_component.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

// One row of the client's table.
struct Row {
    std::string text;
    double value = 0;
};

// What the client was told, as "selector column" lines.
inline std::vector<std::string>& client_heard()
{
    static std::vector<std::string> heard;
    return heard;
}

inline std::string name_of(symbol* s)
{
    return s ? s->name : "null";
}

struct dvclient {
    object ob;
};

inline void client_getcelltext(dvclient*, symbol*, Row* row, char* text, t_atom_long size)
{
    std::snprintf(text, static_cast<std::size_t>(size), "%s", row->text.c_str());
}

inline void client_getcellvalue(dvclient*, symbol*, Row* row, t_atom_long* count, atom* av)
{
    if (*count >= 1)
        atom_setfloat(av, row->value);
}

inline void client_selected(dvclient*, symbol* column, Row* row)
{
    client_heard().push_back("selected " + name_of(column) + " " + row->text);
}

inline void client_sortdata(dvclient*, symbol* column, t_jcolumn** slot)
{
    client_heard().push_back("sortdata " + name_of(column) + (slot ? " slot" : " null"));
}

// The custom comparison: longer texts first.
inline t_atom_long client_bylength(Row* a, Row* b)
{
    return a->text.size() >= b->text.size();
}

// The client class; with_custom_sort adds "bylength".
inline kivclass* client_class(bool with_custom_sort)
{
    using kiv::objects::as_method;
    const char* name = with_custom_sort ? "dvclient_sorting" : "dvclient";
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym(name)))
        return c;
    kivclass* c = class_new(name, nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&client_getcellvalue), "getcellvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&client_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&client_sortdata), "sortdata", atomtype_cant, 0);
    if (with_custom_sort)
        class_addmethod(c, as_method(&client_bylength), "bylength", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// A patcher view: it records the component it is given to contain.
struct dvpatcherview {
    object ob;
    void* box;
    void* contained;
};

inline void patcherview_setcontainedcomponent(dvpatcherview* x, void* box, void* component)
{
    x->box = box;
    x->contained = component;
}

inline dvpatcherview* new_patcherview()
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(gensym("nobox"), gensym("dvpatcherview"));
    if (!c) {
        c = class_new("dvpatcherview", nullptr, nullptr, sizeof(dvpatcherview), nullptr, 0);
        class_addmethod(c, as_method(&patcherview_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    return static_cast<dvpatcherview*>(object_alloc(c));
}

// One notice as a component saw it.
struct Heard {
    std::string notice;
    void* data;
    t_celldesc cell;  // copied for cell notices
    bool on_main_thread;
};

inline bool is_cell_notice(const std::string& n)
{
    return n == "rowchanged" || n == "columnchanged" || n == "selectcell" || n == "editcell" || n == "rowenabled" ||
           n == "cellenabled";
}

// A component that records notices and keeps a header as the real one does: columns in the
// data view's order, with their widths and visibility.
class RecordingView : public kiv::toolkit::DataViewComponentBase {
public:
    void patchervis(object* pv) override
    {
        view = pv;
        heard.push_back({"patchervis", nullptr, {}, true});
    }
    void patcherinvis(object*) override {}
    void obscuring(object*, bool) override {}
    object* getPatcherView() const override { return view; }
    void handleNotification(t_jdataview*, symbol* notice, void* data) override
    {
        Heard h{notice->name, data, {}, systhread_ismainthread() != 0};
        if (is_cell_notice(h.notice))
            h.cell = *static_cast<t_celldesc*>(data);
        heard.push_back(h);
    }
    void** getSelection() override
    {
        if (selection.empty())
            return nullptr;
        auto** out = reinterpret_cast<void**>(sysmem_newptrclear((selection.size() + 1) * sizeof(void*)));
        for (std::size_t i = 0; i < selection.size(); ++i)
            out[i] = selection[i];
        return out;
    }
    void selectLine(long line, bool deselectOthers) override
    {
        selected_lines.push_back(deselectOthers ? -1 - line : line);
    }
    void deselect() override { selection.clear(); }
    void appendColumnInfo(t_dictionary* d) override
    {
        for (t_atom_long i = 0; i < jdataview_getnumcolumns(dv); ++i) {
            t_jcolumn* c = jdataview_getnthcolumn(dv, i);
            dictionary_appendlong(d, jcolumn_getname(c), jcolumn_getvisible(c) ? jcolumn_getwidth(c) : 0);
        }
    }
    void scrollToLine(long line, int columnId) override { scrolled.push_back({line, columnId}); }
    long visibleLineCount() override { return visible_lines; }
    void setVerticalProportion(double p) override { proportions.push_back(p); }

    std::vector<std::string> notices() const
    {
        std::vector<std::string> out;
        for (const Heard& h : heard)
            out.push_back(h.notice);
        return out;
    }

    t_jdataview* dv = nullptr;
    object* view = nullptr;
    std::vector<Heard> heard;
    std::vector<void*> selection;
    // Lines selected; a line selected alone is written as -1 - line.
    std::vector<long> selected_lines;
    std::vector<std::pair<long, int>> scrolled;
    long visible_lines = 0;
    std::vector<double> proportions;
};

// Collects the console's lines.
class Console : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class DataView : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::set_core_interface(&console);
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
        jdataview_initclass();
        kiv::toolkit::set_dataview_component_factory([this](t_jdataview* d) {
            auto v = std::make_unique<RecordingView>();
            v->dv = d;
            made.push_back(v.get());
            return v;
        });
        client_heard().clear();
        dv = static_cast<t_jdataview*>(jdataview_new());
        ASSERT_NE(dv, nullptr);
    }
    void TearDown() override
    {
        object_free(dv);
        for (object* c : clients)
            object_free(c);
        kiv::toolkit::set_dataview_component_factory(nullptr);
        obex_shutdown();
        kiv_core_deinit();
        kiv::set_core_interface(nullptr);
    }

    // Starts again with a new data view (for the cases of a table).
    void renew()
    {
        object_free(dv);
        made.clear();
        client_heard().clear();
        dv = static_cast<t_jdataview*>(jdataview_new());
    }

    // A new patcher view.
    object* patcherview()
    {
        auto* pv = reinterpret_cast<object*>(new_patcherview());
        clients.push_back(pv);
        return pv;
    }

    // The component of a new patcher view, its start-up notices forgotten.
    RecordingView* show()
    {
        jdataview_patchervis(dv, patcherview(), nullptr);
        RecordingView* v = made.back();
        v->heard.clear();
        return v;
    }

    object* client(bool with_custom_sort = false)
    {
        object* c = static_cast<object*>(object_alloc(client_class(with_custom_sort)));
        clients.push_back(c);
        jdataview_setclient(dv, c);
        return c;
    }

    // Rows added to the first section.
    std::vector<Row*> rows(std::vector<Row>& table)
    {
        std::vector<Row*> out;
        for (Row& r : table) {
            out.push_back(&r);
            jdataview_addrow(dv, &r);
        }
        return out;
    }

    // The row texts of a section in map order.
    std::vector<std::string> order(t_jdataview_section* s = nullptr)
    {
        if (!s)
            s = jdataview_getnthsection(dv, 0);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < jdataview_section_getnumrows(dv, s); ++i)
            out.push_back(static_cast<Row*>(jdataview_id2row(dv, s, i))->text);
        return out;
    }

    t_jdataview* dv = nullptr;
    Console console;
    std::vector<RecordingView*> made;
    std::vector<object*> clients;
};

}  // namespace kiv::test
