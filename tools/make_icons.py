#!/usr/bin/python3
"""Draws the application icon: app/icons/corvane.svg and the PNG sizes.

One geometry on a 256-unit square feeds both the SVG and the PNGs (drawn
4x larger with Pillow and scaled down for smooth edges).
usage: python3 tools/make_icons.py   (from the repository root)
"""
import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), "..", "app", "icons")
SIZES = [16, 24, 32, 48, 64, 128, 256]

BACK = "#1f3a5f"
RING = "#f0a830"
PAGE = "#f4f1e8"
LINE = "#1f3a5f"

RADIUS = 44                       # corner radius of the background
CX, CY, R, W = 128, 128, 86, 30   # the ring: centre, mid radius, width
GAP = 50                          # opening of the ring, degrees each side of 0
PAGE_BOX = (92, 84, 164, 172)     # the archived page
LINES = [(104, 108, 152), (104, 124, 152), (104, 140, 140), (104, 156, 146)]


def svg():
    a0, a1 = math.radians(GAP), math.radians(360 - GAP)
    x0, y0 = CX + R * math.cos(a0), CY - R * math.sin(a0)
    x1, y1 = CX + R * math.cos(a1), CY - R * math.sin(a1)
    px0, py0, px1, py1 = PAGE_BOX
    lines = "\n".join(
        f'  <rect x="{x}" y="{y - 3}" width="{e - x}" height="6" rx="3" fill="{LINE}"/>' for x, y, e in LINES)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <rect width="256" height="256" rx="{RADIUS}" fill="{BACK}"/>
  <path d="M {x0:.2f} {y0:.2f} A {R} {R} 0 1 0 {x1:.2f} {y1:.2f}" fill="none" stroke="{RING}"
        stroke-width="{W}" stroke-linecap="round"/>
  <rect x="{px0}" y="{py0}" width="{px1 - px0}" height="{py1 - py0}" rx="6" fill="{PAGE}"/>
{lines}
</svg>
'''


def png(size):
    k = 4 * size / 256.0
    img = Image.new("RGBA", (4 * size, 4 * size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = lambda v: v * k
    d.rounded_rectangle([0, 0, s(256) - 1, s(256) - 1], radius=s(RADIUS), fill=BACK)
    box = [s(CX - R - W / 2), s(CY - R - W / 2), s(CX + R + W / 2), s(CY + R + W / 2)]
    # Pillow's angles run clockwise from 3 o'clock; the opening faces right.
    d.arc(box, start=GAP, end=360 - GAP, fill=RING, width=max(1, round(s(W))))
    for ang in (GAP, -GAP):
        a = math.radians(ang)
        x, y = CX + R * math.cos(a), CY + R * math.sin(a)
        d.ellipse([s(x - W / 2), s(y - W / 2), s(x + W / 2), s(y + W / 2)], fill=RING)
    px0, py0, px1, py1 = PAGE_BOX
    d.rounded_rectangle([s(px0), s(py0), s(px1), s(py1)], radius=s(6), fill=PAGE)
    for x, y, e in LINES:
        d.rounded_rectangle([s(x), s(y - 3), s(e), s(y + 3)], radius=s(3), fill=LINE)
    return img.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "corvane.svg"), "w") as f:
        f.write(svg())
    for size in SIZES:
        png(size).save(os.path.join(OUT, f"corvane-{size}.png"))


if __name__ == "__main__":
    main()
