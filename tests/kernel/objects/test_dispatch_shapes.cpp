// Typed calls reach methods of every call shape with the right values; the methods are a
// plain-C external's (dispatch_probe.c).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch_probe.h"
#include "kiv/kernel.h"
#include "object_test_support.h"
#include "support/log_capture.h"

using kiv::test::LogCapture;

namespace {

// Every shape: each mix of longs and floats of one to four values, then five to eight longs.
std::vector<std::string> all_shapes()
{
    std::vector<std::string> shapes;
    for (int n = 1; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            std::string shape;
            for (int i = 0; i < n; ++i)
                shape += (mask >> i) & 1 ? 'f' : 'l';
            shapes.push_back(shape);
        }
    }
    for (int n = 5; n <= 8; ++n)
        shapes.push_back(std::string(n, 'l'));
    return shapes;
}

// Values no register mix-up could produce by accident: 64-bit longs and doubles with
// fractions, different at every position.
t_atom_long long_at(int i)
{
    return (static_cast<t_atom_long>(i + 1) << 40) + 7 * (i + 1);
}

double float_at(int i)
{
    return (i + 1) * 1.0e10 + 0.125 * (i + 1);
}

std::vector<atom> atoms_for(const std::string& shape)
{
    std::vector<atom> av(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'f')
            atom_setfloat(&av[i], float_at(int(i)));
        else
            atom_setlong(&av[i], long_at(int(i)));
    }
    return av;
}

void expect_received(void* x, const std::string& shape)
{
    const dispatch_probe_record* r = dispatch_probe_last(x);
    ASSERT_EQ(r->count, long(shape.size()));
    EXPECT_EQ(std::string(r->kinds), shape);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'f')
            EXPECT_EQ(r->floats[i], float_at(int(i))) << "value " << i;
        else
            EXPECT_EQ(r->longs[i], long_at(int(i))) << "value " << i;
    }
}

TEST(DispatchShapes, EveryShapeReachesACMethodWithItsValues)
{
    void* x = dispatch_probe_new();
    ASSERT_NE(x, nullptr);
    const std::vector<std::string> shapes = all_shapes();
    ASSERT_EQ(shapes.size(), 34u);
    for (const std::string& shape : shapes) {
        SCOPED_TRACE(shape);
        symbol* s = gensym(("m_" + shape).c_str());
        std::vector<atom> av = atoms_for(shape);

        // Directly with a converted list ...
        dispatch_probe_clear(x);
        method m = zgetfn(static_cast<object*>(x), s);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ob_funcall(m, x, s, t_atom_long(av.size()), av.data()), x);
        expect_received(x, shape);

        // ... and through typed dispatch, where a type list holds seven codes at most.
        if (shape.size() <= 7) {
            dispatch_probe_clear(x);
            EXPECT_EQ(typedmess(x, s, t_atom_long(av.size()), av.data()), x);
            expect_received(x, shape);
            dispatch_probe_clear(x);
            EXPECT_EQ(object_method_typed(x, s, t_atom_long(av.size()), av.data(), nullptr), 0);
            expect_received(x, shape);
        }
    }
    object_free(x);
}

TEST(DispatchShapes, FourLongsAndAFloatAreRefusedWithTheirSignature)
{
    void* x = dispatch_probe_new();
    symbol* s = gensym("m_llllf");
    std::vector<atom> av = atoms_for("llllf");
    LogCapture log;
    dispatch_probe_clear(x);
    EXPECT_EQ(typedmess(x, s, 5, av.data()), nullptr);
    EXPECT_EQ(dispatch_probe_last(x)->count, 0);
    EXPECT_TRUE(log.contains("m_llllf: 135441: unknown argument combination"));

    // Nine words, or five values with a float anywhere, have no shape either.
    const struct {
        const char* shape;
        const char* signature;
    } refused[] = {{"lllllllll", "m_llllf: 4581298449: "}, {"fllll", "m_llllf: 69906: "}};
    for (const auto& k : refused) {
        std::vector<atom> more = atoms_for(k.shape);
        log.clear();
        EXPECT_EQ(ob_funcall(zgetfn(static_cast<object*>(x), s), x, s, t_atom_long(more.size()), more.data()),
                  nullptr);
        EXPECT_EQ(dispatch_probe_last(x)->count, 0);
        EXPECT_TRUE(log.contains(std::string(k.signature) + "unknown argument combination")) << k.shape;
    }
    object_free(x);
}

}  // namespace
