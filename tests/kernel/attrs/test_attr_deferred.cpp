// Attribute-attributes given with attr_addflags_deferred: every reader gets what adding them at
// once (attribute_new_long, object_addattr) gave, whenever and however it first looks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/kernel.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"
#include "kernel/objects/object_test_support.h"
#include "attrs/attr_deferred.h"
#include "data/hashtab_internal.h"
#include "objects/obex_internal.h"

using kiv::test::sym;
using kiv::test::unique_name;

namespace {

enum class DeferKind { generic, offset, offset_array };

void* deferred_case_attr(DeferKind kind, const char* name)
{
    switch (kind) {
    case DeferKind::generic: return attribute_new(name, sym("long"), 0, nullptr, nullptr);
    case DeferKind::offset: return attr_offset_new(name, sym("char"), 0x100, nullptr, nullptr, 32);
    case DeferKind::offset_array:
        return attr_offset_array_new(name, sym("float64"), 4, 0x300, nullptr, nullptr, 0, 32);
    }
    return nullptr;
}

// The attribute's attribute-attributes in the order its table answers them, each with its
// type, flags and value, then whether its obex and that table are frozen and their sizes.
std::string deferred_case_state(void* attr)
{
    std::string out;
    t_atom_long n = 0;
    symbol** names = nullptr;
    if (object_attr_getnames(attr, &n, &names) == 0 && names) {
        for (t_atom_long i = 0; i < n; ++i) {
            auto aa = static_cast<t_attr*>(object_attr_get(attr, names[i]));
            out += std::string(names[i]->name) + " " + (aa && aa->type ? aa->type->name : "?") + " " +
                   std::to_string(aa ? aa->flags : 0) + " =" + std::to_string(object_attr_getlong(attr, names[i])) +
                   ";";
        }
        sysmem_freeptr(names);
    }
    auto obex = static_cast<t_hashtab*>(object_obex_get(attr));
    void* table = nullptr;
    if (obex) {
        object_obex_lookup(attr, sym("attributes"), &table);
        out += " obex ro " + std::to_string(obex->readonly.load()) + " slots " + std::to_string(obex->slotcount);
    }
    if (auto t = static_cast<t_hashtab*>(table))
        out += " table ro " + std::to_string(t->readonly.load()) + " slots " + std::to_string(t->slotcount);
    return out;
}

bool deferred_case_has_obex(void* attr)
{
    void** slot = kiv::objects::obex_slot(attr);
    return slot && *slot;
}

// What happens to the attribute after its flags are given, before it is read.
enum class DeferStep {
    none,             // read at once
    ask_other,        // asked for an attribute-attribute it does not have
    ask_flag,         // its "save" read first
    add_after,        // another attribute-attribute added
    frozen,           // its class registered (tables frozen)
    frozen_add_after, // registered, then another added through the class
    clone,            // the clone is read instead
    had_own,          // it had an attribute-attribute before the flags
};

struct DeferCase {
    DeferKind kind;
    std::vector<const char*> flags;
    DeferStep step;
};

// Runs one case on a fresh class; `deferred` picks attr_addflags_deferred over the direct adds.
std::string deferred_case_run(const DeferCase& k, bool deferred, bool* lazy)
{
    attr_init();
    kivclass* c = class_new(unique_name("deferattr").c_str(), nullptr, nullptr, sizeof(object) + 64, nullptr, 0);
    void* attr = deferred_case_attr(k.kind, "width");
    EXPECT_EQ(class_addattr(c, attr), 0);
    if (k.step == DeferStep::had_own)
        EXPECT_EQ(class_attr_addattr_parse(c, "width", "label", sym("symbol"), 0, "Width"), 0);
    std::vector<symbol*> names;
    for (const char* f : k.flags)
        names.push_back(gensym(f));
    if (deferred) {
        EXPECT_EQ(attr_addflags_deferred(attr, static_cast<long>(names.size()), names.data()), 0);
    } else {
        for (symbol* s : names) {
            void* flag = attribute_new_long(s->name, sym("long"), 0, 1);
            EXPECT_EQ(object_addattr(attr, flag), 0);
        }
    }
    *lazy = !deferred_case_has_obex(attr);
    std::string out;
    switch (k.step) {
    case DeferStep::ask_other:
        out += object_attr_get(attr, sym("default")) ? "has default;" : "no default;";
        out += class_attr_attr_get(c, sym("width"), sym("style")) ? "has style;" : "no style;";
        *lazy = *lazy && !deferred_case_has_obex(attr);
        break;
    case DeferStep::ask_flag:
        out += "save " + std::to_string(object_attr_getlong(attr, sym("save"))) + ";";
        break;
    case DeferStep::add_after: EXPECT_EQ(object_addattr(attr, attribute_new_long("min", sym("long"), 0, 5)), 0); break;
    case DeferStep::frozen:
    case DeferStep::frozen_add_after:
        EXPECT_EQ(class_register(sym("nobox"), c), 0);
        *lazy = *lazy && !deferred_case_has_obex(attr);
        if (k.step == DeferStep::frozen_add_after)
            EXPECT_EQ(class_attr_addattr_parse(c, "width", "category", sym("symbol"), 0, "Size"), 0);
        break;
    default: break;
    }
    if (k.step == DeferStep::clone) {
        void* copy = object_clone(attr);
        out += "clone:" + deferred_case_state(copy) + " of:";
        freeobject(copy);
    }
    out += deferred_case_state(attr);
    return out;
}

TEST(AttrDeferred, EveryReaderGetsWhatTheDirectAddsGave)
{
    using K = DeferKind;
    using S = DeferStep;
    const std::vector<const char*> three = {"jboxattr", "save", "invisible"};
    const DeferCase cases[] = {
        {K::generic, three, S::none},
        {K::offset, {"jboxattr"}, S::none},
        {K::offset_array, {"jboxattr", "save"}, S::none},
        {K::offset, three, S::ask_other},
        {K::generic, {"jboxattr", "save"}, S::ask_flag},
        {K::offset, {"save"}, S::ask_flag},
        {K::offset_array, three, S::add_after},
        {K::offset, three, S::frozen},
        {K::generic, {"jboxattr"}, S::frozen_add_after},
        {K::offset, three, S::clone},
        {K::offset, three, S::had_own},
        {K::generic, {"a", "b", "c", "d", "e"}, S::none},
        {K::generic, {}, S::add_after},
    };
    for (const DeferCase& k : cases) {
        bool direct_lazy = false;
        bool lazy = false;
        const std::string direct = deferred_case_run(k, false, &direct_lazy);
        const std::string got = deferred_case_run(k, true, &lazy);
        SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " step " << int(k.step) << " flags "
                                        << k.flags.size());
        EXPECT_EQ(got, direct);
        // Made only when needed: no obex yet after a step that reads none of them (none for
        // no flags; at once for more than four or beside an attribute-attribute of its own).
        const bool waits = k.flags.size() <= 4 && k.step != S::had_own;
        EXPECT_EQ(lazy, waits);
    }
}

