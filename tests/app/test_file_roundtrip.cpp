// Patcher files saved by the editing environment and read back, through the real object box:
// every example, the tests' patcher files and a set of rich files (older text files among them)
// keep every entry of the original in their first save, come back byte for byte from their
// second save, and the saved copies run as the originals do in the kiv program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/jfileformat.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/attr.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "editing_environment.h"
#include "program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// A patcher file of the box and cord entries.
std::string patcher_file(const std::string& boxes, const std::string& lines = "")
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]}}";
}

std::string obj(const std::string& id, const std::string& text, const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [20.0, 20.0, 80.0, 22.0])" + extra + "}}";
}

// A "p" box holding the boxes and cords.
std::string sub(const std::string& id, const std::string& text, const std::string& boxes, const std::string& lines)
{
    return obj(id, text, R"(, "patcher": {"fileversion": 1, "boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}");
}

std::string cord(const std::string& from, int outlet, const std::string& to, int inlet, const std::string& extra = "")
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", )" + std::to_string(inlet) + "]" + extra + "}}";
}

// An inlet or outlet box of a subpatcher.
std::string port(const std::string& id, const std::string& cls, double x, const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": ")" + cls + R"(", "patching_rect": [)" + std::to_string(x) +
           R"(, 20.0, 30.0, 30.0])" + extra + "}}";
}

struct File {
    const char* name;
    std::string text;
};

