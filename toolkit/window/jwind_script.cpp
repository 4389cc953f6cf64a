// The old-format window scripting ("window" with a word, reaching the "jw_" methods) and the
// window lines written for it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/outlet.h"
#include "kiv/patchercontrol.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "window/jwind_internal.h"

using kiv::objects::as_method;
using kiv::toolkit::TopLevelWindow;
using namespace kiv::toolkit::window;

namespace {

// Each limit given to constrain is held between these two, so 0 becomes 5 and 100000 becomes
// 32768.
constexpr long kMinLimit = 5;
constexpr long kMaxLimit = 32768;

void queue_word(t_jwind* x, symbol* word)
{
    // Words wait here in order until jw_exec applies them; once 20 are waiting, further ones are
    // dropped without a message.
    if (x->numpendingflags < kJwindMaxPendingFlags)
        x->pendingflags[x->numpendingflags++] = word;
}

void jw_flags(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    // Stops at the first atom that is not a symbol; the words before it are already queued.
    for (t_atom_long i = 0; i < ac && av && atom_gettype(av + i) == atomtype_symbol; ++i)
        queue_word(x, atom_getsym(av + i));
}

void jw_title(t_jwind* x)
{
    queue_word(x, sym("title"));
}

void jw_notitle(t_jwind* x)
{
    queue_word(x, sym("notitle"));
}

void jw_menu(t_jwind* x)
{
    queue_word(x, sym("menu"));
}

void jw_nomenu(t_jwind* x)
{
    queue_word(x, sym("nomenu"));
}

void jw_zoom(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    // Without an argument the word is "restore", the same as for 0.
    queue_word(x, ac > 0 && av && atom_getlong(av) != 0 ? sym("maximize") : sym("restore"));
}

// b - a, held at the ends of the range when it does not fit.
t_atom_long extent(t_atom_long a, t_atom_long b)
{
    t_atom_long d = 0;
    // extent(100, 500) is 400. When the difference overflows, the comparison picks the end: from
    // -1 to the largest value gives the largest value, not a negative number.
    if (__builtin_sub_overflow(b, a, &d))
        return b > a ? std::numeric_limits<t_atom_long>::max() : std::numeric_limits<t_atom_long>::min();
    return d;
}

// Turns left, top, right, bottom into x, y, width, height: 100 50 500 350 is kept as 100 50 400
// 300. There is one slot, so a later "size" or "windowrect" replaces an earlier one of either
// kind, while a call without exactly four atoms leaves it as it was.
void pend_rect(t_jwind* x, t_atom_long ac, atom* av, std::uint8_t kind)
{
    if (ac != 4 || !av)
        return;
    x->pendingrect[0] = av[0];
    x->pendingrect[1] = av[1];
    atom_setlong(&x->pendingrect[2], extent(atom_getlong(av), atom_getlong(av + 2)));
    atom_setlong(&x->pendingrect[3], extent(atom_getlong(av + 1), atom_getlong(av + 3)));
    x->pendingrectkind = kind;
}

void jw_size(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    pend_rect(x, ac, av, 1);
}

void jw_windowrect(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    pend_rect(x, ac, av, 2);
}

// Takes up to four limits in the order min width, min height, max width, max height; missing ones
// stay at 50, 50, 32768, 32768. With content set they describe the content and are enlarged by the
// parts around it before they reach the window.
void constrain(t_jwind* x, t_atom_long ac, atom* av, bool content)
{
    if (!x->component)
        return;
    TopLevelWindow& w = *x->component;
    long limits[4] = {50, 50, kMaxLimit, kMaxLimit};
    for (t_atom_long i = 0; i < std::min<t_atom_long>(ac, 4) && av; ++i)
        limits[i] = static_cast<long>(std::clamp<t_atom_long>(atom_getlong(av + i), kMinLimit, kMaxLimit));
    // Limits on the whole window cancel earlier content limits, so that reapply_content_constraint
    // does not bring them back.
    std::fill(std::begin(x->contentconstraint), std::end(x->contentconstraint), 0);
    if (content) {
        // Stored before the bars and frame are added. reapply_content_constraint feeds these
        // values back in, and enlarged ones would grow with each round.
        for (int i = 0; i < 4; ++i)
            x->contentconstraint[i] = static_cast<std::int32_t>(limits[i]);
        // The menu bar lies outside the content too.
        const int title = w.isUsingNativeTitleBar() ? 0 : w.getTitleBarHeight();
        // What remains of the content's top border after the window border and a title bar drawn
        // by JUCE is the menu bar: 54 - 4 - 26 leaves 24, so a minimum height of 300 becomes 324.
        // A native title bar is not part of that border and counts as 0 here.
        const int menu = std::max(0, w.getContentComponentBorder().getTop() - w.getBorderThickness().getTop() - title);
        limits[1] += menu;
        limits[3] += menu;
        // The native frame is added only when the peer can tell its size; without a peer or a
        // known frame the limits leave it out.
        if (auto* peer = w.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent()) {
                limits[0] += frame->getLeftAndRight();
                limits[2] += frame->getLeftAndRight();
                limits[1] += frame->getTopAndBottom();
                limits[3] += frame->getTopAndBottom();
            }
    }
    const int a = static_cast<int>(limits[0]), b = static_cast<int>(limits[1]);
    const int c = static_cast<int>(limits[2]), d = static_cast<int>(limits[3]);
    // setResizeLimits works on JUCE's built-in constrainer, so one that is already set on the
    // window is given the limits directly.
    if (auto* constrainer = w.getConstrainer())
        constrainer->setSizeLimits(a, b, c, d);
    else
        w.setResizeLimits(a, b, c, d);
}

void jw_constrain(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    constrain(x, ac, av, false);
}

void jw_constraincontent(t_jwind* x, object*, t_atom_long ac, atom* av)
{
    constrain(x, ac, av, true);
}

// One script word and the window attributes that it sets, all to the same value.
struct WordEffect {
    const char* word;
    std::vector<const char*> attrs;
    long value;
};

void apply_word(t_jwind* x, symbol* word)
{
    static const WordEffect effects[] = {
        {"grow", {"hasgrow", "hashorizscroll", "hasvertscroll"}, 1},
        {"nogrow", {"hasgrow", "hashorizscroll", "hasvertscroll"}, 0},
        {"float", {"floating"}, 1},         {"nofloat", {"floating"}, 0},
        {"title", {"hastitlebar"}, 1},      {"notitle", {"hastitlebar"}, 0},
        {"zoom", {"haszoom"}, 1},           {"nozoom", {"haszoom"}, 0},
        {"close", {"hasclose"}, 1},         {"noclose", {"hasclose"}, 0},
        {"minimize", {"hasminimize"}, 1},   {"nominimize", {"hasminimize"}, 0},
        {"hud", {"ishud"}, 1},              {"nohud", {"ishud"}, 0},
        {"menu", {"hasmenu"}, 1},           {"nomenu", {"hasmenu"}, 0},
    };
    // These two act on the native window instead of an attribute, so without a peer they have no
    // effect.
    if (word == sym("maximize") || word == sym("restore")) {
        if (auto* peer = x->component ? x->component->getPeer() : nullptr)
            peer->setMaximised(word == sym("maximize"));
        return;
    }
    // Words are compared as symbols, by pointer; a queued word that is not in the table is
    // ignored.
    for (const WordEffect& e : effects)
        if (word == gensym(e.word)) {
            for (const char* attr : e.attrs)
                set_own_flag(x, attr, e.value);
            return;
        }
}

// Applies what the other words left waiting: first the rectangle, which goes to the owner, then
// the flag words, which go to the window itself. Both stores are empty afterwards, even when there
// was no owner to take the rectangle.
void jw_exec(t_jwind* x)
{
    if (x->owner && x->pendingrectkind == 2) {
        object_attr_setvalueof(x->owner, sym("windowrect"), 4, x->pendingrect);
    } else if (x->owner && x->pendingrectkind == 1) {
        // Set before "rect" so that it is in force when the rectangle arrives; it is not set back
        // here.
        object_attr_setlong(x->owner, sym("inhibitosboundsconstraints"), 1);
        object_attr_setvalueof(x->owner, sym("rect"), 4, x->pendingrect);
    }
    x->pendingrectkind = 0;
    if (x->component)
        x->component->setRecreateDisabled(true);
    // Applied in the order queued while rebuilding is off, so of "title" followed by "notitle" the
    // last one wins.
    for (t_atom_long i = 0; i < x->numpendingflags; ++i)
        apply_word(x, x->pendingflags[i]);
    if (x->component)
        x->component->setRecreateDisabled(false);
    x->numpendingflags = 0;
}

void answer(std::vector<atom> atoms)
{
    // Answers leave through the outlet that thispatcher provides; when there is none, the answer
    // is dropped.
    if (void* out = thispatcher_getoutlet1())
        outlet_anything(out, sym("window"), static_cast<short>(atoms.size()), atoms.data());
}

// Callers that need a fixed word pass true and an empty second choice.
atom word_atom(bool on, const char* yes, const char* no)
{
    atom a;
    atom_setsym(&a, gensym(on ? yes : no));
    return a;
}

void jw_gettitle(t_jwind* x)
{
    if (x->component)
        answer({word_atom(style_flags(x) & juce::ComponentPeer::windowHasTitleBar, "title", "notitle")});
}

// "<word> l t r b" from an x y width height rectangle, truncated toward zero.
std::vector<atom> ltrb(const char* word, const t_rect& r)
{
    std::vector<atom> atoms(5);
    atom_setsym(&atoms[0], gensym(word));
    // The edges are summed first and cut afterwards: x 10.9 with width 100.5 gives left 10 and
    // right 111, so the written width can differ by one from the cut width.
    const double v[] = {r.x, r.y, r.x + r.width, r.y + r.height};
    for (int i = 0; i < 4; ++i)
        atom_setlong(&atoms[i + 1], static_cast<t_atom_long>(v[i]));
    return atoms;
}

bool owner_rect(object* owner, const char* attr, t_rect& r)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    // With a null av the attribute allocates the answer, and this function frees it on both paths,
    // also when it holds fewer than four atoms.
    if (object_attr_getvalueof(owner, gensym(attr), &ac, &av) != 0 || ac < 4 || !av) {
        if (av)
            sysmem_freeptr(av);
        return false;
    }
    r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    sysmem_freeptr(av);
    return true;
}

