#!/usr/bin/python3
"""Draws the news banners of the demo's notice document (460 x 240, the size the page shows).

Each is a scene of the game's world with its headline, in the page's look: night blue, gold
lettering with a dark rim, the warm red of the main button for the tag.

- season.png: the new season, a keep on its hill under an ember sky, beacons burning;
- event.png: the harvest festival, lanterns over the fields at sunset;
- chapter.png: the new story chapter, a drowned abbey in the moonlit water.

    tools/art/banners.py [OUT_DIR]      (default tools/demo-banners)
"""

import math
import os
import random
import sys

import syspython  # noqa: E402

syspython.ensure("PIL")

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import artlib as a

SIZE = W, H = 460, 240
OUT = os.path.join(a.REPO, "tools", "demo-banners")


def sky(stops):
    return a.vertical_gradient(SIZE, stops)


def layer(mask, color):
    return a.fill(mask, color)


def glow(img, cx, cy, radius, color, strength):
    spot = a.blur(a.ellipse_mask(SIZE, (cx - radius, cy - radius, cx + radius, cy + radius)), radius * 0.6)
    img.alpha_composite(a.fill(spot.point(lambda v: round(v * strength)), color))


def ridge_points(rng, base, amplitude, step=6, roughness=0.55):
    """A skyline from left to right as polygon points closed along the bottom."""
    phases = [rng.uniform(0, 2 * math.pi) for _ in range(5)]
    pts = []
    for x in range(-step, W + 2 * step, step):
        y = base
        amp, freq = amplitude, 1.3 / W
        for p in phases:
            y += amp * math.sin(2 * math.pi * freq * x + p)
            amp *= roughness
            freq *= 2.3
        pts.append((x, y))
    return pts + [(W + 2 * step, H), (-step, H)]


def pines(rng, pts, count, height, skip=None):
    """Pine silhouettes standing on a skyline."""
    mask = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(mask)
    line = pts[:-2]
    for _ in range(count):
        i = rng.randrange(len(line) - 1)
        x = line[i][0] + rng.uniform(0, line[i + 1][0] - line[i][0])
        if skip and skip[0] <= x <= skip[1]:
            continue
        y = line[i][1] + 2
        h = rng.uniform(*height)
        half = h * 0.28
        for tier in range(3):
            top = y - h + tier * h * 0.22
            width = half * (0.55 + 0.25 * tier)
            d.polygon([(x, top), (x + width, top + h * 0.42), (x - width, top + h * 0.42)], fill=255)
        d.rectangle((x - 0.6, y - h * 0.15, x + 0.6, y), fill=255)
    return mask


def embers(img, rng, count, area, color=a.EMBER):
    x0, y0, x1, y1 = area
    dots = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(dots)
    for _ in range(count):
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        r = rng.uniform(0.5, 1.4)
        d.ellipse((x - r, y - r, x + r, y + r), fill=rng.randrange(120, 256))
    img.alpha_composite(a.fill(a.blur(a.grow(dots, 1), 2.5).point(lambda v: round(v * 0.8)), color))
    img.alpha_composite(a.fill(dots, a.GOLD_PALE))


def stars(img, rng, count, bottom):
    dots = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(dots)
    for _ in range(count):
        x, y = rng.uniform(0, W), rng.uniform(0, 1) ** 1.5 * bottom
        r = rng.choice((0.4, 0.5, 0.7, 1.0))
        d.ellipse((x - r, y - r, x + r, y + r), fill=rng.randrange(60, 230))
    img.alpha_composite(a.fill(dots, (225, 232, 255)))


def reading_shade(img, width=0.62):
    """Darkens the left and the foot, where the headline sits, as the page does behind its text."""
    side = a.horizontal_gradient(SIZE, [(0.0, (6, 9, 18, 215)), (width * 0.6, (6, 9, 18, 150)), (width, (6, 9, 18, 0)), (1.0, (6, 9, 18, 0))])
    foot = a.vertical_gradient(SIZE, [(0.0, (0, 0, 0, 0)), (0.55, (0, 0, 0, 0)), (1.0, (4, 6, 12, 170))])
    img.alpha_composite(side)
    img.alpha_composite(foot)