// Files beside the examples: nested subpatchers, abstractions with arguments, placeholders
// with entries of their own, cords of every kind, object boxes with fonts and colours.
std::vector<File> rich_files()
{
    const std::string deepest = obj("obj-1", "loadbang") + "," + obj("obj-2", "int 21") + "," +
                                obj("obj-3", "send deepval");
    const std::string third = sub("obj-1", "p three", deepest, cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0));
    const std::string second = sub("obj-5", "p two", third, "") + "," + obj("obj-6", "print second");
    return {
        {"deep.kivpat",
         patcher_file(sub("obj-1", "p one", second, "") + "," + obj("obj-2", "receive deepval") + "," +
                          obj("obj-3", "* 2") + "," + obj("obj-4", "print deep"),
                      cord("obj-2", 0, "obj-3", 0) + "," + cord("obj-3", 0, "obj-4", 0))},
        {"abstractions.kivpat",
         patcher_file(obj("obj-1", "scale 2 21 outer") + "," +
                      sub("obj-2", "patcher holder", obj("obj-1", "scale 7 3 inner"), ""))},
        {"placeholders.kivpat",
         patcher_file(R"({"box": {"id": "obj-1", "kivclass": "spinner", "patching_rect": [20.0, 20.0, 40.0, 40.0],)"
                      R"( "knobs": 3, "mood": "calm", "shape": [1, 2, 3], "numinlets": 2, "numoutlets": 1}},)" +
                          obj("obj-2", "nosuchthing 1 2") + "," + obj("obj-3", "loadbang") + "," +
                          obj("obj-4", "print after"),
                      cord("obj-3", 0, "obj-2", 1) + "," + cord("obj-3", 0, "obj-4", 0) + "," +
                          cord("obj-2", 2, "obj-1", 1))},
        // An object that saves itself as messages, at the top and in a subpatcher.
        {"messages.kivpat",
         patcher_file(obj("obj-1", "thispatcher") + "," + obj("obj-2", "loadbang") + "," +
                          obj("obj-3", "print messages") + "," + sub("obj-4", "p held", obj("obj-1", "thispatcher"), ""),
                      cord("obj-2", 0, "obj-3", 0))},
        {"cords.kivpat",
         patcher_file(obj("obj-1", "loadbang") + "," + obj("obj-2", "t b b b") + "," + obj("obj-3", "print hidden") +
                          "," + obj("obj-4", "print coloured") + "," + obj("obj-5", "print disabled"),
                      cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0, R"(, "hidden": 1)") + "," +
                          cord("obj-2", 1, "obj-4", 0,
                               R"(, "color": [0.8, 0.1, 0.2, 1.0], "midpoints": [60.0, 80.0, 120.0, 80.0])") +
                          "," + cord("obj-2", 2, "obj-5", 0, R"(, "disabled": 1, "midpoints": [200.0, 60.0])"))},
        // Placeholders holding patchers: a missing interface class and a missing object class.
        {"heldbyplaceholders.kivpat",
         patcher_file(R"({"box": {"id": "obj-1", "kivclass": "gadget", "patching_rect": [20.0, 20.0, 40.0, 40.0],)"
                      R"( "patcher": {"fileversion": 1, "boxes": [)" + obj("obj-1", "print never") + R"(], "lines": []}}},)" +
                          obj("obj-2", "nosuchthing 3",
                              R"(, "patcher": {"fileversion": 1, "rect": [5.0, 6.0, 300.0, 200.0], "boxes": [)" +
                                  obj("obj-1", "loadbang") + "," + obj("obj-2", "print never") +
                                  R"(], "lines": [)" + cord("obj-1", 0, "obj-2", 0) + R"(]}, "mood": "calm")") +
                          "," + obj("obj-3", "loadbang") + "," + obj("obj-4", "print held"),
                      cord("obj-3", 0, "obj-4", 0))},
        {"styled.kivpat",
         patcher_file(obj("obj-1", "loadbang",
                          R"(, "fontname": "Courier", "fontsize": 16.0, "fontface": 1, "color": [0.1, 0.2, 0.3, 1.0])") +
                          "," +
                          obj("obj-2", "print styled",
                              R"(, "bgcolor": [0.5, 0.5, 0.5, 1.0], "textcolor": [1.0, 0.0, 0.0, 1.0], "fontsize": 9.0)") +
                          "," + obj("obj-3", "p styledsub", R"(, "fontface": 2, "patcher": {"boxes": [)" +
                                                                 obj("obj-1", "print inside", R"(, "fontname": "Mono")") +
                                                                 R"(], "lines": []})"),
                      cord("obj-1", 0, "obj-2", 0))},
        // Inlet and outlet boxes with triangle colours of their own, and one without.
        {"portcolours.kivpat",
         patcher_file(sub("obj-1", "p ports",
                          port("obj-1", "inlet", 20.0, R"(, "tricolor": [0.25, 0.5, 0.75, 1.0], "cool": 1)") + "," +
                              port("obj-2", "inlet", 80.0) + "," +
                              port("obj-3", "outlet", 140.0, R"(, "tricolor": [1.0, 0.0, 0.0, 0.5])"),
                          cord("obj-1", 0, "obj-3", 0)))},
    };
}