void jw_getsize(t_jwind* x, object* caller)
{
    t_rect r{};
    // Without an owner the caller's default rectangle stands in; if neither can be read, nothing
    // is sent.
    const bool read = x->owner ? owner_rect(x->owner, "rect", r)
                               : caller && jpatcher_get_defrect(caller, &r) == 0;
    if (read)
        answer(ltrb("size", r));
}

void jw_getwindowrect(t_jwind* x)
{
    t_rect r{};
    // A window without an owner answers with the zero rectangle, "windowrect 0 0 0 0", while an
    // owner whose attribute cannot be read gets no answer at all.
    if (!x->owner || owner_rect(x->owner, "windowrect", r))
        answer(ltrb("windowrect", r));
}

void jw_getvisiblecanvasrect(t_jwind* x)
{
    t_rect r{};
    if (!x->owner || owner_rect(x->owner, "visiblecanvasrect", r))
        answer(ltrb("visiblecanvasrect", r));
}

void jw_getflags(t_jwind* x)
{
    // Reads the real window's style, not the attributes that jwind_savewindow writes. Without a
    // window the style is 0, so each word takes its "no" form.
    const int style = style_flags(x);
    answer({word_atom(true, "flags", ""), word_atom(style & juce::ComponentPeer::windowIsResizable, "grow", "nogrow"),
            word_atom(style & juce::ComponentPeer::windowHasCloseButton, "close", "noclose"),
            word_atom(style & juce::ComponentPeer::windowHasMaximiseButton, "zoom", "nozoom"),
            word_atom(style & TopLevelWindow::floatingStyle, "float", "nofloat"),
            word_atom(style & juce::ComponentPeer::windowHasMinimiseButton, "minimize", "nominimize")});
}

