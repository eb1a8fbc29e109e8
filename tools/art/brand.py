#!/usr/bin/python3
"""Draws the game's logos (one per script) and the title art of each language."""

import syspython  # noqa: E402

syspython.ensure("PIL")

from PIL import Image

import artlib as a

# The game's name in each logo's script.
LOGO_NAMES = {
    "en": None,  # Latin lettering only
    "zh": "维尔边境",
    "tw": "維爾邊境",
    "jp": "ヴェルマーチ",
    "ko": "벨마치",
}

# Title art: the season's headline and its line below, in each language.
TITLES = {
    "en": ("The Ember Crown", "Light the beacons. Hold the March."),
    "zh": ("余烬王冠", "点燃烽火，守护边境"),
    "tw": ("餘燼王冠", "點燃烽火，守護邊境"),
    "jp": ("残り火の王冠", "烽火を灯し、辺境を守れ"),
    "ko": ("잿불의 왕관", "봉화를 밝히고 변경을 지켜라"),
    "es": ("La Corona de Ascuas", "Enciende las almenaras. Defiende la Marca."),
    "fr": ("La Couronne de Braise", "Allumez les feux. Tenez la Marche."),
    "th": ("มงกุฎถ่านเพลิง", "จุดไฟสัญญาณ ปกป้องแดนชายขอบ"),
    "id": ("Mahkota Bara", "Nyalakan suar. Jaga perbatasan."),
    "de": ("Die Glutkrone", "Entzündet die Feuer. Haltet die Mark."),
}

LOGO_SIZE = (600, 220)  # shown 300 px wide
TITLE_SIZE = (680, 262)
TITLE_DROP = 32  # room for the crown above the headline


def fit_font(make, text, max_w, start, spacing=0, minimum=20):
    size = start
    while size > minimum:
        f = make(size)
        w = sum(f.getlength(c) for c in text) + spacing * (len(text) - 1) if spacing else f.getlength(text)
        if w <= max_w:
            return f
        size -= 2
    return make(minimum)


def ornament_line(size, y, half_width, color, diamond=7, thickness=2):
    """A horizontal rule fading out to both ends with a diamond in the middle."""
    w, h = size
    cx = w / 2
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    rule = a.horizontal_gradient(
        (int(2 * half_width), thickness),
        [(0.0, a.rgba(color, 0)), (0.35, a.rgba(color, 230)), (0.65, a.rgba(color, 230)), (1.0, a.rgba(color, 0))],
    )
    layer.alpha_composite(rule, (int(cx - half_width), int(y - thickness / 2)))
    gem = a.polygon_mask(size, [(cx, y - diamond), (cx + diamond, y), (cx, y + diamond), (cx - diamond, y)])
    clear = a.grow(gem, 3)
    layer.putalpha(a.ImageChops.subtract(layer.getchannel("A"), clear))
    layer.alpha_composite(a.fill(gem, color))
    for dx in (-1, 1):
        dot = a.ellipse_mask(size, (cx + dx * (diamond + 12) - 2.5, y - 2.5, cx + dx * (diamond + 12) + 2.5, y + 2.5))
        layer.putalpha(a.ImageChops.subtract(layer.getchannel("A"), a.grow(dot, 2)))
        layer.alpha_composite(a.fill(dot, color))
    return layer


def diamond_mask(size, cx, cy, r):
    return a.polygon_mask(size, [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)])


def star_mask(size, cx, cy, r_out, r_in, points=4):
    import math

    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        ang = math.pi * i / points - math.pi / 2
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return a.polygon_mask(size, pts)


def latin_name_mask(size, xy, max_w, start=104):
    f = fit_font(lambda s: a.font("garamond-bold", s), "VELLMARCH", max_w, start, spacing=4)
    return a.text_mask(size, "VELLMARCH", f, xy, anchor="ms", spacing=4)


def draw_logo(lang):
    w, h = LOGO_SIZE
    img = Image.new("RGBA", LOGO_SIZE, (0, 0, 0, 0))
    name = LOGO_NAMES[lang]
    gold = a.gold_fill(LOGO_SIZE)
    if name is None:
        mask = latin_name_mask(LOGO_SIZE, (w / 2, 132), 540)
        img.alpha_composite(a.metal_text(mask, gold, outline_px=3, glow_px=12))
        img.alpha_composite(ornament_line(LOGO_SIZE, 166, 200, a.GOLD))
    else:
        f = fit_font(lambda s: a.cjk_font(lang, s), name, 520, 108)
        mask = a.text_mask(LOGO_SIZE, name, f, (w / 2, 118), anchor="ms")
        img.alpha_composite(a.metal_text(mask, gold, outline_px=3, glow_px=12))
        img.alpha_composite(ornament_line(LOGO_SIZE, 146, 210, a.GOLD))
        small = a.text_mask(LOGO_SIZE, "VELLMARCH", a.font("garamond-bold", 30), (w / 2, 192), anchor="ms", spacing=9)
        img.alpha_composite(a.metal_text(small, gold, outline_px=2, glow_alpha=0.3, glow_px=6, shadow_px=2))
    # a small four-point star crowning the name
    top = (mask.getbbox() or (0, 40, 0, 0))[1]
    star = star_mask(LOGO_SIZE, w / 2, top - 18, 13, 3.2)
    img.alpha_composite(a.fill(a.blur(a.grow(star, 2), 6), a.rgba(a.EMBER, 150)))
    img.alpha_composite(a.fill(star, a.GOLD_PALE))
    return img