// Older text files, each with the same patch in the JSON format (the name with ".kivpat"):
// subpatchers nested two deep with inlets, outlets and loadbangs of their own.
std::vector<File> older_text_files()
{
    const std::string innermost = "#N vpatcher 30 30 330 330;\n"
                                  "#P inlet 20 20 15 0;\n"
                                  "#P newex 20 50 60 196617 * 2;\n"
                                  "#P outlet 20 80 15 0;\n"
                                  "#P connect 2 0 1 0;\n"
                                  "#P connect 1 0 0 0;\n"
                                  "#P pop;\n"
                                  "#P newex 20 50 60 196617 p double;\n";
    const std::string text = "kiv v2;\n"
                             "#N vpatcher 10 10 410 410;\n"
                             "#P newex 20 20 60 196617 loadbang;\n"
                             "#P newex 20 50 60 196617 t 1 20;\n"
                             "#N vpatcher 20 20 320 320;\n"
                             "#P inlet 20 20 15 0;\n" +
                             innermost +
                             "#P newex 20 80 60 196617 + 1;\n"
                             "#P outlet 20 110 15 0;\n"
                             "#P newex 100 20 60 196617 loadbang;\n"
                             "#P newex 100 50 60 196617 print innerload;\n"
                             "#P connect 5 0 4 0;\n"
                             "#P connect 4 0 3 0;\n"
                             "#P connect 3 0 2 0;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n"
                             "#P newex 20 80 60 196617 p adder;\n"
                             "#P newex 20 110 60 196617 print older;\n"
                             "#P connect 3 0 2 0;\n"
                             "#P connect 2 1 1 0;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P connect 2 0 0 0;\n"
                             "#P pop;\n";
    // A box of the older text: its position, and the font its font number (3) gives.
    // The inlets and outlets its object gives it.
    struct Ports {
        int in, out;
    };
    auto at = [](const char* id, const char* cls, const std::string& text, int x, int y, Ports ports,
                 const std::string& extra = "") {
        // An object box line gives no height.
        const std::string size = std::string(cls) == "newobj" ? "60.0, 0.0" : "15.0, 15.0";
        return R"({"box": {"id": ")" + std::string(id) + R"(", "kivclass": ")" + cls + R"(", )" +
               (text.empty() ? "" : R"("text": ")" + text + R"(", "fontname": "Geneva", "fontsize": 9.0, )") +
               R"("numinlets": )" + std::to_string(ports.in) + R"(, "numoutlets": )" + std::to_string(ports.out) +
               R"(, "patching_rect": [)" + std::to_string(x) + ", " + std::to_string(y) + ", " + size + "]" + extra +
               "}}";
    };
    auto patcher = [](const std::string& rect, const std::string& boxes, const std::string& lines) {
        return R"(, "patcher": {"rect": [)" + rect + R"(], "boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}";
    };
    const std::string double_box =
        at("obj-2", "newobj", "p double", 20, 50, {1, 1},
           patcher("30.0, 30.0, 300.0, 300.0",
                   at("obj-1", "inlet", "", 20, 20, {0, 1}) + "," + at("obj-2", "newobj", "* 2", 20, 50, {2, 1}) + "," +
                       at("obj-3", "outlet", "", 20, 80, {1, 0}),
                   cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0)));
    const std::string adder_box =
        at("obj-3", "newobj", "p adder", 20, 80, {1, 1},
           patcher("20.0, 20.0, 300.0, 300.0",
                   at("obj-1", "inlet", "", 20, 20, {0, 1}) + "," + double_box + "," +
                       at("obj-3", "newobj", "+ 1", 20, 80, {2, 1}) + "," + at("obj-4", "outlet", "", 20, 110, {1, 0}) +
                       "," + at("obj-5", "newobj", "loadbang", 100, 20, {1, 1}) + "," +
                       at("obj-6", "newobj", "print innerload", 100, 50, {1, 0}),
                   cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 0, "obj-3", 0) + "," + cord("obj-3", 0, "obj-4", 0) +
                       "," + cord("obj-5", 0, "obj-6", 0)));
    const std::string json = R"({"patcher": {"rect": [10.0, 10.0, 400.0, 400.0], "boxes": [)" +
                             at("obj-1", "newobj", "loadbang", 20, 20, {1, 1}) + "," +
                             at("obj-2", "newobj", "t 1 20", 20, 50, {1, 2}) + "," + adder_box + "," +
                             at("obj-4", "newobj", "print older", 20, 110, {1, 0}) + R"(], "lines": [)" +
                             cord("obj-1", 0, "obj-2", 0) + "," + cord("obj-2", 1, "obj-3", 0) + "," +
                             cord("obj-3", 0, "obj-4", 0) + "," + cord("obj-2", 0, "obj-4", 0) + "]}}";
    return {{"older.txt", text}, {"older.kivpat", json}};
}

