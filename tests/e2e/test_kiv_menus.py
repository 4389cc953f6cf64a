"""The menu bar of the kiv program's windows under X, driven with real keys and clicks
(xdotool) and read back from captures of the window (xwd).

    test_kiv_menus.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys
import time

from kiv_session import run_case, Failure, Kiv, check, temp_folder, wait_for

BAR_ROW = 12      # a row through the menu titles, in window coordinates


def title_runs(capture):
    """The horizontal runs of title text in the bar's row: pixels that differ from the bar's
    own colour, gaps of more than 8 pixels between titles."""
    bar = capture.at(capture.width - 2, 2)
    runs, start, last = [], None, None
    for x in range(capture.width):
        if any(capture.differs(x, y, bar, 60) for y in range(BAR_ROW - 4, BAR_ROW + 5)):
            if start is None or x - last > 8:
                if start is not None:
                    runs.append((start, last))
                start = x
            last = x
    if start is not None:
        runs.append((start, last))
    return runs


def shown_windows(kiv):
    return set(kiv.windows())


def focus(kiv):
    subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)


def case_titles(program, examples, output):
    """The editing environment's windows carry File, Edit, View, Object, Arrange, Window and
    Help; the runtime's File, Edit, Window and Help. A click on a title opens its menu."""
    for options, titles, picture in ((("--edit",), 7, "menubar-edit.png"), ((), 4, "menubar-runtime.png")):
        folder = temp_folder()
        kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start(*options)
        try:
            def settled():
                runs = title_runs(kiv.capture())
                return runs if len(runs) == titles else None
            runs = wait_for(settled, "%d menu titles in the bar of %s" % (titles, options or "the runtime"),
                            seconds=30)
            kiv.save_png(os.path.join(output, picture))
            before = shown_windows(kiv)
            first = runs[0]
            subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str((first[0] + first[1]) // 2),
                            str(BAR_ROW), "click", "1"], check=True)
            wait_for(lambda: shown_windows(kiv) - before, "the File menu to open", seconds=20)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            wait_for(lambda: not (shown_windows(kiv) - before), "the File menu to close", seconds=20)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def case_close_key(program, examples, output):
    """Ctrl-W (File > Close) closes the front window; the program runs on."""
    for options in (("--edit",), ()):
        folder = temp_folder()
        kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start(*options)
        try:
            wait_for(lambda: len(title_runs(kiv.capture())) > 0, "the menu bar", seconds=30)
            focus(kiv)
            subprocess.run(["xdotool", "key", "ctrl+w"], check=True)
            wait_for(lambda: not kiv.shown(kiv.window), "Ctrl-W to close the window", seconds=20)
            time.sleep(0.5)
            check(kiv.process.poll() is None, "kiv ended when its window closed:\n" + kiv.output())
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def case_quit_key(program, examples, output):
    """Ctrl-Q (the application's Quit) ends the program with status 0."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start("--edit")
    try:
        wait_for(lambda: len(title_runs(kiv.capture())) > 0, "the menu bar", seconds=30)
        focus(kiv)
        subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
        wait_for(lambda: kiv.process.poll() is not None, "Ctrl-Q to end the program", seconds=30)
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_inspector_key(program, examples, output):
    """Ctrl-I (Object > Inspector) opens the inspector window of the front patcher."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(examples, "count.kivpat"), folder).start("--edit")
    try:
        wait_for(lambda: len(title_runs(kiv.capture())) > 0, "the menu bar", seconds=30)
        focus(kiv)
        subprocess.run(["xdotool", "key", "ctrl+i"], check=True)
        inspector = wait_for(lambda: kiv.windows_named("inspector"), "Ctrl-I to open the inspector", seconds=30)[0]
        kiv.window = inspector
        kiv.save_png(os.path.join(output, "inspector.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def main():
    return run_case({"titles": case_titles, "close_key": case_close_key, "quit_key": case_quit_key,
                     "inspector_key": case_inspector_key})


if __name__ == "__main__":
    sys.exit(main())
