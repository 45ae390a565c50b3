#!/usr/bin/python3
"""Renders resources/velmora.svg to the program's icon files.

    scripts/render-icons.py [--check]

Writes
  resources/velmora.ico: seven images, 16, 32 and 48 px at 8 bits per pixel,
      then 16, 32, 48 and 128 px at 32 bits per pixel, each a bitmap with its
      AND mask (no PNG inside), in that order: the layout that Windows icon
      readers and Qt's ICO reader both take;
  resources/icons/hicolor/<N>x<N>/apps/velmora.png: the freedesktop icon
      theme's sizes, also used where the .ico has no image of the size asked.

The generated files are committed, so building needs no SVG renderer; run this
again after changing the drawing. With --check, renders into a temporary folder
and fails when the committed files differ.

Needs rsvg-convert (librsvg2-bin) and Python's standard library only.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "resources", "velmora.svg")

ICO_IMAGES = [(16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32), (128, 32)]
THEME_SIZES = [16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512]


def render(size, path):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", path, SOURCE],
                   check=True)


def read_png_rgba(path):
    """Pixels of an 8-bit RGBA (or RGB) PNG as rows of (r, g, b, a)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat = 8, b""
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB(A), non-interlaced PNGs are read")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, offset = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[offset], bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                line[i] = (line[i] + pred) & 0xFF
        previous = line
        row = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            row.append(tuple(px) if channels == 4 else (px[0], px[1], px[2], 255))
        rows.append(row)
    return rows


def palette_for(colours):
    """At most 256 colours standing in for the given ones (median cut)."""
    unique = sorted(set(colours))
    if len(unique) <= 256:
        return unique
    boxes = [unique]
    while len(boxes) < 256:
        # Split the box with the widest spread along its widest channel.
        def spread(box):
            return max(max(c[i] for c in box) - min(c[i] for c in box) for i in range(3))
        box = max((b for b in boxes if len(b) > 1), key=spread, default=None)
        if box is None:
            break
        channel = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[channel])
        half = len(box) // 2
        boxes.remove(box)
        boxes += [box[:half], box[half:]]
    return [tuple(sum(c[i] for c in box) // len(box) for i in range(3)) for box in boxes]


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)),
                            key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))
    return cache[colour]


def and_mask(rows, transparent):
    size = len(rows)
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if transparent(px):
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bitmap(rows, bits):
    """One icon image: BITMAPINFOHEADER, palette (8 bits), colour rows, mask."""
    size = len(rows)
    if bits == 32:
        colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        mask = and_mask(rows, lambda px: px[3] == 0)
        palette = b""
    else:
        # No alpha at 8 bits: a pixel is shown when it is at least half opaque.
        shown = [px[:3] for row in rows for px in row if px[3] >= 128]
        colours = palette_for(shown)
        colours += [(0, 0, 0)] * (256 - len(colours))
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
        cache = {}
        stride = (size + 3) // 4 * 4
        colour = bytearray()
        for row in reversed(rows):
            line = bytearray(stride)
            for x, px in enumerate(row):
                line[x] = nearest(colours, px[:3], cache) if px[3] >= 128 else 0
            colour += line
        colour = bytes(colour)
        mask = and_mask(rows, lambda px: px[3] < 128)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + palette + colour + mask


def write_ico(path, images):
    directory, offset = b"", 6 + 16 * len(images)
    for size, bits, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(data),
                                 offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + directory)
        for _, _, data in images:
            f.write(data)


def generate(out_root):
    work = tempfile.mkdtemp(prefix="velmora-icons.")
    try:
        pngs = {}
        for size in sorted(set(THEME_SIZES) | {s for s, _ in ICO_IMAGES}):
            pngs[size] = os.path.join(work, f"{size}.png")
            render(size, pngs[size])
        for size in THEME_SIZES:
            target = os.path.join(out_root, "icons", "hicolor", f"{size}x{size}", "apps",
                                  "velmora.png")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(pngs[size], target)
        images = [(size, bits, bitmap(read_png_rgba(pngs[size]), bits))
                  for size, bits in ICO_IMAGES]
        write_ico(os.path.join(out_root, "velmora.ico"), images)
    finally:
        shutil.rmtree(work)


def generated_files(out_root):
    files = [os.path.join("icons", "hicolor", f"{s}x{s}", "apps", "velmora.png")
             for s in THEME_SIZES]
    return files + ["velmora.ico"]


def main():
    if sys.argv[1:] == ["--check"]:
        out = tempfile.mkdtemp(prefix="velmora-icons-check.")
        try:
            generate(out)
            stale = []
            for name in generated_files(out):
                committed = os.path.join(ROOT, "resources", name)
                with open(os.path.join(out, name), "rb") as a:
                    fresh = a.read()
                if not os.path.exists(committed) or open(committed, "rb").read() != fresh:
                    stale.append(name)
            if stale:
                print("render-icons: out of date: " + ", ".join(stale), file=sys.stderr)
                return 1
            return 0
        finally:
            shutil.rmtree(out)
    if sys.argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    generate(os.path.join(ROOT, "resources"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
