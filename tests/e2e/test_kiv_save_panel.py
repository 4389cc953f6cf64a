"""The save panel in a kiv window, with real X input (xdotool): Ctrl-S on an untitled patcher
opens the program's save panel, which saves the patcher under the typed name; the folder a save
ended in is kept under the patcher key in the Settings folder's kivdialogpaths.txt, a folder
named with a blank and a semicolon too.

    test_kiv_save_panel.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import glob
import json
import os
import shutil
import subprocess
import sys

from kiv_session import run_case, Kiv, check, temp_folder, wait_for
from test_kiv_menus import make_project, press
from test_kiv_text_window import clipboard_text, file_menu_item, focus_window, name_field, new_from_clipboard, settled, untitled

HERE = os.path.dirname(os.path.abspath(__file__))


def save_panel_of_new_patcher(kiv, output, png):
    """Copies the patcher's boxes into a new untitled patcher, presses Ctrl-S there and answers the
    save panel, focused for the keys."""
    focus_window(kiv.window)
    press("ctrl+a")
    press("ctrl+c")
    wait_for(lambda: "print saved" in (clipboard_text() or ""), "the boxes to be copied", seconds=30)
    new_from_clipboard(kiv)
    fresh = wait_for(lambda: untitled(kiv, set()), "an untitled patcher for the copied boxes", seconds=30)
    settled(kiv)
    focus_window(fresh)
    press("ctrl+s")
    panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the save panel", seconds=30)
    settled(kiv)
    shown = kiv.window
    kiv.window = panel
    kiv.save_png(os.path.join(output, png))
    kiv.window = shown
    focus_window(panel)
    return panel


def name_field_row(capture):
    """The middle row of the name field."""
    _, top, bottom = name_field(capture)
    return (top + bottom) // 2


def type_name(kiv, panel, text):
    """Clicks into the name field, replaces its text (a Return in it goes to a typed folder) and
    clicks Save, the left of the two buttons in the panel's bottom right corner."""
    shown = kiv.window
    kiv.window = panel
    c = kiv.capture()
    kiv.window = shown
    subprocess.run(["xdotool", "mousemove", "--window", panel, "300", str(name_field_row(c)), "click", "1"],
                   check=True)
    press("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    # The panel's modal loop hides it from the idle test: the typing is taken once the panel's
    # picture stops changing.
    kiv.window = panel
    last = [None]

    def steady():
        now = kiv.capture().data
        same = now == last[0]
        last[0] = now
        return same
    wait_for(steady, "the typed name to be shown", seconds=30, step=0.3)
    kiv.window = shown
    subprocess.run(["xdotool", "mousemove", "--window", panel, str(c.width - 8 - 90 - 8 - 45), str(c.height - 28),
                    "click", "1"], check=True)


def saved_patcher(path):
    def readable():
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None
    return wait_for(readable, "the saved patcher " + path, seconds=30)


def dialog_paths(folder):
    found = glob.glob(os.path.join(folder, "**", "kivdialogpaths.txt"), recursive=True)
    if not found:
        return ""
    with open(found[0]) as f:
        return f.read()


def run_and_save(program, folder, output, png, typed):
    kiv = Kiv(program, os.path.join(HERE, "panels.kivpat"), folder).start("--edit")
    try:
        settled(kiv)
        panel = save_panel_of_new_patcher(kiv, output, png)
        type_name(kiv, panel, typed)
        wait_for(lambda: not kiv.windows_named("Save"), "the save panel to close", seconds=30)
        settled(kiv)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))