// "window <word> ..." calls "jw_<word>" with the caller and the rest.
void jwind_window(t_jwind* x, object* caller, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_symbol) {
        error("patcher: window: bad arguments");
        return;
    }
    const char* word = atom_getsym(av)->name;
    char name[256];
    // Longer words name no method.
    if (std::strlen(word) > sizeof name - 4)
        return;
    std::snprintf(name, sizeof name, "jw_%s", word);
    symbol* selector = gensym(name);
    if (answers(&x->ob, selector))
        object_method(x, selector, caller, reinterpret_cast<void*>(ac - 1), av + 1);
}

void insert_line(binbuf* b, symbol* head, std::vector<atom> words)
{
    std::vector<atom> atoms(2);
    atom_setsym(&atoms[0], head);
    atom_setsym(&atoms[1], sym("window"));
    atoms.insert(atoms.end(), words.begin(), words.end());
    // Each line goes in as one message, head first, then "window" and the words, which is the form
    // that jwind_window reads back.
    binbuf_insert(b, nullptr, static_cast<short>(atoms.size()), atoms.data());
}

atom number(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom flag_word(t_jwind* x, const char* attr, const char* yes, const char* no)
{
    return word_atom(object_attr_getlong(x, gensym(attr)) != 0, yes, no);
}

// Writes the window as script lines that rebuild it when they are replayed: flags, limits, size,
// title and at the end "exec". Nothing is written without a window.
void jwind_savewindow(t_jwind* x, binbuf* b, symbol* head)
{
    if (!x->component || !b)
        return;
    TopLevelWindow& w = *x->component;
    insert_line(b, head,
                {word_atom(true, "flags", ""), flag_word(x, "hasgrow", "grow", "nogrow"),
                 flag_word(x, "hasclose", "close", "noclose"), flag_word(x, "haszoom", "zoom", "nozoom"),
                 flag_word(x, "floating", "float", "nofloat"), flag_word(x, "hasmenu", "menu", "nomenu"),
                 flag_word(x, "hasminimize", "minimize", "nominimize")});
    const std::int32_t* cc = x->contentconstraint;
    // Content limits win over the constrainer's. While they are set, the constrainer holds them
    // enlarged by bars and frame, and saving those as "constrain" would lose the content limits.
    if (cc[0] || cc[1] || cc[2] || cc[3]) {
        insert_line(b, head, {word_atom(true, "constraincontent", ""), number(cc[0]), number(cc[1]), number(cc[2]),
                              number(cc[3])});
    } else if (auto* c = w.getConstrainer()) {
        insert_line(b, head, {word_atom(true, "constrain", ""), number(c->getMinimumWidth()),
                              number(c->getMinimumHeight()), number(c->getMaximumWidth()),
                              number(c->getMaximumHeight())});
    }
    t_rect r{};
    // The owner's view rectangle is preferred; without an owner, or if the call fails, the
    // content's place on the screen is used.
    if (!x->owner || patcherview_get_rect(x->owner, &r) != 0) {
        const juce::Rectangle<int> content = content_screen_rect(w);
        r = {double(content.getX()), double(content.getY()), double(content.getWidth()), double(content.getHeight())};
    }
    // Written as edges because jw_size turns them back: x 100, y 50, width 400, height 300 is
    // saved as "size 100 50 500 350" and read as 400 by 300 again.
    std::vector<atom> size = ltrb("size", r);
    insert_line(b, head, size);
    insert_line(b, head, {flag_word(x, "hastitlebar", "title", "notitle")});
    // Has to come last, since the flags, size and title lines only wait in the window until
    // jw_exec runs.
    insert_line(b, head, {word_atom(true, "exec", "")});
}

}  // namespace