def headline_font(lang, text, max_w):
    if lang in ("zh", "tw", "jp", "ko"):
        return fit_font(lambda s: a.cjk_font(lang, s), text, max_w, 96), 0
    if lang == "th":
        return fit_font(lambda s: a.font("serif-thai", s), text, max_w, 84), 0
    upper = text.upper()
    return fit_font(lambda s: a.font("garamond-bold", s), upper, max_w, 82, spacing=3), 3


def tagline_font(lang, text, max_w):
    if lang in ("zh", "tw", "jp", "ko"):
        return fit_font(lambda s: a.cjk_font(lang, s, weight="SemiBold" if lang != "ko" else "Bold"), text, max_w, 30)
    if lang == "th":
        return fit_font(lambda s: a.font("sans-thai", s), text, max_w, 30)
    return fit_font(lambda s: a.font("garamond", s), text, max_w, 32)


def crown_mask(size, cx, base_y):
    """The season's emblem: a band, five tines with pearls, a gem on the tallest."""

    def draw(d, k):
        P = lambda pts: [((cx + x) * k, (base_y + y) * k) for x, y in pts]
        d.rounded_rectangle(P([(-30, -7), (30, 0)])[0] + P([(30, 0)])[0], 2 * k, fill=255)
        # the body rises between the tines in shallow arches
        body = [(-30, -7), (-31, -14)]
        tips = [(-26, -22), (-13, -28), (0, -36), (13, -28), (26, -22)]
        for i, (tx, ty) in enumerate(tips):
            body.append((tx - 3.5, -12 - abs(tx) * 0.05))
            body.append((tx, ty))
            body.append((tx + 3.5, -12 - abs(tx) * 0.05))
            if i < len(tips) - 1:
                body.append(((tx + tips[i + 1][0]) / 2, -11))
        body += [(31, -14), (30, -7)]
        d.polygon(P(body), fill=255)
        for tx, ty in tips[:2] + tips[3:]:
            r = 3
            d.ellipse(P([(tx - r, ty - r - 1), (tx + r, ty + r - 1)])[0] + P([(tx + r, ty + r - 1)])[0], fill=255)
        # a diamond crowns the middle tine
        d.polygon(P([(0, -45), (4.5, -39), (0, -33), (-4.5, -39)]), fill=255)

    return a.draw_big(size, draw)


def draw_title(lang):
    w, h = TITLE_SIZE
    head, line = TITLES[lang]
    latin = lang not in ("zh", "tw", "jp", "ko", "th")
    shown_head = head.upper() if latin else head
    img = Image.new("RGBA", TITLE_SIZE, (0, 0, 0, 0))
    cx = w / 2
    # a low ember haze behind the lettering keeps it readable on the movie
    haze = a.blur(a.ellipse_mask(TITLE_SIZE, (70, 50 + TITLE_DROP, w - 70, 190 + TITLE_DROP)), 28).point(lambda v: round(v * 0.42))
    img.alpha_composite(a.fill(haze, (8, 10, 22)))

    d = TITLE_DROP
    hf, spacing = headline_font(lang, shown_head, 600)
    mask = a.text_mask(TITLE_SIZE, shown_head, hf, (cx, 118 + d), anchor="ms", spacing=spacing)
    fire = a.gradient_in_box(
        TITLE_SIZE,
        a.text_box(mask),
        [(0.0, a.GOLD_PALE), (0.25, a.GOLD_PALE), (0.55, a.GOLD), (0.85, a.EMBER), (1.0, (214, 84, 40))],
    )
    img.alpha_composite(a.metal_text(mask, fire, outline=(34, 14, 6), outline_px=3, glow=a.EMBER, glow_alpha=0.6, glow_px=14))
    img.alpha_composite(ornament_line(TITLE_SIZE, 146 + d, 250, a.GOLD, diamond=6))
    head_top = a.text_box(mask)[1]
    crown_base = head_top - 10
    crown = crown_mask(TITLE_SIZE, cx, crown_base)
    box = a.text_box(crown)
    shine = a.gradient_in_box(TITLE_SIZE, box, [(0.0, a.GOLD_PALE), (0.5, a.GOLD), (1.0, a.GOLD_DARK)])
    img.alpha_composite(a.metal_text(crown, shine, outline_px=2, glow_px=10, glow_alpha=0.6, shadow_px=2))
    for gx in (-15, 0, 15):
        gem = diamond_mask(TITLE_SIZE, cx + gx, crown_base - 3.5, 2.2)
        img.alpha_composite(a.fill(gem, a.RED))

    tf = tagline_font(lang, line, 600)
    tag = a.text_mask(TITLE_SIZE, line, tf, (cx, 190 + d), anchor="ms")
    shadow = a.blur(a.grow(tag, 2), 3)
    img.alpha_composite(a.fill(shadow, (0, 0, 0, 200)))
    img.alpha_composite(a.fill(tag, (246, 232, 205)))
    return img


def main():
    for lang in LOGO_NAMES:
        a.save_png(draw_logo(lang), f"app-logo-{lang}.png")
    for lang in TITLES:
        a.save_png(draw_title(lang), f"app-theme-title-{lang}.png")


if __name__ == "__main__":
    main()
