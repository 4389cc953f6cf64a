/* Stands in for the audio engine: hosts an LV2 gain plug-in through the plug-in host wrapper and
   leaves its editor window open for the user. A client of the wrapper says each "windowclosing"
   it hears and, once that close is done, whether the wrapper still gives the editor's component.
   The wrapper and its client are freed when the program quits. */
#include <stddef.h>
#include <stdio.h>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

#define EXPORTED __attribute__((visibility("default")))

typedef struct editorwatch {
    object ob;
    void* plugin;
    long closings;
} t_editorwatch;

static kivclass* s_editorwatch_class = NULL;

static void editorwatch_after_close(t_editorwatch* x)
{
    void* component = NULL;
    object_method(x->plugin, gensym("getcomponent"), &component);
    printf("editor after the close: %s\n", component ? "shown" : "none");
    fflush(stdout);
}

static t_kiv_err editorwatch_notify(t_editorwatch* x, symbol* s, symbol* msg, void* sender, void* data)
{
    (void)s;
    (void)data;
    if (sender == x->plugin && msg == gensym("windowclosing")) {
        printf("windowclosing %ld\n", ++x->closings);
        fflush(stdout);
        /* The window goes once its close handling returns. */
        defer_low(x, (method)editorwatch_after_close, NULL, 0, NULL);
    }
    return 0;
}

static void* editorwatch_new(void)
{
    return object_alloc(s_editorwatch_class);
}

static void editorwatch_quit(void* arg)
{
    t_editorwatch* x = (t_editorwatch*)arg;
    object_detach_byptr(x, x->plugin);
    object_free(x->plugin);
    object_free(x);
}

EXPORTED long z_sysinit(long argument)
{
    (void)argument;
    s_editorwatch_class = class_new("editorwatch", (method)editorwatch_new, NULL, sizeof(t_editorwatch), NULL, 0, 0);
    class_addmethod(s_editorwatch_class, (method)editorwatch_notify, "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), s_editorwatch_class);
    void* plugin = object_new(gensym("nobox"), gensym("jpluginwrapper"), gensym("LV2"), "", 0L, (void*)0,
                              "http://plugin.org.uk/swh-plugins/amp", 0L);
    t_editorwatch* x = plugin ? (t_editorwatch*)object_new(gensym("nobox"), gensym("editorwatch")) : NULL;
    if (!x) {
        printf("no LV2 gain plug-in\n");
        fflush(stdout);
        if (plugin)
            object_free(plugin);
        return 0;
    }
    x->plugin = plugin;
    object_attach_byptr_register(x, plugin, gensym("nobox"));
    object_method(plugin, gensym("openeditor"), 0L, 0L, 0L);
    quittask_install(&editorwatch_quit, x);
    printf("editor open\n");
    fflush(stdout);
    return 0;
}
