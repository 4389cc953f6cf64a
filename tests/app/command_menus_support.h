// A recording platform menu layer, and a receiver object that records the messages it gets,
// for the tests of the command menus.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "menus/sysmenu.h"

namespace kiv::test {

// Casts by way of void (*)(), so any plain function can go in a kernel method slot. The compiler
// no longer checks the signature, so the type codes given to class_addmethod must match the
// function's real parameters.
template <typename F>
method as_kernel_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// One platform menu as plain data. The menu model holds it only as an opaque pointer, and the
// layer's functions below cast that pointer back and change the fields that a test then reads.
struct FakeMenu {
    struct Entry {
        std::string text;
        bool separator = false;
        long id = 0;
        bool enabled = true;
        short checked = 0;
        bool header = false;
        // Not owned: it points to another menu held in FakeSysmenu::menus.
        FakeMenu* submenu = nullptr;
    };
    std::string title;
    std::vector<Entry> entries;
    void* reference = nullptr;
    // Disposing only sets this flag. The menu stays in memory, so a test can still look at it
    // afterwards.
    bool disposed = false;

    // Item numbers count from 1: with three entries, 1 to 3 give an entry, while 0 and 4 give
    // null. The pointer holds only until entries are added or removed.
    Entry* at(short n) { return n >= 1 && n <= static_cast<short>(entries.size()) ? &entries[n - 1] : nullptr; }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Entry& e : entries)
            out.push_back(e.separator ? "-" : e.text);
        return out;
    }
};

// Every menu made, shortcut calls, the menu bar and its refreshes; the popup answers
// popup_choice(menu).
struct FakeSysmenu {
    // Owned through pointers, so a menu keeps its address when the vector grows. That address is
    // the handle given to the menu model.
    std::vector<std::unique_ptr<FakeMenu>> menus;
    // One line per call, as "id kind key mods fkey": id 12, kind 1, key 65, mods 2 and fkey 0 give
    // "12 1 65 2 0". The short after the id is left out.
    std::vector<std::string> shortcuts;
    std::vector<FakeMenu*> bar;  // menus inserted into the menu bar, in order
    int updates = 0;
    // A plain function pointer, so a lambda given here can't capture. While it is null, a popup
    // answers 0.
    long (*popup_choice)(FakeMenu*) = nullptr;

    // One instance for the whole process, because the layer's functions get no pointer to their
    // recorder. What it holds lasts from test to test until MenuModelTest::SetUp replaces it.
    static FakeSysmenu& get()
    {
        static FakeSysmenu f;
        return f;
    }
    static FakeMenu* m(void* p) { return static_cast<FakeMenu*>(p); }

    // Live menus with that title.
    int live(const std::string& title) const
    {
        int n = 0;
        for (const auto& menu : menus)
            n += !menu->disposed && menu->title == title;
        return n;
    }

