// The drop target mix-in: toolkit drags, files and text, passed to a receiving kernel object.
#include "kiv/dragrecipient.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "dragdrop/jdrag_internal.h"
#include <juce_cryptography/juce_cryptography.h>

#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/utf.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {
namespace {

using namespace kiv::toolkit::drag;

// The interval at which a resting drag is offered to the receiver again.
constexpr int kRepeatMs = 500;

// The recipients that have had a drop and still exist, each with the serial of its first drop (a
// new recipient may take a freed one's address): a drop handler may close the window that holds
// one. Main thread only.
std::unordered_map<const DragRecipient*, uint64_t>& live_recipients()
{
    static auto* live = new std::unordered_map<const DragRecipient*, uint64_t>;  // outlives static components
    return *live;
}

uint64_t next_serial()
{
    static uint64_t serial = 0;
    // Counts up before returning, so the first serial is 1 and the 0 used as a placeholder in
    // serial_of is not given out.
    return ++serial;
}

// The serial of the recipient, given at its first drop and kept while it exists.
uint64_t serial_of(const DragRecipient* r)
{
    const auto [it, fresh] = live_recipients().try_emplace(r, 0);
    if (fresh)
        it->second = next_serial();
    return it->second;
}

bool still_alive(const DragRecipient* r, uint64_t serial)
{
    // The pointer serves purely as a key and is not followed, so the question may be asked after
    // the recipient has been destroyed.
    const auto it = live_recipients().find(r);
    return it != live_recipients().end() && it->second == serial;
}

void* as_word(long v)
{
    // Widens a coordinate to pointer size, the form in which arguments are handed to
    // object_method.
    return reinterpret_cast<void*>(static_cast<t_atom_long>(v));
}

bool answers(object* o, symbol* s)
{
    // An object without the method yields method_false, not null, so that is the value to compare
    // with.
    return o && object_getmethod(o, s) != reinterpret_cast<method>(&method_false);
}

bool nonzero(void* answer)
{
    return answer != nullptr;
}

// The item's name for a path from the operating system: composed UTF-8 in the program's form.
std::string file_item_name(const juce::String& path)
{
    const char* utf8 = path.toRawUTF8();
    char* composed = nullptr;
    // A result of 1 selects the composed text; otherwise the original bytes are used. Either way
    // the text is copied before composed is freed, since it may point into that block.
    const char* text = kivstring_conform(utf8, static_cast<long>(std::strlen(utf8)), &composed, nullptr) == 1 ? composed : utf8;
    char copy[2048];
    strncpy_zero(copy, text, sizeof copy);
    sysmem_freeptr(composed);
    char conformed[MAX_PATH_CHARS];
    path_nameconform(copy, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
    return conformed;
}

// The file's kind, from its folder (or where the search path finds it).
symbol* file_kind(const std::string& name)
{
    short path = 0;
    char filename[MAX_PATH_CHARS] = "";
    // If the path does not lead to a folder, the whole name is tried along the search path.
    // Failing that too, path is 0 and the kind is asked for by file name alone.
    if (path_frompathname(name.c_str(), &path, filename) != 0 || path == 0) {
        strncpy_zero(filename, name.c_str(), sizeof filename);
        t_fourcc type = 0;
        if (locatefile_extended(filename, &path, &type, nullptr, 0) != 0)
            path = 0;
    }
    symbol* kind = nullptr;
    // Callers get a symbol in every case; an unknown kind is the empty symbol.
    if (filekind_getname(filename, path, &kind) != 0 || !kind)
        kind = gensym("");
    return kind;
}

// A file the search path finds in its own folder is named by its bare name.
void shorten_name(object* item)
{
    const std::string name = name_of(item)->name;
    char folder[MAX_PATH_CHARS] = "";
    char last[MAX_PATH_CHARS] = "";
    path_splitnames(name.c_str(), folder, last);
    if (!last[0])
        strncpy_zero(last, name.c_str(), sizeof last);
    // 0 stands for no folder and has to be ruled out below, or a failed lookup could pass as a
    // match.
    short own = 0;
    char own_file[MAX_PATH_CHARS];
    if (path_frompathname(name.c_str(), &own, own_file) != 0)
        own = 0;
    char found_name[MAX_PATH_CHARS];
    strncpy_zero(found_name, last, sizeof found_name);
    short found = 0;
    t_fourcc type = 0;
    // The bare name is taken only if the search ends in the file's own folder. If /a/foo.txt is
    // dropped and the search finds foo.txt in /b first, the full path stays, since the bare name
    // would lead to the other file.
    if (locatefile_extended_flags(found_name, &found, &type, nullptr, 0,
                                  LOCATEFILE_NOCOLLECTIVES | LOCATEFILE_NODEFAULTPATH) == 0 &&
        last[0] && own != 0 && found == own)
        object_method(item, gensym("setname"), gensym(last));
}

}  // namespace

DragRecipient::DragRecipient(juce::Component* recipient) : recipient_(recipient) {}

DragRecipient::~DragRecipient()
{
    // Erasing the entry is what lets a drop still in progress learn through still_alive that this
    // recipient is gone.
    live_recipients().erase(this);
    stopTimer();
}

bool DragRecipient::fetchReceiver()
{
    // The receiver is cached after the first success, but the reference is asked for anew each
    // time, so it can change during a drag. The callers must stop on false, as receiver_ is then
    // null.
    if (!receiver_)
        receiver_ = getDragReceiver();
    if (!receiver_)
        return false;
    reference_ = getDragReference();
    return true;
}

t_jdrag* DragRecipient::getDrag(const juce::String& text)
{
    if (!fetchReceiver())
        return nullptr;
    return jdrag_fromstring(text.toRawUTF8());
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails& details)
{
    t_jdrag* drag = getDrag(details.description.toString());
    if (!drag || !answers(receiver_, gensym("acceptsdrag")))
        return false;
    // The drag is shared by the recipients it passes over, so actions left by an earlier one are
    // cleared before this receiver adds its own.
    jdrag_clearactions(drag);
    if (nonzero(object_method(receiver_, gensym("acceptsdrag"), drag, reference_)))
        return true;
    // The weaker question: a receiver that does not accept now but could later still counts as
    // interested. It may then have no actions on entry, and that starts the hover timer.
    return nonzero(object_method(receiver_, gensym("couldacceptdrag"), drag, reference_));
}

void DragRecipient::itemDragEnter(const SourceDetails& details)
{
    t_jdrag* drag = getDrag(details.description.toString());
    if (!drag)
        return;
    juce::Component* source = details.sourceComponent.get();
    object_method(receiver_, gensym("dragenter"), drag, reference_, source, as_word(details.localPosition.x),
                  as_word(details.localPosition.y));
    // With no action yet, the timer keeps sending moves while the mouse rests, so the receiver
    // gets further chances to accept.
    if (jdrag_actioncount(drag) == 0)
        startHover(drag, source);
}

void DragRecipient::itemDragMove(const SourceDetails& details)
{
    if (t_jdrag* drag = getDrag(details.description.toString()))
        move(drag, details.sourceComponent.get(), details.localPosition);
}

void DragRecipient::itemDragExit(const SourceDetails& details)
{
    // Comes before the lookup, so the timer ends even when no drag is found.
    stopTimer();
    t_jdrag* drag = getDrag(details.description.toString());
    if (!drag)
        return;
    object_method(receiver_, gensym("dragexit"), drag, reference_, details.sourceComponent.get());
}

void DragRecipient::itemDropped(const SourceDetails& details)
{
    stopTimer();
    t_jdrag* drag = getDrag(details.description.toString());
    if (!drag)
        return;
    // Without an action there is nothing to carry out: the receiver is told of the failure and
    // gets no "dragdrop".
    if (jdrag_actioncount(drag) == 0) {
        object_method(receiver_, gensym("dragfail"), drag, reference_);
        return;
    }
    if (recipient_) {
        // Stored before "dragdrop" is sent, so the handler can read the screen position from the
        // drag; the message itself carries the local one.
        const auto screen = recipient_->localPointToGlobal(details.localPosition);
        drag->screen_x = screen.x;
        drag->screen_y = screen.y;
    }
    object_method(receiver_, gensym("dragdrop"), drag, reference_, details.sourceComponent.get(),
                  as_word(details.localPosition.x), as_word(details.localPosition.y));
}

void DragRecipient::move(t_jdrag* drag, juce::Component* source, juce::Point<int> at)
{
    // The receiver sets this through the pointer to ask for a new decision. The actions are then
    // cleared first, or those from before the move would remain beside the new ones.
    t_atom_long again = 0;
    object_method(receiver_, gensym("dragmove"), drag, reference_, source, as_word(at.x), as_word(at.y), &again);
    if (again) {
        jdrag_clearactions(drag);
        object_method(receiver_, gensym("acceptsdrag"), drag, reference_);
    }
}

void DragRecipient::startHover(t_jdrag* drag, juce::Component* source)
{
    hoverDrag_ = drag;
    hoverSource_ = source;
    startTimer(kRepeatMs);
}

void DragRecipient::timerCallback()
{
    if (!hoverDrag_ || !receiver_)
        return;
    // The mouse position is in screen coordinates and is turned into the recipient's own, as the
    // moves sent by real drag events use. The timer runs on until exit, drop or destruction.
    juce::Point<int> at = juce::Desktop::getMousePosition();
    if (recipient_)
        at = recipient_->getLocalPoint(nullptr, at);
    move(hoverDrag_, hoverSource_.get(), at);
}

// Files

t_jdrag* DragRecipient::fileDrag(const juce::StringArray& files)
{
    // The drag is found by a digest of the joined paths, so repeated events for one list reach the
    // same drag and its items are built once. The order counts: the same files listed the other
    // way round make another key.
    const juce::String joined = files.joinIntoString({});
    const juce::MD5 digest(joined.toUTF8());
    bool is_new = false;
    t_jdrag* drag = for_key(gensym(digest.toHexString().toRawUTF8()), &is_new);
    if (is_new) {
        filedrag_initclass();
        for (const juce::String& path : files) {
            const std::string name = file_item_name(path);
            object* item = filedrag_new(drag->key, gensym(name.c_str()), file_kind(name));
            // The drag does not own these items; keep_until_reset takes charge of them instead.
            add_item(drag, item, nullptr, DRAGITEM_NOT_OWNED);
            keep_until_reset(item);
        }
    }
    return drag;
}

bool DragRecipient::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (!fetchReceiver())
        return false;
    t_jdrag* drag = fileDrag(files);
    if (!answers(receiver_, gensym("acceptsdrag")))
        return false;
    // The question is asked with a fresh action list. On yes the new list stays and the old one is
    // freed; on no the old one is put back, so a recipient that refuses leaves the drag's earlier
    // actions intact.
    t_linklist* kept = drag->actions;
    drag->actions = new_list();
    if (nonzero(object_method(receiver_, gensym("acceptsdrag"), drag, reference_)) ||
        nonzero(object_method(receiver_, gensym("couldacceptdrag"), drag, reference_))) {
        object_free(kept);
        return true;
    }
    object_free(drag->actions);
    drag->actions = kept;
    return false;
}

