// Drop handlers for dragged files: boxes that load the file, named by it as one quoted word, and
// patcher files inserted, embedded or opened.
#include <cctype>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "dragdrop/drop_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jqueries.h"
#include "kiv/jsnippet.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::editor::drop {
namespace {

using Handler = void (*)(t_jpatcher*, t_jdrag*, t_atom_long, object*, symbol*);

// Each further inserted file lands this far right and down of the one before.
constexpr double kInsertStep = 15;

// Returned by reference so that jpatcher_drop_set_soundchannels can write the same variable that
// sound_channels reads. Until then it is null, and channel counts come out empty.
jpatcher_soundchannels_fn& sound_reader()
{
    static jpatcher_soundchannels_fn fn = nullptr;
    return fn;
}

// gensym gives one symbol per spelling, so comparing the pointers compares the names.
bool box_namespace(t_jpatcher* p)
{
    return patcher_namespace(p) == gensym("box");
}

t_jpatchercontroller* controller_of(object* p)
{
    return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p));
}

// A box made from a dictionary of the class, numeric settings and one text setting.
void make_with(t_jdrag* drag, object* view, t_atom_long index, const char* cls,
               std::initializer_list<std::pair<const char*, t_atom_long>> settings, const char* key,
               const std::string& value)
{
    // The value is stored as one string under its key, not as box text, so callers pass file names
    // unquoted, blanks included. drag_image_fpic, for instance, ends up with the class "fpic",
    // autofit 1, forceaspect 1 and the file under "pic".
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kivclass"), gensym(cls));
    for (const auto& [name, v] : settings)
        dictionary_appendlong(d, gensym(name), v);
    dictionary_appendstring(d, gensym(key), value.c_str());
    make_object(drag, view, d, index);
    object_free(d);
}

// Here the string is the whole text of the box, class word included, and is split into words. File
// names in it must therefore be quoted by the caller.
void make_newobj_text(t_jdrag* drag, object* view, t_atom_long index, const std::string& text)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kivclass"), gensym("newobj"));
    dictionary_appendstring(d, gensym("text"), text.c_str());
    make_object(drag, view, d, index);
    object_free(d);
}

// A box of the class word, the fixed words and the quoted item.
template <const char* Class, const char* Words>
void file_box(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    // Empty words must not leave a leading blank, so the separator is added only when there are
    // words. With "@file" and the item a b.jxs the arguments are @file "a b.jxs".
    const std::string words = Words;
    make_newobj(drag, view, Class, (words.empty() ? "" : words + " ") + quoted_reference(drag, index), index);
}

// The box class and words depend on whether the patcher is in the "box" namespace.
template <const char* BoxClass, const char* BoxWords, const char* OtherClass, const char* OtherWords>
void namespace_file_box(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol* arg)
{
    // Both variants are fixed at compile time and only the choice is made during the drop. For
    // "drag_wusk" a "box" patcher gets wusk~ with @patchername, and another patcher gets p with
    // @file.
    if (box_namespace(p))
        file_box<BoxClass, BoxWords>(p, drag, index, view, arg);
    else
        file_box<OtherClass, OtherWords>(p, drag, index, view, arg);
}

// One box for the whole drag: the class word, the prefix and every item.
void sources_box(t_jdrag* drag, object* view, t_atom_long index, const char* cls, const char* prefix)
{
    // Item 0 stands for the whole drag. Calls for later items return at once, so three dragged
    // files give one box with three sources.
    if (index != 0)
        return;
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < jdrag_itemcount(drag); ++i)
        names.push_back(item_reference(drag, i));
    // These pointers refer to the strings inside names, so names must be complete before this loop
    // and stay unchanged until the arguments are formatted.
    std::vector<const char*> paths;
    // The reference matters: with a copy as loop variable, each stored pointer would dangle after
    // its pass.
    for (const std::string& n : names)
        paths.push_back(n.c_str());
    char* args = nullptr;
    // The formatter allocates args. make_newobj receives it as a std::string, so the buffer can be
    // freed once the box is made.
    if (jpatcher_format_path_args(static_cast<t_atom_long>(paths.size()), paths.data(), prefix, &args) == 0 && args)
        make_newobj(drag, view, cls, args, 0);
    sysmem_freeptr(args);
}

void drag_audiofile_sound(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    sources_box(drag, view, index, "playlist~", "@autochan 1 @sources");
}

void drag_movie_playlist(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    sources_box(drag, view, index, "zyt.playlist", "@sources");
}

void drag_dict_playlist(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    sources_box(drag, view, index, "playlist", "@sources");
}