def tag(img, text, xy=(30, 18)):
    """The red tag of the banner's kind, as the main button is red."""
    f = a.font("sans-black", 11)
    x, y = xy
    w = f.getlength(text) + 2 * 9
    box = (x, y, x + w, y + 20)
    shadow = a.blur(a.rounded_mask(SIZE, (x, y + 2, x + w, y + 22), 3), 2)
    img.alpha_composite(a.fill(shadow, (0, 0, 0, 150)))
    img.alpha_composite(a.paint(a.rounded_mask(SIZE, box, 3), a.vertical_gradient(SIZE, [(0.0, (222, 88, 60)), (0.12, (222, 88, 60)), (0.16, a.RED), (1.0, a.RED_DARK)])))
    rim = a.outline_of(a.rounded_mask(SIZE, box, 3), 1)
    img.alpha_composite(a.fill(rim.point(lambda v: round(v * 0.7)), a.GOLD_SOFT))
    label = a.text_mask(SIZE, text, f, (x + w / 2, y + 10.5), anchor="mm", spacing=1)
    img.alpha_composite(a.fill(label, (255, 246, 226)))


def headline(img, lines, sub, top):
    """Gold lettering over the reading shade, with a fine rule and the line below it. It keeps
    clear of the carousel's arrow strip on the left."""
    x = 30
    y = top
    for text, size in lines:
        f = a.font("garamond-bold", size)
        while a.text_box(a.text_mask(SIZE, text, f, (x, y), anchor="ls", spacing=1))[2] > W - 140 and size > 14:
            size -= 1
            f = a.font("garamond-bold", size)
        mask = a.text_mask(SIZE, text, f, (x, y), anchor="ls", spacing=1)
        box = a.text_box(mask)
        fire = a.gradient_in_box(SIZE, box, [(0.0, a.GOLD_PALE), (0.35, a.GOLD_PALE), (0.6, a.GOLD), (1.0, (214, 120, 40))])
        img.alpha_composite(a.metal_text(mask, fire, outline=(30, 14, 6), outline_px=2, glow_alpha=0.35, glow_px=6, shadow_px=2))
        y += round(size * 1.08)
    rule = a.horizontal_gradient((170, 1), [(0.0, a.rgba(a.GOLD, 230)), (0.7, a.rgba(a.GOLD, 160)), (1.0, a.rgba(a.GOLD, 0))])
    img.alpha_composite(rule, (x, y - round(lines[-1][1] * 0.62)))
    f = a.font("garamond", 15)
    mask = a.text_mask(SIZE, sub, f, (x, y - round(lines[-1][1] * 0.62) + 19), anchor="ls")
    img.alpha_composite(a.fill(a.blur(a.grow(mask, 1), 2), (0, 0, 0, 190)))
    img.alpha_composite(a.fill(mask, (246, 232, 205)))


def keep_mask(cx, base):
    """A keep of three towers on its hill, seen from afar."""
    mask = Image.new("L", (W * 4, H * 4), 0)
    d = ImageDraw.Draw(mask)
    k = 4

    def rect(x0, y0, x1, y1):
        d.rectangle(((cx + x0) * k, (base + y0) * k, (cx + x1) * k, (base + y1) * k), fill=255)

    def roof(x, half, y, height):
        d.polygon([((cx + x - half) * k, (base + y) * k), ((cx + x) * k, (base + y - height) * k), ((cx + x + half) * k, (base + y) * k)], fill=255)

    rect(-46, -40, 46, 4)
    for x in range(-46, 46, 6):
        rect(x, -44, x + 3, -40)
    rect(-34, -70, -20, 4)
    roof(-27, 10, -70, 20)
    rect(14, -64, 27, 4)
    roof(20.5, 9, -64, 17)
    rect(-9, -92, 9, 4)
    roof(0, 12, -92, 30)
    rect(-0.6, -134, 0.6, -120)
    d.polygon([(cx * k, (base - 133) * k), ((cx + 9) * k, (base - 130) * k), (cx * k, (base - 127) * k)], fill=255)
    return mask.resize(SIZE, Image.LANCZOS)