class Saving : public kiv::test::EditingEnvironment {
protected:
    // An older text file's first save is a patcher file of another name.
    static std::string saved_name(const std::string& name)
    {
        return name.ends_with(".txt") ? name.substr(0, name.size() - 4) + "-fromtext.kivpat" : name;
    }

    // As load_and_save; an older text file is opened by its type, which its suffix does not give
    // outside the program.
    static void save_once(const std::string& name, const std::string& from, const std::string& to)
    {
        if (!name.ends_with(".txt")) {
            load_and_save(name, from, to);
            return;
        }
        SCOPED_TRACE(from + "/" + name);
        constexpr t_fourcc text = (t_fourcc('T') << 24) | (t_fourcc('E') << 16) | (t_fourcc('X') << 8) | t_fourcc('T');
        auto* p = static_cast<t_jpatcher*>(fileload_type(name.c_str(), folder_id(from), text));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(jpatcher_saveto(p, nullptr, saved_name(name).c_str(), folder_id(to), 0), 0);
        object_free(p);
    }
};

// The examples, the patcher files of the program's tests, and the files above.
std::vector<std::string> write_sources(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KIV_EXAMPLES_DIR)) {
        fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
        names.push_back(entry.path().filename().string());
    }
    // Not the patches that change themselves when they run, which loading does.
    for (const char* name : {"abstraction_ports.kivpat", "addmul.kivpat", "subpatcher_ports.kivpat"}) {
        fs::copy_file(fs::path(KIV_PORTS_DIR) / name, fs::path(folder) / name);
        names.push_back(name);
    }
    std::vector<File> files = rich_files();
    for (File& f : older_text_files())
        files.push_back(std::move(f));
    for (const File& f : files) {
        std::ofstream(fs::path(folder) / f.name, std::ios::binary) << f.text;
        names.push_back(f.name);
    }
    return names;
}

// The text of a symbol or string atom.
std::optional<std::string> text_of(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return std::string(atom_getsym(a)->name);
    if (atom_gettype(a) == atomtype_object && object_classname(atom_getobj(a)) == gensym("string"))
        return std::string(string_getptr(static_cast<t_string*>(atom_getobj(a))));
    return std::nullopt;
}

bool is_number(const atom* a)
{
    return atom_gettype(a) == atomtype_long || atom_gettype(a) == atomtype_float;
}

bool is_dictionary(const atom* a)
{
    return atom_gettype(a) == atomtype_object && object_classname(atom_getobj(a)) == gensym("dictionary");
}

// The entries of an original patcher file that its first save lost or changed. Entries the save
// adds (defaults written) are no loss. The file format asks for two changes: the version record
// is the saving program's, an object box has the ports its object gives it, and a cord
// straightens its ends when it is plugged in (its bends move; their number stays). The cords
// are listed in the file's order, each once.
class Losses {
public:
    // ports_given: the original gives each object box the ports of its object.
    explicit Losses(bool ports_given) : m_ports_given(ports_given) {}

    void compare(t_dictionary* original, t_dictionary* saved, const std::string& path)
    {
        long count = 0;
        symbol** keys = nullptr;
        if (dictionary_getkeys_ordered(original, &count, &keys) != 0)
            return;
        symbol* cls = nullptr;
        dictionary_getsym(original, gensym("kivclass"), &cls);
        for (long i = 0; i < count; ++i) {
            symbol* key = keys[i];
            const std::string at = path + "/" + key->name;
            if (key == gensym("appversion"))
                continue;
            if (!m_ports_given && cls == gensym("newobj") && (key == gensym("numinlets") || key == gensym("numoutlets")))
                continue;
            if (!dictionary_hasentry(saved, key)) {
                found.push_back(at + ": missing");
                continue;
            }
            long ac = 0, bc = 0;
            atom *av = nullptr, *bv = nullptr;
            dictionary_getatoms(original, key, &ac, &av);
            dictionary_getatoms(saved, key, &bc, &bv);
            if (key == gensym("lines"))
                cords(ac, av, bc, bv, at);
            else if (key == gensym("midpoints") && path.ends_with("/patchline"))
                count_only(ac, bc, at);
            else
                values(ac, av, bc, bv, at);
        }
        dictionary_freekeys(original, count, keys);
    }

