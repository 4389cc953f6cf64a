// A started kernel with a data view whose client answers cell texts and kinds, a table component
// that counts the list refreshes and repaints the notices ask for and builds recording cells,
// and a listener attached to the data view that records the notices passed on to it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dataview/dataview_fixture.h"
#include "kiv/dataview_table_component.h"
#include "kiv/registry.h"

namespace kiv::test {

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

    dvlistener* listener = nullptr;
    std::vector<std::string> passed;
    std::unique_ptr<CountingTable> table;
};

}  // namespace kiv::test