def draw_season():
    rng = random.Random(4101)
    img = sky([(0.0, (8, 12, 26)), (0.45, (30, 34, 58)), (0.72, (110, 52, 38)), (0.86, (196, 96, 44)), (1.0, (90, 36, 24))])
    stars(img, rng, 90, 120)
    glow(img, 330, 196, 150, (255, 120, 50), 0.45)
    moon = a.ellipse_mask(SIZE, (356, 26, 384, 54))
    glow(img, 370, 40, 40, (200, 210, 240), 0.35)
    img.alpha_composite(a.fill(moon, (240, 234, 214)))
    far = ridge_points(rng, 176, 14)
    img.alpha_composite(layer(a.polygon_mask(SIZE, far), (44, 34, 52)))
    hill = [(x, min(y, 150 + 0.006 * (x - 330) ** 2)) for x, y in ridge_points(rng, 196, 10)]
    img.alpha_composite(layer(a.polygon_mask(SIZE, hill), (22, 20, 32)))
    keep = keep_mask(330, 146)
    img.alpha_composite(layer(keep, (18, 17, 28)))
    win = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(win)
    for x, y in ((327, 70), (331, 88), (302, 98), (349, 104), (318, 122), (340, 126), (296, 128)):
        d.rectangle((x, y, x + 1.6, y + 3), fill=255)
    img.alpha_composite(a.fill(a.blur(a.grow(win, 1), 2.5), (255, 150, 60, 200)))
    img.alpha_composite(a.fill(win, (255, 200, 110)))
    # beacons on the far ridge
    for x in (214, 420, 446):
        y = next(py for px, py in far if px >= x) - 1
        glow(img, x, y - 3, 14, (255, 140, 50), 0.9)
        flame = a.polygon_mask(SIZE, [(x - 2.5, y), (x, y - 9), (x + 2.5, y)])
        img.alpha_composite(a.fill(flame, (255, 214, 120)))
    near = ridge_points(rng, 222, 9)
    img.alpha_composite(layer(a.polygon_mask(SIZE, near), (9, 9, 16)))
    img.alpha_composite(layer(pines(rng, near, 60, (10, 26)), (9, 9, 16)))
    embers(img, rng, 70, (180, 60, 460, 230))
    reading_shade(img)
    tag(img, "NEW SEASON")
    headline(img, [("THE EMBER", 38), ("SEASON", 38)], "Season 3 is live: light the beacons", 118)
    return img


def lantern(img, x, y, r, color):
    glow(img, x, y, r * 4, (255, 150, 60), 0.55)
    body = a.ellipse_mask(SIZE, (x - r, y - r * 1.25, x + r, y + r * 1.25))
    img.alpha_composite(a.paint(body, a.gradient_in_box(SIZE, (0, int(y - r * 1.25), W, int(y + r * 1.25) + 1), [(0.0, (255, 226, 150)), (0.5, color), (1.0, (150, 40, 24))])))
    caps = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(caps)
    d.rectangle((x - r * 0.5, y - r * 1.4, x + r * 0.5, y - r * 1.15), fill=255)
    d.rectangle((x - r * 0.5, y + r * 1.15, x + r * 0.5, y + r * 1.4), fill=255)
    img.alpha_composite(a.fill(caps, (40, 20, 10)))