void drag_audiofile_sfplay(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    object* box = make_newobj(drag, view, "sfplay~", "2 @audiofile " + quoted_reference(drag, index), index);
    // "open" goes to the object inside the box, not to the box itself, and either of them may be
    // missing.
    if (object* o = box ? jbox_get_object(box) : nullptr) {
        atom a;
        // The name travels as a single symbol atom, so it is taken unquoted here, unlike in the
        // box text above.
        atom_setsym(&a, gensym(item_name(drag, index).c_str()));
        object_method_typed(o, gensym("open"), 1, &a, nullptr);
    }
}

void drag_audiofile_buffer(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    // The same word serves as buffer name and as file. A two-channel drum.wav gives "buffer~
    // drum.wav drum.wav -1 2", and when the channels can't be read the text ends after the -1.
    const std::string q = quoted_reference(drag, index);
    make_newobj_text(drag, view, index,
                     "buffer~ " + q + " " + q + " -1 " + sound_channels(item_name(drag, index).c_str()));
}

// A buffer name from the file's last name: every character but ASCII letters and digits as "_".
std::string buffer_name(const std::string& item)
{
    // Starts empty so that the loop can tell whether a last name was found. If not, the whole item
    // is used.
    char last[MAX_PATH_CHARS] = "";
    path_lastname(item.c_str(), last);
    std::string name = "b_";
    // "Kick 01.wav" becomes "b_Kick_01_wav". The cast is needed because isalnum is undefined for
    // negative char values, and the test against 128 keeps a locale from letting accented bytes
    // through. A letter of two UTF-8 bytes becomes two underscores.
    for (const char* c = last[0] ? last : item.c_str(); *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) && static_cast<unsigned char>(*c) < 128 ? *c : '_';
    return name;
}

void drag_wusk_audiofile_buffer(t_jpatcher*, t_jdrag* drag, t_atom_long, object* view, symbol*)
{
    // One call walks over all the dragged items, and its loop counter gives each buffer~ its
    // place.
    const t_atom_long count = jdrag_itemcount(drag);
    std::string buffers;
    for (t_atom_long i = 0; i < count; ++i) {
        const std::string item = item_name(drag, i);
        const std::string name = buffer_name(item);
        std::string channels = sound_channels(item.c_str());
        // The "@channels" attribute needs a value after it, so an unreadable file counts as having
        // one channel.
        if (channels.empty())
            channels = "1";
        make_newobj_text(drag, view, i, "buffer~ " + name + " @file " + quoted_reference(drag, i) + " @channels " + channels);
        // The names are gathered only when a multibuffer~ will follow, each with a blank in front
        // so that the list can be appended directly to "@buffers".
        if (count >= 2)
            buffers += " " + name;
    }
    // The index count is one past the last item, so this box gets a place of its own. For a.wav
    // and b.wav it lists b_a_wav b_b_wav.
    if (count >= 2)
        make_newobj_text(drag, view, count, "multibuffer~ change_me @buffers" + buffers);
}

void drag_patcher_abstraction(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_newobj_text(drag, view, index, quoted_item(drag, index));
}

// The snippet file's full path: a bare name (a file found on the search path) is looked up as
// the snippet check found it. Empty when it is not found.
std::string snippet_path(const std::string& item)
{
    // A slash or colon marks a name that already carries its folder, and it is returned without a
    // check that the file exists.
    if (item.find_first_of("/:") != std::string::npos)
        return item;
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, item.c_str(), sizeof name);
    short path = 0;
    t_fourcc type = 0;
    // One entry in the type list narrows the search to snippet files, so another file of the same
    // name is not taken.
    t_fourcc types[1];
    fileformat_cstrtofiletype("mSnp", types);
    char full[MAX_PATH_CHARS] = "";
    // The lookup leaves the file's name and path in the variables that the second call reads, so
    // the order matters.
    if (locatefile_extended(name, &path, &type, types, 1) != 0 || path_toabsolutesystempath(path, name, full) != 0)
        return std::string();
    return full;
}

void insert_file(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view)
{
    // A snippet drag ends in this branch even when its file isn't found. It does not fall through
    // to the paste below, which is for patcher files.
    if (is_snippet_drag(drag)) {
        const std::string file = snippet_path(item_name(drag, index));
        if (!file.empty())
            jpatcher_snippet_drop(p, drag, index, view, file.c_str());
        return;
    }
    t_jpatchercontroller* c = controller_of(reinterpret_cast<object*>(p));
    if (!c)
        return;
    double x = 0, y = 0;
    jdrag_getlocation(drag, view, &x, &y);
    // With a drop at 100, 40 the file at index 2 is pasted at 130, 70, so several files don't
    // cover each other.
    const double step = kInsertStep * static_cast<double>(index);
    jpatchercontroller_pastefileat(c, item_name(drag, index).c_str(), x + step, y + step);
}

