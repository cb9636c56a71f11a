#!/usr/bin/env python3
"""Draws the demo's HUD atlases and writes their configuration source.

  python3 scripts/make_hud_atlases.py [OUT_DIR]

OUT_DIR defaults to demo/Assets/ArtAssets/HudAssets/Texture/Atlas. Writes:
  hud_main.png        digits 0-9 and signs (red, green, gold) and bar pieces, colour only
  hud_main_alpha.png  the alpha companion of hud_main (alpha in the red channel)
  hud_icons.png       icons and the talk bubble, alpha in the image itself
  assets_all.atlas.json  the sprite rectangles (pixels, y counted from the top)
`emberlyn pack` turns the .atlas.json into the binary assets_all.bytes. Only the standard library.
"""
import json
import os
import struct
import sys
import zlib

# 5 x 7 glyphs, "#" = ink.
GLYPHS = {
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    "+": ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    "-": ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
}
SCALE = 3
CELL_W, CELL_H = 5 * SCALE + 2, 7 * SCALE + 2  # one pixel of outline on each side


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]  # rows top first

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, c)

    def disc(self, cx, cy, r, c):
        for yy in range(int(cy - r), int(cy + r) + 1):
            for xx in range(int(cx - r), int(cx + r) + 1):
                if (xx + 0.5 - cx) ** 2 + (yy + 0.5 - cy) ** 2 <= r * r:
                    self.put(xx, yy, c)

    def png(self, path, mode="RGBA"):
        raw = bytearray()
        for row in self.px:
            raw.append(0)
            for p in row:
                raw.extend(p if mode == "RGBA" else p[:3])
        ctype = 6 if mode == "RGBA" else 2

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        with open(path + ".tmp", "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, ctype, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))
        os.replace(path + ".tmp", path)


def glyph_mask(ch):
    """Coverage of one outlined glyph cell: 2 = ink, 1 = outline, 0 = empty."""
    m = [[0] * CELL_W for _ in range(CELL_H)]
    rows = GLYPHS[ch]
    for gy, row in enumerate(rows):
        for gx, c in enumerate(row):
            if c != "#":
                continue
            for sy in range(SCALE):
                for sx in range(SCALE):
                    m[1 + gy * SCALE + sy][1 + gx * SCALE + sx] = 2
    for y in range(CELL_H):
        for x in range(CELL_W):
            if m[y][x] == 0 and any(
                0 <= y + dy < CELL_H and 0 <= x + dx < CELL_W and m[y + dy][x + dx] == 2
                for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                m[y][x] = 1
    return m


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo/Assets/ArtAssets/HudAssets/Texture/Atlas")
    os.makedirs(out, exist_ok=True)
    sprites = []

    # hud_main: colour in the image, alpha in the companion's red channel.
    main = Image(256, 128)
    alpha = Image(256, 128)
    for y in range(main.h):
        for x in range(main.w):
            main.put(x, y, (0, 0, 0, 255))
            alpha.put(x, y, (0, 0, 0, 255))
    palettes = [("red", (235, 40, 30)), ("green", (40, 210, 70)), ("gold", (250, 200, 40))]
    chars = "0123456789+-"
    for row, (pname, ink) in enumerate(palettes):
        for i, ch in enumerate(chars):
            x0, y0 = i * (CELL_W + 1), row * (CELL_H + 1)
            m = glyph_mask(ch)
            for y in range(CELL_H):
                for x in range(CELL_W):
                    if m[y][x] == 2:
                        shade = 1.0 - 0.35 * y / CELL_H  # a little darker towards the bottom
                        main.put(x0 + x, y0 + y, tuple(int(c * shade) for c in ink) + (255,))
                        alpha.put(x0 + x, y0 + y, (255, 255, 255, 255))
                    elif m[y][x] == 1:
                        main.put(x0 + x, y0 + y, (20, 10, 10, 255))
                        alpha.put(x0 + x, y0 + y, (200, 200, 200, 255))
            sprites.append({"name": "num_%s_%s" % (pname, ch), "atlas": "hud_main", "rect": [x0, y0, CELL_W, CELL_H]})
    # Bar pieces: a dark frame with a 2-pixel border (nine-slice) and three fills.
    by = 3 * (CELL_H + 1) + 2
    main.rect(0, by, 64, 12, (30, 24, 20, 255))
    main.rect(2, by + 2, 60, 8, (70, 60, 50, 255))
    alpha.rect(0, by, 64, 12, (230, 230, 230, 255))
    alpha.rect(2, by + 2, 60, 8, (160, 160, 160, 255))
    sprites.append({"name": "bar_bg", "atlas": "hud_main", "rect": [0, by, 64, 12], "inner": [2, by + 2, 60, 8]})
    for i, (name, col) in enumerate([("bar_red", (220, 40, 40)), ("bar_green", (60, 200, 60)),
                                     ("bar_blue", (50, 110, 230))]):
        x0 = 70 + i * 62
        for y in range(8):
            light = 1.15 - 0.5 * y / 8  # lighter on top
            main.rect(x0, by + 2 + y, 60, 1, tuple(min(255, int(c * light)) for c in col) + (255,))
        alpha.rect(x0, by + 2, 60, 8, (255, 255, 255, 255))
        sprites.append({"name": name, "atlas": "hud_main", "rect": [x0, by + 2, 60, 8]})
    main.png(os.path.join(out, "hud_main.png"), "RGB")
    alpha.png(os.path.join(out, "hud_main_alpha.png"), "RGB")

    # hud_icons: straight alpha in the image.
    icons = Image(128, 64)
    # team flag: a pole and a blue pennant
    icons.rect(2, 2, 2, 28, (200, 200, 200, 255))
    for y in range(12):
        icons.rect(4, 3 + y, 22 - abs(6 - y) * 2, 1, (60, 120, 240, 255))
    sprites.append({"name": "icon_team", "atlas": "hud_icons", "rect": [0, 0, 30, 30]})
    # PK flag: crossed red bars on a dark disc
    icons.disc(47, 15, 14, (40, 20, 20, 230))
    for t in range(-10, 11):
        icons.rect(47 + t - 1, 15 + t - 1, 3, 3, (240, 50, 40, 255))
        icons.rect(47 + t - 1, 15 - t - 1, 3, 3, (240, 50, 40, 255))
    sprites.append({"name": "icon_pk", "atlas": "hud_icons", "rect": [32, 0, 30, 30]})
    # mission: a gold "!" on a brown disc
    icons.disc(79, 15, 14, (120, 70, 20, 240))
    icons.rect(77, 5, 5, 14, (255, 215, 60, 255))
    icons.rect(77, 22, 5, 4, (255, 215, 60, 255))
    sprites.append({"name": "icon_mission", "atlas": "hud_icons", "rect": [64, 0, 30, 30]})
    # star: a yellow diamond star
    for y in range(30):
        half = 14 - abs(15 - y)
        icons.rect(111 - half, y, 2 * half + 1, 1, (255, 230, 80, 255))
    for x in range(30):
        half = 5 - abs(15 - x) // 3 if abs(15 - x) < 15 else 0
        icons.rect(96 + x, 15 - max(0, half), 1, 2 * max(0, half) + 1, (255, 230, 80, 255))
    sprites.append({"name": "icon_star", "atlas": "hud_icons", "rect": [96, 0, 30, 30]})
    # talk bubble background: a rounded light box with a 6-pixel border (nine-slice)
    for y in range(32, 64):
        for x in range(0, 32):
            dx = max(0, 5 - x, x - 26)
            dy = max(0, 37 - y, y - 58)
            if dx * dx + dy * dy <= 25:
                edge = x < 2 or x > 29 or y < 34 or y > 61
                icons.put(x, y, (60, 50, 40, 255) if edge else (250, 245, 225, 235))
    sprites.append({"name": "talk_bk", "atlas": "hud_icons", "rect": [0, 32, 32, 32], "inner": [6, 38, 20, 20]})
    # crit head: an orange burst
    for r in range(14, 0, -2):
        icons.disc(55, 48, r, (255, 120 + r * 8, 30, 255 if r < 14 else 160))
    sprites.append({"name": "head_crit", "atlas": "hud_icons", "rect": [40, 33, 30, 30]})
    icons.png(os.path.join(out, "hud_icons.png"), "RGBA")

    cfg = {
        "saveCount": 1,
        "atlases": [
            {"name": "hud_main", "id": 1, "shader": "Unlit/Transparent Colored MainAlpha"},
            {"name": "hud_icons", "id": 2, "shader": "Unlit/Transparent Colored"},
        ],
        "sprites": [dict(s, id=i + 1) for i, s in enumerate(sprites)],
    }
    with open(os.path.join(out, "assets_all.atlas.json"), "w") as f:
        json.dump(cfg, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