def draw_event():
    rng = random.Random(5202)
    img = sky([(0.0, (42, 30, 70)), (0.35, (140, 62, 78)), (0.62, (236, 132, 62)), (0.78, (255, 196, 104)), (1.0, (255, 214, 140))])
    glow(img, 352, 150, 120, (255, 220, 140), 0.7)
    sun = a.ellipse_mask(SIZE, (324, 122, 380, 178))
    img.alpha_composite(a.fill(sun, (255, 236, 190)))
    # thin clouds across the sun
    cloud = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(cloud)
    for x, y, w in ((268, 112, 110), (352, 134, 110)):
        d.rounded_rectangle((x, y, x + w, y + 3), 2, fill=150)
    img.alpha_composite(a.fill(a.blur(cloud, 3), (150, 70, 90, 150)))
    far = ridge_points(rng, 170, 8)
    img.alpha_composite(layer(a.polygon_mask(SIZE, far), (120, 64, 70)))
    # fields in rows of warm gold, nearer rows darker
    for i, (base, color) in enumerate(((186, (176, 108, 52)), (202, (140, 80, 36)), (220, (96, 52, 26)))):
        pts = ridge_points(rng, base, 6 - i, step=8)
        field = a.polygon_mask(SIZE, pts)
        img.alpha_composite(layer(field, color))
        furrows = Image.new("L", SIZE, 0)
        fd = ImageDraw.Draw(furrows)
        for x in range(-40, W + 40, 9):
            fd.line((x, base + 4, x + 30 - i * 10, H), fill=60, width=1)
        img.alpha_composite(a.fill(ImageChops.multiply(furrows, field), (60, 30, 12)))
    # a windmill on the far field
    mill = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(mill)
    mx, my = 412, 176
    d.polygon([(mx - 6, my + 6), (mx - 3.5, my - 24), (mx + 3.5, my - 24), (mx + 6, my + 6)], fill=255)
    d.polygon([(mx - 5, my - 24), (mx, my - 31), (mx + 5, my - 24)], fill=255)
    for k in range(4):
        ang = math.radians(20 + 90 * k)
        ex, ey = mx + 26 * math.cos(ang), my - 26 + 26 * math.sin(ang)
        d.line((mx, my - 26, ex, ey), fill=255, width=2)
        px, py = -math.sin(ang) * 4, math.cos(ang) * 4
        d.polygon([(mx + (ex - mx) * 0.3, my - 26 + (ey - my + 26) * 0.3), (ex, ey), (ex + px, ey + py), (mx + (ex - mx) * 0.3 + px, my - 26 + (ey - my + 26) * 0.3 + py)], fill=200)
    img.alpha_composite(a.fill(mill, (60, 28, 30)))
    # sheaves standing in the near field
    sheaves = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(sheaves)
    bands = Image.new("L", SIZE, 0)
    b = ImageDraw.Draw(bands)
    for x in (214, 266, 322, 376, 432):
        y = 226 + rng.uniform(-3, 3)
        d.polygon([(x - 8, y), (x - 3, y - 11), (x - 6, y - 19), (x, y - 24), (x + 6, y - 19), (x + 3, y - 11), (x + 8, y)], fill=255)
        b.rectangle((x - 3.5, y - 12, x + 3.5, y - 10), fill=255)
    img.alpha_composite(a.paint(sheaves, a.vertical_gradient(SIZE, [(0.0, (240, 180, 90)), (0.85, (200, 130, 60)), (1.0, (120, 66, 30))])))
    img.alpha_composite(a.fill(bands, (110, 52, 24)))
    # a string of lanterns across the top
    string = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(string)
    pts = [(x, 10 + 16 * math.sin(math.pi * x / W)) for x in range(0, W + 1, 4)]
    d.line(pts, fill=200, width=1)
    img.alpha_composite(a.fill(string, (40, 20, 20)))
    for i, x in enumerate(range(150, W, 44)):
        y = 10 + 16 * math.sin(math.pi * x / W) + 8
        lantern(img, x, y, 5.5, (236, 82, 46) if i % 2 == 0 else (240, 150, 50))
    embers(img, rng, 30, (160, 30, 460, 140), color=(255, 200, 120))
    reading_shade(img, width=0.58)
    tag(img, "LIMITED EVENT")
    headline(img, [("HARVEST", 38), ("FESTIVAL", 38)], "Double rewards, July 20 to August 10", 118)
    return img