    static const t_sysmenu_layer* layer()
    {
        // The functions are matched to the fields of t_sysmenu_layer by position alone, so their
        // order must follow that struct. They capture nothing, which lets them become function
        // pointers. The table is static because the pointer to it is used after this call returns.
        static const t_sysmenu_layer l = {
            [](short, const char* title) -> void* {
                auto& menus = get().menus;
                menus.push_back(std::make_unique<FakeMenu>());
                menus.back()->title = title;
                return menus.back().get();
            },
            [](void* p) { m(p)->disposed = true; },
            [](void* p, long, void* ref) { m(p)->reference = ref; },
            [](void* p) { m(p)->entries.push_back({"", true}); },
            [](void* p, const char* text) { m(p)->entries.push_back({text}); },
            [](void* p) -> long { return static_cast<long>(m(p)->entries.size()); },
            [](void* p, short n) {
                // Later items move up by one: after item 2 of three is removed, the old item 3
                // answers to 2. A number out of range changes nothing.
                if (m(p)->at(n))
                    m(p)->entries.erase(m(p)->entries.begin() + (n - 1));
            },
            [](void* p, short n, void* sub) {
                if (auto* e = m(p)->at(n))
                    e->submenu = m(sub);
            },
            [](void* p, short n, long id) {
                if (auto* e = m(p)->at(n))
                    e->id = id;
            },
            [](void*, long id, short, short kind, long key, short mods, short fkey) {
                get().shortcuts.push_back(std::to_string(id) + " " + std::to_string(kind) + " " + std::to_string(key) +
                                          " " + std::to_string(mods) + " " + std::to_string(fkey));
            },
            [](void* p, short n, short state) {
                if (auto* e = m(p)->at(n))
                    e->checked = state;
            },
            [](void* p, short n, short* state) -> short {
                // A missing item counts as unchecked. The state is returned as well as written,
                // and the caller may pass null for the latter.
                const short c = m(p)->at(n) ? m(p)->at(n)->checked : 0;
                if (state)
                    *state = c;
                return c;
            },
            [](void* p, short n, short header) {
                if (auto* e = m(p)->at(n))
                    e->header = header != 0;
            },
            [](void* p, short n, short enabled) {
                if (auto* e = m(p)->at(n))
                    e->enabled = enabled != 0;
            },
            [](void* p, short n, char* text, long size) {
                const std::string t = m(p)->at(n) ? m(p)->at(n)->text : "";
                // Text too long for the buffer is cut and still ends in 0: "Open" with size 4
                // becomes "Ope". A missing item gives empty text.
                snprintf(text, static_cast<size_t>(size), "%s", t.c_str());
            },
            [](void* p, short n, const char* text) {
                if (auto* e = m(p)->at(n))
                    e->text = text;
            },
            [] { ++get().updates; },
            [](void* p, short, short, short) -> long {
                return get().popup_choice ? get().popup_choice(m(p)) : 0;
            },
            [](void* p, short position) {
                // A menu inserted at -1 is not counted as part of the bar. Other positions are not
                // kept, so the bar shows the order of the calls.
                if (position != -1)
                    get().bar.push_back(m(p));
            },
        };
        return &l;
    }
};

// What a receiver got: selector and atoms as text, and the event context it ran in.
struct Received {
    std::string message;
    std::vector<std::string> args;
    // These stay -1, and the data null, when no event context was current as the message arrived.
    t_atom_long context_kind = -1, context_variant = -1, context_value = -1;
    void* context_data = nullptr;
};

// A "nobox" object that records the messages it gets (for the selectors it knows), answers
// "updatecommand" with `answer` (after calling `on_update` when set), "getassoc" with `assoc`,
// "getwind" with `window`, and enumerates `entries`.
struct Recorder {
    // The kernel allocates this struct as raw memory and no C++ constructor runs. The containers
    // are therefore held by pointer, made in make() and deleted in free_it().
    object ob;
    std::vector<Received>* got;
    long answer;
    object* assoc;
    object* window;
    std::vector<std::string>* entries;
    void (*on_update)(symbol* command);

    static std::string text_of(const atom& a)
    {
        switch (atom_gettype(&a)) {
        case atomtype_long: return std::to_string(atom_getlong(&a));
        case atomtype_symbol: return atom_getsym(&a)->name;
        default: return "?";
        }
    }
    static void* record(Recorder* x, symbol* s, long ac, atom* av)
    {
        Received r;
        r.message = s->name;
        for (long i = 0; i < ac; ++i)
            r.args.push_back(text_of(av[i]));
        // Read while the message is being handled, since the context is current only then. The
        // data pointer is copied, not what it points to.
        if (const t_eventcontext* c = eventcontext_get()) {
            r.context_kind = c->kind;
            r.context_variant = c->variant;
            r.context_value = c->value;
            r.context_data = c->data;
        }
        x->got->push_back(r);
        return nullptr;
    }
    static long updatecommand(Recorder* x, symbol* s, long*)
    {
        // Called before the answer is read, so the callback can still change the answer for this
        // same update.
        if (x->on_update != nullptr)
            x->on_update(s);
        return x->answer;
    }
    static void* getassoc(Recorder* x) { return x->assoc; }
    static void getwind(Recorder* x, object** out) { *out = x->window; }
    // Replaces the command's items in the menu with one per entry.
    static void enumerate(Recorder* x, t_jmenuobj* menu, t_jcommand* command)
    {
        // Clearing first keeps items from piling up when the menu is enumerated again.
        jmenu_clearenums(menu, command);
        for (const std::string& e : *x->entries)
            jmenu_addenum(menu, command, e.c_str());
    }
    static void free_it(Recorder* x)
    {
        delete x->got;
        delete x->entries;
    }

