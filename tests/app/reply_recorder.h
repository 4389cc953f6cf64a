// A receiver bound to a name that keeps each message it is sent as "selector atoms...", for tests
// of queries that reply to a named receiver.
#pragma once

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test {

// Puts an object of a small class of its own into the binding of a symbol, so that whatever is
// sent to that name arrives as a line of text in heard. Ints and floats are wrapped in one atom
// and take the same path as lists and other messages, so one method does the formatting. The
// binding lasts as long as the recorder.
class ReplyRecorder {
public:
    explicit ReplyRecorder(const char* name) : name_(gensym(name))
    {
        // The class outlives the recorder that registered it, so later recorders find it by name
        // and do not register it twice.
        kivclass* c = class_findbyname(gensym("nobox"), gensym("reply_recorder"));
        if (!c) {
            c = class_new("reply_recorder", nullptr, nullptr, sizeof(Record), nullptr, 0);
            class_addmethod(c, as_method(&Record::int_in), "int", atomtype_long, 0);
            class_addmethod(c, as_method(&Record::float_in), "float", atomtype_float, 0);
            class_addmethod(c, as_method(&Record::anything), "anything", atomtype_gimme, 0);
            class_addmethod(c, as_method(&Record::anything), "list", atomtype_gimme, 0);
            class_register(gensym("nobox"), c);
        }
        record_ = static_cast<Record*>(object_alloc(c));
        record_->heard = &heard;
        name_->binding = record_;
    }
    ~ReplyRecorder()
    {
        // The name is cleared only if it still points to this record; a binding that someone else
        // has set since then stays.
        if (name_->binding == record_)
            name_->binding = nullptr;
        object_free(record_);
    }
    // A copy would free the same record twice, and the record would still point to the first
    // recorder's heard.
    ReplyRecorder(const ReplyRecorder&) = delete;
    ReplyRecorder& operator=(const ReplyRecorder&) = delete;

    std::vector<std::string> heard;

private:
    struct Record {
        object ob;
        std::vector<std::string>* heard;

        static void anything(Record* x, symbol* s, long ac, atom* av)
        {
            std::string line = s->name;
            for (long i = 0; i < ac; ++i) {
                line += ' ';
                // An atom that is neither long nor float is read as a symbol. Floats get six
                // decimals, so 0.5 sent as a float is kept as "float 0.500000".
                if (atom_gettype(av + i) == atomtype_long)
                    line += std::to_string(atom_getlong(av + i));
                else if (atom_gettype(av + i) == atomtype_float)
                    line += std::to_string(atom_getfloat(av + i));
                else
                    line += atom_getsym(av + i)->name;
            }
            x->heard->push_back(line);
        }
        static void int_in(Record* x, t_atom_long v)
        {
            atom a;
            atom_setlong(&a, v);
            anything(x, gensym("int"), 1, &a);
        }
        static void float_in(Record* x, double v)
        {
            atom a;
            atom_setfloat(&a, v);
            anything(x, gensym("float"), 1, &a);
        }
    };

    template <typename F>
    static method as_method(F* f)
    {
        return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
    }

    symbol* name_;
    Record* record_ = nullptr;
};

}  // namespace kiv::test