    std::vector<std::string> found;

private:
    bool m_ports_given;

    void count_only(long ac, long bc, const std::string& at)
    {
        if (ac != bc)
            found.push_back(at + ": " + std::to_string(ac) + " values saved as " + std::to_string(bc));
    }

    void values(long ac, atom* av, long bc, atom* bv, const std::string& at)
    {
        if (ac != bc) {
            count_only(ac, bc, at);
            return;
        }
        for (long i = 0; i < ac; ++i) {
            const std::string here = ac > 1 ? at + "[" + std::to_string(i) + "]" : at;
            const atom* a = av + i;
            const atom* b = bv + i;
            if (is_number(a) && is_number(b)) {
                if (std::fabs(atom_getfloat(a) - atom_getfloat(b)) > 1e-6)
                    found.push_back(here + ": " + std::to_string(atom_getfloat(a)) + " saved as " +
                                    std::to_string(atom_getfloat(b)));
            } else if (is_dictionary(a) && is_dictionary(b)) {
                compare(static_cast<t_dictionary*>(atom_getobj(a)), static_cast<t_dictionary*>(atom_getobj(b)), here);
            } else if (text_of(a) && text_of(b)) {
                if (*text_of(a) != *text_of(b))
                    found.push_back(here + ": \"" + *text_of(a) + "\" saved as \"" + *text_of(b) + "\"");
            } else {
                found.push_back(here + ": saved as a value of another kind");
            }
        }
    }

    // A cord's source and destination, as text.
    static std::string ends(const atom* entry)
    {
        object* line = nullptr;
        if (!is_dictionary(entry) ||
            dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(entry)), gensym("patchline"), &line) != 0)
            return "";
        std::string out;
        for (const char* end : {"source", "destination"}) {
            long n = 0;
            atom* av = nullptr;
            dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym(end), &n, &av);
            for (long i = 0; i < n; ++i)
                out += (text_of(av + i) ? *text_of(av + i) : std::to_string(atom_getlong(av + i))) + " ";
        }
        return out;
    }

    // A cord's source and destination: box id and port number each.
    struct Ends {
        std::string from, to;
        t_atom_long outlet = 0, inlet = 0;
    };

    static Ends ends_of(const atom* entry)
    {
        Ends e;
        object* line = nullptr;
        if (!is_dictionary(entry) ||
            dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(entry)), gensym("patchline"), &line) != 0)
            return e;
        long n = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("source"), &n, &av) == 0 && n == 2) {
            e.from = text_of(av).value_or("");
            e.outlet = atom_getlong(av + 1);
        }
        if (dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("destination"), &n, &av) == 0 && n == 2) {
            e.to = text_of(av).value_or("");
            e.inlet = atom_getlong(av + 1);
        }
        return e;
    }

    // The original's cords in the order a file lists them: by source id, then destination id
    // (text order), then the higher outlet and the higher inlet first.
    static std::vector<const atom*> file_order(long ac, const atom* av)
    {
        std::vector<const atom*> order;
        for (long i = 0; i < ac; ++i)
            order.push_back(av + i);
        std::stable_sort(order.begin(), order.end(), [](const atom* a, const atom* b) {
            const Ends x = ends_of(a), y = ends_of(b);
            if (x.from != y.from)
                return x.from < y.from;
            if (x.to != y.to)
                return x.to < y.to;
            if (x.outlet != y.outlet)
                return x.outlet > y.outlet;
            return x.inlet > y.inlet;
        });
        return order;
    }

    // Every cord, each once, at its place in the file's order.
    void cords(long ac, atom* av, long bc, atom* bv, const std::string& at)
    {
        const std::vector<const atom*> order = file_order(ac, av);
        for (long i = 0; i < ac || i < bc; ++i) {
            const std::string key = i < ac ? ends(order[i]) : "";
            const std::string here = at + "[" + std::to_string(i) + ": " + key + "]";
            if (i >= bc) {
                found.push_back(here + ": missing");
            } else if (i >= ac) {
                found.push_back(here + ": " + ends(bv + i) + " added");
            } else if (ends(bv + i) != key) {
                found.push_back(here + ": saved as " + ends(bv + i));
            } else {
                compare(static_cast<t_dictionary*>(atom_getobj(order[i])),
                        static_cast<t_dictionary*>(atom_getobj(bv + i)), here);
            }
        }
    }
};