    // Two classes, because whether an object has an "updatecommand" method is fixed by its class.
    // Each is made on first use and found by name afterwards.
    static kivclass* klass(bool updates)
    {
        const char* name = updates ? "menutest_recorder" : "menutest_plain";
        kivclass* c = class_findbyname(gensym("nobox"), gensym(name));
        if (c == nullptr) {
            c = class_new(name, nullptr, as_kernel_method(&free_it),
                          sizeof(Recorder), nullptr, 0);
            // Only these selectors are recorded; a test that sends another must add it here.
            for (const char* s : {"doit", "show", "hide", "flip", "quietflip", "pick", "optionsdirty"})
                class_addmethod(c, as_kernel_method(&record), s, atomtype_gimme, 0);
            if (updates)
                class_addmethod(c, as_kernel_method(&updatecommand), "updatecommand", atomtype_cant, 0);
            class_addmethod(c, as_kernel_method(&getassoc), "getassoc", atomtype_cant, 0);
            class_addmethod(c, as_kernel_method(&getwind), "getwind", atomtype_cant, 0);
            class_addmethod(c, as_kernel_method(&enumerate), "listthem", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        return c;
    }
    static Recorder* make(bool updates = true)
    {
        // The fields below must be set before the first message, as record() and enumerate()
        // follow the pointers unchecked.
        auto* x = static_cast<Recorder*>(object_alloc(klass(updates)));
        x->got = new std::vector<Received>;
        x->entries = new std::vector<std::string>;
        x->answer = 1;
        x->on_update = nullptr;
        return x;
    }
};

// A started kernel, the toolkit (for modal state) and the recording menu layer: the command and
// menu model needs no more of the program. Recorders made here are freed, and the bindings given
// to them put back, afterwards.
class MenuModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        // Destroys the menus of the test before, and clears its popup choice and counts along with
        // them.
        FakeSysmenu::get() = {};
        sysmenu_setlayer(FakeSysmenu::layer());
        jmenu_init();
    }
    void TearDown() override
    {
        for (auto& [name, saved] : bindings_)
            name->binding = saved;
        // Runs after the bindings are put back and before the kernel shuts down, because
        // object_free needs the kernel and calls free_it().
        for (Recorder* r : recorders_)
            object_free(r);
        jmenu_shutdown();
        kiv_core_deinit();
        // The layer goes last, so the menu model can still reach it while shutting down.
        sysmenu_setlayer(nullptr);
    }

    // A recorder bound to the symbol (the binding is restored afterwards).
    Recorder* bound_recorder(const char* name, bool updates = true)
    {
        Recorder* r = recorder(updates);
        bindings_.emplace_back(gensym(name), gensym(name)->binding);
        gensym(name)->binding = r;
        return r;
    }
    Recorder* recorder(bool updates = true)
    {
        recorders_.push_back(Recorder::make(updates));
        return recorders_.back();
    }
    // Valid only for menus made while the recording layer is set, as the cast is unchecked.
    static FakeMenu* platform(const t_jmenuobj* m) { return static_cast<FakeMenu*>(m->platform); }

    // As a member it is made before SetUp and destroyed after TearDown, so JUCE is running for the
    // whole life of the menu model.
    juce::ScopedJuceInitialiser_GUI gui_;
    std::vector<std::pair<symbol*, void*>> bindings_;
    std::vector<Recorder*> recorders_;
};

}  // namespace kiv::test
