// The hosted instance's listener and play head.
#include "plugins/wrapper_interface.h"

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/kernel.h"

namespace kiv::audio {

// Passes the hosted instance's parameter and processor changes to the owner object, and answers
// its transport queries from a time record the owner hands over on request. The callbacks share
// only the owner and the symbols set in the constructor; without an owner, changes are dropped and
// no position is given. The record is read in place through its struct, so these checks stop the
// build if a field moves from the offset expected here.
static_assert(sizeof(t_pluginmidiitem) == 8);
static_assert(offsetof(t_plugintimerecord, position) == 24);
static_assert(offsetof(t_plugintimerecord, numerator) == 32);
static_assert(offsetof(t_plugintimerecord, denominator) == 40);
static_assert(offsetof(t_plugintimerecord, beat) == 56);
static_assert(offsetof(t_plugintimerecord, fraction) == 72);
static_assert(offsetof(t_plugintimerecord, running) == 88);
static_assert(offsetof(t_plugintimerecord, validity) == 96);
static_assert(offsetof(t_plugintimerecord, tempo) == 120);

WrapperInterface::WrapperInterface(object* owner)
    : owner_(owner),
      parameterchanged_(gensym("parameterchanged")),
      processorchanged_(gensym("processorchanged")),
      timeupdate_(gensym("timeupdate")),
      sr_(gensym("sr")),
      legacytransport_(gensym("legacytransport"))
{
}

void WrapperInterface::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    if (!owner_)
        return;
    // The call bypasses message dispatch and passes a plain int32 and float, so the signature in
    // the cast must match the method the owner registers.
    method m = object_method_direct_getmethod(owner_, parameterchanged_);
    void* target = object_method_direct_getobject(owner_, parameterchanged_);
    if (m && target)
        kiv::objects::method_as<void (*)(void*, int32_t, float)>(m)(target, int32_t(index), value);
}

void WrapperInterface::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&)
{
    if (owner_)
        object_method(owner_, processorchanged_);
}

namespace {

// The position a time record gives, with the owner's sample rate and transport flag.
juce::AudioPlayHead::PositionInfo position_from_record(const t_plugintimerecord& r, t_atom_long samplerate,
                                                       bool legacytransport)
{
    juce::AudioPlayHead::PositionInfo info;
    // The fallback of 120 also converts beats to time below: position 8 gives 8 / 120 * 60 = 4
    // seconds, or 192000 samples at 48000.
    const double tempo = (r.validity & PLUGINTIME_TEMPO) ? r.tempo : 120.0;
    info.setBpm(tempo);
    if (r.validity & PLUGINTIME_TIMESIG)
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{int(r.numerator), int(int32_t(r.denominator))});
    else
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    info.setEditOriginTime(0.0);
    // Without this flag the position fields stay unset, which the plug-in can tell apart from
    // position zero.
    if (r.validity & PLUGINTIME_POSITION) {
        const double seconds = r.position / tempo * 60.0;
        info.setPpqPosition(r.position);
        info.setTimeInSeconds(seconds);
        // Beats count from 1: position 9.5 at beat 2 with fraction 0.5 puts the bar's start at 9.5
        // - 1.5 = 8.
        info.setPpqPositionOfLastBarStart(r.position - (double(r.beat - 1) + r.fraction));
        info.setTimeInSamples(juce::int64(double(samplerate) * seconds));
    }
    // With the legacy flag, a valid transport counts as playing even while it is stopped.
    info.setIsPlaying((r.validity & PLUGINTIME_TRANSPORT) && (legacytransport || r.running != 0));
    return info;
}

}  // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> WrapperInterface::getPosition() const
{
    if (!owner_)
        return {};
    t_plugintimerecord* record = nullptr;
    // The owner fills in the pointer; if it stays null, there is no position to report.
    object_method(owner_, timeupdate_, &record);
    if (!record)
        return {};
    return position_from_record(*record, object_attr_getlong(owner_, sr_),
                                object_attr_getchar(owner_, legacytransport_) != 0);
}

}  // namespace kiv::audio
