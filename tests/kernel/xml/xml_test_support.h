// Shared by the XML tree tests: kernel classes, documents made from text, output as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/xmltree.h"

namespace kiv::test {

class XmlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        xmltree_init();
    }
};

inline ::testing::Environment* const xml_environment = ::testing::AddGlobalTestEnvironment(new XmlEnvironment);

// A document freed at the end of the scope.
class Doc {
public:
    Doc() : doc_(xmltree_document_new()) {}
    ~Doc() { freeobject(doc_); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    t_xmltree_document* get() const { return doc_; }
    t_xmltree_node* node() const { return &doc_->node; }

    t_kiv_err read(const std::string& text) const
    {
        return xmltree_document_read_frombuffer(doc_, text.data(), static_cast<t_atom_long>(text.size()));
    }

    // The document as written, without the final zero.
    std::string write() const
    {
        char* text = nullptr;
        t_atom_long count = 0;
        EXPECT_EQ(xmltree_document_write_tobuffer(doc_, &text, &count, 0), 0);
        std::string out = text && count > 0 ? std::string(text, static_cast<size_t>(count - 1)) : std::string();
        if (text)
            sysmem_freeptr(text);
        return out;
    }

    t_xmltree_node* element(const char* name) const
    {
        return reinterpret_cast<t_xmltree_node*>(xmltree_document_createelement(doc_, gensym(name)));
    }

private:
    t_xmltree_document* doc_;
};

inline t_xmltree_node* as_node(void* x)
{
    return static_cast<t_xmltree_node*>(x);
}

// The names of the children, following first child and next sibling.
inline std::vector<std::string> child_names(t_xmltree_node* x)
{
    std::vector<std::string> names;
    for (t_xmltree_node* c = x->firstchild; c; c = c->nextsibling)
        names.push_back(c->name->name);
    return names;
}

// The names of the children, following last child and previous sibling, in forward order.
inline std::vector<std::string> child_names_backward(t_xmltree_node* x)
{
    std::vector<std::string> names;
    for (t_xmltree_node* c = x->lastchild; c; c = c->previoussibling)
        names.insert(names.begin(), c->name->name);
    return names;
}

// The character data of a text, comment or CDATA node.
inline std::string chars(t_xmltree_node* x)
{
    auto* c = reinterpret_cast<t_xmltree_charnode*>(x);
    return c->data ? std::string(c->data, static_cast<size_t>(c->length)) : std::string();
}

}  // namespace kiv::test
