// The kernel-to-application interfaces: slot order and operation counts of the fifteen
// classes, forwarders that reach their slot with their arguments and answer unchanged,
// setters that replace, and the kernel's own answers while nothing is installed.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"

namespace kernel_interfaces_test {

// The table index of a virtual member (Itanium C++ ABI: its pointer is 1 plus the byte
// offset of its entry).
template <typename Member>
std::size_t slot_of(Member member)
{
    // In the Itanium ABI a pointer to a member function is two machine words, and this struct
    // gives them names. The first holds the function address or, for a virtual member, the encoded
    // table offset. The second is the adjustment applied to the object pointer, which this helper
    // does not use.
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // The copy below makes sense only while the compiler's member pointer is exactly these two
    // words. Under an ABI with another layout the build stops here, so the tests never compare
    // meaningless indices.
    static_assert(sizeof(Member) == sizeof(Representation));
    // A member pointer cannot be cast to an integer, so its bytes are copied out. Copying also
    // avoids reading the object through an unrelated type.
    std::memcpy(&rep, &member, sizeof rep);
    // The low bit marks a virtual member in the encoding this helper reads. If an operation stops
    // being virtual, the check fails with the message, but as an EXPECT it does not stop the
    // function, so the caller still receives a number and reports its own mismatch too.
    EXPECT_EQ(rep.ptr & 1, 1u) << "not a virtual member";
    // Removing the marker leaves a byte offset, and dividing by the entry size gives a zero-based
    // index. With 8-byte pointers, the sixth operation sits at offset 40, its pointer word is 41,
    // and (41 - 1) / 8 = 5. The numbering counts from the first table entry, so a virtual
    // destructor declared ahead of the operations, which takes two entries in this ABI, would
    // shift each index by two.
    return (rep.ptr - 1) / sizeof(void*);
}

// The number of operations: a virtual member added by a subclass comes right after them.
template <typename Interface>
std::size_t after_last()
{
    // The probe derives from the interface without overriding its operations. It may therefore
    // remain abstract, which is no obstacle because no object of it is created and its member's
    // address is enough.
    struct Probe : Interface {
        // The name must not occur in an interface under test. A function with the same name and
        // signature there would be overridden in its existing slot, not appended, and the count
        // would come out too small.
        virtual void after_last_operation() {}
    };
    // Because slots count from zero, the index of the appended member equals the number of entries
    // before it. For an interface whose operations fill slots 0 to 42 the probe lands in slot 43,
    // and 43 is also the operation count.
    return slot_of(&Probe::after_last_operation);
}

// Makes a recognisable, non-null pointer of whatever type a forwarder takes, function pointers
// included. Values step by 16 from 0x10000, so fake(0) is 0x10000 and fake(6) is 0x10060. Nothing
// lives at these addresses: they may be passed on, compared and printed, but a forwarder that read
// through one would crash the test.
template <typename T>
T fake(int k)
{
    // The number goes through uintptr_t because reinterpret_cast to a pointer expects an integer
    // wide enough to hold an address.
    return reinterpret_cast<T>(std::uintptr_t(0x10000 + 16 * k));
}

// Turns a value into the text that is compared, so that arguments and results of many unrelated
// types can share one string comparison. The expected side and the spy side both go through this
// function, so the two agree on formatting whatever the platform prints.
template <typename T>
std::string text(T value)
{
    // Pointers are printed as addresses, char pointers too. The fakes are not real strings, and
    // treating a const char* as text would read unmapped memory.
    if constexpr (std::is_pointer_v<T>) {
        // A 64-bit address in the usual hexadecimal form needs 2 + 16 characters and the
        // terminator, so 32 bytes leave room to spare.
        char buffer[32];
        // The cast to const void* is what %p requires. It accepts object pointers of any depth and
        // also function pointers such as method, for which this conversion works on POSIX
        // platforms.
        std::snprintf(buffer, sizeof buffer, "%p", reinterpret_cast<const void*>(value));
        // The return type is std::string, so the characters are copied out before the local buffer
        // disappears.
        return buffer;
    } else if constexpr (std::is_floating_point_v<T>) {
        // std::to_string prints six decimals, so 1.25 becomes 1.250000. The test values are
        // multiples of a quarter, which are exact in binary, and a difference smaller than the
        // sixth decimal would go unnoticed.
        return std::to_string(value);
    } else {
        // Widening to long long makes small types print as numbers. char(4) gives 4 and not a
        // control character, true gives 1, and a negative short keeps its sign.
        return std::to_string(static_cast<long long>(value));
    }
}

// Joins the arguments in call order, with a comma after each one including the last.
// args_text(short(2), 1.25) gives "2,1.250000," and an empty argument list gives an empty string.
// Since order is kept, a forwarder that swaps two arguments produces a different text.
template <typename... A>
std::string args_text(A... a)
{
    // The fold over the comma operator that follows runs strictly left to right, which is what
    // ties a position in the text to a position in the call. Starting from an empty string covers
    // the operations without parameters.
    std::string out;
    ((out += text(a) + ","), ...);
    // The trailing comma is left in place. It does no harm because the expected text is built by
    // this same function, and the printf test that spells out its text by hand also calls it for
    // the object part.
    return out;
}

// What a spy answers from a slot: distinct per slot; integers negative, so that a
// forwarder that loses the sign shows.
template <typename R>
R sentinel(int slot)
{
    // Slot 5 answers the pointer 0x7050, slot 2 the double 2.5 and slot 6 the integer -16. The
    // integers start at -10 and go down, so none of them can be mistaken for a plain 0, 1 or -1
    // that a kernel default might give. The value depends on the slot and not on the row, so two
    // interfaces answer alike in the same slot, and it is the logged row that tells them apart.
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(std::uintptr_t(0x7000 + 16 * slot));
    else if constexpr (std::is_floating_point_v<R>)
        return R(slot + 0.5);
    else
        return R(-(10 + slot));
}

// Gives the text a forwarder's answer must have, with R stated by hand in the case table. The
// actual return type is taken from the forwarder itself in result_text, so if one side is void and
// the other is not, an empty string meets a number and the case fails.
template <typename R>
std::string expected_text(int slot)
{
    // A void operation has nothing to compare, so both sides agree on the empty string. The test
    // then relies on the call log alone.
    if constexpr (std::is_void_v<R>)
        return "";
    else
        return text(sentinel<R>(slot));
}

// Runs the callable once and describes its answer as text. The callable is a lambda around one
// forwarder call, and its return type decides which branch is compiled.
template <typename F>
std::string result_text(F call)
{
    // The call inside decltype is not evaluated, it only supplies the type. The forwarder
    // therefore still runs exactly once, which matters because the test requires a single log
    // entry.
    if constexpr (std::is_void_v<decltype(call())>) {
        // The result cannot be handed to text when it is void, so the call stands alone and an
        // empty string is returned after it.
        call();
        return "";
    } else {
        return text(call());
    }
}

// Expands a printf argument list into the final text, because a va_list itself has no value that
// could be compared. The list is consumed here, so a spy calls this once per list, and the code
// that started the list remains responsible for ending it.
std::string formatted(const char* format, va_list args)
{
    // vsnprintf cuts the text at 255 characters and always terminates it. A test message therefore
    // has to stay shorter than that to be compared in full.
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// One observed call. The row names the interface and the slot its operation, both counted from
// zero, and args holds the arguments in the form args_text gives them or, for the printf
// operations, the formatted message.
struct Call {
    int row;
    int slot;
    std::string args;
};

// The record shared by a whole set of spies, in the order the calls arrive. Tests clear it before
// a call and inspect it afterwards, which shows which operation was reached and also that nothing
// else was.
class CallLog {
public:
    // Used directly by spies whose arguments need special treatment. The string is taken by value
    // and moved into the entry, so a temporary is not copied.
    void note(int row, int slot, std::string args) { calls.push_back({row, slot, std::move(args)}); }
    // R cannot be deduced from the arguments, so each spy names its operation's return type
    // explicitly. The argument types are deduced from the override's parameters, which means the
    // log shows the values after the conversion to the interface's types.
    template <typename R, typename... A>
    R hit(int row, int slot, A... a)
    {
        // The call is recorded before the answer is made, for void operations as well, which have
        // no other trace.
        note(row, slot, args_text(a...));
        // For void the function simply ends. The void overrides can still write return in front of
        // the call, because C++ allows returning a void expression from a void function.
        if constexpr (!std::is_void_v<R>)
            return sentinel<R>(slot);
    }
    // Left public so that a test can count, index and clear the entries directly. Indexing the
    // first entry is valid only after a size check, which the tests make with ASSERT.
    std::vector<Call> calls;
};

// Stands in for row 0, with slots 0 to 42. In this and the following spies the first two numbers
// given to hit are the row and the slot the operation is meant to have. They are typed by hand:
// override makes the compiler check the signature, but nothing checks these numbers at compile
// time. When an operation moves, the number here must move together with the slot table and the
// forwarder case.
class Spy_kivcore_interface final : public kivcore_interface {
public:
    // The spy keeps a reference and owns nothing. Several spies write into one log, which must
    // outlive them.
    explicit Spy_kivcore_interface(CallLog& log) : log_(log) {}
    t_atom_long attribute_isstyleattr(object* a0) override { return log_.hit<t_atom_long>(0, 0, a0); }
    t_kiv_err class_buildprototype(kivclass* a0) override { return log_.hit<t_kiv_err>(0, 1, a0); }
    t_dictionary* class_cloneprototype(kivclass* a0) override { return log_.hit<t_dictionary*>(0, 2, a0); }
    t_kiv_err class_parameter_init(kivclass* a0) override { return log_.hit<t_kiv_err>(0, 3, a0); }
    t_kiv_err dictionary_copyunique_defaults(t_dictionary* a0, kivclass* a1) override { return log_.hit<t_kiv_err>(0, 4, a0, a1); }
    // The answer travels through the pointer argument and the return value is an error code, so
    // hit does not fit: its negative answer would look like a failure. The spy stores 0x7050, the
    // pointer for slot 5, and reports KIV_ERR_NONE.
    t_kiv_err event_getproject(object** project) override
    {
        *project = sentinel<object*>(5);
        // The argument is left out of the log. It is the address of a variable the caller
        // supplies, which the test cannot know in advance.
        log_.note(0, 5, "");
        return KIV_ERR_NONE;
    }
    // Takes several pointers next to plain numbers. The test gives each argument a value of its
    // own, so this log line reveals a dropped, repeated or exchanged one. The answer is -16, which
    // must arrive as a negative short.
    short event_locatefile_collectiveload(char* a0, short* a1, t_fourcc* a2, const t_fourcc* a3, short a4) override { return log_.hit<short>(0, 6, a0, a1, a2, a3, a4); }
    t_kiv_err external_load(char* a0, short a1, symbol* a2) override { return log_.hit<t_kiv_err>(0, 7, a0, a1, a2); }
    void filepreferences_update() override { return log_.hit<void>(0, 8); }
    short isnewex(object* a0) override { return log_.hit<short>(0, 9, a0); }
    object* jbox_get_object(object* a0) override { return log_.hit<object*>(0, 10, a0); }
    // Slots 11 and 12 have no forwarder in the case table. They are listed among the operations
    // without one, and their position is still checked by the slot test.
    void loadbang_clearqueue() override { return log_.hit<void>(0, 11); }
    void loadbang_dequeue() override { return log_.hit<void>(0, 12); }
    t_atom_long loader_setdisablesetoldreadatom(t_atom_long a0) override { return log_.hit<t_atom_long>(0, 13, a0); }
    void loader_setpath(t_fourcc a0, short a1) override { return log_.hit<void>(0, 14, a0, a1); }
    void kiv_unlockoverdrive(void* a0, t_atom_long a1) override { return log_.hit<void>(0, 15, a0, a1); }
    void object_consolepurge(object* a0) override { return log_.hit<void>(0, 16, a0); }
    t_kiv_err object_parameter_alloc(object* a0) override { return log_.hit<t_kiv_err>(0, 17, a0); }
    void object_poststring(object* a0, t_atom_long a1, t_atom_long a2, const char* a3) override { return log_.hit<void>(0, 18, a0, a1, a2, a3); }
    t_dictionary* object_refpage_get_class_info_fromclassname(symbol* a0) override { return log_.hit<t_dictionary*>(0, 19, a0); }
    object* object_reveal(object* a0, t_atom_long a1) override { return log_.hit<object*>(0, 20, a0, a1); }
    // The va_list is formatted and the message is what gets logged. A test can then tell whether
    // the variable arguments were passed on intact as one list, not merely that the slot was
    // reached.
    void ouchstring(const char* format, va_list args) override { log_.note(0, 21, formatted(format, args)); }
    void object_error_obtrusive(object* x, const char* format, va_list args) override
    {
        // The object is written first and the message after a space. For fake(4) with the message
        // "key=42 z" the entry is the object's text with its comma, then a space, then key=42 z.
        log_.note(0, 22, args_text(x) + " " + formatted(format, args));
    }
    short packages_getpackagepath_caseinsensitive(const char* a0) override { return log_.hit<short>(0, 23, a0); }
    // The answer is the made-up address 0x7180 (0x7000 + 16 * 24). It can be compared, but a
    // caller that walked it as a list of strings would crash.
    const char* const* packages_getsearchpaths() override { return log_.hit<const char* const*>(0, 24); }
    void packages_path_build() override { return log_.hit<void>(0, 25); }
    void packages_resume_startup() override { return log_.hit<void>(0, 26); }
    t_kiv_err packages_suspend_startup() override { return log_.hit<t_kiv_err>(0, 27); }
    void packages_handlesupportfolder(short a0) override { return log_.hit<void>(0, 28, a0); }
    void parameter_free() override { return log_.hit<void>(0, 29); }
    void parameter_map_global_midievent(_midi_eventnotification* a0) override { return log_.hit<void>(0, 30, a0); }
    short primload(const char* a0, short a1) override { return log_.hit<short>(0, 31, a0, a1); }
    short single_check() override { return log_.hit<short>(0, 32); }
    t_kiv_err textpreferences_default(short a0) override { return log_.hit<t_kiv_err>(0, 33, a0); }
    void wiretap_redraw() override { return log_.hit<void>(0, 34); }
    void kivwindow_showoutput(object* a0) override { return log_.hit<void>(0, 35, a0); }
    // A void* answer counts as a pointer for sentinel, so this gives 0x7240 (0x7000 + 16 * 36).
    void* popup_new() override { return log_.hit<void*>(0, 36); }
    void popup_free(void* a0) override { return log_.hit<void>(0, 37, a0); }
    void popup_show(void* a0, object* a1, const char* a2) override { return log_.hit<void>(0, 38, a0, a1, a2); }
    void kivwindowcontroller_showstandalone() override { return log_.hit<void>(0, 39); }
    // Slot 40 is another operation without a forwarder. The kernel function tested for the
    // similarly named operation must arrive in slot 39 and not here.
    void kivwindowcontroller_showstandalone_frominterface() override { return log_.hit<void>(0, 40); }
    t_kiv_err class_attr_dynamiccolor_init(kivclass* a0, symbol* a1, t_atom_long a2) override { return log_.hit<t_kiv_err>(0, 41, a0, a1, a2); }
    void object_dynamiccolor_postprocess(object* a0, t_dictionary* a1) override { return log_.hit<void>(0, 42, a0, a1); }

private:
    // As a reference it cannot be reseated, so a spy reports to the same log for its whole life.
    CallLog& log_;
};

// Stands in for row 1, slots 0 to 13. Slots 5 and 9 have no forwarder of their own and appear in
// the test's list of exceptions.
class Spy_kivpatcher_interface final : public kivpatcher_interface {
public:
    explicit Spy_kivpatcher_interface(CallLog& log) : log_(log) {}
    object* jmouse_getobject() override { return log_.hit<object*>(1, 0); }
    // Slots 1 and 2 share one signature and both return void. Nothing but the slot number in the
    // log distinguishes a restore from an append, so exchanging the two numbers would hide exactly
    // the mistake they are there to find.
    void jboxgroup_restorefromdictionary(object* a0, t_dictionary* a1) override { return log_.hit<void>(1, 1, a0, a1); }
    void jboxgroup_appendtodictionary(object* a0, t_dictionary* a1) override { return log_.hit<void>(1, 2, a0, a1); }
    void jbox_invalidate_layer(object* a0, object* a1, symbol* a2) override { return log_.hit<void>(1, 3, a0, a1, a2); }
    // The double is logged with six decimals, so a position of 1.25 appears as 1.250000. The
    // colour pointer is recorded and not written to, as it is a fake address in the forwarder
    // test.
    void fillspec_getfillcolor_atposition(_fillspec* a0, double a1, t_jrgba* a2) override { return log_.hit<void>(1, 4, a0, a1, a2); }
    void appbuilder_logfile_forstandalonecopy(char* a0, short a1, t_fourcc a2) override { return log_.hit<void>(1, 5, a0, a1, a2); }
    void* packages_getserverpackages() override { return log_.hit<void*>(1, 6); }
    t_atom_long snippet_file_to_dbid(const char* a0, short a1) override { return log_.hit<t_atom_long>(1, 7, a0, a1); }
    void templates_applyattributes(object* a0, symbol* a1) override { return log_.hit<void>(1, 8, a0, a1); }
    object* templates_loaddefault(symbol* a0) override { return log_.hit<object*>(1, 9, a0); }
    void recent_add(char* a0, short a1, t_fourcc a2, short a3) override { return log_.hit<void>(1, 10, a0, a1, a2, a3); }
    void jgraphics_path_destroy(_jpath* a0) override { return log_.hit<void>(1, 11, a0); }
    void jgraphics_destroy(_jgraphics* a0) override { return log_.hit<void>(1, 12, a0); }
    t_kiv_err jdialog_showtext(const char* a0, const char* a1, t_atom_long a2, const char** a3) override { return log_.hit<t_kiv_err>(1, 13, a0, a1, a2, a3); }

private:
    CallLog& log_;
};

// Stands in for row 2, slots 0 to 7, each of which has a forwarder. Output parameters such as the
// path and type pointers are logged as addresses and left untouched.
class Spy_interface_dialog final : public interface_dialog {
public:
    explicit Spy_interface_dialog(CallLog& log) : log_(log) {}
    short open_dialog(char* a0, short* a1, t_fourcc* a2, t_fourcc* a3, short a4) override { return log_.hit<short>(2, 0, a0, a1, a2, a3, a4); }
    void saveas_promptset(const char* a0) override { return log_.hit<void>(2, 1, a0); }
    // The bool is logged as 1 or 0.
    void saveas_autoextension(bool a0) override { return log_.hit<void>(2, 2, a0); }
    void saveas_setselectedtype(t_fourcc a0) override { return log_.hit<void>(2, 3, a0); }
    short saveasdialog_extended(char* a0, short* a1, t_fourcc* a2, t_fourcc* a3, short a4) override { return log_.hit<short>(2, 4, a0, a1, a2, a3, a4); }
    short saveasdialog_extended_filetypelist(char* a0, short* a1, t_filetypelist_entry* a2, const t_filetypelist* a3) override { return log_.hit<short>(2, 5, a0, a1, a2, a3); }
    short getfolder(short* a0) override { return log_.hit<short>(2, 6, a0); }
    void dialog_setkey(t_fourcc a0) override { return log_.hit<void>(2, 7, a0); }

private:
    CallLog& log_;
};

// Stands in for row 3, slots 0 to 9. Slots 2 and 3 have forwarders, and the other eight are in the
// list of exceptions. Nine of the ten take no arguments, so their log text is empty and the slot
// number carries the whole result.
class Spy_input_state_interface final : public input_state_interface {
public:
    explicit Spy_input_state_interface(CallLog& log) : log_(log) {}
    t_atom_long CmdPeriodDown() override { return log_.hit<t_atom_long>(3, 0); }
    t_atom_long OptionKeyDown() override { return log_.hit<t_atom_long>(3, 1); }
    t_atom_long ShiftKeyDown() override { return log_.hit<t_atom_long>(3, 2); }
    t_atom_long CmdKeyDown() override { return log_.hit<t_atom_long>(3, 3); }
    t_atom_long AnyKeyDown() override { return log_.hit<t_atom_long>(3, 4); }
    t_atom_long CurrentOptionKeysDown() override { return log_.hit<t_atom_long>(3, 5); }
    t_atom_long IsKeyDown(short a0) override { return log_.hit<t_atom_long>(3, 6, a0); }
    t_atom_long CtrlKeyDown() override { return log_.hit<t_atom_long>(3, 7); }
    t_atom_long AlphaLockDown() override { return log_.hit<t_atom_long>(3, 8); }
    t_atom_long IsLeftMouseButtonDown() override { return log_.hit<t_atom_long>(3, 9); }

private:
    CallLog& log_;
};

// Stands in for row 4, slots 0 to 5. Four of the operations take a lone _jbox* and three of those
// return void, so here too the slot number is what tells them apart.
class Spy_interface_jboxview final : public interface_jboxview {
public:
    explicit Spy_interface_jboxview(CallLog& log) : log_(log) {}
    void jboxview_cachejboxviewattributes(_jbox* a0, _dictionary* a1) override { return log_.hit<void>(4, 0, a0, a1); }
    t_atom_long jboxview_can_display_containingview(_jbox* a0) override { return log_.hit<t_atom_long>(4, 1, a0); }
    void jboxview_restorejboxviewattributes(_jbox* a0) override { return log_.hit<void>(4, 2, a0); }
    void jboxview_updatescrollbars(_jbox* a0) override { return log_.hit<void>(4, 3, a0); }
    void jboxview_notifybgcolor(_jbox* a0) override { return log_.hit<void>(4, 4, a0); }
    void jboxview_dictionary_appendattributes(_jbox* a0, _dictionary* a1) override { return log_.hit<void>(4, 5, a0, a1); }

private:
    CallLog& log_;
};

// Stands in for row 5, with two slots, one answering an error code and one void.
class Spy_interface_jed final : public interface_jed {
public:
    explicit Spy_interface_jed(CallLog& log) : log_(log) {}
    t_kiv_err jed_openfile(const char* a0, short a1) override { return log_.hit<t_kiv_err>(5, 0, a0, a1); }
    void jed_binbuf(void* a0) override { return log_.hit<void>(5, 1, a0); }

private:
    CallLog& log_;
};

// Stands in for row 6. Its three slots use three kinds of answer: the pointer 0x7000, nothing at
// all, and the double 2.5.
class Spy_interface_jfont final : public interface_jfont {
public:
    explicit Spy_interface_jfont(CallLog& log) : log_(log) {}
    _jfont* jfont_create(const char* a0, t_atom_long a1, t_atom_long a2, double a3) override { return log_.hit<_jfont*>(6, 0, a0, a1, a2, a3); }
    void jfont_destroy(_jfont* a0) override { return log_.hit<void>(6, 1, a0); }
    double jfont_get_heighttocharheightratio(_jfont* a0) override { return log_.hit<double>(6, 2, a0); }

private:
    CallLog& log_;
};

// Stands in for row 7, slots 0 to 14, each with a forwarder. Several neighbours have identical
// signatures, such as slots 6 and 7, 8 and 9, 10 and 11, and 13 and 14, so an exchange inside a
// pair would compile without complaint and is caught by the logged slot.
class Spy_interface_jpatcher final : public interface_jpatcher {
public:
    explicit Spy_interface_jpatcher(CallLog& log) : log_(log) {}
    // Eight arguments, several of them of the same type. The forwarder test passes a different
    // value in each position, so exchanging the two last strings, for example, changes the logged
    // text although the compiler would accept it.
    void jpatcher_error_obtrusive_owner(_jpatcher* a0, object* a1, const char* a2, object* a3, t_atom_long a4, const char* a5, const char* a6, symbol* a7) override { return log_.hit<void>(7, 0, a0, a1, a2, a3, a4, a5, a6, a7); }
    // The answer is the char -11, printed as a number. The expected text goes through char as
    // well, so the comparison holds whether or not the platform's char is signed.
    char jpatcher_get_outletsdisabled(object* a0) override { return log_.hit<char>(7, 1, a0); }
    void jpatcher_set_outletsdisabled(object* a0, char a1) override { return log_.hit<void>(7, 2, a0, a1); }
    object* jpatcher_get_toppatcher(object* a0) override { return log_.hit<object*>(7, 3, a0); }
    void jpatcher_workspace_jqv_restore(_jpatcher* a0, t_hashtab* a1) override { return log_.hit<void>(7, 4, a0, a1); }
    void jpatcher_workspace_recoveredits(_jbox* a0) override { return log_.hit<void>(7, 5, a0); }
    void jpatcher_workspace_add(_jpatcher* a0) override { return log_.hit<void>(7, 6, a0); }
    void jpatcher_workspace_remove(_jpatcher* a0) override { return log_.hit<void>(7, 7, a0); }
    void jpatcher_toolbarmods_appendtodictionary(_jpatcher* a0, t_dictionary* a1) override { return log_.hit<void>(7, 8, a0, a1); }
    void jpatcher_toolbarmods_fromdictionary(_jpatcher* a0, t_dictionary* a1) override { return log_.hit<void>(7, 9, a0, a1); }
    void jpatcher_cleardependencies(_jpatcher* a0) override { return log_.hit<void>(7, 10, a0); }
    void jpatcher_cleardependencylist(_jpatcher* a0) override { return log_.hit<void>(7, 11, a0); }
    void jpatcher_doappenddependencycachetodictionary(_jpatcher* a0, t_dictionary* a1, t_atom_long a2) override { return log_.hit<void>(7, 12, a0, a1, a2); }
    void jpatcher_savedependencies(_jpatcher* a0, t_dictionary* a1) override { return log_.hit<void>(7, 13, a0, a1); }
    void jpatcher_restoredependencies(_jpatcher* a0, t_dictionary* a1) override { return log_.hit<void>(7, 14, a0, a1); }

private:
    CallLog& log_;
};

// Stands in for row 8, slots 0 to 15. Slots 5 and 6 have no forwarder. The operations all begin
// with the controller pointer, which must be handed on like any other argument and so appears
// first in the log.
class Spy_interface_jpatchercontroller final : public interface_jpatchercontroller {
public:
    explicit Spy_interface_jpatchercontroller(CallLog& log) : log_(log) {}
    void jpatchercontroller_addsnapshot(_jpatchercontroller* a0, object* a1, t_dictionary* a2, t_atom_long a3) override { return log_.hit<void>(8, 0, a0, a1, a2, a3); }
    void jpatchercontroller_replacesnapshot(_jpatchercontroller* a0, object* a1, symbol* a2, t_dictionary* a3) override { return log_.hit<void>(8, 1, a0, a1, a2, a3); }
    void jpatchercontroller_deletesnapshot(_jpatchercontroller* a0, object* a1, symbol* a2, t_atom_long a3) override { return log_.hit<void>(8, 2, a0, a1, a2, a3); }
    void jpatchercontroller_movesnapshot(_jpatchercontroller* a0, object* a1, symbol* a2, t_atom_long a3) override { return log_.hit<void>(8, 3, a0, a1, a2, a3); }
    void jpatchercontroller_namesnapshot(_jpatchercontroller* a0, object* a1, symbol* a2, symbol* a3, symbol* a4) override { return log_.hit<void>(8, 4, a0, a1, a2, a3, a4); }
    void jpatchercontroller_autosavesnapshot(_jpatchercontroller* a0, object* a1, char a2) override { return log_.hit<void>(8, 5, a0, a1, a2); }
    t_atom_long jpatchercontroller_insidetransaction(_jpatchercontroller* a0) override { return log_.hit<t_atom_long>(8, 6, a0); }
    void jpatchercontroller_wrapper_begin(_jpatchercontroller* a0, symbol* a1) override { return log_.hit<void>(8, 7, a0, a1); }
    void jpatchercontroller_wrapper_end(_jpatchercontroller* a0, t_atom_long a1) override { return log_.hit<void>(8, 8, a0, a1); }
    void jpatchercontroller_mapping_state(_jpatchercontroller* a0, t_dictionary* a1) override { return log_.hit<void>(8, 9, a0, a1); }
    void jpatchercontroller_mapping_update(_jpatchercontroller* a0, t_dictionary* a1, t_dictionary* a2) override { return log_.hit<void>(8, 10, a0, a1, a2); }
    // Slots 11 and 12 have the same parameters and return type, and their answers differ: -21 here
    // and -22 for the next one. The unsigned char is logged as a number, so 5 appears as 5.
    t_kiv_err jpatchercontroller_mapping_delete(_jpatchercontroller* a0, t_dictionary* a1, unsigned char a2) override { return log_.hit<t_kiv_err>(8, 11, a0, a1, a2); }
    t_kiv_err jpatchercontroller_mapping_create(_jpatchercontroller* a0, t_dictionary* a1, unsigned char a2) override { return log_.hit<t_kiv_err>(8, 12, a0, a1, a2); }
    t_kiv_err jpatchercontroller_parameterbanks_newbank(_jpatchercontroller* a0, object* a1, t_atom_long a2, symbol* a3, t_atom_long a4, atom* a5) override { return log_.hit<t_kiv_err>(8, 13, a0, a1, a2, a3, a4, a5); }
    t_kiv_err jpatchercontroller_parameterbanks_deletebank(_jpatchercontroller* a0, object* a1, t_atom_long a2) override { return log_.hit<t_kiv_err>(8, 14, a0, a1, a2); }
    t_kiv_err jpatchercontroller_parameterbanks_editbank(_jpatchercontroller* a0, object* a1, t_atom_long a2, symbol* a3, t_atom_long a4, atom* a5) override { return log_.hit<t_kiv_err>(8, 15, a0, a1, a2, a3, a4, a5); }

private:
    CallLog& log_;
};

// Stands in for row 9, slots 0 to 15. Slots 9 and 13 have no forwarder.
class Spy_interface_kivdb final : public interface_kivdb {
public:
    explicit Spy_interface_kivdb(CallLog& log) : log_(log) {}
    t_kiv_err kivdb_addfile(const char* a0, t_atom_long* a1) override { return log_.hit<t_kiv_err>(9, 0, a0, a1); }
    t_kiv_err kivdb_addfolder(short a0) override { return log_.hit<t_kiv_err>(9, 1, a0); }
    void kivdb_enablenotifications(t_atom_long a0) override { return log_.hit<void>(9, 2, a0); }
    void kivdb_pathname_conform(const char* a0, char* a1) override { return log_.hit<void>(9, 3, a0, a1); }
    t_kiv_err kivdb_removefile(const char* a0) override { return log_.hit<t_kiv_err>(9, 4, a0); }
    void kivdb_removefolder(short a0) override { return log_.hit<void>(9, 5, a0); }
    // Start and end take no arguments and return nothing. A forwarder that mixed them up would
    // differ in the logged slot, 6 against 7, and in nothing else.
    void kivdb_transaction_start() override { return log_.hit<void>(9, 6); }
    void kivdb_transaction_end() override { return log_.hit<void>(9, 7); }
    void kivdb_update_setready(t_atom_long a0) override { return log_.hit<void>(9, 8, a0); }
    void kivdb_user_singleton_import(_atomarray* a0) override { return log_.hit<void>(9, 9, a0); }
    void kivdb_user_singleton_add(const char* a0) override { return log_.hit<void>(9, 10, a0); }
    void kivdb_user_singleton_remove(const char* a0) override { return log_.hit<void>(9, 11, a0); }
    t_atom_long kivdb_user_singleton_exists(const char* a0) override { return log_.hit<t_atom_long>(9, 12, a0); }
    void* kivdb_user_singleton_getall() override { return log_.hit<void*>(9, 13); }
    object* kivdb_getlistener() override { return log_.hit<object*>(9, 14); }
    t_kiv_err kivdb_search(_dictionary* a0, const _dictionary* a1) override { return log_.hit<t_kiv_err>(9, 15, a0, a1); }

private:
    CallLog& log_;
};

// Stands in for row 10, slots 0 to 5. The first two slots both answer a symbol* without taking
// arguments, and they are told apart by 0x7000 against 0x7010 as well as by the slot.
class Spy_interface_preferences final : public interface_preferences {
public:
    explicit Spy_interface_preferences(CallLog& log) : log_(log) {}
    symbol* preferences_getdefaultfontname() override { return log_.hit<symbol*>(10, 0); }
    symbol* preferences_getsystemfontname() override { return log_.hit<symbol*>(10, 1); }
    double preferences_getdefaultfontsize() override { return log_.hit<double>(10, 2); }
    t_kiv_err preferences_attr_gettemplate_enum(object* a0, void* a1, t_atom_long* a2, atom** a3) override { return log_.hit<t_kiv_err>(10, 3, a0, a1, a2, a3); }
    // Nine arguments, two of them function pointers of type method. These are logged by address
    // like other pointers and are never called, so the test can pass fakes for them.
    void preferences_define(const char* a0, const char* a1, const char* a2, const char* a3, const char* a4, t_atom_long a5, method a6, method a7, t_atom_long a8) override { return log_.hit<void>(10, 4, a0, a1, a2, a3, a4, a5, a6, a7, a8); }
    void preferences_defineoption(const char* a0, const char* a1, const char* a2, char* a3, method a4, t_atom_long a5) override { return log_.hit<void>(10, 5, a0, a1, a2, a3, a4, a5); }

private:
    CallLog& log_;
};

// Stands in for row 11, slots 0 to 4, each with a forwarder.
class Spy_interface_project final : public interface_project {
public:
    explicit Spy_interface_project(CallLog& log) : log_(log) {}
    short project_getdefaultpotentialvol(bool a0) override { return log_.hit<short>(11, 0, a0); }
    t_kiv_err project_object_locatefile(object* a0, char* a1, short* a2, t_fourcc* a3, const t_fourcc* a4, t_atom_long a5, t_atom_long a6) override { return log_.hit<t_kiv_err>(11, 1, a0, a1, a2, a3, a4, a5, a6); }
    object* project_newfrompatcherdictionary(object* a0, _dictionary* a1) override { return log_.hit<object*>(11, 2, a0, a1); }
    object* project_newfromdevicepatcher(symbol* a0, object* a1) override { return log_.hit<object*>(11, 3, a0, a1); }
    short project_getpackagepath(const char* a0) override { return log_.hit<short>(11, 4, a0); }

private:
    CallLog& log_;
};

// Stands in for row 12, with three slots, each with a forwarder.
class Spy_interface_textfield final : public interface_textfield {
public:
    explicit Spy_interface_textfield(CallLog& log) : log_(log) {}
    t_kiv_err textfield_settext(object* a0, const char* a1) override { return log_.hit<t_kiv_err>(12, 0, a0, a1); }
    // Several of these are output pointers, four of them of type double*. The spy writes through
    // none of them and logs their addresses, which is enough to show that each arrived in its own
    // position.
    t_kiv_err textfield_getlayoutinfo(object* a0, t_atom_long a1, double* a2, double* a3, t_atom_long* a4, double* a5, double* a6) override { return log_.hit<t_kiv_err>(12, 1, a0, a1, a2, a3, a4, a5, a6); }
    void textfield_sizeboxtofittext(object* a0, symbol* a1, double a2, double a3) override { return log_.hit<void>(12, 2, a0, a1, a2, a3); }

private:
    CallLog& log_;
};

// Stands in for row 13, slots 0 to 3. Slot 1 has no forwarder, so the kernel functions tested for
// this interface arrive in slots 0, 2 and 3.
class Spy_interface_wind final : public interface_wind {
public:
    explicit Spy_interface_wind(CallLog& log) : log_(log) {}
    short wind_advise_explain(object* a0, const char* a1, const char* a2, const char* a3, const char* a4, const char* a5) override { return log_.hit<short>(13, 0, a0, a1, a2, a3, a4, a5); }
    void wind_clean(object* a0) override { return log_.hit<void>(13, 1, a0); }
    void wind_allclean() override { return log_.hit<void>(13, 2); }
    void wind_quit() override { return log_.hit<void>(13, 3); }

private:
    CallLog& log_;
};

// Stands in for row 14, slots 0 to 10, each with a forwarder.
class Spy_interface_xpcoll final : public interface_xpcoll {
public:
    explicit Spy_interface_xpcoll(CallLog& log) : log_(log) {}
    short xpcoll_filesearch(const char* a0, short a1, short* a2, t_fourcc* a3, const t_fourcc* a4, short a5, char* a6) override { return log_.hit<short>(14, 0, a0, a1, a2, a3, a4, a5, a6); }
    object* xpcoll_fromvolid(short a0) override { return log_.hit<object*>(14, 1, a0); }
    // Slots 2, 3 and 4 share one signature. Their answers are -12, -13 and -14, so a forwarder
    // wired to a neighbour fails on the result as well as on the slot.
    short xpcoll_getpath(object* a0) override { return log_.hit<short>(14, 2, a0); }
    short xpcoll_getvol(object* a0) override { return log_.hit<short>(14, 3, a0); }
    short xpcoll_gettemppath_forinstance(object* a0) override { return log_.hit<short>(14, 4, a0); }
    t_kiv_err xpcoll_gettype(const char* a0, short a1, const t_fourcc* a2, short a3, t_fourcc* a4) override { return log_.hit<t_kiv_err>(14, 5, a0, a1, a2, a3, a4); }
    t_kiv_err xpcoll_openfile(const char* a0, short a1, _filestruct** a2, short a3) override { return log_.hit<t_kiv_err>(14, 6, a0, a1, a2, a3); }
    t_atom_long xpcoll_sourcetype(char* a0, short a1) override { return log_.hit<t_atom_long>(14, 7, a0, a1); }
    t_kiv_err xpcoll_voltoname(short a0, char* a1) override { return log_.hit<t_kiv_err>(14, 8, a0, a1); }
    t_kiv_err xpcoll_extload(char* a0, symbol* a1, short a2) override { return log_.hit<t_kiv_err>(14, 9, a0, a1, a2); }
    object* xpcoll_getnamedentry(object* a0, symbol* a1) override { return log_.hit<object*>(14, 10, a0, a1); }

private:
    CallLog& log_;
};

// One spy per interface, installed by row (1 to 15 in the table order).
struct Spies {
    // Binds the set to one log. A second set with a log of its own can exist next to it, which the
    // replacement test uses to see which of the two was called.
    explicit Spies(CallLog& log) : log(log) {}
    // Must stay above the spies. Members are initialised in the order they are declared, and the
    // initialisers below read this reference.
    CallLog& log;
    Spy_kivcore_interface s0{log};
    Spy_kivpatcher_interface s1{log};
    Spy_interface_dialog s2{log};
    Spy_input_state_interface s3{log};
    Spy_interface_jboxview s4{log};
    Spy_interface_jed s5{log};
    Spy_interface_jfont s6{log};
    Spy_interface_jpatcher s7{log};
    Spy_interface_jpatchercontroller s8{log};
    Spy_interface_kivdb s9{log};
    Spy_interface_preferences s10{log};
    Spy_interface_project s11{log};
    Spy_interface_textfield s12{log};
    Spy_interface_wind s13{log};
    Spy_interface_xpcoll s14{log};

    // Hands the setter of one interface its spy, or null when on is false. Rows are counted from 0
    // to 14 here, while failure messages print row + 1. Any other row matches no case and does
    // nothing. The setters take plain pointers, so a spy has to stay alive for as long as it is
    // installed.
    void install(int row, bool on)
    {
        switch (row) {
        // Each case must pair the setter with the spy that logs the same row number. The pointer
        // types prevent a spy from being given to another interface's setter, and the forwarder
        // test would show a wrong case label as a wrong or missing entry.
        case 0: kivcore_set_interface(on ? &s0 : nullptr); break;
        case 1: kivpatcher_set_interface(on ? &s1 : nullptr); break;
        case 2: set_dialog_interface(on ? &s2 : nullptr); break;
        case 3: set_input_state_interface(on ? &s3 : nullptr); break;
        case 4: set_jboxview_interface(on ? &s4 : nullptr); break;
        case 5: set_jed_interface(on ? &s5 : nullptr); break;
        case 6: set_jfont_interface(on ? &s6 : nullptr); break;
        case 7: set_jpatcher_interface(on ? &s7 : nullptr); break;
        case 8: set_jpatchercontroller_interface(on ? &s8 : nullptr); break;
        case 9: set_kivdb_interface(on ? &s9 : nullptr); break;
        case 10: set_preferences_interface(on ? &s10 : nullptr); break;
        case 11: set_project_interface(on ? &s11 : nullptr); break;
        case 12: set_textfield_interface(on ? &s12 : nullptr); break;
        case 13: set_wind_interface(on ? &s13 : nullptr); break;
        case 14: set_xpcoll_interface(on ? &s14 : nullptr); break;
        }
    }
    void install_all(bool on)
    {
        // The bound is the number of cases in install. A new interface needs a case there, a
        // larger bound here, and an entry in each table of the tests that lists the interfaces.
        for (int row = 0; row < 15; ++row)
            install(row, on);
    }
};

// A named number with its expected value. In the slot test the number is an operation's index. The
// count test reuses the struct with an interface's name and its number of operations.
struct SlotCase {
    const char* operation;
    std::size_t slot;
    std::size_t expected;
};

// Pins the position of each operation. Code compiled against these interfaces calls through a
// table index, so reordering declarations would silently send old callers to another function. No
// object or installed spy is needed, since the index is read from the member pointer alone.
TEST(KernelInterfaces, OperationsSitInTheirDeclaredSlots)
{
    // The expected numbers are written out and not counted by the code, so they cannot move along
    // with the declarations they check. Each interface starts again at 0. Naming a member this way
    // also needs it to be unambiguous, so an added overload of the same name would stop the build.
    const SlotCase cases[] = {
    {"kivcore_interface::attribute_isstyleattr", slot_of(&kivcore_interface::attribute_isstyleattr), 0},
    {"kivcore_interface::class_buildprototype", slot_of(&kivcore_interface::class_buildprototype), 1},
    {"kivcore_interface::class_cloneprototype", slot_of(&kivcore_interface::class_cloneprototype), 2},
    {"kivcore_interface::class_parameter_init", slot_of(&kivcore_interface::class_parameter_init), 3},
    {"kivcore_interface::dictionary_copyunique_defaults", slot_of(&kivcore_interface::dictionary_copyunique_defaults), 4},
    {"kivcore_interface::event_getproject", slot_of(&kivcore_interface::event_getproject), 5},
    {"kivcore_interface::event_locatefile_collectiveload", slot_of(&kivcore_interface::event_locatefile_collectiveload), 6},
    {"kivcore_interface::external_load", slot_of(&kivcore_interface::external_load), 7},
    {"kivcore_interface::filepreferences_update", slot_of(&kivcore_interface::filepreferences_update), 8},
    {"kivcore_interface::isnewex", slot_of(&kivcore_interface::isnewex), 9},
    {"kivcore_interface::jbox_get_object", slot_of(&kivcore_interface::jbox_get_object), 10},
    {"kivcore_interface::loadbang_clearqueue", slot_of(&kivcore_interface::loadbang_clearqueue), 11},
    {"kivcore_interface::loadbang_dequeue", slot_of(&kivcore_interface::loadbang_dequeue), 12},
    {"kivcore_interface::loader_setdisablesetoldreadatom", slot_of(&kivcore_interface::loader_setdisablesetoldreadatom), 13},
    {"kivcore_interface::loader_setpath", slot_of(&kivcore_interface::loader_setpath), 14},
    {"kivcore_interface::kiv_unlockoverdrive", slot_of(&kivcore_interface::kiv_unlockoverdrive), 15},
    {"kivcore_interface::object_consolepurge", slot_of(&kivcore_interface::object_consolepurge), 16},
    {"kivcore_interface::object_parameter_alloc", slot_of(&kivcore_interface::object_parameter_alloc), 17},
    {"kivcore_interface::object_poststring", slot_of(&kivcore_interface::object_poststring), 18},
    {"kivcore_interface::object_refpage_get_class_info_fromclassname", slot_of(&kivcore_interface::object_refpage_get_class_info_fromclassname), 19},
    {"kivcore_interface::object_reveal", slot_of(&kivcore_interface::object_reveal), 20},
    {"kivcore_interface::ouchstring", slot_of(&kivcore_interface::ouchstring), 21},
    {"kivcore_interface::object_error_obtrusive", slot_of(&kivcore_interface::object_error_obtrusive), 22},
    {"kivcore_interface::packages_getpackagepath_caseinsensitive", slot_of(&kivcore_interface::packages_getpackagepath_caseinsensitive), 23},
    {"kivcore_interface::packages_getsearchpaths", slot_of(&kivcore_interface::packages_getsearchpaths), 24},
    {"kivcore_interface::packages_path_build", slot_of(&kivcore_interface::packages_path_build), 25},
    {"kivcore_interface::packages_resume_startup", slot_of(&kivcore_interface::packages_resume_startup), 26},
    {"kivcore_interface::packages_suspend_startup", slot_of(&kivcore_interface::packages_suspend_startup), 27},
    {"kivcore_interface::packages_handlesupportfolder", slot_of(&kivcore_interface::packages_handlesupportfolder), 28},
    {"kivcore_interface::parameter_free", slot_of(&kivcore_interface::parameter_free), 29},
    {"kivcore_interface::parameter_map_global_midievent", slot_of(&kivcore_interface::parameter_map_global_midievent), 30},
    {"kivcore_interface::primload", slot_of(&kivcore_interface::primload), 31},
    {"kivcore_interface::single_check", slot_of(&kivcore_interface::single_check), 32},
    {"kivcore_interface::textpreferences_default", slot_of(&kivcore_interface::textpreferences_default), 33},
    {"kivcore_interface::wiretap_redraw", slot_of(&kivcore_interface::wiretap_redraw), 34},
    {"kivcore_interface::kivwindow_showoutput", slot_of(&kivcore_interface::kivwindow_showoutput), 35},
    {"kivcore_interface::popup_new", slot_of(&kivcore_interface::popup_new), 36},
    {"kivcore_interface::popup_free", slot_of(&kivcore_interface::popup_free), 37},
    {"kivcore_interface::popup_show", slot_of(&kivcore_interface::popup_show), 38},
    {"kivcore_interface::kivwindowcontroller_showstandalone", slot_of(&kivcore_interface::kivwindowcontroller_showstandalone), 39},
    {"kivcore_interface::kivwindowcontroller_showstandalone_frominterface", slot_of(&kivcore_interface::kivwindowcontroller_showstandalone_frominterface), 40},
    {"kivcore_interface::class_attr_dynamiccolor_init", slot_of(&kivcore_interface::class_attr_dynamiccolor_init), 41},
    {"kivcore_interface::object_dynamiccolor_postprocess", slot_of(&kivcore_interface::object_dynamiccolor_postprocess), 42},
    {"kivpatcher_interface::jmouse_getobject", slot_of(&kivpatcher_interface::jmouse_getobject), 0},
    {"kivpatcher_interface::jboxgroup_restorefromdictionary", slot_of(&kivpatcher_interface::jboxgroup_restorefromdictionary), 1},
    {"kivpatcher_interface::jboxgroup_appendtodictionary", slot_of(&kivpatcher_interface::jboxgroup_appendtodictionary), 2},
    {"kivpatcher_interface::jbox_invalidate_layer", slot_of(&kivpatcher_interface::jbox_invalidate_layer), 3},
    {"kivpatcher_interface::fillspec_getfillcolor_atposition", slot_of(&kivpatcher_interface::fillspec_getfillcolor_atposition), 4},
    {"kivpatcher_interface::appbuilder_logfile_forstandalonecopy", slot_of(&kivpatcher_interface::appbuilder_logfile_forstandalonecopy), 5},
    {"kivpatcher_interface::packages_getserverpackages", slot_of(&kivpatcher_interface::packages_getserverpackages), 6},
    {"kivpatcher_interface::snippet_file_to_dbid", slot_of(&kivpatcher_interface::snippet_file_to_dbid), 7},
    {"kivpatcher_interface::templates_applyattributes", slot_of(&kivpatcher_interface::templates_applyattributes), 8},
    {"kivpatcher_interface::templates_loaddefault", slot_of(&kivpatcher_interface::templates_loaddefault), 9},
    {"kivpatcher_interface::recent_add", slot_of(&kivpatcher_interface::recent_add), 10},
    {"kivpatcher_interface::jgraphics_path_destroy", slot_of(&kivpatcher_interface::jgraphics_path_destroy), 11},
    {"kivpatcher_interface::jgraphics_destroy", slot_of(&kivpatcher_interface::jgraphics_destroy), 12},
    {"kivpatcher_interface::jdialog_showtext", slot_of(&kivpatcher_interface::jdialog_showtext), 13},
    {"interface_dialog::open_dialog", slot_of(&interface_dialog::open_dialog), 0},
    {"interface_dialog::saveas_promptset", slot_of(&interface_dialog::saveas_promptset), 1},
    {"interface_dialog::saveas_autoextension", slot_of(&interface_dialog::saveas_autoextension), 2},
    {"interface_dialog::saveas_setselectedtype", slot_of(&interface_dialog::saveas_setselectedtype), 3},
    {"interface_dialog::saveasdialog_extended", slot_of(&interface_dialog::saveasdialog_extended), 4},
    {"interface_dialog::saveasdialog_extended_filetypelist", slot_of(&interface_dialog::saveasdialog_extended_filetypelist), 5},
    {"interface_dialog::getfolder", slot_of(&interface_dialog::getfolder), 6},
    {"interface_dialog::dialog_setkey", slot_of(&interface_dialog::dialog_setkey), 7},
    {"input_state_interface::CmdPeriodDown", slot_of(&input_state_interface::CmdPeriodDown), 0},
    {"input_state_interface::OptionKeyDown", slot_of(&input_state_interface::OptionKeyDown), 1},
    {"input_state_interface::ShiftKeyDown", slot_of(&input_state_interface::ShiftKeyDown), 2},
    {"input_state_interface::CmdKeyDown", slot_of(&input_state_interface::CmdKeyDown), 3},
    {"input_state_interface::AnyKeyDown", slot_of(&input_state_interface::AnyKeyDown), 4},
    {"input_state_interface::CurrentOptionKeysDown", slot_of(&input_state_interface::CurrentOptionKeysDown), 5},
    {"input_state_interface::IsKeyDown", slot_of(&input_state_interface::IsKeyDown), 6},
    {"input_state_interface::CtrlKeyDown", slot_of(&input_state_interface::CtrlKeyDown), 7},
    {"input_state_interface::AlphaLockDown", slot_of(&input_state_interface::AlphaLockDown), 8},
    {"input_state_interface::IsLeftMouseButtonDown", slot_of(&input_state_interface::IsLeftMouseButtonDown), 9},
    {"interface_jboxview::jboxview_cachejboxviewattributes", slot_of(&interface_jboxview::jboxview_cachejboxviewattributes), 0},
    {"interface_jboxview::jboxview_can_display_containingview", slot_of(&interface_jboxview::jboxview_can_display_containingview), 1},
    {"interface_jboxview::jboxview_restorejboxviewattributes", slot_of(&interface_jboxview::jboxview_restorejboxviewattributes), 2},
    {"interface_jboxview::jboxview_updatescrollbars", slot_of(&interface_jboxview::jboxview_updatescrollbars), 3},
    {"interface_jboxview::jboxview_notifybgcolor", slot_of(&interface_jboxview::jboxview_notifybgcolor), 4},
    {"interface_jboxview::jboxview_dictionary_appendattributes", slot_of(&interface_jboxview::jboxview_dictionary_appendattributes), 5},
    {"interface_jed::jed_openfile", slot_of(&interface_jed::jed_openfile), 0},
    {"interface_jed::jed_binbuf", slot_of(&interface_jed::jed_binbuf), 1},
    {"interface_jfont::jfont_create", slot_of(&interface_jfont::jfont_create), 0},
    {"interface_jfont::jfont_destroy", slot_of(&interface_jfont::jfont_destroy), 1},
    {"interface_jfont::jfont_get_heighttocharheightratio", slot_of(&interface_jfont::jfont_get_heighttocharheightratio), 2},
    {"interface_jpatcher::jpatcher_error_obtrusive_owner", slot_of(&interface_jpatcher::jpatcher_error_obtrusive_owner), 0},
    {"interface_jpatcher::jpatcher_get_outletsdisabled", slot_of(&interface_jpatcher::jpatcher_get_outletsdisabled), 1},
    {"interface_jpatcher::jpatcher_set_outletsdisabled", slot_of(&interface_jpatcher::jpatcher_set_outletsdisabled), 2},
    {"interface_jpatcher::jpatcher_get_toppatcher", slot_of(&interface_jpatcher::jpatcher_get_toppatcher), 3},
    {"interface_jpatcher::jpatcher_workspace_jqv_restore", slot_of(&interface_jpatcher::jpatcher_workspace_jqv_restore), 4},
    {"interface_jpatcher::jpatcher_workspace_recoveredits", slot_of(&interface_jpatcher::jpatcher_workspace_recoveredits), 5},
    {"interface_jpatcher::jpatcher_workspace_add", slot_of(&interface_jpatcher::jpatcher_workspace_add), 6},
    {"interface_jpatcher::jpatcher_workspace_remove", slot_of(&interface_jpatcher::jpatcher_workspace_remove), 7},
    {"interface_jpatcher::jpatcher_toolbarmods_appendtodictionary", slot_of(&interface_jpatcher::jpatcher_toolbarmods_appendtodictionary), 8},
    {"interface_jpatcher::jpatcher_toolbarmods_fromdictionary", slot_of(&interface_jpatcher::jpatcher_toolbarmods_fromdictionary), 9},
    {"interface_jpatcher::jpatcher_cleardependencies", slot_of(&interface_jpatcher::jpatcher_cleardependencies), 10},
    {"interface_jpatcher::jpatcher_cleardependencylist", slot_of(&interface_jpatcher::jpatcher_cleardependencylist), 11},
    {"interface_jpatcher::jpatcher_doappenddependencycachetodictionary", slot_of(&interface_jpatcher::jpatcher_doappenddependencycachetodictionary), 12},
    {"interface_jpatcher::jpatcher_savedependencies", slot_of(&interface_jpatcher::jpatcher_savedependencies), 13},
    {"interface_jpatcher::jpatcher_restoredependencies", slot_of(&interface_jpatcher::jpatcher_restoredependencies), 14},
    {"interface_jpatchercontroller::jpatchercontroller_addsnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_addsnapshot), 0},
    {"interface_jpatchercontroller::jpatchercontroller_replacesnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_replacesnapshot), 1},
    {"interface_jpatchercontroller::jpatchercontroller_deletesnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_deletesnapshot), 2},
    {"interface_jpatchercontroller::jpatchercontroller_movesnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_movesnapshot), 3},
    {"interface_jpatchercontroller::jpatchercontroller_namesnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_namesnapshot), 4},
    {"interface_jpatchercontroller::jpatchercontroller_autosavesnapshot", slot_of(&interface_jpatchercontroller::jpatchercontroller_autosavesnapshot), 5},
    {"interface_jpatchercontroller::jpatchercontroller_insidetransaction", slot_of(&interface_jpatchercontroller::jpatchercontroller_insidetransaction), 6},
    {"interface_jpatchercontroller::jpatchercontroller_wrapper_begin", slot_of(&interface_jpatchercontroller::jpatchercontroller_wrapper_begin), 7},
    {"interface_jpatchercontroller::jpatchercontroller_wrapper_end", slot_of(&interface_jpatchercontroller::jpatchercontroller_wrapper_end), 8},
    {"interface_jpatchercontroller::jpatchercontroller_mapping_state", slot_of(&interface_jpatchercontroller::jpatchercontroller_mapping_state), 9},
    {"interface_jpatchercontroller::jpatchercontroller_mapping_update", slot_of(&interface_jpatchercontroller::jpatchercontroller_mapping_update), 10},
    {"interface_jpatchercontroller::jpatchercontroller_mapping_delete", slot_of(&interface_jpatchercontroller::jpatchercontroller_mapping_delete), 11},
    {"interface_jpatchercontroller::jpatchercontroller_mapping_create", slot_of(&interface_jpatchercontroller::jpatchercontroller_mapping_create), 12},
    {"interface_jpatchercontroller::jpatchercontroller_parameterbanks_newbank", slot_of(&interface_jpatchercontroller::jpatchercontroller_parameterbanks_newbank), 13},
    {"interface_jpatchercontroller::jpatchercontroller_parameterbanks_deletebank", slot_of(&interface_jpatchercontroller::jpatchercontroller_parameterbanks_deletebank), 14},
    {"interface_jpatchercontroller::jpatchercontroller_parameterbanks_editbank", slot_of(&interface_jpatchercontroller::jpatchercontroller_parameterbanks_editbank), 15},
    {"interface_kivdb::kivdb_addfile", slot_of(&interface_kivdb::kivdb_addfile), 0},
    {"interface_kivdb::kivdb_addfolder", slot_of(&interface_kivdb::kivdb_addfolder), 1},
    {"interface_kivdb::kivdb_enablenotifications", slot_of(&interface_kivdb::kivdb_enablenotifications), 2},
    {"interface_kivdb::kivdb_pathname_conform", slot_of(&interface_kivdb::kivdb_pathname_conform), 3},
    {"interface_kivdb::kivdb_removefile", slot_of(&interface_kivdb::kivdb_removefile), 4},
    {"interface_kivdb::kivdb_removefolder", slot_of(&interface_kivdb::kivdb_removefolder), 5},
    {"interface_kivdb::kivdb_transaction_start", slot_of(&interface_kivdb::kivdb_transaction_start), 6},
    {"interface_kivdb::kivdb_transaction_end", slot_of(&interface_kivdb::kivdb_transaction_end), 7},
    {"interface_kivdb::kivdb_update_setready", slot_of(&interface_kivdb::kivdb_update_setready), 8},
    {"interface_kivdb::kivdb_user_singleton_import", slot_of(&interface_kivdb::kivdb_user_singleton_import), 9},
    {"interface_kivdb::kivdb_user_singleton_add", slot_of(&interface_kivdb::kivdb_user_singleton_add), 10},
    {"interface_kivdb::kivdb_user_singleton_remove", slot_of(&interface_kivdb::kivdb_user_singleton_remove), 11},
    {"interface_kivdb::kivdb_user_singleton_exists", slot_of(&interface_kivdb::kivdb_user_singleton_exists), 12},
    {"interface_kivdb::kivdb_user_singleton_getall", slot_of(&interface_kivdb::kivdb_user_singleton_getall), 13},
    {"interface_kivdb::kivdb_getlistener", slot_of(&interface_kivdb::kivdb_getlistener), 14},
    {"interface_kivdb::kivdb_search", slot_of(&interface_kivdb::kivdb_search), 15},
    {"interface_preferences::preferences_getdefaultfontname", slot_of(&interface_preferences::preferences_getdefaultfontname), 0},
    {"interface_preferences::preferences_getsystemfontname", slot_of(&interface_preferences::preferences_getsystemfontname), 1},
    {"interface_preferences::preferences_getdefaultfontsize", slot_of(&interface_preferences::preferences_getdefaultfontsize), 2},
    {"interface_preferences::preferences_attr_gettemplate_enum", slot_of(&interface_preferences::preferences_attr_gettemplate_enum), 3},
    {"interface_preferences::preferences_define", slot_of(&interface_preferences::preferences_define), 4},
    {"interface_preferences::preferences_defineoption", slot_of(&interface_preferences::preferences_defineoption), 5},
    {"interface_project::project_getdefaultpotentialvol", slot_of(&interface_project::project_getdefaultpotentialvol), 0},
    {"interface_project::project_object_locatefile", slot_of(&interface_project::project_object_locatefile), 1},
    {"interface_project::project_newfrompatcherdictionary", slot_of(&interface_project::project_newfrompatcherdictionary), 2},
    {"interface_project::project_newfromdevicepatcher", slot_of(&interface_project::project_newfromdevicepatcher), 3},
    {"interface_project::project_getpackagepath", slot_of(&interface_project::project_getpackagepath), 4},
    {"interface_textfield::textfield_settext", slot_of(&interface_textfield::textfield_settext), 0},
    {"interface_textfield::textfield_getlayoutinfo", slot_of(&interface_textfield::textfield_getlayoutinfo), 1},
    {"interface_textfield::textfield_sizeboxtofittext", slot_of(&interface_textfield::textfield_sizeboxtofittext), 2},
    {"interface_wind::wind_advise_explain", slot_of(&interface_wind::wind_advise_explain), 0},
    {"interface_wind::wind_clean", slot_of(&interface_wind::wind_clean), 1},
    {"interface_wind::wind_allclean", slot_of(&interface_wind::wind_allclean), 2},
    {"interface_wind::wind_quit", slot_of(&interface_wind::wind_quit), 3},
    {"interface_xpcoll::xpcoll_filesearch", slot_of(&interface_xpcoll::xpcoll_filesearch), 0},
    {"interface_xpcoll::xpcoll_fromvolid", slot_of(&interface_xpcoll::xpcoll_fromvolid), 1},
    {"interface_xpcoll::xpcoll_getpath", slot_of(&interface_xpcoll::xpcoll_getpath), 2},
    {"interface_xpcoll::xpcoll_getvol", slot_of(&interface_xpcoll::xpcoll_getvol), 3},
    {"interface_xpcoll::xpcoll_gettemppath_forinstance", slot_of(&interface_xpcoll::xpcoll_gettemppath_forinstance), 4},
    {"interface_xpcoll::xpcoll_gettype", slot_of(&interface_xpcoll::xpcoll_gettype), 5},
    {"interface_xpcoll::xpcoll_openfile", slot_of(&interface_xpcoll::xpcoll_openfile), 6},
    {"interface_xpcoll::xpcoll_sourcetype", slot_of(&interface_xpcoll::xpcoll_sourcetype), 7},
    {"interface_xpcoll::xpcoll_voltoname", slot_of(&interface_xpcoll::xpcoll_voltoname), 8},
    {"interface_xpcoll::xpcoll_extload", slot_of(&interface_xpcoll::xpcoll_extload), 9},
    {"interface_xpcoll::xpcoll_getnamedentry", slot_of(&interface_xpcoll::xpcoll_getnamedentry), 10},
    };
    // EXPECT keeps the loop going, so one run lists each operation that moved. Inserting an
    // operation in the middle of an interface reports that interface's later operations, each one
    // slot too high, and the first name reported shows where the insertion took place.
    for (const SlotCase& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.operation;
}

// Complements the slot test, which cannot notice an operation added after the last known one. Such
// an addition leaves the earlier slots as they were but raises the count here, for example from 43
// to 44.
TEST(KernelInterfaces, EachInterfaceHasItsNumberOfOperations)
{
    // Each count is one more than the highest slot listed for that interface in the slot test:
    // kivpatcher_interface ends at slot 13 and has 14. The same numbers appear again in the test
    // of slots without a forwarder, so a change has to be made in both places.
    const SlotCase cases[] = {
    {"kivcore_interface", after_last<kivcore_interface>(), 43},
    {"kivpatcher_interface", after_last<kivpatcher_interface>(), 14},
    {"interface_dialog", after_last<interface_dialog>(), 8},
    {"input_state_interface", after_last<input_state_interface>(), 10},
    {"interface_jboxview", after_last<interface_jboxview>(), 6},
    {"interface_jed", after_last<interface_jed>(), 2},
    {"interface_jfont", after_last<interface_jfont>(), 3},
    {"interface_jpatcher", after_last<interface_jpatcher>(), 15},
    {"interface_jpatchercontroller", after_last<interface_jpatchercontroller>(), 16},
    {"interface_kivdb", after_last<interface_kivdb>(), 16},
    {"interface_preferences", after_last<interface_preferences>(), 6},
    {"interface_project", after_last<interface_project>(), 5},
    {"interface_textfield", after_last<interface_textfield>(), 3},
    {"interface_wind", after_last<interface_wind>(), 4},
    {"interface_xpcoll", after_last<interface_xpcoll>(), 11},
    };
    // The slot field holds the measured count here. A virtual function of any kind after the
    // operations, a destructor included, would raise it.
    for (const SlotCase& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.operation;
}

// One kernel function with the place it must reach and what it must pass and return. The expected
// texts are computed when the table is built, so the test itself compares strings and needs to
// know nothing of the types.
struct ForwardCase {
    const char* forwarder;
    int row;
    // The slot serves twice: it is compared with the logged slot, and the expected answer is
    // derived from it through sentinel. A wrong slot in a case therefore fails on both.
    int slot;
    // A plain function pointer without a type parameter, so that functions with different
    // signatures fit in one vector. It works because the lambda made by FORWARD captures nothing.
    std::string (*call)();
    std::string args;
    std::string result;
};

// Builds one case from a function and its arguments. The arguments are expanded twice, once in the
// call and once in args_text, so they must be constants or pure expressions that give the same
// value both times, and they cannot refer to local variables. The inner lambda lets result_text
// see the return type, and the outer one has no captures so that it converts to a function
// pointer. Functions without parameters leave the variable part empty.
#define FORWARD(row, slot, R, fn, ...)                                                                     \
    ForwardCase                                                                                            \
    {                                                                                                      \
        #fn, row, slot, [] { return result_text([] { return fn(__VA_ARGS__); }); }, args_text(__VA_ARGS__), \
            expected_text<R>(slot)                                                                         \
    }

// The shared list of forwarders, 141 in number, used by the forwarder, coverage and replacement
// tests. Arguments carry their position: a fake pointer has its zero-based index, an integer the
// index plus one and a double the index plus a quarter, while bools are simply true. In (fake(0),
// t_atom_long(2), fake(2)) a swap or a shift by one therefore changes the text.
const std::vector<ForwardCase>& forward_cases()
{
    // A function-local static is built on first use and shared afterwards, so the texts are made
    // once per run. Building it calls no forwarder, since the lambdas are only stored. The order
    // matters in one respect: the replacement test takes the first case it finds for a row, so
    // each row needs at least one.
    static const std::vector<ForwardCase> cases = {
    FORWARD(0, 0, t_atom_long, kivcore_attribute_isstyleattr, fake<object*>(0)),
    FORWARD(0, 1, t_kiv_err, kivcore_class_buildprototype, fake<kivclass*>(0)),
    FORWARD(0, 2, t_dictionary*, kivcore_class_cloneprototype, fake<kivclass*>(0)),
    FORWARD(0, 3, t_kiv_err, kivcore_class_parameter_init, fake<kivclass*>(0)),
    FORWARD(0, 4, t_kiv_err, kivcore_dictionary_copyunique_defaults, fake<t_dictionary*>(0), fake<kivclass*>(1)),
    FORWARD(0, 6, short, kivcore_event_locatefile_collectiveload, fake<char*>(0), fake<short*>(1), fake<t_fourcc*>(2), fake<const t_fourcc*>(3), short(5)),
    FORWARD(0, 7, t_kiv_err, kivcore_external_load, fake<char*>(0), short(2), fake<symbol*>(2)),
    FORWARD(0, 8, void, kivcore_filepreferences_update),
    FORWARD(0, 9, short, kivcore_isnewex, fake<object*>(0)),
    FORWARD(0, 10, object*, kivcore_jbox_get_object, fake<object*>(0)),
    FORWARD(0, 13, t_atom_long, kivcore_loader_setdisablesetoldreadatom, t_atom_long(1)),
    FORWARD(0, 14, void, kivcore_loader_setpath, t_fourcc(0x41424300 + 0), short(2)),
    FORWARD(0, 15, void, kivcore_kiv_unlockoverdrive, fake<void*>(0), t_atom_long(2)),
    FORWARD(0, 16, void, kivcore_object_consolepurge, fake<object*>(0)),
    FORWARD(0, 17, t_kiv_err, kivcore_object_parameter_alloc, fake<object*>(0)),
    FORWARD(0, 18, void, kivcore_object_poststring, fake<object*>(0), t_atom_long(2), t_atom_long(3), fake<const char*>(3)),
    FORWARD(0, 19, t_dictionary*, kivcore_object_refpage_get_class_info_fromclassname, fake<symbol*>(0)),
    FORWARD(0, 20, object*, kivcore_object_reveal, fake<object*>(0), t_atom_long(2)),
    FORWARD(0, 23, short, kivcore_packages_getpackagepath_caseinsensitive, fake<const char*>(0)),
    FORWARD(0, 24, const char* const*, kivcore_packages_getsearchpaths),
    FORWARD(0, 25, void, kivcore_packages_path_build),
    FORWARD(0, 26, void, kivcore_packages_resume_startup),
    FORWARD(0, 27, t_kiv_err, kivcore_packages_suspend_startup),
    FORWARD(0, 28, void, kivcore_packages_handlesupportfolder, short(1)),
    FORWARD(0, 29, void, kivcore_parameter_free),
    FORWARD(0, 30, void, kivcore_parameter_map_global_midievent, fake<_midi_eventnotification*>(0)),
    FORWARD(0, 31, short, kivcore_primload, fake<const char*>(0), short(2)),
    FORWARD(0, 32, short, kivcore_single_check),
    FORWARD(0, 33, t_kiv_err, kivcore_textpreferences_default, short(1)),
    FORWARD(0, 34, void, kivcore_wiretap_redraw),
    FORWARD(0, 35, void, kivcore_kivwindow_showoutput, fake<object*>(0)),
    FORWARD(0, 36, void*, kivcore_popup_new),
    FORWARD(0, 37, void, kivcore_popup_free, fake<void*>(0)),
    FORWARD(0, 38, void, kivcore_popup_show, fake<void*>(0), fake<object*>(1), fake<const char*>(2)),
    FORWARD(0, 39, void, kivcore_kivwindowcontroller_showstandalone),
    FORWARD(0, 41, t_kiv_err, kivcore_class_attr_dynamiccolor_init, fake<kivclass*>(0), fake<symbol*>(1), t_atom_long(3)),
    FORWARD(0, 42, void, kivcore_object_dynamiccolor_postprocess, fake<object*>(0), fake<t_dictionary*>(1)),
    FORWARD(1, 0, object*, kivpatcher_jmouse_getobject),
    FORWARD(1, 1, void, kivpatcher_jboxgroup_restorefromdictionary, fake<object*>(0), fake<t_dictionary*>(1)),
    FORWARD(1, 2, void, kivpatcher_jboxgroup_appendtodictionary, fake<object*>(0), fake<t_dictionary*>(1)),
    FORWARD(1, 3, void, kivpatcher_jbox_invalidate_layer, fake<object*>(0), fake<object*>(1), fake<symbol*>(2)),
    FORWARD(1, 4, void, kivpatcher_fillspec_getfillcolor_atposition, fake<_fillspec*>(0), 1.25, fake<t_jrgba*>(2)),
    FORWARD(1, 6, void*, kivpatcher_packages_getserverpackages),
    FORWARD(1, 7, t_atom_long, kivpatcher_snippet_file_to_dbid, fake<const char*>(0), short(2)),
    FORWARD(1, 8, void, kivpatcher_templates_applyattributes, fake<object*>(0), fake<symbol*>(1)),
    FORWARD(1, 10, void, kivpatcher_recent_add, fake<char*>(0), short(2), t_fourcc(0x41424300 + 2), short(4)),
    FORWARD(1, 11, void, kivpatcher_jgraphics_path_destroy, fake<_jpath*>(0)),
    FORWARD(1, 12, void, kivpatcher_jgraphics_destroy, fake<_jgraphics*>(0)),
    FORWARD(1, 13, t_kiv_err, kivpatcher_jdialog_showtext, fake<const char*>(0), fake<const char*>(1), t_atom_long(3), fake<const char**>(3)),
    FORWARD(7, 0, void, interface_jpatcher_error_obtrusive_owner, fake<_jpatcher*>(0), fake<object*>(1), fake<const char*>(2), fake<object*>(3), t_atom_long(5), fake<const char*>(5), fake<const char*>(6), fake<symbol*>(7)),
    FORWARD(7, 1, char, interface_jpatcher_get_outletsdisabled, fake<object*>(0)),
    FORWARD(7, 2, void, interface_jpatcher_set_outletsdisabled, fake<object*>(0), char(4)),
    FORWARD(7, 3, object*, interface_jpatcher_get_toppatcher, fake<object*>(0)),
    FORWARD(7, 4, void, interface_jpatcher_workspace_jqv_restore, fake<_jpatcher*>(0), fake<t_hashtab*>(1)),
    FORWARD(7, 5, void, interface_jpatcher_workspace_recoveredits, fake<_jbox*>(0)),
    FORWARD(7, 6, void, interface_jpatcher_workspace_add, fake<_jpatcher*>(0)),
    FORWARD(7, 7, void, interface_jpatcher_workspace_remove, fake<_jpatcher*>(0)),
    FORWARD(7, 8, void, interface_jpatcher_toolbarmods_appendtodictionary, fake<_jpatcher*>(0), fake<t_dictionary*>(1)),
    FORWARD(7, 9, void, interface_jpatcher_toolbarmods_fromdictionary, fake<_jpatcher*>(0), fake<t_dictionary*>(1)),
    FORWARD(7, 10, void, interface_jpatcher_cleardependencies, fake<_jpatcher*>(0)),
    FORWARD(7, 11, void, interface_jpatcher_cleardependencylist, fake<_jpatcher*>(0)),
    FORWARD(7, 12, void, interface_jpatcher_doappenddependencycachetodictionary, fake<_jpatcher*>(0), fake<t_dictionary*>(1), t_atom_long(3)),
    FORWARD(7, 13, void, interface_jpatcher_savedependencies, fake<_jpatcher*>(0), fake<t_dictionary*>(1)),
    FORWARD(7, 14, void, interface_jpatcher_restoredependencies, fake<_jpatcher*>(0), fake<t_dictionary*>(1)),
    FORWARD(8, 0, void, interface_jpatchercontroller_addsnapshot, fake<_jpatchercontroller*>(0), fake<object*>(1), fake<t_dictionary*>(2), t_atom_long(4)),
    FORWARD(8, 1, void, interface_jpatchercontroller_replacesnapshot, fake<_jpatchercontroller*>(0), fake<object*>(1), fake<symbol*>(2), fake<t_dictionary*>(3)),
    FORWARD(8, 2, void, interface_jpatchercontroller_deletesnapshot, fake<_jpatchercontroller*>(0), fake<object*>(1), fake<symbol*>(2), t_atom_long(4)),
    FORWARD(8, 3, void, interface_jpatchercontroller_movesnapshot, fake<_jpatchercontroller*>(0), fake<object*>(1), fake<symbol*>(2), t_atom_long(4)),
    FORWARD(8, 4, void, interface_jpatchercontroller_namesnapshot, fake<_jpatchercontroller*>(0), fake<object*>(1), fake<symbol*>(2), fake<symbol*>(3), fake<symbol*>(4)),
    FORWARD(8, 7, void, interface_jpatchercontroller_wrapper_begin, fake<_jpatchercontroller*>(0), fake<symbol*>(1)),
    FORWARD(8, 8, void, interface_jpatchercontroller_wrapper_end, fake<_jpatchercontroller*>(0), t_atom_long(2)),
    FORWARD(8, 9, void, interface_jpatchercontroller_mapping_state, fake<_jpatchercontroller*>(0), fake<t_dictionary*>(1)),
    FORWARD(8, 10, void, interface_jpatchercontroller_mapping_update, fake<_jpatchercontroller*>(0), fake<t_dictionary*>(1), fake<t_dictionary*>(2)),
    FORWARD(8, 11, t_kiv_err, interface_jpatchercontroller_mapping_delete, fake<_jpatchercontroller*>(0), fake<t_dictionary*>(1), static_cast<unsigned char>(5)),
    FORWARD(8, 12, t_kiv_err, interface_jpatchercontroller_mapping_create, fake<_jpatchercontroller*>(0), fake<t_dictionary*>(1), static_cast<unsigned char>(5)),
    FORWARD(8, 13, t_kiv_err, interface_jpatchercontroller_parameterbanks_newbank, fake<_jpatchercontroller*>(0), fake<object*>(1), t_atom_long(3), fake<symbol*>(3), t_atom_long(5), fake<atom*>(5)),
    FORWARD(8, 14, t_kiv_err, interface_jpatchercontroller_parameterbanks_deletebank, fake<_jpatchercontroller*>(0), fake<object*>(1), t_atom_long(3)),
    FORWARD(8, 15, t_kiv_err, interface_jpatchercontroller_parameterbanks_editbank, fake<_jpatchercontroller*>(0), fake<object*>(1), t_atom_long(3), fake<symbol*>(3), t_atom_long(5), fake<atom*>(5)),
    FORWARD(2, 0, short, interface_open_dialog, fake<char*>(0), fake<short*>(1), fake<t_fourcc*>(2), fake<t_fourcc*>(3), short(5)),
    FORWARD(2, 1, void, interface_saveas_promptset, fake<const char*>(0)),
    FORWARD(2, 2, void, interface_saveas_autoextension, true),
    FORWARD(2, 3, void, interface_saveas_setselectedtype, t_fourcc(0x41424300 + 0)),
    FORWARD(2, 4, short, interface_saveasdialog_extended, fake<char*>(0), fake<short*>(1), fake<t_fourcc*>(2), fake<t_fourcc*>(3), short(5)),
    FORWARD(2, 5, short, interface_saveasdialog_extended_filetypelist, fake<char*>(0), fake<short*>(1), fake<t_filetypelist_entry*>(2), fake<const t_filetypelist*>(3)),
    FORWARD(2, 6, short, interface_getfolder, fake<short*>(0)),
    FORWARD(2, 7, void, interface_dialog_setkey, t_fourcc(0x41424300 + 0)),
    FORWARD(3, 2, t_atom_long, interface_ShiftKeyDown),
    FORWARD(3, 3, t_atom_long, interface_CmdKeyDown),
    FORWARD(4, 0, void, interface_jboxview_cachejboxviewattributes, fake<_jbox*>(0), fake<_dictionary*>(1)),
    FORWARD(4, 1, t_atom_long, interface_jboxview_can_display_containingview, fake<_jbox*>(0)),
    FORWARD(4, 2, void, interface_jboxview_restorejboxviewattributes, fake<_jbox*>(0)),
    FORWARD(4, 3, void, interface_jboxview_updatescrollbars, fake<_jbox*>(0)),
    FORWARD(4, 4, void, interface_jboxview_notifybgcolor, fake<_jbox*>(0)),
    FORWARD(4, 5, void, interface_jboxview_dictionary_appendattributes, fake<_jbox*>(0), fake<_dictionary*>(1)),
    FORWARD(5, 0, t_kiv_err, interface_jed_openfile, fake<const char*>(0), short(2)),
    FORWARD(5, 1, void, interface_jed_binbuf, fake<void*>(0)),
    FORWARD(6, 0, _jfont*, interface_jfont_create, fake<const char*>(0), t_atom_long(2), t_atom_long(3), 3.25),
    FORWARD(6, 1, void, interface_jfont_destroy, fake<_jfont*>(0)),
    FORWARD(6, 2, double, interface_jfont_get_heighttocharheightratio, fake<_jfont*>(0)),
    FORWARD(12, 0, t_kiv_err, interface_textfield_settext, fake<object*>(0), fake<const char*>(1)),
    FORWARD(12, 1, t_kiv_err, interface_textfield_getlayoutinfo, fake<object*>(0), t_atom_long(2), fake<double*>(2), fake<double*>(3), fake<t_atom_long*>(4), fake<double*>(5), fake<double*>(6)),
    FORWARD(12, 2, void, interface_textfield_sizeboxtofittext, fake<object*>(0), fake<symbol*>(1), 2.25, 3.25),
    FORWARD(13, 0, short, interface_wind_advise_explain, fake<object*>(0), fake<const char*>(1), fake<const char*>(2), fake<const char*>(3), fake<const char*>(4), fake<const char*>(5)),
    FORWARD(13, 2, void, interface_wind_allclean),
    FORWARD(13, 3, void, interface_wind_quit),
    FORWARD(9, 0, t_kiv_err, interface_kivdb_addfile, fake<const char*>(0), fake<t_atom_long*>(1)),
    FORWARD(9, 1, t_kiv_err, interface_kivdb_addfolder, short(1)),
    FORWARD(9, 2, void, interface_kivdb_enablenotifications, t_atom_long(1)),
    FORWARD(9, 3, void, interface_kivdb_pathname_conform, fake<const char*>(0), fake<char*>(1)),
    FORWARD(9, 4, t_kiv_err, interface_kivdb_removefile, fake<const char*>(0)),
    FORWARD(9, 5, void, interface_kivdb_removefolder, short(1)),
    FORWARD(9, 6, void, interface_kivdb_transaction_start),
    FORWARD(9, 7, void, interface_kivdb_transaction_end),
    FORWARD(9, 8, void, interface_kivdb_update_setready, t_atom_long(1)),
    FORWARD(9, 10, void, interface_kivdb_user_singleton_add, fake<const char*>(0)),
    FORWARD(9, 11, void, interface_kivdb_user_singleton_remove, fake<const char*>(0)),
    FORWARD(9, 12, t_atom_long, interface_kivdb_user_singleton_exists, fake<const char*>(0)),
    FORWARD(9, 14, object*, interface_kivdb_getlistener),
    FORWARD(9, 15, t_kiv_err, interface_kivdb_search, fake<_dictionary*>(0), fake<const _dictionary*>(1)),
    FORWARD(10, 0, symbol*, interface_preferences_getdefaultfontname),
    FORWARD(10, 1, symbol*, interface_preferences_getsystemfontname),
    FORWARD(10, 2, double, interface_preferences_getdefaultfontsize),
    FORWARD(10, 3, t_kiv_err, interface_preferences_attr_gettemplate_enum, fake<object*>(0), fake<void*>(1), fake<t_atom_long*>(2), fake<atom**>(3)),
    FORWARD(10, 4, void, interface_preferences_define, fake<const char*>(0), fake<const char*>(1), fake<const char*>(2), fake<const char*>(3), fake<const char*>(4), t_atom_long(6), fake<method>(6), fake<method>(7), t_atom_long(9)),
    FORWARD(10, 5, void, interface_preferences_defineoption, fake<const char*>(0), fake<const char*>(1), fake<const char*>(2), fake<char*>(3), fake<method>(4), t_atom_long(6)),
    FORWARD(11, 0, short, interface_project_getdefaultpotentialvol, true),
    FORWARD(11, 1, t_kiv_err, interface_project_object_locatefile, fake<object*>(0), fake<char*>(1), fake<short*>(2), fake<t_fourcc*>(3), fake<const t_fourcc*>(4), t_atom_long(6), t_atom_long(7)),
    FORWARD(11, 2, object*, interface_project_newfrompatcherdictionary, fake<object*>(0), fake<_dictionary*>(1)),
    FORWARD(11, 3, object*, interface_project_newfromdevicepatcher, fake<symbol*>(0), fake<object*>(1)),
    FORWARD(11, 4, short, interface_project_getpackagepath, fake<const char*>(0)),
    FORWARD(14, 0, short, interface_xpcoll_filesearch, fake<const char*>(0), short(2), fake<short*>(2), fake<t_fourcc*>(3), fake<const t_fourcc*>(4), short(6), fake<char*>(6)),
    FORWARD(14, 1, object*, interface_xpcoll_fromvolid, short(1)),
    FORWARD(14, 2, short, interface_xpcoll_getpath, fake<object*>(0)),
    FORWARD(14, 3, short, interface_xpcoll_getvol, fake<object*>(0)),
    FORWARD(14, 4, short, interface_xpcoll_gettemppath_forinstance, fake<object*>(0)),
    FORWARD(14, 5, t_kiv_err, interface_xpcoll_gettype, fake<const char*>(0), short(2), fake<const t_fourcc*>(2), short(4), fake<t_fourcc*>(4)),
    FORWARD(14, 6, t_kiv_err, interface_xpcoll_openfile, fake<const char*>(0), short(2), fake<_filestruct**>(2), short(4)),
    FORWARD(14, 7, t_atom_long, interface_xpcoll_sourcetype, fake<char*>(0), short(2)),
    FORWARD(14, 8, t_kiv_err, interface_xpcoll_voltoname, short(1), fake<char*>(1)),
    FORWARD(14, 9, t_kiv_err, interface_xpcoll_extload, fake<char*>(0), fake<symbol*>(1), short(3)),
    FORWARD(14, 10, object*, interface_xpcoll_getnamedentry, fake<object*>(0), fake<symbol*>(1)),
    };
    // Returned by reference to const. The static lives until the program ends, so callers may keep
    // pointers to its entries, as the replacement test does.
    return cases;
}

// Surrounds a test with an installed set of spies, all reporting to one log. The kernel's
// interface pointers are global state, so what the fixture installs it must also take away, or
// later tests in the same process would call into destroyed spies.
class KernelInterfacesInstalled : public ::testing::Test {
protected:
    // Runs after the members have been constructed, so the earlier core interface has been saved
    // before a spy takes its place.
    void SetUp() override { spies.install_all(true); }
    void TearDown() override
    {
        // The spies are removed while they still exist. The fixture's members are destroyed after
        // TearDown, and the kernel must hold no pointer to them by then.
        spies.install_all(false);
        // The saved core interface is put back last. In the opposite order, the null passed for
        // row 0 by install_all(false) could undo the restoration.
        kiv::set_core_interface(previous_core);
    }

    // Read by a member initialiser, so it holds what was installed before SetUp ran. It may be
    // null, in which case null is put back.
    kiv::CoreInterface* previous_core = kiv::core_interface();
    // Declared before the spies because they bind to it when constructed. Members are destroyed in
    // reverse, so the log also outlives them.
    CallLog log;
    Spies spies{log};
};

// Runs each case in the table against the installed spies. Comparing the result shows that the
// answer comes back unconverted, and comparing the single log entry shows where the call went and
// with what. Both are needed: a forwarder could return the right value after dropping an argument.
TEST_F(KernelInterfacesInstalled, EveryForwarderCallsItsSlotWithItsArgumentsAndAnswersItsResult)
{
    for (const ForwardCase& c : forward_cases()) {
        // Cleared for each case so that entry 0 belongs to the call just made.
        log.calls.clear();
        // The call happens while this comparison is evaluated, so the log is not filled until this
        // line has run. A wrong answer is reported and the remaining checks of the case still go
        // ahead.
        EXPECT_EQ(c.call(), c.result) << c.forwarder;
        // Exactly one entry is required. None means the forwarder answered by itself or went to an
        // interface without a spy, and two mean it called something besides its slot. ASSERT ends
        // the test here, because the next lines index the first entry.
        ASSERT_EQ(log.calls.size(), 1u) << c.forwarder;
        // Row and slot together identify the operation. The slot alone would not do, since each
        // interface has a slot 0.
        EXPECT_EQ(log.calls[0].row, c.row) << c.forwarder;
        EXPECT_EQ(log.calls[0].slot, c.slot) << c.forwarder;
        // For fake(0) and short(2) both texts are the address of fake(0), a comma, then "2,". A
        // truncated, reordered or replaced argument shows up as a difference in the string.
        EXPECT_EQ(log.calls[0].args, c.args) << c.forwarder;
    }
}

// Accounts for each operation of each interface: it has exactly one forwarder, or it stands in the
// list of those without. Only the tables are compared, and no forwarder is called. The numbers add
// up as 162 operations, being 141 cases, 3 tested separately and 18 without a forwarder. A new
// operation fails this test until it is put on one side or the other.
TEST_F(KernelInterfacesInstalled, SlotsWithoutForwarderAreStillThereAndReachedByNone)
{
    // (row, slot) of the operations that have no forwarder of their own.
    const std::set<std::pair<int, int>> without = {
        {0, 11}, {0, 12}, {0, 40}, {1, 5}, {1, 9}, {3, 0}, {3, 1}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8},
        {3, 9}, {8, 5}, {8, 6}, {9, 9}, {9, 13}, {13, 1}};
    // Indexed by row, so the order must match the spies' row numbers and the cases in install. The
    // values repeat the operation counts checked in the count test.
    const std::size_t counts[] = {43, 14, 8, 10, 6, 2, 3, 15, 16, 16, 6, 5, 3, 4, 11};
    // These three start out as reached because their calls do not fit a ForwardCase. One returns
    // its answer through an argument, and the other two take a printf argument list.
    std::set<std::pair<int, int>> reached = {{0, 5}, {0, 21}, {0, 22}};  // the forwarders tested apart
    // insert reports false when the pair is already present. That catches two forwarders claiming
    // one slot, and also a case that repeats one of the three operations tested on their own.
    for (const ForwardCase& c : forward_cases())
        EXPECT_TRUE(reached.insert({c.row, c.slot}).second) << c.forwarder << " reaches a slot already reached";
    // Both counts are 0 or 1 because they come from sets, so requiring them to differ means
    // exactly one of them holds. Slot (0, 11) gives 0 and 1 and passes. A forgotten operation
    // gives 0 and 0, and one that gained a forwarder but is still listed as lacking it gives 1 and
    // 1, and both of these fail.
    for (int row = 0; row < 15; ++row)
        for (int slot = 0; slot < int(counts[row]); ++slot)
            EXPECT_NE(reached.count({row, slot}), without.count({row, slot})) << "row " << row + 1 << " slot " << slot;
}

// The kernel function takes no argument and returns the object, whereas the operation behind it
// fills in a pointer and returns an error code. The test covers this conversion, which the general
// table cannot express.
TEST_F(KernelInterfacesInstalled, ProjectOfTheEventComesThroughTheArgument)
{
    // The spy wrote 0x7050 through its argument. Receiving the same value shows that the function
    // returns what was stored and not the status code.
    EXPECT_EQ(kivcore_event_getproject(), sentinel<object*>(5));
    // One entry must exist before its slot is read, and a second call to the interface would fail
    // here as well.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].slot, 5);
}

// The public functions take a variable number of arguments and the slots take a va_list. Mixed
// types are used because a list that was started or passed on wrongly tends to show in the later
// values, not the first.
TEST_F(KernelInterfacesInstalled, PrintfFormsHandTheirSlotOneArgumentList)
{
    // An integer, a string and a double are passed one after another. On common calling
    // conventions floating-point arguments travel separately from integers, so the double checks
    // that part of the list too.
    kivcore_ouchstring("%d %s %f", 1, "a", 2.5);
    // The long has to be written 42L to match %ld, and the character is promoted to int when it is
    // passed, as %c expects. The object comes before the format and must not be swallowed by the
    // argument list.
    kivcore_object_error_obtrusive(fake<object*>(4), "%s=%ld %c", "key", 42L, 'z');
    // The log was not cleared between the two calls, so entry 0 is the first and entry 1 the
    // second.
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].slot, 21);
    // %f prints six decimals by default, hence 2.500000.
    EXPECT_EQ(log.calls[0].args, "1 a 2.500000");
    EXPECT_EQ(log.calls[1].slot, 22);
    // The object's part is produced by args_text because the printed form of a pointer depends on
    // the platform. The rest is fixed text.
    EXPECT_EQ(log.calls[1].args, args_text(fake<object*>(4)) + " key=42 z");
}

// Installs a second spy set over the first, one row at a time, and checks that calls go to the new
// one and not to both. The setters must replace the old pointer and neither ignore the later call
// nor collect implementations.
TEST_F(KernelInterfacesInstalled, ASecondSetterCallReplacesTheFirst)
{
    // A separate log is what makes the two sets distinguishable, since they answer with the same
    // values and record the same rows and slots.
    CallLog later_log;
    Spies later{later_log};
    // Working row by row keeps the other interfaces on the original spies, so each setter is
    // tested by itself.
    for (int row = 0; row < 15; ++row) {
        // The search keeps the first match and passes over the rest. One forwarder per row is
        // enough here, because the forwarder test already covers them one by one.
        const ForwardCase* first = nullptr;
        for (const ForwardCase& c : forward_cases())
            if (c.row == row && !first)
                first = &c;
        // Guards the dereferences below and reports a row that has lost its last case in the
        // table.
        ASSERT_NE(first, nullptr) << "row " << row + 1;
        later.install(row, true);
        // The old log is emptied so that an entry found in it after the call can come only from
        // this row.
        log.calls.clear();
        // The returned text is ignored. Both sets would give the same answer, so it could not show
        // which one was reached.
        first->call();
        EXPECT_TRUE(log.calls.empty()) << first->forwarder;
        // Together with the empty old log, this shows that the call went to the replacement and
        // went there once.
        ASSERT_EQ(later_log.calls.size(), 1u) << first->forwarder;
        EXPECT_EQ(later_log.calls[0].slot, first->slot) << first->forwarder;
        // Makes the size check of the next row start again from zero.
        later_log.calls.clear();
        // The first set is put back before the next row. The later spies are local and are
        // destroyed when the test body ends, before TearDown runs, so no row should still point to
        // them by then.
        spies.install(row, true);
    }
}

// Before the application installs an implementation, and after a setter is handed null, the
// kernel answers for it: nothing chosen, nothing found, nothing held.
TEST(KernelInterfaces, WithoutAnImplementationTheKernelAnswersNothingFound)
{
    // This test is not part of the fixture, so it has its own log and spies. The log is there to
    // prove that they are not called.
    CallLog log;
    Spies spies{log};
    // The spies are installed first and then removed, so that null replaces a real implementation.
    // Starting from an untouched kernel would not show whether a setter accepts null or keeps the
    // old pointer.
    spies.install_all(true);
    spies.install_all(false);
    kiv::CoreInterface* previous = kiv::core_interface();
    kivcore_set_interface(nullptr);
    // Valid storage is passed wherever a default answer might write a result. The lookups differ
    // from the forwarder test in this respect, since here the kernel's own code handles the
    // arguments and not a spy that merely logs them.
    char name[64] = "x";
    short path = 0;
    t_fourcc type = 0;
    // Starts with an alpha of 1 so that a later 0 can only have been written by the call.
    t_jrgba colour{1, 1, 1, 1};
    EXPECT_EQ(kivcore_event_getproject(), nullptr);
    // The code for not found is not uniform: this lookup answers 1, while the file search further
    // down answers -1. Callers that test for one particular value depend on the difference, so
    // each is pinned exactly.
    EXPECT_EQ(kivcore_event_locatefile_collectiveload(name, &path, &type, nullptr, 0), 1);
    // For the two dialogs and the folder choice, any non-zero value passes. Zero is excluded
    // because it would tell the caller that something had been chosen and that the output
    // arguments can be used.
    EXPECT_NE(interface_open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_NE(interface_saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    EXPECT_NE(interface_getfolder(&path), 0);
    EXPECT_EQ(interface_xpcoll_filesearch("x", 0, &path, &type, nullptr, 0, name), -1);
    // Again only non-zero is required, and the object may be null because there is no
    // implementation to look at it.
    EXPECT_NE(interface_project_object_locatefile(nullptr, name, &path, &type, nullptr, 0, 0), 0);
    EXPECT_EQ(interface_kivdb_search(nullptr, nullptr), -1);
    EXPECT_EQ(interface_kivdb_getlistener(), nullptr);
    // A non-null argument is used on purpose. It shows that the default is null and not the
    // argument handed back, and that the fake address is not read.
    EXPECT_EQ(interface_jpatcher_get_toppatcher(fake<object*>(1)), nullptr);
    // The default for this question is exactly 3, although no one has been asked. Code that acts
    // on the answer relies on it, so changing it would change what happens when no interface is
    // installed.
    EXPECT_EQ(interface_wind_advise_explain(nullptr, "t", "e", "Save", "Cancel", "Don't Save"), 3);
    // This function returns nothing, so the default is observed through the output colour. The
    // first argument is null, which the default therefore has to tolerate.
    kivpatcher_fillspec_getfillcolor_atposition(nullptr, 0.5, &colour);
    EXPECT_EQ(colour.alpha, 0.);
    // Checked after the calls above, this shows that clearing took effect: a setter that had kept
    // its spy would have left an entry here, even where the answer happened to match.
    EXPECT_TRUE(log.calls.empty());
    kiv::set_core_interface(previous);
}

}  // namespace kernel_interfaces_test