def case_open_project(program, examples, output):
    """Ctrl-O (File > Open…) in a patcher window of the runtime (`kiv FILE`) shows the open panel;
    the project file typed into its name field and opened loads the project: its top-level
    patcher's window is shown and the patcher runs (the runtime shows no project window)."""
    folder = temp_folder()
    project = make_project(folder, examples, "Song", "songmain")
    kiv = Kiv(program, os.path.join(HERE, "panels.kivpat"), folder).start()
    try:
        settled(kiv)
        focus_window(kiv.window)
        before = set(kiv.windows())
        press("ctrl+o")
        wait_for(lambda: set(kiv.windows()) - before, "the open panel", seconds=30)
        settled(kiv)
        # Taken once the program has settled: a window the toolkit shows for a moment (a tooltip)
        # may come and go before the panel.
        panel = wait_for(lambda: (sorted(set(kiv.windows()) - before) or [None])[0], "the open panel", seconds=30)
        shown = kiv.window
        kiv.window = panel
        kiv.save_png(os.path.join(output, "open-panel-shown.png"))
        kiv.window = shown
        focus_window(panel)
        type_name(kiv, panel, project)
        wait_for(lambda: not kiv.shown(panel), "the open panel to close", seconds=30)
        opened = wait_for(lambda: kiv.windows_named("songmain"), "the project's patcher window", seconds=60)
        wait_for(lambda: "count: 1" in kiv.output(), "the project's patcher to run", seconds=30)
        settled(kiv)
        kiv.window = opened[0]
        kiv.save_png(os.path.join(output, "open-panel-project.png"))
        kiv.window = shown
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_new_project(program, examples, output):
    """File > New Project… in the editing environment shows the save panel; the name of a folder
    that exists is not taken (the folder and its files stay), a new name makes the project's
    folder there. SIGTERM while the panel is up ends the run."""
    folder = temp_folder()
    os.makedirs(os.path.join(folder, "Song"))
    with open(os.path.join(folder, "Song", "keep.txt"), "w") as f:
        f.write("old work")
    kiv = Kiv(program, os.path.join(HERE, "panels.kivpat"), folder).start("--edit")
    try:
        settled(kiv)
        file_menu_item(kiv, 4)
        panel = wait_for(lambda: (kiv.windows_named("Save") or [None])[0], "the save panel", seconds=30)
        settled(kiv)
        focus_window(panel)
        type_name(kiv, panel, os.path.join(folder, "Song"))
        type_name(kiv, panel, os.path.join(folder, "Tune"))
        wait_for(lambda: not kiv.shown(panel), "the save panel to close", seconds=30)
        wait_for(lambda: os.path.isdir(os.path.join(folder, "Tune")), "the new project's folder", seconds=30)
        check(os.listdir(os.path.join(folder, "Song")) == ["keep.txt"], "the existing folder was changed")
        # SIGTERM while a panel is up ends the panel and the run (stop() kills after its limit).
        file_menu_item(kiv, 4)
        wait_for(lambda: kiv.windows_named("Save"), "the save panel again", seconds=30)
        settled(kiv)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_named(program, examples, output):
    """The panel starts in the folder the program runs in, lists every file (a patcher offers no
    types of its own: any name) and saves the patcher under the typed name; at quit the folder is
    kept under the patcher key."""
    folder = temp_folder()
    run_and_save(program, folder, output, "save-panel-shown.png", "fromclip.kivpat")
    patcher = saved_patcher(os.path.join(folder, "fromclip.kivpat"))
    texts = [b["box"].get("text") for b in patcher["patcher"]["boxes"]]
    check(texts == ["+ 1", "print saved"], "the saved patcher holds %s" % texts)
    paths = dialog_paths(folder)
    check("setdialogpath msav" in paths and os.path.basename(folder) in paths,
          "kivdialogpaths.txt does not keep the folder under msav:\n" + paths)
    shutil.rmtree(folder)


def case_remembered(program, examples, output):
    """A save into a folder named with a blank and a semicolon (typed as a path into the name
    field) is kept as one quoted line, which the next run reads back as that folder and writes
    again unchanged, running nothing else."""
    folder = temp_folder()
    other = os.path.join(folder, "other place; kiv startkivserver")
    os.makedirs(other)
    run_and_save(program, folder, output, "save-panel-first.png", other + "/one.kivpat\n")
    saved_patcher(os.path.join(other, "one.kivpat"))
    first = dialog_paths(folder)
    lines = [line for line in first.splitlines() if line.strip()]
    check(len(lines) == 1 and lines[0].startswith("kiv setdialogpath msav \"") and other in lines[0],
          "kivdialogpaths.txt does not hold the folder as one quoted line:\n" + first)
    kiv = Kiv(program, os.path.join(HERE, "panels.kivpat"), folder).start("--edit")
    try:
        settled(kiv)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check(dialog_paths(folder) == first, "the next run wrote back:\n" + dialog_paths(folder))
    check("server" not in kiv.output().lower(), "the next run started a server:\n" + kiv.output())
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"named": case_named, "remembered": case_remembered, "open_project": case_open_project,
                          "new_project": case_new_project}))