namespace kiv::toolkit::window {

// The "jw_" names must match what jwind_window builds from a word, so a new script word needs its
// method registered here. Words such as "float" or "hud" have no method of their own and arrive
// through "flags".
void add_script_methods(kivclass* c)
{
    class_addmethod(c, as_method(&jwind_window), "window", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_savewindow), "savewindow", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_flags), "jw_flags", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_title), "jw_title", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_notitle), "jw_notitle", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_zoom), "jw_zoom", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_menu), "jw_menu", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_nomenu), "jw_nomenu", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_size), "jw_size", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_windowrect), "jw_windowrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_constrain), "jw_constrain", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_constraincontent), "jw_constraincontent", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_exec), "jw_exec", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_gettitle), "jw_gettitle", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_getsize), "jw_getsize", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_getwindowrect), "jw_getwindowrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_getvisiblecanvasrect), "jw_getvisiblecanvasrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&jw_getflags), "jw_getflags", atomtype_cant, 0);
}

void reapply_content_constraint(t_jwind* x)
{
    // All zeros stands for no content limits. It cannot be mistaken for real ones, because
    // constrain never stores a value below 5.
    if (x == nullptr || std::all_of(std::begin(x->contentconstraint), std::end(x->contentconstraint),
                                    [](std::int32_t v) { return v == 0; }))
        return;
    atom av[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(av + i, x->contentconstraint[i]);
    // The stored values are already within range and pass through unchanged; what is new is the
    // size of the bars and frame, which constrain measures again.
    constrain(x, 4, av, true);
}

}  // namespace kiv::toolkit::window