void DragRecipient::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    if (!fetchReceiver())
        return;
    t_jdrag* drag = fileDrag(files);
    object_method(receiver_, gensym("dragenter"), drag, reference_, nullptr, as_word(x), as_word(y));
    if (jdrag_actioncount(drag) == 0)
        startHover(drag, nullptr);
}

void DragRecipient::fileDragMove(const juce::StringArray& files, int x, int y)
{
    if (fetchReceiver())
        move(fileDrag(files), nullptr, {x, y});
}

void DragRecipient::fileDragExit(const juce::StringArray& files)
{
    stopTimer();
    if (!fetchReceiver())
        return;
    object_method(receiver_, gensym("dragexit"), fileDrag(files), reference_, nullptr);
}

void DragRecipient::filesDropped(const juce::StringArray& files, int x, int y)
{
    stopTimer();
    if (!fetchReceiver())
        return;
    t_jdrag* drag = fileDrag(files);
    if (jdrag_actioncount(drag) == 0) {
        object_method(receiver_, gensym("dragfail"), drag, reference_);
        return;
    }
    const juce::Point<int> screen = recipient_ ? recipient_->localPointToGlobal(juce::Point<int>(x, y)) : juce::Point<int>(x, y);
    drag->screen_x = screen.x;
    drag->screen_y = screen.y;
    // The names are shortened before "dragdrop", so the handler sees the bare names where they are
    // enough to find the files.
    for (t_atom_long i = 0, n = jdrag_itemcount(drag); i < n; ++i)
        if (object* item = jdrag_getobject(drag, i))
            shorten_name(item);
    // The handler may destroy the receiver, this recipient or both, so the watcher and the serial
    // are taken before the call.
    t_objectdeletionwatcher* watcher = objectdeletionwatcher_new(receiver_);
    const uint64_t serial = serial_of(this);
    object_method(receiver_, gensym("dragdrop"), drag, reference_, nullptr, as_word(x), as_word(y));
    // Without a watcher the receiver's fate is unknown, so it is treated as deleted.
    const bool deleted = !watcher || objectdeletionwatcher_wasobjectdeleted(watcher);
    if (watcher)
        object_free(watcher);
    // Has to come before the first use of a member after the call. Up to here only locals are
    // touched, because this may already be destroyed.
    if (!still_alive(this, serial))
        return;  // this recipient went with the drop
    if (deleted) {
        // The receiver is gone: nothing more is sent to it, and it is fetched anew next time.
        receiver_ = nullptr;
        return;
    }
    // When both have survived, the drop ends with a "dragexit", so the receiver can clear what it
    // showed during the drag.
    fileDragExit(files);
}

