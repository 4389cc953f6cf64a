// What an owner learns from its parameter object, what it answers about its parameter, and
// its value as display text and as the initial value.
#include <gtest/gtest.h>

#include <string>

#include "kiv/eventcontext.h"
#include "owner_fixture.h"

namespace kiv::test {
namespace {

using kiv::params::t_param_object;

struct Heard {
    t_atom_long result;
    t_param_notify_record record;
};

Heard hear(pbox* x, symbol* message, void* sender, void* data)
{
    Heard h{};
    h.record.index = 99;
    h.result = object_parameter_notify(&x->ob, gensym("nobox"), message, sender, data, &h.record);
    return h;
}

// A change of a numbered setting is reported with its index and atoms; a device state change is index 35; anything else is no change.
TEST_F(OwnerTest, NotificationsNameTheChangedSetting)
{
    pbox* x = curved("pq_notify");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    object_attr_setlong(p, gensym("parameter_steps"), 3);
    symbol* modified = gensym("attr_modified");

    Heard h = hear(x, modified, p, object_attr_get(p, gensym("parameter_steps")));
    EXPECT_EQ(h.result, 1);
    EXPECT_EQ(h.record.index, 17);
    ASSERT_EQ(h.record.ac, 1);
    EXPECT_EQ(atom_getlong(h.record.av), 3);
    sysmem_freeptr(h.record.av);

    h = hear(x, gensym("devicestatechanged"), p, reinterpret_cast<void*>(t_atom_long(2)));
    EXPECT_EQ(h.result, 1);
    EXPECT_EQ(h.record.index, 35);
    ASSERT_EQ(h.record.ac, 1);
    EXPECT_EQ(atom_getlong(h.record.av), 2);
    sysmem_freeptr(h.record.av);

    const struct {
        const char* what;
        symbol* message;
        void* sender;
        void* data;
    } nothing[] = {
        {"a setting without index", modified, p, object_attr_get(p, gensym("parameter_linknames"))},
        {"another message", gensym("free"), p, nullptr},
        {"a sender that is no parameter", modified, x, object_attr_get(p, gensym("parameter_steps"))},
    };
    for (const auto& k : nothing) {
        SCOPED_TRACE(k.what);
        h = hear(x, k.message, k.sender, k.data);
        EXPECT_EQ(h.result, 0);
        EXPECT_EQ(h.record.index, -1);
        EXPECT_EQ(h.record.ac, 0);
        EXPECT_EQ(h.record.av, nullptr);
    }
}

// The questions about the parameter need parameter mode; switched off, each answers no.
TEST_F(OwnerTest, QuestionsAboutTheParameterNeedParameterMode)
{
    pbox* x = curved("pq_questions");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    object_attr_setlong(p, gensym("parameter_order"), 4);
    object_attr_setsym(p, gensym("parameter_longname"), gensym("Level"));
    p->parameter_index = 2;
    p->initialized = 1;
    EXPECT_EQ(object_parameter_get_order(&x->ob), 4);
    EXPECT_EQ(object_parameter_is_initialized(&x->ob), 1);
    EXPECT_EQ(object_parameter_is_automated(&x->ob), 1);
    char visible = 0;
    EXPECT_EQ(object_parameter_get_effective_annotation_name(&x->ob, &visible), gensym("Level"));
    EXPECT_EQ(visible, 1);
    object_attr_setlong(p, gensym("parameter_invisible"), 1);
    EXPECT_EQ(object_parameter_is_automated(&x->ob), 0);
    object_attr_setlong(p, gensym("parameter_invisible"), 0);
    // Without a patcher there is no hub to ask for the focus.
    EXPECT_EQ(object_parameter_get_hub(&x->ob), nullptr);
    EXPECT_EQ(object_parameter_wants_focus(&x->ob), -1);
    t_atom_long count = 7;
    atom* items = nullptr;
    EXPECT_EQ(object_parameter_getcontextmenuitems(&x->ob, &count, &items, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(object_parameter_is_in_kivtilde(&x->ob), 0);

    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_get_order(&x->ob), 0);
    EXPECT_EQ(object_parameter_is_initialized(&x->ob), 0);
    EXPECT_EQ(object_parameter_is_automated(&x->ob), 0);
    // Neither a name of its own nor a box to describe it.
    EXPECT_EQ(object_parameter_get_effective_annotation_name(&x->ob, &visible), nullptr);
}

// Only a context of the end of a preset restore on that very object counts.
TEST_F(OwnerTest, TheEndOfAPresetRestoreIsAContextOnTheObject)
{
    pbox* x = curved("pq_restore");
    ASSERT_NE(x, nullptr);
    pbox* other = make("pq_restore");
    EXPECT_EQ(object_parameter_is_in_endrestorepreset(&x->ob), 0);
    const struct {
        t_atom_long kind;
        t_atom_long code;
        object* on;
        t_atom_long answer;
    } cases[] = {
        {9, 2309, &x->ob, 1},
        {9, 2309 | (t_atom_long(1) << 28), &x->ob, 1},
        {9, 2309, &other->ob, 0},
        {9, 2304, &x->ob, 0},
        {16, 2309, &x->ob, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " " + std::to_string(k.code));
        eventcontext_begin(k.kind, k.code, 0, k.on);
        EXPECT_EQ(object_parameter_is_in_endrestorepreset(&x->ob), k.answer);
        eventcontext_end();
    }
}

// The owner's value becomes the initial value, which is then used; display text and back.
TEST_F(OwnerTest, CurrentValueBecomesTheInitialValueAndTextGoesBothWays)
{
    pbox* x = curved("pq_initial");
    ASSERT_NE(x, nullptr);
    t_param_object* p = param(x);
    x->value = 3.5;
    EXPECT_EQ(object_parameter_current_to_initial(&x->ob), 0);
    EXPECT_EQ(p->parameter_initial_enable, 1);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(p, gensym("parameter_initial"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 3.5);
    sysmem_freeptr(av);

    object_attr_setlong(p, gensym("parameter_unitstyle"), 1);  // Float
    char* text = nullptr;
    EXPECT_EQ(object_parameter_string_get(&x->ob, &text, 5), 0);  // host 5 is object value 2.5
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "2.50");
    sysmem_freeptr(text);
    EXPECT_EQ(object_parameter_string_get(&x->ob, nullptr, 10), 0);
    EXPECT_STREQ(p->text_buffer, "10.00");
    double v = 0;
    EXPECT_EQ(object_parameter_stringtovalue(&x->ob, &v, "7.25"), 0);
    EXPECT_DOUBLE_EQ(v, 7.25);

    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_current_to_initial(&x->ob), -1);
    EXPECT_EQ(object_parameter_string_get(&x->ob, &text, 5), -1);
    EXPECT_EQ(object_parameter_stringtovalue(&x->ob, &v, "1"), -1);
}

struct helpkernel {
    object ob;
    long cleared;
    void* device;
};

void helpkernel_clear(helpkernel* x, void* device)
{
    ++x->cleared;
    x->device = device;
}

// The plug-in edition's kernel object, when one is bound, hears that the help text of the
// device under the mouse (here none) is to be cleared.
TEST_F(OwnerTest, TheHelpTextIsClearedOnlyWithAKernelObject)
{
    symbol* bound = gensym("jqv_kernel");
    ASSERT_EQ(bound->binding, nullptr);
    object_parameter_arvoinfo_clear();
    kivclass* c = class_new("pq_helpkernel", nullptr, nullptr, sizeof(helpkernel), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&helpkernel_clear), "clearhelptext", atomtype_cant, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto* kernel = static_cast<helpkernel*>(object_alloc(c));
    ASSERT_NE(kernel, nullptr);
    kernel->device = kernel;
    bound->binding = &kernel->ob;
    object_parameter_arvoinfo_clear();
    bound->binding = nullptr;
    EXPECT_EQ(kernel->cleared, 1);
    EXPECT_EQ(kernel->device, nullptr);
    object_free(kernel);
}

}  // namespace
}  // namespace kiv::test
