// A started kernel with a data view whose client answers cell texts and kinds, a table component
// that counts the list refreshes and repaints the notices ask for and builds recording cells,
// and a listener attached to the data view that records the notices passed on to it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataview/dataview_fixture.h"
#include "kiv/dataview_table_component.h"
#include "kiv/registry.h"

namespace kiv::test {

// Runs the message loop until done answers true or ten seconds passed.
inline bool pump_until(const std::function<bool()>& done)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + 10000;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

// Runs the message loop until a message posted now has been handled: the messages posted before
// it have been handled by then, in their order.
inline bool pump_posted()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return pump_until([handled] { return *handled; });
}

// Once a modal component is up and showing, runs `act` with it from within its modal loop.
inline void when_modal(std::function<void(juce::Component&)> act, int tries = 200)
{
    juce::Timer::callAfterDelay(20, [act = std::move(act), tries]() mutable {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal != nullptr && modal->isShowing())
            act(*modal);
        else if (tries > 0)
            when_modal(std::move(act), tries - 1);
    });
}

// What the table client answers; one per case.
struct TableClientState {
    int kind = 0;  // the cell kind the row-component message answers
    long flags = 0;  // and the flags word with it
    char tooltipFill = 0;  // fills the whole hint buffer, without a terminating zero, when set
};

inline TableClientState& table_client()
{
    static TableClientState s;
    return s;
}

inline void tclient_cellkind(dvclient*, symbol*, Row*, int* kind, long* flags, symbol**)
{
    *kind = table_client().kind;
    *flags = table_client().flags;
}

inline void tclient_getcelltooltip(dvclient*, symbol*, Row*, void*, char* text, void* size)
{
    if (table_client().tooltipFill)
        std::memset(text, table_client().tooltipFill, reinterpret_cast<std::size_t>(size));
}

inline kivclass* table_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvtableclient")))
        return c;
    kivclass* c = class_new("dvtableclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_cellkind), "cellkind", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_getcelltooltip), "getcelltooltip", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// The client of the interaction cases: it records selections and value changes (freeing the
// data view inside a value change when asked) and gives row objects.
// What the interaction client was told, in order.
inline std::vector<std::string>& told()
{
    static std::vector<std::string> lines;
    return lines;
}

// Frees the data view (set by the case) from inside its value or column-menu message when not
// null.
inline t_jdataview*& free_on_set()
{
    static t_jdataview* dv = nullptr;
    return dv;
}

inline std::string text_of(void* row)
{
    return row ? static_cast<Row*>(row)->text : "null";
}

inline void iclient_selected(dvclient*, symbol*, Row* row)
{
    told().push_back("selected " + text_of(row));
}

inline void iclient_selectedrow(dvclient*, Row* row)
{
    told().push_back("selectedrow " + text_of(row));
}

inline void iclient_begin(dvclient*, symbol*, Row* row)
{
    told().push_back("begin " + text_of(row));
}

inline void iclient_end(dvclient*, symbol*, Row* row)
{
    told().push_back("end " + text_of(row));
}

inline void free_dataview_when_asked()
{
    if (t_jdataview* dv = free_on_set()) {
        free_on_set() = nullptr;
        object_free(dv);
    }
}

inline void iclient_set(dvclient*, symbol*, Row* row, t_atom_long count, atom* av)
{
    std::string line = "set " + text_of(row);
    for (t_atom_long i = 0; i < count; ++i)
        line += " " + std::to_string(atom_getfloat(av + i));
    told().push_back(line);
    if (count > 0)
        row->value = atom_getfloat(av);
    free_dataview_when_asked();
}

// A column menu without items.
inline void iclient_columnmenu(dvclient*, symbol*, Row* row, t_atom_long* count, atom**, char**)
{
    told().push_back("columnmenu " + text_of(row));
    *count = 0;
    free_dataview_when_asked();
}

// Row objects are the rows' own kernel objects, kept in Row::value as an index.
inline std::vector<object*>& row_objects()
{
    static std::vector<object*> objects;
    return objects;
}

inline void* iclient_getrowobject(dvclient*, Row* row)
{
    return row_objects().at(static_cast<std::size_t>(row->value));
}

inline kivclass* interaction_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvinputclient")))
        return c;
    kivclass* c = class_new("dvinputclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&client_getcellvalue), "getcellvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_cellkind), "cellkind", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selectedrow), "selectedrow", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_begin), "beginchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_end), "endchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_set), "setvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_getrowobject), "getrowobject", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_columnmenu), "columnmenu", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// Records the notices the data view passes on to its attached clients.
struct dvlistener {
    object ob;
    std::vector<std::string>* heard;
};

inline void dvlistener_notify(dvlistener* x, symbol*, symbol* msg, void*, void*)
{
    x->heard->push_back(msg->name);
}