// Text

juce::String DragRecipient::interpretText(const juce::String& text)
{
    if (text.startsWith("color:")) {
        // The hex digits are read as alpha, red, green, blue. "color: 80ff0000" gives alpha 128 /
        // 255, about 0.5, red 1.0, and green and blue 0; alpha is then passed last.
        const auto argb = static_cast<juce::uint32>(text.fromFirstOccurrenceOf("color: ", false, false).getHexValue32());
        const auto byte = [argb](int shift) { return static_cast<double>((argb >> shift) & 0xff) / 255.0; };
        return kiv::utf8_string(jdrag_color_tostring(gensym(""), 0, gensym(""), 0, byte(16), byte(8), byte(0), byte(24)));
    }
    return kiv::utf8_string(jdrag_url_tostring(text.toRawUTF8()));
}

DragRecipient::SourceDetails DragRecipient::textDetails(const juce::String& text, juce::Point<int> at)
{
    // Wraps text from the operating system as a toolkit drag description without a source
    // component, so the text callbacks below can reuse the item methods unchanged.
    return SourceDetails(juce::var(interpretText(text)), nullptr, at);
}

bool DragRecipient::isInterestedInTextDrag(const juce::String& text)
{
    // No position comes with this question, so the origin stands in; isInterestedInDragSource does
    // not read it.
    return isInterestedInDragSource(textDetails(text, {}));
}

void DragRecipient::textDragEnter(const juce::String& text, int x, int y)
{
    itemDragEnter(textDetails(text, {x, y}));
}

void DragRecipient::textDragMove(const juce::String& text, int x, int y)
{
    itemDragMove(textDetails(text, {x, y}));
}

void DragRecipient::textDragExit(const juce::String& text)
{
    itemDragExit(textDetails(text, {}));
}

void DragRecipient::textDropped(const juce::String& text, int x, int y)
{
    itemDropped(textDetails(text, {x, y}));
}

}  // namespace kiv::toolkit
