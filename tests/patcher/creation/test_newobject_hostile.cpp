// "newobject" against hostile box dictionaries and box texts, and constructors that make boxes
// in other patchers or free the patcher they are made in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "creation/creation_internal.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/path.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

class HostileNewObject : public BoxTest {
protected:
    std::pair<t_kiv_err, void*> send(t_dictionary* d)
    {
        atom a, rv;
        atom_setobj(&a, d);
        atom_setobj(&rv, nullptr);
        const t_kiv_err err = jpatcher_newobject(p, sym("newobject"), 1, &a, &rv);
        return {err, atom_getobj(&rv)};
    }

    static std::string text_of(void* box)
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string out = "<none>";
        if (object_attr_getvalueof(box, sym("text"), &ac, &av) == 0 && ac == 1 &&
            atom_gettype(av) == atomtype_symbol)
            out = atom_getsym(av)->name;
        sysmem_freeptr(av);
        return out;
    }
};

TEST_F(HostileNewObject, BoxTextReadsBackAsTyped)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string many(4999, '\\');
    const Case cases[] = {
        {"sprintf %s\\n", "sprintf %s\\n"},
        {"ends with a backslash\\", "ends with a backslash\\"},
        {"route \"a\\\"b\" c", "route \"a\\\"b\" c"},
        // Cut at the end of the buffer: an escaped backslash never takes the closing quote.
        {"x" + many, "x" + std::string(2034, '\\')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        void* box = newobject_fromboxtext(p, c.text.c_str());
        ASSERT_NE(box, nullptr);
        const std::string got = text_of(box);
        EXPECT_TRUE(got == c.expected) << got.size() << " characters, ending "
                                       << got.substr(got.size() > 12 ? got.size() - 12 : 0);
    }
}

}  // namespace
}  // namespace kiv::test
