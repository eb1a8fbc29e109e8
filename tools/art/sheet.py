#!/usr/bin/python3
"""Composes a contact sheet of every image, for review (not committed).

    tools/art/sheet.py [OUT.png] [NAME-PREFIX ...]
"""

import glob
import os
import sys

import syspython  # noqa: E402

syspython.ensure("PIL")

from PIL import Image, ImageDraw

import artlib as a


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(a.REPO, "build", "art-sheet.png")
    prefixes = sys.argv[2:]
    paths = sorted(glob.glob(os.path.join(a.IMAGES, "*.png")))
    if prefixes:
        paths = [p for p in paths if os.path.basename(p).startswith(tuple(prefixes))]
    label = a.font("sans-bold", 13)
    width, pad, x, y, row_h = 1500, 14, 14, 14, 0
    placed = []
    for p in paths:
        img = Image.open(p).convert("RGBA")
        if img.width > 700:
            img = img.resize((700, round(img.height * 700 / img.width)), Image.LANCZOS)
        text = f"{os.path.basename(p)} {img.width}x{img.height}"
        tile_w, tile_h = max(img.width, round(label.getlength(text)) + 40), img.height + 22
        if x + tile_w > width:
            x, y, row_h = pad, y + row_h + pad, 0
        placed.append((img, os.path.basename(p), os.path.getsize(p), x, y))
        x += tile_w + pad
        row_h = max(row_h, tile_h)
    sheet = Image.new("RGBA", (width, y + row_h + pad), a.rgba(a.NAVY))
    d = ImageDraw.Draw(sheet)
    for img, name, size, x, y in placed:
        d.rectangle((x - 1, y - 1, x + img.width, y + img.height), outline=(70, 86, 110))
        sheet.alpha_composite(img, (x, y))
        d.text((x, y + img.height + 4), f"{name} {img.width}x{img.height} {size // 1024 or size}{'K' if size >= 1024 else 'B'}", font=label, fill=(200, 210, 225))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    sheet.convert("RGB").save(out)
    print(out)


if __name__ == "__main__":
    main()
