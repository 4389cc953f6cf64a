"""Parameter mappings driven by real X input (xdotool) in a kiv window.

    test_kiv_mapping.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import run_case, Kiv, check, temp_folder, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


def press(kiv, key):
    """The key pressed and released in the window, which has the keyboard focus."""
    subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
    subprocess.run(["xdotool", "key", key], check=True)


def case_keys(program, examples, output):
    """The key "a" is mapped to the parameter "Level" (0 to 127) as a toggle: each press switches
    it between 0 and 127, a release changes nothing; a keyup box prints the value after each key,
    and an unmapped key leaves it."""
    folder = temp_folder()
    kiv = Kiv(program, os.path.join(HERE, "key_mapping.kivpat"), folder).start()
    try:
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)
        press(kiv, "a")
        wait_for(lambda: "level: 127." in kiv.output(), "the key to drive the parameter:\n" + kiv.output(), seconds=30)
        press(kiv, "b")
        wait_for(lambda: kiv.output().count("level:") >= 2, "the second key's print:\n" + kiv.output(), seconds=30)
        press(kiv, "a")
        wait_for(lambda: kiv.output().count("level:") >= 3, "the third key's print:\n" + kiv.output(), seconds=30)
        printed = [line for line in kiv.output().splitlines() if line.startswith("level:")]
        check(printed == ["level: 127.", "level: 127.", "level: 0."], "the values printed: %s" % printed)
        check(kiv.process.poll() is None, "kiv ended after the keys:\n" + kiv.output())
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"keys": case_keys}))
