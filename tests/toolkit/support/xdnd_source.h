#pragma once
// A drag source of the XDND protocol on a connection of the test's own: it offers one data
// type to a window, moves over it, drops and answers the window's requests for the data.
#include <X11/Xlib.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/gui_window.h"

namespace kiv::toolkit::test {

// One drag of one data type from a window of the test's connection.
class XdndSource {
public:
    explicit XdndSource(Display* d) : d_(d), window_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)) {}
    ~XdndSource() { XDestroyWindow(d_, window_); }

    struct Outcome {
        bool accepted = false;
        bool finished = false;
    };

    // `path`: further pointer positions on the screen before the drop.
    Outcome drop(::Window target, juce::Point<int> at, const char* type, const std::string& bytes, int format,
                 const std::vector<juce::Point<int>>& path = {})
    {
        Outcome out;
        type_ = atom(type);
        bytes_ = bytes;
        format_ = format;
        XSetSelectionOwner(d_, atom("XdndSelection"), window_, CurrentTime);
        send(target, "XdndEnter", {static_cast<long>(window_), 3L << 24, static_cast<long>(type_), 0, 0});
        send(target, "XdndPosition", {static_cast<long>(window_), 0, at.x << 16 | at.y, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        bool status = false;
        pump([&](const XClientMessageEvent& m) {
            if (m.message_type == atom("XdndStatus")) {
                status = true;
                out.accepted = (m.data.l[1] & 1) != 0;
            }
        }, [&] { return status; });
        // A second position once the data had time to arrive, as a moving pointer gives. Each
        // position is answered with a status (the data asked for meanwhile is handed over).
        move(target, {at.x + 1, at.y});
        for (const auto p : path)
            move(target, p);
        send(target, "XdndDrop", {static_cast<long>(window_), 0, CurrentTime, 0, 0});
        pump([&](const XClientMessageEvent& m) { out.finished |= m.message_type == atom("XdndFinished"); },
             [&] { return out.finished; });
        return out;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

    // Sends a position and runs the loop until its status arrives.
    void move(::Window target, juce::Point<int> p)
    {
        send(target, "XdndPosition", {static_cast<long>(window_), 0, p.x << 16 | p.y, CurrentTime,
                                      static_cast<long>(atom("XdndActionCopy"))});
        bool status = false;
        pump([&](const XClientMessageEvent& m) { status |= m.message_type == atom("XdndStatus"); }, [&] { return status; });
    }

    void send(::Window target, const char* message, std::array<long, 5> data)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = target;
        ev.xclient.message_type = atom(message);
        ev.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i)
            ev.xclient.data.l[i] = data[i];
        XSendEvent(d_, target, False, NoEventMask, &ev);
        XFlush(d_);
    }

    // Hands the data to the window that asks for it.
    void answer(const XSelectionRequestEvent& req)
    {
        XEvent ev{};
        ev.xselection.type = SelectionNotify;
        ev.xselection.requestor = req.requestor;
        ev.xselection.selection = req.selection;
        ev.xselection.target = req.target;
        ev.xselection.time = req.time;
        ev.xselection.property = None;
        if (req.target == type_) {
            XChangeProperty(d_, req.requestor, req.property, type_, format_, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes_.data()),
                            static_cast<int>(bytes_.size() / static_cast<size_t>(format_ / 8)));
            ev.xselection.property = req.property;
        }
        XSendEvent(d_, req.requestor, False, NoEventMask, &ev);
        XFlush(d_);
    }

    void answer_requests()
    {
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == SelectionRequest)
                answer(ev.xselectionrequest);
            else if (ev.type == ClientMessage && on_message_)
                on_message_(ev.xclient);
        }
    }

    void pump(std::function<void(const XClientMessageEvent&)> on_message, const std::function<bool()>& done)
    {
        on_message_ = std::move(on_message);
        run_until([&] {
            answer_requests();
            return done();
        });
        on_message_ = nullptr;
    }

    Display* d_;
    ::Window window_;
    Atom type_ = None;
    std::string bytes_;
    int format_ = 8;
    std::function<void(const XClientMessageEvent&)> on_message_;
};

}  // namespace kiv::toolkit::test
