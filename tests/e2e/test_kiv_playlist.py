"""A box of an outside class that owns a drag list, from a package beside the program: its rows,
painted by the box, show in the window; a real click on a row tells the box the row and the
place in it, and selects it; a right click offers the box's menu, whose choice reaches it too. A
second such box shows its items as photos it paints itself, and a click on a photo reaches it;
the pointer resting on a row shows the box's hint of it. Told to, the second box's drag list
shows its rows in place of the photos.

    test_kiv_playlist.py KIV_PROGRAM EXAMPLES_DIR OUTPUT_DIR CASE
"""
import os
import shutil
import subprocess
import sys

from kiv_session import MENU_BAR, run_case, Kiv, boxes_by_id, check, load_patcher, program_with_package, \
    temp_folder, wait_for
from test_kiv_clicks import geometry, other_windows
from test_kiv_windows import same

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = [(230, 26, 26), (26, 179, 26), (26, 26, 230)]


def click(kiv, x, y, button="1"):
    subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(int(x)), str(int(y)), "sleep", "0.3",
                    "click", button, "sleep", "0.3"], check=True)


def case_rows(program, examples, output):
    """Three rows of 30 pixels in the box's colours; a click 100 pixels into the second is told as
    "down 1 100" and selects it; the second choice of the third row's menu is "menu 2 1". The
    other box's three photos, 83 pixels square side by side, in the same colours; a click on the
    third is "photo 2". Resting on the first row shows the box's hint of it. After a double click
on the loadbang box, which sends the other box "int 0", it shows the three rows."""
    folder = temp_folder()
    linked = program_with_package(program, folder, os.path.join(output, "playlistpackage"), "Playlist")
    kiv = Kiv(linked, os.path.join(HERE, "playlist.kivpat"), folder).start()
    try:
        boxes = boxes_by_id(load_patcher(kiv.file))
        x, y, w, h = boxes["obj-1"]["patching_rect"]
        px, py = boxes["obj-3"]["patching_rect"][:2]
        wait_for(kiv.waits_for_events, "the window to be shown and idle", seconds=30)

        def drawn():
            c = kiv.capture()
            rows = all(same(c.at(int(x + w / 2), int(MENU_BAR + y + 15 + 30 * i)), ROWS[i], 12) for i in range(3))
            photos = all(same(c.at(int(px + 83 * i + 41), int(MENU_BAR + py + 41)), ROWS[i], 12) for i in range(3))
            return c if rows and photos else None
        try:
            wait_for(drawn, "the three rows and photos in the boxes' colours", seconds=30, step=0.2)
        finally:
            kiv.save_png(os.path.join(output, "playlist-rows.png"))
        click(kiv, x + 100, MENU_BAR + y + 45)
        wait_for(lambda: "heard: down 1 100" in kiv.output(), "the press on the second row:\n" + kiv.output(),
                 seconds=30)
        wait_for(lambda: "heard: selected 1" in kiv.output(), "the second row selected:\n" + kiv.output(), seconds=30)
        click(kiv, x + 100, MENU_BAR + y + 75, "3")
        menu = wait_for(lambda: (other_windows(kiv) or [None])[0], "the row's menu", seconds=30)
        wait_for(kiv.waits_for_events, "the menu to be shown and idle", seconds=30)
        # Two items of one height: the second fills the lower half.
        _, _, mw, mh = geometry(menu)
        subprocess.run(["xdotool", "mousemove", "--window", menu, str(mw // 2), str(mh * 3 // 4), "sleep", "0.3",
                        "click", "1"], check=True)
        wait_for(lambda: "heard: menu 2 1" in kiv.output(), "the menu's choice:\n" + kiv.output(), seconds=30)
        check("heard: down 2" not in kiv.output(), "the right click was told as a press:\n" + kiv.output())
        click(kiv, px + 83 * 2 + 41, MENU_BAR + py + 41)
        wait_for(lambda: "heard: photo 2" in kiv.output(), "the press on the third photo:\n" + kiv.output(),
                 seconds=30)
        # Resting on the first row: the box's hint of that row in a tip by the pointer.
        subprocess.run(["xdotool", "windowfocus", "--sync", kiv.window], check=True)
        before = set(other_windows(kiv))
        rest = (int(x + 60), int(MENU_BAR + y + 15))
        subprocess.run(["xdotool", "mousemove", "--window", kiv.window, str(rest[0]), str(rest[1])], check=True)
        tip = wait_for(lambda: [t for t in other_windows(kiv) if t not in before], "the first row's tip",
                       seconds=30)[0]
        wx, wy, _, _ = geometry(kiv.window)
        tx, ty, tw, th = geometry(tip)
        check(abs(tx - (wx + rest[0])) < 80 and abs(ty - (wy + rest[1])) < 80 and tw > 20,
              "the tip %s is not by the pointer at %s" % ((tx, ty, tw, th), (wx + rest[0], wy + rest[1])))
        # A double click on the loadbang box sends the photo box "int 0", which asks its drag list
        # for the list view: the rows show where the photos were.
        lx, ly, lw, lh = boxes["obj-4"]["patching_rect"]

        def listed():
            c = kiv.capture()
            return all(same(c.at(int(px + 125), int(MENU_BAR + py + 15 + 30 * i)), ROWS[i], 12) for i in range(3))
        try:
            kiv.double_click_until(lx + lw / 2, MENU_BAR + ly + lh / 2, listed, "the photo box's rows")
        finally:
            kiv.save_png(os.path.join(output, "playlist-switched.png"))
    finally:
        status = kiv.stop()
    check(status == 0, "kiv ended with %s:\n%s" % (status, kiv.output()))
    shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(run_case({"rows": case_rows}))
