"""Crash recovery of the kiv program under X: an editing run killed after an edit, then started
again, driven with real keys (xdotool) and read back from captures of the window (xwd).

    test_kiv_recovery.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import collections
import json
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, boxes_by_id, check, load_patcher, temp_folder, unlocked_copy, wait_for

OFFER = "Recover Edits"  # the title of the question a start after a crash asks


def files_named(folder, test):
    return [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names if test(f)]


def record(folder):
    return files_named(folder, lambda f: f == "workspace.json")


def logs(folder):
    return files_named(folder, lambda f: f.startswith("stack-") and f.endswith(".log"))


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def press(window, keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "key", keys], check=True)


def canvas_colour(capture):
    return collections.Counter(capture.data[i:i + 3] for i in range(0, len(capture.data), 3 * 7)).most_common(1)[0][0]


def boxes_shown(capture, rects):
    """How many of the boxes have most of their left edge drawn over the canvas, whose top lies
    under the menu bar or lower, under a message bar."""
    canvas = tuple(canvas_colour(capture))

    def shown(top):
        count = 0
        for x, y, w, h in rects:
            edge = [capture.differs(x + 0.5, top + y + dy, canvas) for dy in range(2, int(h) - 2)]
            count += sum(edge) > len(edge) / 2
        return count
    return max(shown(top) for top in range(MENU_BAR, MENU_BAR + 40))


def wait_shown(kiv, rects, count, what):
    """Waits for a capture of the window that shows that many of the boxes; the restore shows
    the window again, and a capture while it is unmapped fails."""
    def shown():
        try:
            c = kiv.capture()
        except subprocess.CalledProcessError:
            return None
        return c if boxes_shown(c, rects) == count else None
    return wait_for(shown, what, seconds=30)


def cut_until_recorded(kiv, rects, folder):
    """Cuts every box of the editing run's window (Ctrl-A, Ctrl-X) and waits for the recovery
    record and the undo log of the cut."""
    wait_shown(kiv, rects, len(rects), "every box to be painted")
    press(kiv.window, "ctrl+a")
    press(kiv.window, "ctrl+x")
    wait_shown(kiv, rects, 0, "Ctrl-X to cut every box")
    wait_for(lambda: record(folder) and any("undostack" in read(log) for log in logs(folder)),
             "the recovery record and the undo log of the cut", seconds=30)


def crashed_edit(program, examples, output):
    """An editing run of an unlocked example whose boxes are all cut (Ctrl-A, Ctrl-X), killed
    (SIGKILL) once its recovery record is on disk: (folder, file, rectangles)."""
    folder = temp_folder()
    path = unlocked_copy(examples, "count.kivpat", folder)
    saved = read(path)
    rects = [b["patching_rect"] for b in boxes_by_id(load_patcher(path)).values()]
    kiv = Kiv(program, path, folder).start("--edit")
    try:
        cut_until_recorded(kiv, rects, folder)
        kiv.process.kill()
        kiv.process.wait()
    finally:
        kiv.stop()
    check(read(path) == saved, "the killed run changed the patcher's file")
    return folder, path, rects


def start_after_crash(program, path, folder, *options):
    kiv = Kiv(program, path, folder)
    kiv.start(*options)
    return kiv


def case_restore(program, examples, output):
    """The next editing run asks whether to restore; "Restore" (Return) replays the cut into the
    reopened window, whose undo then brings the boxes back; a normal end leaves no record and
    no log behind."""
    folder, path, rects = crashed_edit(program, examples, output)
    kiv = start_after_crash(program, path, folder, "--edit")
    try:
        offer = wait_for(lambda: kiv.windows_named(OFFER), "the question about the crashed run's edits")[0]
        wait_shown(kiv, rects, len(rects), "the saved boxes before the answer")
        check(not record(folder), "the record stays on disk while it is offered")
        press(offer, "Return")
        wait_shown(kiv, rects, 0, "the restored cut")
        kiv.save_png(os.path.join(output, "recovery-restored.png"))
        press(kiv.window, "ctrl+z")
        wait_shown(kiv, rects, len(rects), "Ctrl-Z to undo the restored cut")
        kiv.save_png(os.path.join(output, "recovery-undone.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check("crash recovery" not in kiv.output(), "the restore reported a failure:\n" + kiv.output())
    check(not record(folder) and not logs(folder), "a normal end left %s" % (record(folder) + logs(folder)))
    shutil.rmtree(folder)


def set_preference(folder, key, value):
    """Writes the preference into the preferences file of the folder's Settings folder."""
    settings = [os.path.join(d, n) for d, names, _ in os.walk(folder) for n in names if n == "Settings"]
    check(settings, "no Settings folder under %s" % folder)
    path = os.path.join(settings[0], "kivpreferences.kivpref")
    data = json.loads(read(path) or "{}")
    data.setdefault("preferences", {})[key] = value
    with open(path, "w") as f:
        json.dump(data, f)


