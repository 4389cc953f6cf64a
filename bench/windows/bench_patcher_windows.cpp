// Patchers in windows against their floors, each as a ratio of two figures of the same run:
// drawing 1,000 boxes and 1,000 cords into an image against the same rectangles, text and
// curves drawn straight with juce::Graphics, the first draw of a newly opened patcher (cold)
// and a draw after three (warm) apart; the repaint after one box moves by 10 px against a full
// repaint of the window, for a typical box (two short cords), for the box that receives the
// cord running back across the window, and for the box out of sight that sends it; opening a
// 10,000-box patcher in a window against loading it headless. The program's resources (the
// "interfaces" folder) are copied beside this program, so it draws with the program's colours. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "../bench_tempdir.h"
#include "component/patcher_component.h"
#include "component/zoom_controller.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"

namespace {

constexpr int kColumns = 25;
constexpr double kBoxW = 60, kBoxH = 22, kStepX = 80, kStepY = 50;

t_rect box_rect(int i)
{
    return {20 + (i % kColumns) * kStepX, 20 + (i / kColumns) * kStepY, kBoxW, kBoxH};
}

// Boxes "+ 1" on a grid, box i feeding box i + 1, and the last one feeding the first's right inlet.
std::string grid_patcher(int boxes)
{
    std::string s = "{ \"patcher\" : { \"fileversion\" : 1, \"rect\" : [ 40.0, 40.0, 800.0, 600.0 ], \"boxes\" : [\n";
    for (int i = 0; i < boxes; ++i) {
        const t_rect r = box_rect(i);
        s += "{ \"box\" : { \"id\" : \"obj-" + std::to_string(i) + "\", \"kivclass\" : \"newobj\", \"numinlets\" : 2, " +
             "\"numoutlets\" : 1, \"text\" : \"+ 1\", \"patching_rect\" : [ " + std::to_string(r.x) + ", " +
             std::to_string(r.y) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + " ] } }";
        s += i + 1 < boxes ? ",\n" : "\n";
    }
    s += "], \"lines\" : [\n";
    for (int i = 0; i < boxes; ++i) {
        const int to = (i + 1) % boxes;
        s += "{ \"patchline\" : { \"source\" : [ \"obj-" + std::to_string(i) + "\", 0 ], \"destination\" : [ \"obj-" +
             std::to_string(to) + "\", " + (to == 0 ? "1" : "0") + " ] } }";
        s += i + 1 < boxes ? ",\n" : "\n";
    }
    return s + "] } }\n";
}

void pump()
{
    sched_dequeue();
    sysqelem_dequeue();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

bool pump_until(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        pump();
    return done();
}

// Runs what is queued on the main thread (the toolkit's messages, the deferred queue and the
// scheduler's), and what that queues in turn.
void settle()
{
    for (int round = 0; round < 2; ++round) {
        auto reached = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([reached] { *reached = true; });
        pump_until([reached] { return *reached; });
        sched_dequeue();
        sysqelem_dequeue();
    }
}

// Records the areas repainting marks on the component it is set on (its own coordinates), as
// the window's peer receives them; it never paints (a top-level component paints itself).
class RepaintRecorder : public juce::CachedComponentImage {
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        region.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> take(const juce::Rectangle<int>& bounds)
    {
        juce::RectangleList<int> r = whole ? juce::RectangleList<int>(bounds) : region;
        r.clipTo(bounds);
        region.clear();
        whole = false;
        return r;
    }

private:
    juce::RectangleList<int> region;
    bool whole = false;
};

// Paints the window's area, clipped to the region, as the window's peer paints what was marked:
// into one image kept from paint to paint (made again only when the area outgrows it), the
// region's rectangles cleared first.
void paint_region(juce::Component& window, const juce::RectangleList<int>& region)
{
    static juce::Image image;
    const juce::Rectangle<int> area = region.getBounds();
    if (area.isEmpty())
        return;
    if (image.isNull() || image.getWidth() < area.getWidth() || image.getHeight() < area.getHeight())
        image = juce::Image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    for (const auto& r : region)
        image.clear(r - area.getPosition());
    juce::RectangleList<int> clip(region);
    clip.offsetAll(-area.getX(), -area.getY());
    {
        const auto context = window.getLookAndFeel().createGraphicsContext(image, -area.getPosition(), clip);
        juce::Graphics g(*context);
        window.paintEntireComponent(g, true);
    }
    benchmark::DoNotOptimize(image.getPixelAt(0, 0));
}

// The program's layers started once in this process, and patcher files written to a folder.
struct Program {
    std::string dir;
    bool ok = false;
    bool resources_found = false;

    Program()
    {
        dir = bench_temp_folder("kiv_bench_windows_");
        if (dir.empty() || !std::getenv("DISPLAY"))
            return;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ok = kiv::app::start_layers(kiv::app::CommandLine{}) == 0;
        short interfaces = 0;
        resources_found = ok && path_getpath(path_getapppath(), "interfaces", &interfaces) == 0;
        for (int n : {1000, 10000})
            std::ofstream(dir + "/grid" + std::to_string(n) + ".kivpat") << grid_patcher(n);
    }
    ~Program()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    t_jpatcher* load(int boxes) const
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        if (path_frompathname((dir + "/grid" + std::to_string(boxes) + ".kivpat").c_str(), &path, name) != 0)
            return nullptr;
        return static_cast<t_jpatcher*>(fileload(name, path));
    }

    // The patcher shown in a window, its whole window painted once unless told not to; null when
    // no window shows it.
    static t_patcherview* show(t_jpatcher* p, bool paint = true)
    {
        jpatcher_vis(p);
        t_patcherview* view = nullptr;
        pump_until([&] {
            view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(p));
            return view && view->component && view->component->isShowing();
        });
        if (!view || !view->component || !view->component->isShowing())
            return nullptr;
        juce::Component* window = view->component->getTopLevelComponent();
        if (paint)
            paint_region(*window, juce::RectangleList<int>(window->getLocalBounds()));
        return view;
    }