// The entries of the original file (for an older text file, of the same patch in the JSON
// format, written with the ports of its objects) that the saved file lost or changed.
std::vector<std::string> losses(const std::string& original_file, const std::string& saved_file, bool ports_given)
{
    t_dictionary* original = dictionary_fromjson(read_all(original_file).c_str());
    t_dictionary* saved = dictionary_fromjson(read_all(saved_file).c_str());
    Losses l(ports_given);
    if (!original || !saved)
        l.found.push_back("not read");
    else
        l.compare(original, saved, "");
    object_free(original);
    object_free(saved);
    return l.found;
}

// The text with every mention of the folder's name replaced by "FOLDER".
std::string with_folder_named(std::string text, const std::string& folder)
{
    const std::string name = folder.substr(folder.find_last_of('/') + 1);
    for (size_t at = text.find(name); !name.empty() && at != std::string::npos; at = text.find(name, at))
        text.replace(at, name.size(), "FOLDER");
    return text;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Load, save, load, save: the first save keeps every entry of the original, the two saves are
// the same bytes, and each saved file runs as its original (the same console lines,
// abstractions taken from beside the file).
TEST_F(Saving, EveryFileSurvivesTwoSavesAndRunsTheSame)
{
    TempFolder original, first, second;
    const std::vector<std::string> names = write_sources(original.path());
    for (const std::string& name : names)
        save_once(name, original.path(), first.path());
    for (const std::string& name : names)
        load_and_save(saved_name(name), first.path(), second.path());
    std::string all, all_saved;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string saved = saved_name(name);
        const std::string once = read_all(first.path() + "/" + saved);
        ASSERT_FALSE(once.empty());
        // An older text file is compared with the same patch in the JSON format.
        const bool older = name.ends_with(".txt");
        const std::string source = older ? name.substr(0, name.size() - 4) + ".kivpat" : name;
        EXPECT_EQ(joined(losses(original.path() + "/" + source, first.path() + "/" + saved, older)), "");
        // A save made where the editing environment started first lists the abstractions it
        // found beside the file it loaded: the same but for that folder.
        EXPECT_EQ(with_folder_named(read_all(second.path() + "/" + saved), first.path()),
                  with_folder_named(once, original.path()));
        all += " " + name;
        all_saved += " " + saved;
    }
    // One run of every file, the originals and then the saved copies.
    const ProgramRun before = run_program(original, "--until-idle" + all);
    const ProgramRun after = run_program(first, "--until-idle" + all_saved);
    EXPECT_EQ(before.exit_code(), 0) << before.err;
    EXPECT_EQ(after.out, before.out);
    // Nothing of a subpatcher, an abstraction or a cord is lost.
    for (const char* line : {"answer: 42\n", "deep: 42\n", "outer: 42\n", "inner: 21\n",
                             "coloured: bang\nhidden: bang\n", "styled: bang\n", "after: bang\n", "messages: bang\n",
                             "held: bang\n", "innerload: bang\n", "older: 41\n", "older: 1\n"})
        EXPECT_NE(after.out.find(line), std::string::npos) << line << " in\n" << after.out;
    EXPECT_EQ(after.out.find("disabled:"), std::string::npos) << after.out;
}