TEST(AttrDeferred, ThreadsReadingFirstAllSeeEveryFlag)
{
    attr_init();
    symbol* names[] = {gensym("jboxattr"), gensym("save"), gensym("invisible")};
    for (int round = 0; round < 20; ++round) {
        void* attr = attr_offset_new("height", sym("long"), 0, nullptr, nullptr, 32);
        ASSERT_EQ(attr_addflags_deferred(attr, 3, names), 0);
        std::atomic<int> ready{0};
        std::atomic<int> complete{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 4) {
                }
                if (t % 2) {
                    t_atom_long n = 0;
                    symbol** got = nullptr;
                    if (object_attr_getnames(attr, &n, &got) == 0 && n == 3)
                        complete.fetch_add(1);
                    sysmem_freeptr(got);
                } else if (object_attr_getlong(attr, gensym("invisible")) == 1 &&
                           object_attr_getlong(attr, gensym("jboxattr")) == 1) {
                    complete.fetch_add(1);
                }
            });
        for (std::thread& r : readers)
            r.join();
        EXPECT_EQ(complete.load(), 4) << "round " << round;
        freeobject(attr);
    }
}

// Enough waiting attributes to grow the table several times, a third freed before the rest
// are read (the places they leave are passed over by later look-ups).
TEST(AttrDeferred, ManyWaitingAttributesEachGetTheirOwnList)
{
    attr_init();
    const std::vector<std::vector<const char*>> lists = {{"jboxattr"}, {"jboxattr", "save"}, {"jboxattr", "save", "invisible"}};
    std::vector<std::string> expected;
    for (const auto& list : lists) {
        void* direct = attribute_new("many", sym("long"), 0, nullptr, nullptr);
        for (const char* f : list)
            object_addattr(direct, attribute_new_long(f, sym("long"), 0, 1));
        expected.push_back(deferred_case_state(direct));
        freeobject(direct);
    }
    std::vector<void*> attrs;
    for (int i = 0; i < 9000; ++i) {
        void* attr = deferred_case_attr(static_cast<DeferKind>(i % 3), "many");
        std::vector<symbol*> names;
        for (const char* f : lists[(i / 3) % 3])
            names.push_back(gensym(f));
        ASSERT_EQ(attr_addflags_deferred(attr, static_cast<long>(names.size()), names.data()), 0);
        attrs.push_back(attr);
        if (i % 3 == 1 && i > 4000) {
            freeobject(attrs[i - 4000]);
            attrs[i - 4000] = nullptr;
        }
    }
    int checked = 0;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (!attrs[i])
            continue;
        EXPECT_FALSE(deferred_case_has_obex(attrs[i])) << i;
        const std::string got = deferred_case_state(attrs[i]);
        // The kinds differ only in their class; the states read the same.
        EXPECT_EQ(got, expected[(i / 3) % 3]) << i;
        freeobject(attrs[i]);
        ++checked;
    }
    EXPECT_GT(checked, 7000);
}

TEST(AttrDeferred, AFreedAttributeWaitsNoMore)
{
    attr_init();
    symbol* names[] = {gensym("jboxattr")};
    const std::size_t before = kiv::objects::g_attr_deferred_live.load();
    void* attr = attribute_new("gone", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addflags_deferred(attr, 1, names), 0);
    EXPECT_EQ(kiv::objects::g_attr_deferred_live.load(), before + 1);
    freeobject(attr);
    EXPECT_EQ(kiv::objects::g_attr_deferred_live.load(), before);
    // Bad arguments are refused; an object that is not an attribute gets them at once.
    EXPECT_EQ(attr_addflags_deferred(nullptr, 1, names), -2);
    symbol* none[] = {nullptr};
    void* other = attribute_new("other", sym("long"), 0, nullptr, nullptr);
    EXPECT_EQ(attr_addflags_deferred(other, 1, none), -2);
    EXPECT_EQ(attr_addflags_deferred(other, -1, names), -2);
    freeobject(other);
}

}  // namespace