    // The patcher shown in a window and painted once by the window itself, as a user meets it
    // (the window's first paint covers all of it): null when no window shows it, or when the view
    // of the box at its top left corner is not painted.
    static t_patcherview* show_and_await_paint(t_jpatcher* p)
    {
        t_patcherview* view = show(p, false);
        object* corner = view ? jpatcher_get_lastobject(reinterpret_cast<object*>(p)) : nullptr;
        auto* box = corner ? dynamic_cast<kiv::patcherview::ZoomableComponent*>(view->component->getBoxComponent(corner))
                           : nullptr;
        return box && pump_until([box] { return box->wasPainted(); }) ? view : nullptr;
    }

    static Program& get()
    {
        static Program program;
        return program;
    }
};

double seconds_of(const std::function<void()>& f, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Runs `measured` for the state's iterations, then times it and its floor over the same rounds
// and reports both, in milliseconds, and their ratio.
void compare(benchmark::State& state, const std::function<void()>& measured, const std::function<void()>& floor,
             int rounds)
{
    for (auto _ : state)
        measured();
    const double a = seconds_of(measured, rounds);
    const double b = seconds_of(floor, rounds);
    state.counters["kiv_ms"] = a * 1e3;
    state.counters["floor_ms"] = b * 1e3;
    state.counters["ratio"] = a / b;
}

const t_rect kAllBoxes{0, 0, 20 + kColumns * kStepX, 20 + (1000 / kColumns) * kStepY};

// The patcher's canvas drawn into an image, as the program exports it.
void kiv_draw(t_patcherview* view)
{
    t_jsurface* s = patcherview_getexportimagesurface_ex(reinterpret_cast<object*>(view), 72, 0, nullptr, 0, 1, kAllBoxes);
    benchmark::DoNotOptimize(s);
    if (s)
        jgraphics_surface_destroy(s);
}

// The same rectangles, text and curves drawn straight with juce::Graphics.
void juce_draw()
{
    juce::Image image(juce::Image::ARGB, int(kAllBoxes.width), int(kAllBoxes.height), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colours::lightgrey);
    g.setFont(juce::Font("Arial", 12.0f, juce::Font::plain));
    for (int i = 0; i < 1000; ++i) {
        const t_rect r = box_rect(i);
        const juce::Rectangle<float> box(float(r.x), float(r.y), float(r.width), float(r.height));
        g.setColour(juce::Colour(0xff333333));
        g.fillRoundedRectangle(box, 4);
        g.setColour(juce::Colours::grey);
        g.drawRoundedRectangle(box.reduced(0.5f), 4, 1);
        g.setColour(juce::Colours::white);
        g.drawText("+ 1", box.reduced(4, 2), juce::Justification::centredLeft, false);
        const t_rect to = box_rect((i + 1) % 1000);
        juce::Path cord;
        const float x0 = float(r.x + 3.5), y0 = float(r.y + r.height), x1 = float(to.x + 3.5), y1 = float(to.y);
        cord.startNewSubPath(x0, y0);
        cord.cubicTo(x0, y0 + 20, x1, y1 - 20, x1, y1);
        g.setColour(juce::Colours::black);
        g.strokePath(cord, juce::PathStrokeType(1.5f));
    }
    benchmark::DoNotOptimize(image.getPixelAt(1, 1));
}

// The program started with its resources found: otherwise the figures would be of drawing
// without the program's colours.
Program* started_program(benchmark::State& state)
{
    Program& program = Program::get();
    if (!program.ok) {
        state.SkipWithError("no display or the program's layers did not start");
        return nullptr;
    }
    if (!program.resources_found) {
        state.SkipWithError("the program's interfaces folder is not beside this program");
        return nullptr;
    }
    return &program;
}

// Drawing the patcher's canvas into an image, and the same shapes drawn straight, after three
// draws (warm). Aim: a ratio of at most 2.
void BM_DrawBoxesAndCordsVsJuceWarm(benchmark::State& state)
{
    Program* program = started_program(state);
    t_jpatcher* p = program ? program->load(1000) : nullptr;
    t_patcherview* view = p ? Program::show(p) : nullptr;
    if (!view) {
        if (program)
            state.SkipWithError("the patcher did not open");
        return;
    }
    compare(state, [&] { kiv_draw(view); }, juce_draw, 5);
    object_free(p);
}
BENCHMARK(BM_DrawBoxesAndCordsVsJuceWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first draw of a newly opened patcher, its window never painted (cold), against the
// same shapes drawn straight. Aim: a ratio of at most 2.
void BM_DrawBoxesAndCordsVsJuceCold(benchmark::State& state)
{
    Program* program = started_program(state);
    if (!program)
        return;
    constexpr int kRounds = 3;
    double cold = 0;
    bool opened = true;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            t_jpatcher* p = program->load(1000);
            t_patcherview* view = p ? Program::show(p, false) : nullptr;
            opened = opened && view;
            if (view)
                cold += seconds_of([&] { kiv_draw(view); }, 1);
            if (p)
                object_free(p);
        }
    }
    if (!opened) {
        state.SkipWithError("the patcher did not open");
        return;
    }
    const double a = cold / (kRounds * double(state.iterations()));
    const double b = seconds_of(juce_draw, kRounds);
    state.counters["kiv_ms"] = a * 1e3;
    state.counters["floor_ms"] = b * 1e3;
    state.counters["ratio"] = a / b;
}
BENCHMARK(BM_DrawBoxesAndCordsVsJuceCold)->Unit(benchmark::kMillisecond)->Iterations(1);

