// The wrapper's parameter and program messages. Queries on an index outside the parameter list
// answer fixed defaults; texts are handed out as the names of plugin_interned symbols.
#include <juce_audio_processors/juce_audio_processors.h>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/pluginwrapper_juce.h"
#include "plugins/wrapper_methods.h"

namespace kiv::audio {
namespace {

// Reads and changes the parameters and programs of the wrapper's instance. Parameters are looked
// up afresh in the instance's list for each message, through parameter_at or a search by name, so
// no parameter pointer is kept between calls. Most answers go out through a pointer argument,
// which is left alone when null. Program indices are passed on to the plug-in without a range
// check here.
constexpr int kNameChars = 1024;

juce::AudioProcessorParameter* parameter_at(const t_jpluginwrapper* x, long index)
{
    if (!x->processor)
        return nullptr;
    const auto& list = x->processor->getParameters();
    // The range is checked on the long, before the cast to int, so a huge index cannot wrap round
    // to a valid one. A list of 8 takes 0 to 7.
    return index >= 0 && index < list.size() ? list[int(index)] : nullptr;
}

// The pointer belongs to the symbol, not to the temporary string, so it stays usable after the
// return and the caller must not free it.
const char* plugin_interned(const juce::String& text)
{
    return gensym(text.toRawUTF8())->name;
}

// A text query: none without an instance, the empty text outside the list.
template <class F>
void text_query(const t_jpluginwrapper* x, long index, const char** out, F text)
{
    if (!out)
        return;
    if (!x->processor) {
        *out = nullptr;
        return;
    }
    auto* p = parameter_at(x, index);
    *out = plugin_interned(p ? text(*p) : juce::String());
}

long updatecommand(t_jpluginwrapper*, symbol*)
{
    return 0;
}

void setpower(t_jpluginwrapper*, long) {}

// Hands out the wrapper's own table, not a copy.
void getidtab(t_jpluginwrapper* x, t_hashtab** out)
{
    if (out)
        *out = x->idtab;
}

void refreshparameters(t_jpluginwrapper* x)
{
    if (!x->processor)
        return;
    x->processor->refreshParameterList();
    // The list may have changed length, and parametercount is a copy that has to follow it.
    x->parametercount = int32_t(x->processor->getParameters().size());
}

void setparameter(t_jpluginwrapper* x, long index, double value)
{
    if (auto* p = parameter_at(x, index))
        p->setValueNotifyingHost(float(value));
}

void setprogram(t_jpluginwrapper* x, long index)
{
    if (x->processor)
        x->processor->setCurrentProgram(int(index));
}

// The "initialdelay" attribute answers this number afterwards.
void setlatency(t_jpluginwrapper* x, long samples)
{
    if (x->processor)
        x->processor->setLatencySamples(int(samples));
}

// Gives the normalised value. An answer of 0.0 may also mean that there is no such parameter.
void getparameter(t_jpluginwrapper* x, long index, double* out)
{
    if (!out)
        return;
    auto* p = parameter_at(x, index);
    *out = p ? double(p->getValue()) : 0.0;
}

void getparametername(t_jpluginwrapper* x, long index, const char** out)
{
    // Uses the same length limit as getparameterindex, so a name obtained here can be looked up
    // there.
    text_query(x, index, out, [](const juce::AudioProcessorParameter& p) { return p.getName(kNameChars); });
}

void getparametertext(t_jpluginwrapper* x, long index, const char** out)
{
    text_query(x, index, out, [](const juce::AudioProcessorParameter& p) { return p.getCurrentValueAsText(); });
}

void getparameterlabel(t_jpluginwrapper* x, long index, const char** out)
{
    text_query(x, index, out, [](const juce::AudioProcessorParameter& p) { return p.getLabel(); });
}

// Finds the first parameter whose name matches exactly, case included; of two with the same name,
// the later one is never found. The index counts from 0, and -1 means no match.
long getparameterindex(t_jpluginwrapper* x, symbol* name)
{
    if (!x->processor || !name)
        return -1;
    const juce::String wanted = juce::String::fromUTF8(name->name);
    const auto& list = x->processor->getParameters();
    for (int i = 0; i < list.size(); ++i)
        if (list[i]->getName(kNameChars) == wanted)
            return i;
    return -1;
}

long getparameterautomatable(t_jpluginwrapper* x, long index)
{
    // Tested separately because parameter_at also gives null for an index outside the list:
    // without an instance the answer is 0, but outside the list it is 1.
    if (!x->processor)
        return 0;
    auto* p = parameter_at(x, index);
    return !p || p->isAutomatable() ? 1 : 0;
}

void getparameterdefault(t_jpluginwrapper* x, long index, double* out)
{
    if (!out)
        return;
    auto* p = parameter_at(x, index);
    *out = p ? double(p->getDefaultValue()) : 0.0;
}

// Converts a text to the normalised value without changing the parameter. Unlike getparameter, it
// reports a missing parameter by -1 and leaves *out as it was.
long getparametervalue_fromtext(t_jpluginwrapper* x, long index, const char* text, double* out)
{
    auto* p = parameter_at(x, index);
    if (!p)
        return -1;
    // A null text is read as the empty one.
    if (out)
        *out = double(p->getValueForText(juce::String::fromUTF8(text ? text : "")));
    return 0;
}

void getprogramname(t_jpluginwrapper* x, long index, const char** out)
{
    if (out)
        *out = x->processor ? plugin_interned(x->processor->getProgramName(int(index))) : nullptr;
}

// Renames the current program; another one has to be selected with setprogram first.
void setprogramname(t_jpluginwrapper* x, symbol* name)
{
    if (x->processor && name)
        x->processor->changeProgramName(x->processor->getCurrentProgram(), juce::String::fromUTF8(name->name));
}

void getpluginname(t_jpluginwrapper* x, const char** out)
{
    if (out)
        *out = x->processor ? plugin_interned(x->processor->getName()) : nullptr;
}

// Closing is never refused.
long canclose(t_jpluginwrapper*)
{
    return 1;
}

}  // namespace

void add_parameter_methods(kivclass* c)
{
    using kiv::objects::as_method;
    // The handlers take different arguments but are stored as one method type, so a sender must
    // pass what the named handler expects.
    add_plugin_messages(c, {
        {as_method(&updatecommand), "updatecommand"},
        {as_method(&setpower), "setpower"},
        {as_method(&getidtab), "getidtab"},
        {as_method(&refreshparameters), "refreshparameters"},
        {as_method(&setparameter), "setparameter"},
        {as_method(&setprogram), "setprogram"},
        {as_method(&setlatency), "setlatency"},
        {as_method(&getparameter), "getparameter"},
        {as_method(&getparametername), "getparametername"},
        {as_method(&getparametertext), "getparametertext"},
        {as_method(&getparameterlabel), "getparameterlabel"},
        {as_method(&getparameterindex), "getparameterindex"},
        {as_method(&getparameterautomatable), "getparameterautomatable"},
        {as_method(&getparameterdefault), "getparameterdefault"},
        {as_method(&getparametervalue_fromtext), "getparametervalue_fromtext"},
        {as_method(&getprogramname), "getprogramname"},
        {as_method(&setprogramname), "setprogramname"},
        {as_method(&getpluginname), "getpluginname"},
        {as_method(&canclose), "canclose"},
    });
}

}  // namespace kiv::audio