inline kivclass* listener_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvtablelistener")))
        return c;
    kivclass* c = class_new("dvtablelistener", nullptr, nullptr, sizeof(dvlistener), nullptr, 0);
    class_addmethod(c, as_method(&dvlistener_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// A cell that records what the table asks of it.
class RecordingCell : public kiv::toolkit::DataTableComponent {
public:
    using DataTableComponent::DataTableComponent;
    void setState() override { calls.push_back("setState"); }
    void initialize() override { calls.push_back("initialize"); }
    void edit() override { calls.push_back("edit"); }
    bool isEditing() override { return editing; }
    bool returnKeyPressed() override
    {
        calls.push_back("return");
        return answersReturn;
    }
    std::vector<std::string> calls;
    bool editing = false;
    bool answersReturn = false;
};

class CountingTable : public kiv::toolkit::DataViewComponent {
public:
    using DataViewComponent::DataViewComponent;
    kiv::toolkit::DataTableComponent* newCustomComponent(int kind, long flags, symbol* options) override
    {
        ++built;
        lastKind = kind;
        if (make)
            return make(this, kind, flags, options);
        if (realCells)
            return DataViewComponent::newCustomComponent(kind, flags, options);
        return new RecordingCell(this, flags, options);
    }
    void sortOrderChanged(int columnId, bool forwards) override
    {
        sorts.push_back({columnId, forwards});
        DataViewComponent::sortOrderChanged(columnId, forwards);
    }
    bool realCells = false;  // the program's own cell kinds instead of recording cells
    // Builds the cells instead when set.
    std::function<kiv::toolkit::DataTableComponent*(kiv::toolkit::DataViewComponent*, int kind, long flags,
                                                    symbol* options)>
        make;
    std::vector<std::string> navigated;
    std::vector<std::pair<int, bool>> sorts;
    int updates = 0;
    int repaints = 0;
    int built = 0;
    int lastKind = 0;

protected:
    void keyNavigate(const char* text) override
    {
        navigated.push_back(text);
        DataViewComponent::keyNavigate(text);
    }
    void updateList() override
    {
        ++updates;
        DataViewComponent::updateList();
    }
    void repaintList() override
    {
        ++repaints;
        DataViewComponent::repaintList();
    }
};

class Table : public DataView {
protected:
    void SetUp() override
    {
        DataView::SetUp();
        table_client() = {};
        listener = static_cast<dvlistener*>(object_alloc(listener_class()));
        listener->heard = &passed;
        ASSERT_EQ(object_attach_byptr_register(listener, dv, gensym("nobox")), 0);
    }
    void TearDown() override
    {
        table.reset();
        kiv::toolkit::set_dataview_host({});
        clients.push_back(&listener->ob);
        DataView::TearDown();
    }

    // The client answering texts from rows, and kinds through the "cellkind" message.
    void attachClient()
    {
        clients.push_back(static_cast<object*>(object_alloc(table_client_class())));
        jdataview_setclient(dv, clients.back());
    }
    void addRows(std::vector<Row>& rows)
    {
        for (Row& r : rows)
            jdataview_addrow(dv, &r);
    }
    // A table shown (patchervis) at a size, with the data view's columns in its header.
    CountingTable& show(int width = 200, int height = 200, bool realCells = false)
    {
        table = std::make_unique<CountingTable>(dv);
        table->realCells = realCells;
        table->setSize(width, height);
        table->patchervis(nullptr);
        table->resized();
        table->handleNotification(dv, gensym("canselectchanged"), nullptr);
        table->handleNotification(dv, gensym("update"), nullptr);
        table->updates = table->repaints = 0;
        return *table;
    }
    t_jdataview_section* section() { return jdataview_getnthsection(dv, 0); }
    // The interaction client, columns with the given names (each asking the client for its cell
    // kind and sending values as "setvalue" between "beginchange" and "endchange"), and rows.
    void populate(std::vector<Row>& rows, std::vector<const char*> columns = {"name"})
    {
        clients.push_back(static_cast<object*>(object_alloc(interaction_client_class())));
        jdataview_setclient(dv, clients.back());
        for (const char* name : columns) {
            t_jcolumn* c = jdataview_addcolumn(dv, gensym(name), nullptr);
            jcolumn_setrowcomponentmsg(c, gensym("cellkind"));
            jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("beginchange"), gensym("endchange"));
        }
        addRows(rows);
    }
    int idOf(const char* column) { return static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv, gensym(column)))); }
    std::vector<int> selectedRows()
    {
        std::vector<int> out;
        for (int r = 0; r < jdataview_section_getnumrows(dv, section()); ++r)
            if (table->getList()->isRowSelectedInSection(section(), r))
                out.push_back(r);
        return out;
    }
    // The cell component of a row in a column, when it is a Cell.
    template <typename Cell>
    Cell* cellAt(int row, const char* column = "name")
    {
        return dynamic_cast<Cell*>(table->getList()->getSectionCellComponent(section(), row, idOf(column)));
    }

    dvlistener* listener = nullptr;
    std::vector<std::string> passed;
    std::unique_ptr<CountingTable> table;
};

}  // namespace kiv::test
