/* Stands in for the audio engine: counts the calls of its entry point and says each, and its
   unloading, on standard output. Built without the entry point when NO_ENTRY_POINT is defined.
   With DEVICE_CLASSES defined its entry point also lists the audio device types, asks for an
   unknown type, and queries a wrapper of the first type, as the engine does; records,
   loop-rewrites and plays a sound file in the program's temporary folder; then it hosts an
   LV2 gain plug-in through the plug-in host wrapper, runs blocks through it, keeps and restores
   its state as text, and opens, moves and closes its editor window. */
#include <stdio.h>
#include <string.h>

#define EXPORTED __attribute__((visibility("default")))

EXPORTED int zuk_stub_calls = 0;
EXPORTED long zuk_stub_argument = -1;

#ifdef DEVICE_CLASSES
/* The few calls of the plug-in interface the engine makes, bound when the program loads it. */
typedef struct symbol {
    const char* name;
    void* binding;
} symbol;
symbol* gensym(const char* text);
void* object_new(symbol* name_space, symbol* classname, ...);
void* object_method(void* x, symbol* selector, ...);
void object_free(void* x);
void sysmem_freeptr(void* block);
short path_tempfolder(void);
short path_deletefile(const char* name, short path);

static int sound_ends = 0;

static void sound_ended(void* owner)
{
    ++*(int*)owner;
}

/* Writes a stereo ramp of 1000 frames (frame i: i/32768) as a 16-bit WAV file, rotates it to
   begin at frame 250, and plays it in blocks of 256 until the end is told. */
static void record_and_play(void)
{
    enum { FRAMES = 1000, BLOCK = 256 };
    static float samples[2 * FRAMES];
    for (int i = 0; i < FRAMES; ++i)
        samples[2 * i] = samples[2 * i + 1] = (float)i / 32768.0f;
    const short folder = path_tempfolder();
    void* x = object_new(gensym("nobox"), gensym("jsoundfile"));
    if (!x || !folder)
        return;
    object_method(x, gensym("format"), 0x57415645u); /* 'WAVE' */
    object_method(x, gensym("sr"), 44100.0);
    object_method(x, gensym("open"), folder, "take.wav", 0, 0);
    const long wrote = (long)object_method(x, gensym("writefloats"), samples, (unsigned long long)FRAMES, 2, 16, 0);
    const long rotated = (long)object_method(x, gensym("rewriteloop"), "take.wav", folder, (long long)250);
    const long opened = (long)object_method(x, gensym("open"), folder, "take.wav", -1, BLOCK);
    const long length = (long)object_method(x, gensym("getlength"));
    const double rate = 44100;
    object_method(x, gensym("preparetoplay"), (unsigned)BLOCK, &rate);
    object_method(x, gensym("setcallback"), &sound_ends, &sound_ended);
    object_method(x, gensym("start"));
    static double left[BLOCK], right[BLOCK];
    double* out[2] = {left, right};
    double first = -1;
    int blocks = 0;
    while (sound_ends == 0 && blocks < 20) {
        object_method(x, gensym("playsamples"), 2u, (unsigned)BLOCK, out);
        if (blocks++ == 0)
            first = left[0] * 32768.0;
    }
    printf("sound file: written %ld, rewritten %ld, opened %ld with %ld frames, first %.0f, %d blocks, %d end\n", wrote,
           rotated, opened, length, first, blocks, sound_ends);
    object_free(x);
    path_deletefile("take.wav", folder);
}

typedef void (*method)(void);
method object_getmethod(void* x, symbol* selector);
long object_attr_getdouble_array(void* x, symbol* name, long max, double* vals);

/* A gain plug-in at +6 dB on a block of 0.25: says its name and the level it gives. */
/* The level a block of 0.25 comes out at. */
static float plugin_level(void* plugin, float** channels)
{
    for (int i = 0; i < 64; ++i)
        channels[0][i] = 0.25f;
    object_method(plugin, gensym("perform"), channels, 1L, 64L, (void*)0, (void*)0);
    return channels[0][63];
}

/* The state as text: taken at +6 dB, restored after the gain went back to 0 dB; a malformed
   text restores nothing. LV2 has no preset file types. */
static void plugin_presets(void* plugin, long index, float** channels)
{
    unsigned long size = 0;
    char* text = NULL;
    object_method(plugin, gensym("getpresetblobbase64"), 1L, &size, &text);
    if (!text) {
        printf("no preset text\n");
        return;
    }
    void (*setparameter)(void*, long, double) =
        (void (*)(void*, long, double))object_getmethod(plugin, gensym("setparameter"));
    setparameter(plugin, index, 0.5);
    const float zero_db = plugin_level(plugin, channels);
    object_method(plugin, gensym("setpresetblobbase64"), 1L, text);
    const float restored = plugin_level(plugin, channels);
    setparameter(plugin, index, 0.5);
    object_method(plugin, gensym("setpresetblobbase64"), 1L, "-1.AAAA");
    printf("preset text: size %s, 0 dB %.2f, restored %.2f, malformed %.2f\n",
           size == strlen(text) + 1 ? "length + 1" : "wrong", zero_db, restored, plugin_level(plugin, channels));
    sysmem_freeptr(text);
    unsigned int types[2] = {0, 0};
    symbol* extensions[2] = {NULL, NULL};
    short count = -1;
    object_method(plugin, gensym("presetfiletypes"), types, extensions, &count);
    printf("preset file types: %d\n", count);
}