// The boxes moved, by their place in the grid: box 79 (row 3, column 4, in the window) has two
// short cords to its neighbours (a typical box); box 0 (top left) receives the cord that runs
// back from the last box across the whole patcher (the worst); box 999 (bottom right, out of
// sight) sends that cord, and its move grows or shrinks the canvas.
constexpr int kTypicalBox = 3 * kColumns + 4;
constexpr int kWorstBox = 0;
constexpr int kEdgeBox = 999;

const char* moved_box_label(int64_t place)
{
    switch (place) {
    case kWorstBox:
        return "worst: the box receiving the cord across the patcher";
    case kEdgeBox:
        return "edge: the box sending that cord, out of sight; the canvas refits";
    default:
        return "typical: a box with two short cords";
    }
}

// The box made at a place in the grid, found by its rectangle.
object* box_at_place(t_jpatcher* p, int place)
{
    const t_rect want = box_rect(place);
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b)) {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        if (r.x == want.x && r.y == want.y)
            return b;
    }
    return nullptr;
}

// One box moved by 10 px and the area that marks painted, against the whole window painted.
// Both paint synchronously into an image; the move's own work is reported beside them.
// Aim: a ratio of at most 0.1.
void BM_RepaintAfterMoveVsFull(benchmark::State& state)
{
    Program* program = started_program(state);
    t_jpatcher* p = program ? program->load(1000) : nullptr;
    t_patcherview* view = p ? Program::show(p) : nullptr;
    juce::Component* window = view && view->component ? view->component->getTopLevelComponent() : nullptr;
    object* box = window ? box_at_place(p, static_cast<int>(state.range(0))) : nullptr;
    if (!box) {
        if (program)
            state.SkipWithError("the patcher did not open");
        if (p)
            object_free(p);
        return;
    }
    state.SetLabel(moved_box_label(state.range(0)));
    auto* recorder = new RepaintRecorder;
    window->setCachedComponentImage(recorder);
    const juce::Rectangle<int> bounds = window->getLocalBounds();
    t_rect r{};
    jbox_get_rect_for_sym(box, gensym("patching_rect"), &r);
    int step = 0;
    double marked = 0, moves = 0;
    auto move = [&] {
        r.x += (step++ % 2) ? -10 : 10;
        jbox_set_rect_for_sym(box, gensym("patching_rect"), &r);
        sched_dequeue();
        sysqelem_dequeue();
    };
    auto moved = [&] {
        move();
        const juce::RectangleList<int> region = recorder->take(bounds);
        for (const auto& a : region)
            marked += a.getWidth() * a.getHeight();
        ++moves;
        paint_region(*window, region);
    };
    auto full = [&] { paint_region(*window, juce::RectangleList<int>(bounds)); };
    // The mark left by setting the recorder is not a move's.
    recorder->take(bounds);
    for (auto _ : state)
        moved();
    // Runs of moves and of full repaints taken in turns, each figure the median of its runs: on a
    // shared machine a burst of other work then falls on one run only. Each run is of several
    // rounds, as moves during a drag follow each other.
    constexpr int kRuns = 7, kRounds = 10;
    std::vector<double> a, b, m;
    for (int i = 0; i < kRuns; ++i) {
        a.push_back(seconds_of(moved, kRounds));
        b.push_back(seconds_of(full, kRounds));
        m.push_back(seconds_of(move, kRounds));
        recorder->take(bounds);  // those moves' marks are painted by none
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["kiv_ms"] = median(a) * 1e3;
    state.counters["floor_ms"] = median(b) * 1e3;
    state.counters["ratio"] = median(a) / median(b);
    state.counters["move_only_ms"] = median(m) * 1e3;
    state.counters["marked_share"] = marked / moves / (bounds.getWidth() * bounds.getHeight());
    window->setCachedComponentImage(nullptr);
    object_free(p);
}
BENCHMARK(BM_RepaintAfterMoveVsFull)
    ->ArgName("box")
    ->Arg(kTypicalBox)
    ->Arg(kWorstBox)
    ->Arg(kEdgeBox)
    ->Unit(benchmark::kMillisecond)->Iterations(10);

// A 10,000-box patcher opened in a window (loaded, shown and painted), against its headless load.
void BM_OpenInWindowVsHeadless(benchmark::State& state)
{
    Program* program = started_program(state);
    if (!program)
        return;
    bool opened = true;
    // Opened as a user meets it: shown, painted by the window, and what the open deferred run too.
    auto windowed = [&] {
        t_jpatcher* p = program->load(10000);
        opened = opened && p && Program::show_and_await_paint(p);
        settle();
        if (p)
            object_free(p);
    };
    auto headless = [&] {
        t_jpatcher* p = program->load(10000);
        opened = opened && p;
        if (p)
            object_free(p);
    };
    compare(state, windowed, headless, 2);  // aim: a ratio of at most 1.5
    if (!opened)
        state.SkipWithError("the patcher did not open");
}
BENCHMARK(BM_OpenInWindowVsHeadless)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