void drag_patcher_insert(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    insert_file(p, drag, index, view);
}

void drag_patcher_subpatcher(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    // The box is created first under the file's name, then filled. The name is quoted as box text
    // but passed plain as the file to paste. Without a box there is nothing to fill.
    object* box = make_newobj(drag, view, "p", quoted_item(drag, index), index);
    if (box)
        jpatchercontroller_pastefileintoobject(nullptr, box, item_name(drag, index).c_str());
}

void drag_patcher_bpatcher(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "bpatcher", {{"embed", 1}}, "name", item_name(drag, index));
}

// A clipping that holds a bpatcher becomes a bpatcher box that takes out its contents.
void drag_clipping_patcher(t_jpatcher* p, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    const std::string item = item_name(drag, index);
    // The file's contents decide, not the message name. Anything without a bpatcher is inserted
    // into the patcher, where insert_file again tells snippets from patcher files.
    if (jpatcher_file_contains_bpatcher(item.c_str()))
        make_with(drag, view, index, "bpatcher", {{"extract", 1}}, "name", item);
    else
        insert_file(p, drag, index, view);
}

void drag_patcher_open(t_jpatcher*, t_jdrag* drag, t_atom_long index, object*, symbol*)
{
    // The application object is reached through the binding of the symbol "kiv". If nothing is
    // bound the drop has no effect, and this handler makes no box in either case.
    if (object* app = static_cast<object*>(gensym("kiv")->binding))
        object_method(app, gensym("openfile"), symbol_unique(), gensym(item_name(drag, index).c_str()));
}

void drag_file_message(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol* arg)
{
    atom a;
    atom_setsym(&a, gensym(item_name(drag, index).c_str()));
    // The action's argument word becomes the selector and the file its single atom, so a name with
    // blanks needs no quotes. Without an argument word the selector is the empty symbol.
    jdrag_createmessage(drag, view, arg ? arg : gensym(""), 1, &a, index);
}

void drag_image_fpic(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "fpic", {{"autofit", 1}, {"forceaspect", 1}}, "pic", item_name(drag, index));
}

// Differs from drag_image_fpic in the extra "embed" setting.
void drag_image_embedded(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "fpic", {{"embed", 1}, {"autofit", 1}, {"forceaspect", 1}}, "pic",
              item_name(drag, index));
}

void drag_movie_imovie(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "imovie", {}, "name", item_name(drag, index));
}

void drag_javascript_jsui(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "jsui", {}, "filename", item_name(drag, index));
}

void drag_webpage_jweb(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "jweb", {}, "url", item_name(drag, index));
}

void drag_folder_umenu(t_jpatcher*, t_jdrag* drag, t_atom_long index, object* view, symbol*)
{
    make_with(drag, view, index, "umenu", {{"autopopulate", 1}, {"depth", 1}}, "prefix", item_name(drag, index));
}

// A string literal can't be a template argument, so the words for file_box and namespace_file_box
// are named arrays with static storage. kNone stands for no fixed words.
constexpr char kNone[] = "";
constexpr char kP[] = "p";
constexpr char kFileWord[] = "@file";
constexpr char kPfft[] = "pfft~";
constexpr char kPoly[] = "poly~";
constexpr char kVst[] = "vst~";
constexpr char kMovie[] = "zyt.movie";
constexpr char kMovieFile[] = "@moviefile";
constexpr char kJs[] = "js";
constexpr char kText[] = "text";
constexpr char kShader[] = "zyt.gl.shader";
constexpr char kShaderWords[] = "@name new_shader @file";
constexpr char kSlab[] = "zyt.gl.slab";
constexpr char kPass[] = "zyt.gl.pass";
constexpr char kModel[] = "zyt.gl.model";
constexpr char kMaterial[] = "zyt.gl.material";
constexpr char kMatFile[] = "@matfile";
constexpr char kWomDsp[] = "wom~";
constexpr char kWomZyt[] = "zyt.wom";
constexpr char kPix[] = "zyt.gl.pix";
constexpr char kWom[] = "wom";
constexpr char kWomWord[] = "@wom";
constexpr char kWusk[] = "wusk~";
constexpr char kPatcherName[] = "@patchername";
constexpr char kSet[] = "set";
constexpr char kFolder[] = "folder";
constexpr char kDevice[] = "aqvd~";

}  // namespace

