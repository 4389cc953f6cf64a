// The clipboard class over a counting backend: its text, an image flag, a change number that
// the tests move, and the number of times the text was read.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kiv/binbuf.h"
#include "kiv/clipboard_backend.h"
#include "kiv/core.h"
#include "kiv/kernel.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "kiv/systemclip.h"
#include "objects/app_interfaces.h"

namespace kiv::toolkit::test {

struct FakeClipboard {
    std::string text;
    bool image = false;
    long change = 0;
    int reads = 0;
    std::vector<std::string> puts;
    // Another copy that lands just after the next read.
    std::string copy_after_read;
};

class FakeBackend : public ClipboardBackend {
public:
    explicit FakeBackend(FakeClipboard& c) : c_(c) {}
    std::string text() override
    {
        ++c_.reads;
        std::string text = c_.text;
        if (!c_.copy_after_read.empty()) {
            c_.text = std::move(c_.copy_after_read);
            c_.copy_after_read.clear();
            ++c_.change;
        }
        return text;
    }
    bool putText(std::string_view utf8) override
    {
        c_.text.assign(utf8);
        c_.puts.emplace_back(utf8);
        ++c_.change;
        return true;
    }
    bool imagePng(std::string& png) override
    {
        if (!c_.image)
            return false;
        juce::Image picture(juce::Image::ARGB, 3, 2, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(picture, out);
        png.assign(static_cast<const char*>(out.getData()), out.getDataSize());
        return true;
    }
    long changeNumber() override { return c_.change; }

private:
    FakeClipboard& c_;
};

class ClipboardConsole : public kiv::CoreInterface {
public:
    void object_poststring(object*, long kind, long, const char* text) override
    {
        lines.push_back(std::to_string(kind) + " " + text);
    }
    static ClipboardConsole& get()
    {
        static ClipboardConsole c;
        return c;
    }
    std::vector<std::string> lines;
};

class ClipboardKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        kiv::set_core_interface(&ClipboardConsole::get());
        ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
        clipboard_initclass();
    }
    void TearDown() override
    {
        set_clipboard_backend(nullptr);
        obex_shutdown();
        kiv_core_deinit();
        kiv::set_core_interface(nullptr);
    }
};

// Once for the program, whatever the number of files that include this.
inline ::testing::Environment* const kClipboardKernel = ::testing::AddGlobalTestEnvironment(new ClipboardKernel);

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class's caches outlive a test: each test's clipboard starts at numbers of its own.
        static long s_tests = 0;
        board.change = ++s_tests * 1000;
        set_clipboard_backend(std::make_unique<FakeBackend>(board));
        ClipboardConsole::get().lines.clear();
        clip = object_new(gensym("nobox"), gensym("clipboard"));
        ASSERT_NE(clip, nullptr);
    }
    void TearDown() override
    {
        object_free(clip);
        set_clipboard_backend(nullptr);
    }

    // A new clipboard state: the change number moves, as the system's does.
    void set_text(const std::string& text, bool image = false)
    {
        board.text = text;
        board.image = image;
        ++board.change;
    }

    long call(const char* message, void* a = nullptr, void* b = nullptr, void* c = nullptr)
    {
        return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(clip, gensym(message), a, b, c)));
    }

    static std::vector<std::string>& console() { return ClipboardConsole::get().lines; }

    FakeClipboard board;
    void* clip = nullptr;
};

// The binbuf's text form.
inline std::string binbuf_string(binbuf* b)
{
    t_handle h = sysmem_newhandle(0);
    long size = 0;
    binbuf_totext(b, h, &size);
    std::string out(*h, static_cast<std::size_t>(size));
    sysmem_freehandle(h);
    return out;
}

}  // namespace kiv::toolkit::test