/* The editor window: opened where it is made, moved, closed. */
static void plugin_editor(void* plugin)
{
    double rect[4] = {0, 0, 0, 0};
    object_method(plugin, gensym("openeditor"), 0L, 0L, 0L);
    object_attr_getdouble_array(plugin, gensym("windowrect"), 4, rect);
    printf("editor at %.0f %.0f\n", rect[0], rect[1]);
    object_method(plugin, gensym("openeditor"), 0L, 300L, 0L);
    object_attr_getdouble_array(plugin, gensym("windowrect"), 4, rect);
    printf("editor moved to %.0f %.0f\n", rect[0], rect[1]);
    void* component = NULL;
    object_method(plugin, gensym("getcomponent"), &component);
    printf("editor shown: %s\n", component ? "yes" : "no");
    object_method(plugin, gensym("closeeditor"));
    object_method(plugin, gensym("getcomponent"), &component);
    printf("editor after closing: %s\n", component ? "shown" : "none");
}

static void host_plugin(void)
{
    symbol* nobox = gensym("nobox");
    printf("Bogus plug-in: %s\n",
           object_new(nobox, gensym("jpluginwrapper"), gensym("Bogus"), "", 0L, (void*)0, "", 0L) ? "made" : "none");
    void* plugin = object_new(nobox, gensym("jpluginwrapper"), gensym("LV2"), "", 0L, (void*)0,
                              "http://plugin.org.uk/swh-plugins/amp", 0L);
    if (!plugin) {
        printf("no LV2 gain plug-in\n");
        return;
    }
    const char* name = NULL;
    object_method(plugin, gensym("getpluginname"), &name);
    long index = (long)object_method(plugin, gensym("getparameterindex"), gensym("Amps gain (dB)"));
    ((void (*)(void*, long, double))object_getmethod(plugin, gensym("setparameter")))(plugin, index,
                                                                                      76.0 / 140.0);
    object_method(plugin, gensym("prepare"), 48000L, 64L, 0L);
    float samples[64];
    for (int i = 0; i < 64; ++i)
        samples[i] = 0.25f;
    float* channels[1] = {samples};
    object_method(plugin, gensym("perform"), channels, 1L, 64L, (void*)0, (void*)0);
    printf("plug-in %s: 0.25 -> %.2f\n", name ? name : "-", samples[63]);
    plugin_presets(plugin, index, channels);
    plugin_editor(plugin);
    object_free(plugin);
}

static void list_devices(void)
{
    symbol* nobox = gensym("nobox");
    void* typelist = object_new(nobox, gensym("jaw_typelist"));
    symbol** types = NULL;
    long count = 0;
    object_method(typelist, gensym("gettypes"), &types, &count);
    printf("audio device types:");
    for (long i = 0; i < count; ++i)
        printf(" %s", types[i]->name);
    printf("\n");
    object_free(typelist);
    printf("Nope: %s\n", object_new(nobox, gensym("jaudiowrapper"), (void*)0, gensym("Nope")) ? "made" : "none");
    void* wrapper = object_new(nobox, gensym("jaudiowrapper"), (void*)0, gensym(""));
    if (!wrapper)
        return;
    symbol** names = NULL;
    long n = 0;
    double rate = 0;
    long size = 0;
    object_method(wrapper, gensym("getdevicenames"), (long)1, &names, &n);
    object_method(wrapper, gensym("getdefaultsamplerate"), &rate);
    object_method(wrapper, gensym("getdefaultvectorsize"), &size);
    printf("first type: output list starts with %s, %ld names; default rate %.0f\n", n > 0 ? names[0]->name : "-", n,
           rate);
    sysmem_freeptr(names);
    object_free(wrapper);
    record_and_play();
    host_plugin();
    fflush(stdout);
}
#endif

#ifndef NO_ENTRY_POINT
EXPORTED long z_sysinit(long argument)
{
    ++zuk_stub_calls;
    zuk_stub_argument = argument;
    printf("z_sysinit %ld\n", argument);
    fflush(stdout);
#ifdef DEVICE_CLASSES
    list_devices();
#endif
    return 0;
}
#endif

/* Unloading says so, to show when the program releases the engine. */
__attribute__((destructor)) static void zuk_stub_released(void)
{
    printf("audio lib released\n");
    fflush(stdout);
}
