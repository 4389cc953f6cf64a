// Fixtures of the array operator tests: the operator boxes of the string tests (every outlet
// caught into one log), arrays made from JSON sent by name, and operator boxes of the patch
// wired to answer a box's questions.
#pragma once

#include <string>

#include "objects/strings/strings_test_support.h"
#include "valueobj/json_value.h"

namespace kiv::test {

// An array made from JSON text and registered under a unique name while the object lives.
class NamedArray {
public:
    explicit NamedArray(const char* json)
    {
        atom a{};
        EXPECT_TRUE(kiv::objects::json_value_parse(json, &a)) << json;
        if (a.a_type != atomtype_object)
            return;
        auto made = static_cast<t_atomarray*>(a.a_w.w_obj);
        atomarray_flags(made, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
        array_ = arrayobj_register(made, &name_);
    }
    ~NamedArray()
    {
        if (array_)
            object_free(array_);
    }
    NamedArray(const NamedArray&) = delete;
    NamedArray& operator=(const NamedArray&) = delete;

    // "array <name>" into inlet n.
    Step to(long n = 0) const { return M(std::string("array ") + (name_ ? name_->name : "?"), n); }

private:
    t_atomarray* array_ = nullptr;
    symbol* name_ = nullptr;
};

// A box of the patch (an operator such as "> 1") whose outlet feeds inlet `answer_inlet` of
// the asking box and whose inlets are fed by the asking box's outlets: rows of (outlet of the
// asking box, inlet of the patch box).
class PatchBox {
public:
    PatchBox(void* asking, const char* cls, const char* args, long answer_inlet,
             std::initializer_list<std::pair<long, long>> feeds)
    {
        box = make_box(cls, args);
        EXPECT_NE(box, nullptr) << cls;
        if (!box)
            return;
        for (auto [from, to] : feeds)
            outlet_add(outlet_nth(asking, from), to == 0 ? box : inlet_nth(box, to));
        outlet_add(outlet_nth(box, 0), inlet_nth(asking, answer_inlet));
    }
    ~PatchBox()
    {
        if (box)
            object_free(box);
    }
    PatchBox(const PatchBox&) = delete;
    PatchBox& operator=(const PatchBox&) = delete;

    void* box = nullptr;
};

// The lines of the log that came from outlet n.
inline Log from_outlet(const Log& log, long n)
{
    Log out;
    const std::string head = std::to_string(n) + ": ";
    for (const std::string& line : log)
        if (line.rfind(head, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace kiv::test