// A save records the saved state of every patcher saved in the file: an edit inside the
// subpatcher is saved with it, and undoing that edit afterwards makes the patcher dirty again.
TEST_F(Saving, SaveRecordsTheSavedStateOfTheSubpatchersInTheFile)
{
    TempFolder folder;
    const std::string name = "withsub.kivpat";
    std::ofstream(folder.path() + "/" + name)
        << patcher_file(sub("obj-1", "p inner", "", ""));
    auto* p = static_cast<t_jpatcher*>(fileload(name.c_str(), folder_id(folder.path())));
    ASSERT_NE(p, nullptr);
    auto* inner = reinterpret_cast<t_jpatcher*>(jbox_get_object(jpatcher_get_firstobject(reinterpret_cast<object*>(p))));
    ASSERT_NE(inner, nullptr);
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(inner->controller);
    ASSERT_NE(controller, nullptr);
    auto dirty = [p] { return object_attr_getchar(p, gensym("dirty")) != 0; };
    atom av[3];
    atom_setsym(av, gensym("gridonopen"));
    atom_setlong(av + 1, 1);
    atom_setlong(av + 2, 1);
    ASSERT_EQ(jpatchercontroller_setpatcherattr_imp(controller, nullptr, 3, av), 0);
    EXPECT_TRUE(dirty()) << "edited inside";
    ASSERT_EQ(jpatcher_saveto(p, nullptr, name.c_str(), folder_id(folder.path()), 0), 0);
    EXPECT_FALSE(dirty()) << "saved";
    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_TRUE(dirty()) << "undone inside past the saved state";
    object_free(p);
}

// A file opened on its own is made an entry at a time; the same bytes parsed whole make a
// patcher that saves to the same file.
TEST_F(Saving, AFileOpenedOnItsOwnSavesAsTheSameBytesParsedWhole)
{
    TempFolder original, streamed, whole;
    const std::vector<std::string> names = write_sources(original.path());
    for (const std::string& name : names) {
        if (name.ends_with(".txt"))
            continue;
        SCOPED_TRACE(name);
        load_and_save(name, original.path(), streamed.path());
        const std::string text = read_all(original.path() + "/" + name);
        auto* p = static_cast<t_jpatcher*>(jpatcher_load_frombuffer(name.c_str(), folder_id(original.path()), text.data(),
                                                                     static_cast<t_atom_long>(text.size()), 0, nullptr));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(jpatcher_saveto(p, nullptr, name.c_str(), folder_id(whole.path()), 0), 0);
        object_free(p);
        const std::string saved = read_all(streamed.path() + "/" + name);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved, read_all(whole.path() + "/" + name));
    }
}

