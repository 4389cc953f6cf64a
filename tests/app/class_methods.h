// Methods a case puts on a class the whole process shares (classes stay once made): each goes
// back as it was when the case's record of them goes, or, for a selector the class had no method
// for, to one that does nothing and answers null, as a missing method would.
#pragma once

#include <vector>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::test {

class ClassMethods {
public:
    ClassMethods() = default;
    ClassMethods(const ClassMethods&) = delete;
    ClassMethods& operator=(const ClassMethods&) = delete;
    ~ClassMethods() { put_back(); }

    // Gives the class the method for the selector; the type codes follow, without the ending 0.
    template <typename F, typename... Types>
    t_kiv_err replace(kivclass* c, const char* name, F* m, Types... types)
    {
        messlist* was = c ? class_mess(c, gensym(name)) : nullptr;
        Saved saved{c, gensym(name), was && was->selector == gensym(name) ? *was : messlist{}, {static_cast<char>(types)..., 0}};
        saved_.push_back(saved);
        return class_replacemethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(m)), name,
                                   static_cast<int>(types)..., 0);
    }

    void put_back()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A method missing before gets the types of the one the case gave.
            const char* t = it->was.method ? it->was.types : it->given;
            const method m = it->was.method ? reinterpret_cast<method>(it->was.method) : reinterpret_cast<method>(&nothing);
            class_replacemethod(it->c, m, it->name->name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], 0);
        }
        saved_.clear();
    }

private:
    static void* nothing(void*, ...) { return nullptr; }

    struct Saved {
        kivclass* c;
        symbol* name;
        messlist was;
        char given[8];
    };
    std::vector<Saved> saved_;
};

}  // namespace kiv::test