std::string sound_channels(const char* name)
{
    long channels = 0;
    // Checked before any file lookup, so without a reader the search costs nothing.
    if (!name || !sound_reader())
        return "";
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    // The name is tried as a full path first. A path of 0 counts as unresolved even when the call
    // reports success, and then the search below takes over.
    if (path_frompathname(name, &path, file) != 0 || path == 0) {
        // The failed attempt may have changed file, so the search starts again from the name as
        // given.
        strncpy_zero(file, name, sizeof file);
        t_fourcc type = 0;
        if (locatefile_extended(file, &path, &type, nullptr, 0) != 0)
            return "";
    }
    char full[MAX_PATH_CHARS] = "";
    // Both ways of finding the file meet here, since the reader is given one absolute path.
    if (path_toabsolutesystempath(path, file, full) != 0)
        return "";
    // A reader error and a count of zero or less both give empty text, so callers see either a
    // positive number or nothing. drag_wusk_audiofile_buffer then puts in "1".
    if (sound_reader()(full, &channels) != 0 || channels <= 0)
        return "";
    return std::to_string(channels);
}

void add_file_handlers(kivclass* c)
{
    using kiv::objects::as_method;
    // Several messages may share a function, as "drag_snippet" and "drag_patcher_insert" do.
    // Simple file boxes need no function of their own: a row with file_box and two word constants
    // is enough, because each pair of template arguments makes a separate function of the Handler
    // type.
    const std::pair<const char*, Handler> handlers[] = {
        {"drag_patcher_abstraction", &drag_patcher_abstraction},
        {"drag_patcher_subpatcher", &drag_patcher_subpatcher},
        {"drag_patcher_insert", &drag_patcher_insert},
        {"drag_snippet", &drag_patcher_insert},
        {"drag_clipping_patcher", &drag_clipping_patcher},
        {"drag_patcher_bpatcher", &drag_patcher_bpatcher},
        {"drag_clipping_bpatcher", &drag_patcher_bpatcher},
        {"drag_patcher_open", &drag_patcher_open},
        {"drag_clipping_open", &drag_patcher_open},
        {"drag_file_message", &drag_file_message},
        {"drag_image_fpic", &drag_image_fpic},
        {"drag_image_embedded", &drag_image_embedded},
        {"drag_audiofile_sound", &drag_audiofile_sound},
        {"drag_movie_playlist", &drag_movie_playlist},
        {"drag_dict_playlist", &drag_dict_playlist},
        {"drag_audiofile_sfplay", &drag_audiofile_sfplay},
        {"drag_audiofile_buffer", &drag_audiofile_buffer},
        {"drag_wusk_audiofile_buffer", &drag_wusk_audiofile_buffer},
        {"drag_patcher_pfft", &file_box<kPfft, kNone>},
        {"drag_patcher_poly", &file_box<kPoly, kNone>},
        {"drag_audioplugin_vst", &file_box<kVst, kNone>},
        {"drag_movie_imovie", &drag_movie_imovie},
        {"drag_movie_qtmovie", &file_box<kMovie, kMovieFile>},
        {"drag_javascript_jsui", &drag_javascript_jsui},
        {"drag_javascript_js", &file_box<kJs, kNone>},
        {"drag_text_text", &file_box<kText, kNone>},
        {"drag_shader_shader", &file_box<kShader, kShaderWords>},
        {"drag_shader_slab", &file_box<kSlab, kFileWord>},
        {"drag_pass", &file_box<kPass, kFileWord>},
        {"drag_model", &file_box<kModel, kFileWord>},
        {"drag_material", &file_box<kMaterial, kMatFile>},
        {"drag_womdsp", &namespace_file_box<kWomDsp, kWomWord, kWom, kWomWord>},
        {"drag_womzyt", &namespace_file_box<kWomZyt, kWomWord, kWom, kWomWord>},
        {"drag_zytglpix", &namespace_file_box<kPix, kWomWord, kWom, kWomWord>},
        {"drag_wusk", &namespace_file_box<kWusk, kPatcherName, kP, kFileWord>},
        {"drag_wusk_attrset", &file_box<kSet, kNone>},
        {"drag_webpage_jweb", &drag_webpage_jweb},
        {"drag_folder_umenu", &drag_folder_umenu},
        {"drag_folder_folder", &file_box<kFolder, kNone>},
        {"drag_kivforarvo_aqvd", &file_box<kDevice, kNone>},
        {"drag_kivforarvo", &file_box<kDevice, kNone>},
    };
    for (const auto& [name, fn] : handlers)
        class_addmethod(c, as_method(fn), name, atomtype_cant, 0);
}

}  // namespace kiv::editor::drop

// Installs the function that reads channel counts, replacing an earlier one. Passing null turns
// the counts off again.
extern "C" void jpatcher_drop_set_soundchannels(jpatcher_soundchannels_fn fn)
{
    kiv::editor::drop::sound_reader() = fn;
}