// The saved file keeps what the loaded boxes hold: the subpatchers' contents, the abstraction
// as its text, the placeholder's own entries, the cords' settings, the fonts and colours.
TEST_F(Saving, SavedEntriesKeepWhatTheFileGave)
{
    TempFolder original, first;
    write_sources(original.path());
    struct Case {
        const char* file;
        const char* holds;
    };
    const Case cases[] = {
        {"subpatcher.kivpat", R"("text" : "send fromsub")"},
        {"deep.kivpat", R"("text" : "send deepval")"},
        {"abstractions.kivpat", R"("text" : "scale 7 3 inner")"},
        {"placeholders.kivpat", R"("kivclass" : "spinner")"},
        {"placeholders.kivpat", R"("mood" : "calm")"},
        {"placeholders.kivpat", R"("shape" : [ 1, 2, 3 ])"},
        {"placeholders.kivpat", R"("text" : "nosuchthing 1 2")"},
        {"messages.kivpat", R"("save" : [ "#N", "thispatcher", ";", "#Q", "end", ";" ])"},
        {"cords.kivpat", R"("hidden" : 1)"},
        {"cords.kivpat", R"("disabled" : 1)"},
        {"cords.kivpat", R"("midpoints" : [ 60.0, 80.0, )"},
        {"cords.kivpat", R"("color" : [ 0.8, 0.1, 0.2, 1.0 ])"},
        {"styled.kivpat", R"("fontname" : "Courier")"},
        {"styled.kivpat", R"("fontsize" : 16.0)"},
        {"styled.kivpat", R"("fontface" : 1)"},
        {"styled.kivpat", R"("color" : [ 0.1, 0.2, 0.3, 1.0 ])"},
        {"styled.kivpat", R"("bgcolor" : [ 0.5, 0.5, 0.5, 1.0 ])"},
        {"styled.kivpat", R"("textcolor" : [ 1.0, 0.0, 0.0, 1.0 ])"},
        {"styled.kivpat", R"("fontsize" : 9.0)"},
        {"styled.kivpat", R"("fontface" : 2)"},
        {"styled.kivpat", R"("fontname" : "Mono")"},
    };
    for (const char* name : {"subpatcher.kivpat", "deep.kivpat", "abstractions.kivpat", "placeholders.kivpat",
                             "cords.kivpat", "styled.kivpat", "count.kivpat", "messages.kivpat"})
        load_and_save(name, original.path(), first.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.holds);
        const std::string saved = read_all(first.path() + "/" + c.file);
        EXPECT_NE(saved.find(c.holds), std::string::npos) << saved;
    }
    // An abstraction is written as its text only; boxes at the patcher's font and the box
    // colours write none of them.
    const std::string abstractions = read_all(first.path() + "/abstractions.kivpat");
    EXPECT_EQ(abstractions.find(R"("text" : "int #1")"), std::string::npos) << abstractions;
    const std::string count = read_all(first.path() + "/count.kivpat");
    for (const char* key : {"\"fontname\"", "\"fontsize\"", "\"fontface\"", "\"color\"", "\"bgcolor\"", "\"textcolor\""})
        EXPECT_EQ(count.find(key), std::string::npos) << key;
}

// Two boxes with one id: the later gets an id the file does not use, the cord naming the id
// starts at the first box, the repeat is reported once, and the cord is saved.
TEST_F(Saving, DuplicateIdKeepsTheCordOfTheFirstBox)
{
    TempFolder original, first;
    std::ofstream(original.path() + "/dup.kivpat")
        << patcher_file(obj("obj-1", "loadbang") + "," + obj("obj-1", "print D1") + "," + obj("obj-2", "print D2"),
                        cord("obj-1", 0, "obj-2", 0));
    const ProgramRun run = run_program(original, "--until-idle dup.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("D2: bang\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("D1:"), std::string::npos) << run.out;
    const std::string warning = "box id obj-1 is used by an earlier box: this box is now obj-3";
    const size_t at = run.out.find(warning);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(warning, at + 1), std::string::npos) << run.out;

    load_and_save("dup.kivpat", original.path(), first.path());
    t_dictionary* saved = dictionary_fromjson(read_all(first.path() + "/dup.kivpat").c_str());
    ASSERT_NE(saved, nullptr);
    object* inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(saved, gensym("patcher"), &inner), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(inner), gensym("lines"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    object* line = nullptr;
    ASSERT_EQ(dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(av)), gensym("patchline"), &line), 0);
    atom* ends = nullptr;
    long n = 0;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("source"), &n, &ends), 0);
    EXPECT_EQ(atom_getsym(ends), gensym("obj-1"));
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary*>(line), gensym("destination"), &n, &ends), 0);
    EXPECT_EQ(atom_getsym(ends), gensym("obj-2"));
    object_free(saved);
    // The saved file runs the same cord, with no repeat left to report.
    const ProgramRun again = run_program(first, "--until-idle dup.kivpat");
    EXPECT_EQ(again.out, "D2: bang\n");
}

}  // namespace