def abbey_mask(dx=58):
    """A ruined abbey: a broken nave with pointed windows and its bell tower."""
    k = 4
    mask = Image.new("L", (W * k, H * k), 0)
    holes = Image.new("L", (W * k, H * k), 0)
    d, h = ImageDraw.Draw(mask), ImageDraw.Draw(holes)
    base = 168

    def P(pts):
        return [((x + dx) * k, y * k) for x, y in pts]

    # nave with a broken roof line
    d.polygon(P([(250, base), (250, 118), (290, 96), (318, 112), (330, 104), (345, 122), (372, 108), (372, base)]), fill=255)
    # the tower
    d.polygon(P([(376, base), (376, 72), (381, 64), (386, 54), (391, 64), (396, 72), (396, base)]), fill=255)
    d.polygon(P([(374, 74), (398, 74), (398, 70), (374, 70)]), fill=255)
    for x in (262, 286, 310, 334, 356):
        h.polygon(P([(x, 158), (x, 134), (x + 4, 126), (x + 8, 134), (x + 8, 158)]), fill=255)
    h.ellipse(P([(381, 84), (391, 94)]), fill=255)
    h.polygon(P([(382, 130), (382, 112), (386, 106), (390, 112), (390, 130)]), fill=255)
    mask = mask.resize(SIZE, Image.LANCZOS)
    holes = holes.resize(SIZE, Image.LANCZOS)
    return mask, holes


def draw_chapter():
    rng = random.Random(6303)
    horizon = 170
    img = sky([(0.0, (6, 12, 26)), (0.4, (18, 34, 58)), (0.7, (44, 74, 96)), (1.0, (44, 74, 96))])
    stars(img, rng, 120, 130)
    glow(img, 330, 48, 60, (180, 210, 240), 0.4)
    img.alpha_composite(a.fill(a.ellipse_mask(SIZE, (318, 36, 342, 60)), (236, 240, 232)))
    img.alpha_composite(a.fill(a.ellipse_mask(SIZE, (324, 34, 348, 58)), (18, 34, 58, 150)))
    far = ridge_points(rng, 150, 10)
    img.alpha_composite(layer(a.polygon_mask(SIZE, far), (26, 44, 66)))
    abbey, holes = abbey_mask()
    img.alpha_composite(layer(abbey, (10, 18, 30)))
    lit = ImageChops.multiply(abbey, holes)
    img.alpha_composite(a.fill(a.blur(a.grow(lit, 1), 3), (120, 210, 230, 200)))
    img.alpha_composite(a.fill(lit, (190, 240, 250)))
    # the water: the scene above the horizon mirrored, darkened and broken into ripples
    above = img.crop((0, horizon - (H - horizon), W, horizon)).transpose(Image.FLIP_TOP_BOTTOM)
    ripples = Image.new("RGBA", above.size)
    for y in range(above.size[1]):
        shift = round(2.2 * math.sin(y * 0.9) + 1.2 * math.sin(y * 0.37 + 1))
        ripples.paste(above.crop((0, y, W, y + 1)), (shift, y))
    water = ripples.filter(ImageFilter.GaussianBlur(0.8))
    water.alpha_composite(Image.new("RGBA", water.size, (6, 16, 28, 120)))
    img.alpha_composite(water, (0, horizon))
    # the moon's road on the water
    road = Image.new("L", SIZE, 0)
    d = ImageDraw.Draw(road)
    for y in range(horizon + 2, H, 3):
        half = 3 + (y - horizon) * 0.25 + rng.uniform(-2, 2)
        d.line((330 - half, y, 330 + half, y), fill=rng.randrange(80, 200), width=1)
    img.alpha_composite(a.fill(a.blur(road, 0.6), (200, 224, 240)))
    # mist along the water line
    mist = a.blur(a.rounded_mask(SIZE, (150, horizon - 8, W + 20, horizon + 6), 6), 6)
    img.alpha_composite(a.fill(mist, (160, 190, 210, 90)))
    reading_shade(img)
    tag(img, "STORY")
    headline(img, [("CHAPTER IV", 22), ("THE DROWNED ABBEY", 25)], "The story continues: out now", 128)
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    for name, draw in (("season", draw_season), ("event", draw_event), ("chapter", draw_chapter)):
        print(a.save_png(draw().convert("RGB"), f"{name}.png", folder=out))


if __name__ == "__main__":
    main()
