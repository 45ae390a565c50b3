"""Takes the README's picture of the main window, its own frame included, from
the real program in the X desktop:

    scripts/desktop-session.sh /usr/bin/python3 tests/e2e/take_screenshot.py docs/screenshot.png

VELMORA_BINARY names the binary (default: build/app/velmora). The clock is
set to a fixed morning so that the picture only changes when the window does.
The corners that the window's shape cuts away are left transparent.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
os.environ.setdefault("VELMORA_BINARY", os.path.join(here, "..", "..", "build", "app", "velmora"))
import desktop  # noqa: E402
from desktop import Role  # noqa: E402


# Pixels cut away at both ends of the window's outermost rows, top and bottom.
CORNER_CUTS = [5, 3, 2, 1, 1]


def clear_cut_corners(path, size):
    regions = []
    for row, cut in enumerate(CORNER_CUTS):
        for y in (row, size.height - 1 - row):
            for x in (0, size.width - cut):
                regions += ["-region", f"{cut}x1+{x}+{y}", "-alpha", "transparent", "+region"]
    subprocess.run(["convert", path, "-alpha", "set", *regions, path], check=True, timeout=60)


def main(path):
    app = desktop.start_velmora(accessibility=True, faketime="2026-01-05 09:30:00",
                                env={"TZ": "UTC"})
    try:
        window = desktop.find_window(name="^Velmora$", pid=app.pid, visible=True, timeout=15)
        root = desktop.accessible_app(app.pid)
        # Painted and ticking once the clock shows the faked morning.
        desktop.find_accessible(root, role=Role.LABEL, name="^09:30:0[1-9]$", timeout=15)
        desktop.mouse_move(0, 0)
        desktop.screenshot(path, window)
        clear_cut_corners(path, desktop.geometry(window))
    finally:
        code = app.stop()
    if code != 0:
        sys.exit(f"velmora ended with {code}:\n{app.output()}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "docs/screenshot.png")