def case_preference(program, examples, output):
    """With "Recover Edits After Crash" set to "Always" the next editing run restores the cut
    without asking; with "Never" it asks nothing and keeps the saved patcher."""
    for choice, shown in (("Always", 0), ("Never", None)):
        folder, path, rects = crashed_edit(program, examples, output)
        set_preference(folder, "crashrecovery", choice)
        kiv = start_after_crash(program, path, folder, "--edit")
        try:
            wait_for(kiv.waits_for_events, "the program to settle", seconds=30)
            check(not kiv.windows_named(OFFER), "%s asked about the crashed run's edits" % choice)
            wait_shown(kiv, rects, len(rects) if shown is None else shown, "the boxes with %s" % choice)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        shutil.rmtree(folder)


def case_discard(program, examples, output):
    """"Discard" (Escape) keeps the saved patcher and deletes the crashed run's undo log."""
    folder, path, rects = crashed_edit(program, examples, output)
    kiv = start_after_crash(program, path, folder, "--edit")
    try:
        offer = wait_for(lambda: kiv.windows_named(OFFER), "the question about the crashed run's edits")[0]
        press(offer, "Escape")
        wait_for(lambda: not logs(folder), "the crashed run's log to be deleted", seconds=30)
        wait_for(kiv.waits_for_events, "the program to settle", seconds=30)
        check(boxes_shown(kiv.capture(), rects) == len(rects), "discarding changed the patcher")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


def case_unanswered(program, examples, output):
    """A run that ends before the question is answered keeps the record and the log, and the
    next editing run asks again."""
    folder, path, rects = crashed_edit(program, examples, output)
    kept = sorted(logs(folder))
    for ask in range(2):
        kiv = start_after_crash(program, path, folder, "--edit")
        try:
            wait_for(lambda: kiv.windows_named(OFFER), "the question about the crashed run's edits (%d)" % (ask + 1))
        finally:
            status = kiv.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
        check(record(folder) and sorted(logs(folder)) == kept, "the unanswered record or its log went")
    shutil.rmtree(folder)


def case_runtime(program, examples, output):
    """The runtime neither offers nor records: a start of the crashed file without "--edit" asks
    nothing and leaves the record and the log for the next editing run."""
    folder, path, rects = crashed_edit(program, examples, output)
    kept = record(folder) + logs(folder)
    kiv = start_after_crash(program, path, folder)
    try:
        wait_shown(kiv, rects, len(rects), "the saved boxes")
        wait_for(kiv.waits_for_events, "the program to settle", seconds=30)
        check(not kiv.windows_named(OFFER), "the runtime offered the crashed run's edits")
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    check(record(folder) + logs(folder) == kept, "the runtime changed the record or the logs")
    shutil.rmtree(folder)


def case_batch_run(program, examples, output):
    """An editing run with no desktop ("--until-idle", "--headless") cannot ask: it leaves the
    record and the log for the next editing run, which asks."""
    folder, path, rects = crashed_edit(program, examples, output)
    kept = record(folder) + logs(folder)
    for option in ("--until-idle", "--headless"):
        kiv = Kiv(program, path, folder)
        kiv.launch("--edit", option)
        try:
            if option == "--until-idle":
                kiv.process.wait(120)
            else:
                wait_for(kiv.waits_for_events, "the headless run to settle", seconds=30)
        finally:
            status = kiv.stop()
        check(status == 0, "kiv %s ended with %s:\n%s" % (option, status, kiv.output()))
        check(record(folder) + logs(folder) == kept, "the %s run changed the record or the log" % option)
    kiv = start_after_crash(program, path, folder, "--edit")
    try:
        wait_for(lambda: kiv.windows_named(OFFER), "the question about the crashed run's edits")
    finally:
        kiv.stop()
    shutil.rmtree(folder)


def case_second_run(program, examples, output):
    """A second editing run beside a live one that has edits neither offers nor deletes the live
    run's record and log, and that record is still offered once the live run is killed."""
    folder = temp_folder()
    path = unlocked_copy(examples, "count.kivpat", folder)
    other = unlocked_copy(examples, "scale.kivpat", folder)
    rects = [b["patching_rect"] for b in boxes_by_id(load_patcher(path)).values()]
    live = Kiv(program, path, folder).start("--edit")
    try:
        cut_until_recorded(live, rects, folder)
        kept = record(folder) + logs(folder)
        second = Kiv(program, other, folder).start("--edit")
        try:
            wait_for(second.waits_for_events, "the second run to settle", seconds=30)
            check(record(folder), "the second run took the live run's record")
            check(not second.windows_named(OFFER), "the second run offered the live run's edits")
        finally:
            status = second.stop()
        check(status == 0, "kiv ended with %s:\n%s" % (status, second.output()))
        check(record(folder) + logs(folder) == kept, "the second run changed the live run's record or log")
        live.process.kill()
        live.process.wait()
    finally:
        live.stop()
    kiv = start_after_crash(program, path, folder, "--edit")
    try:
        wait_for(lambda: kiv.windows_named(OFFER), "the question about the killed run's edits")
    finally:
        kiv.stop()
    shutil.rmtree(folder)


def main():
    return run_case({"restore": case_restore, "discard": case_discard, "unanswered": case_unanswered,
                     "runtime": case_runtime, "batch_run": case_batch_run, "second_run": case_second_run,
                     "preference": case_preference})


if __name__ == "__main__":
    sys.exit(main())
