// Markup text parsed into a component, and markup boxes in loaded patchers: a view double that
// takes their components, a catcher on their outlet and a listener object, each logging what
// reached it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/markup.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "markup/markup_box.h"

namespace kiv::test::markup {

using kiv::controls::MarkupComponent;
using kiv::controls::markup::t_markup;
using kiv::objects::as_method;

inline std::vector<std::string>& heard()
{
    static std::vector<std::string> log;
    return log;
}

inline std::string atoms_text(long ac, const atom* av)
{
    std::string out;
    for (long i = 0; i < ac; ++i) {
        out += " ";
        if (atom_gettype(av + i) == atomtype_symbol)
            out += std::string("'") + atom_getsym(av + i)->name + "'";
        else
            out += atom_string(av + i);
    }
    return out;
}

struct tlistener {
    object ob;
    const char* name;
};

inline void catcher_anything(tlistener* x, symbol* s, long ac, atom* av)
{
    heard().push_back(std::string(x->name) + " " + s->name + atoms_text(ac, av));
}
inline void listener_atoms(tlistener*, long ac, atom* av)
{
    heard().push_back("listener atoms" + atoms_text(ac, av));
}
inline void listener_text(tlistener*, const char* text)
{
    heard().push_back(std::string("listener text ") + text);
}
// The view double: it logs that it was given a component (the box keeps and deletes it).
inline void view_setcontainedcomponent(tlistener*, object*, void* component)
{
    heard().push_back(component ? "contained" : "contained none");
}

inline kivclass* helper_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("tmarkuphelper", nullptr, nullptr, sizeof(tlistener), nullptr, 0);
        class_addmethod(k, as_method(&catcher_anything), "anything", atomtype_gimme, 0);
        class_addmethod(k, as_method(&catcher_anything), "list", atomtype_gimme, 0);
        class_addmethod(k, as_method(&listener_atoms), "linkatoms", atomtype_cant, 0);
        class_addmethod(k, as_method(&listener_text), "linktext", atomtype_cant, 0);
        class_addmethod(k, as_method(&view_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// One object of the helper class, freed with this.
class Helper {
public:
    explicit Helper(const char* name) : x_(static_cast<object*>(object_alloc(helper_class())))
    {
        reinterpret_cast<tlistener*>(x_)->name = name;
    }
    ~Helper() { object_free(x_); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    object* get() const { return x_; }

private:
    object* x_;
};

class MarkupLayers : public EditorLayers {
public:
    void SetUp() override
    {
        EditorLayers::SetUp();
        markup_initclass();
    }
};

// One run of the text as "'text'" with " b", " i", " u", its face, point size and colour when they
// differ from the initial font, and " -> target (tooltip)" for a link.
struct Shown {
    juce::String face;
    float points;
    juce::Colour colour;
};

inline std::string describe(const kiv::toolkit::HypertextComponent& t, const Shown& initial)
{
    const juce::AttributedString& text = t.getText();
    std::string out;
    for (int i = 0; i < text.getNumAttributes(); ++i) {
        const auto& a = text.getAttribute(i);
        const juce::String run_text = text.getText().substring(a.range.getStart(), a.range.getEnd());
        std::string run = "'" + run_text.replace("\r", "\\r").toStdString() + "'";
        if (a.font.isBold())
            run += " b";
        if (a.font.isItalic())
            run += " i";
        if (a.font.isUnderlined())
            run += " u";
        if (a.font.getTypefaceName() != initial.face)
            run += " " + a.font.getTypefaceName().toStdString();
        if (std::lround(a.font.getHeightInPoints()) != std::lround(initial.points))
            run += " " + std::to_string(std::lround(a.font.getHeightInPoints())) + "pt";
        if (a.colour != initial.colour)
            run += " #" + a.colour.toDisplayString(true).toStdString();
        for (const auto& link : t.getLinks())
            if (link->first >= a.range.getStart() && link->first < a.range.getEnd())
                run += " -> " + link->target.toStdString() +
                       (link->tooltip.isEmpty() ? "" : " (" + link->tooltip.toStdString() + ")");
        out += (out.empty() ? "" : " | ") + run;
    }
    return out;
}

}  // namespace kiv::test::markup
