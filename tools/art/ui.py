#!/usr/bin/python3
"""Draws the controls of the bottom row, the header icons and the notice frame."""

import math

import syspython  # noqa: E402

syspython.ensure("PIL")

from PIL import Image, ImageChops, ImageDraw

import artlib as a

BUTTON = (247, 57)
FRAME = (315, 65)
MENU = (64, 57)

# Faces of the two button states: (top, middle, bottom, rim, highlight).
FACE_NORMAL = ((232, 98, 56), a.RED, (128, 34, 22), a.GOLD, (255, 200, 140))
FACE_WAITING = ((100, 108, 122), (72, 78, 90), (44, 48, 58), (150, 142, 118), (190, 196, 206))


def face(size, shape, colors):
    """A bevelled button face: body gradient, sheen, engraved rules and a double rim."""
    top, mid, bottom, rim_color, light = colors
    w, h = size
    body = a.vertical_gradient(size, [(0.0, top), (0.5, mid), (1.0, bottom)])
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    img.alpha_composite(a.paint(shape, body))
    # soft light across the upper half
    sheen = a.blur(a.ellipse_mask(size, (-w * 0.1, -h * 0.9, w * 1.1, h * 0.55)), 6)
    img.alpha_composite(a.fill(ImageChops.multiply(sheen, a.shrink(shape, 2)), a.rgba(light, 60)))
    # engraved rules along the top and the foot, fading towards the ends
    for y in (6, h - 7):
        rule = a.horizontal_gradient(
            (w, 1), [(0.0, a.rgba(rim_color, 0)), (0.2, a.rgba(rim_color, 70)), (0.8, a.rgba(rim_color, 70)), (1.0, a.rgba(rim_color, 0))]
        )
        img.alpha_composite(rule, (0, y))
    inner = a.shrink(shape, 2)
    img.alpha_composite(a.fill(a.outline_of(inner, 1), a.rgba(light, 70)))
    img.alpha_composite(a.fill(a.outline_of(shape, 2), a.rgba(rim_color, 235)))
    img.alpha_composite(a.fill(a.outline_of(shape, 1), (40, 12, 6, 200)))
    return img


def button_shape(size, cut_left, cut_right):
    w, h = size
    l, r = cut_left, cut_right
    return a.polygon_mask(size, [(l, 0), (w - r, 0), (w, r), (w, h - r), (w - r, h), (l, h), (0, h - l), (0, l)])


def diamond(size, cx, cy, r):
    return a.polygon_mask(size, [(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)])


def main_button(colors):
    img = face(BUTTON, button_shape(BUTTON, 9, 0), colors)
    gem_color = colors[3]
    # the label's box spans x 34..224; the gems sit outside it
    for cx in (17, 236):
        gem = diamond(BUTTON, cx, BUTTON[1] / 2, 4)
        img.alpha_composite(a.fill(a.grow(gem, 1), (40, 12, 6, 160)))
        img.alpha_composite(a.fill(gem, gem_color))
    return img


def menu_button(colors):
    w, h = MENU
    img = face(MENU, button_shape(MENU, 0, 9), colors)
    # the seam against the main button it overlaps
    shade = Image.new("L", MENU, 0)
    ImageDraw.Draw(shade).rectangle((0, 3, 1, h - 4), fill=255)
    img.alpha_composite(a.fill(shade, (30, 8, 4, 200)))
    line = Image.new("L", MENU, 0)
    ImageDraw.Draw(line).rectangle((2, 3, 2, h - 4), fill=255)
    img.alpha_composite(a.fill(line, a.rgba(colors[3], 120)))
    # an upward chevron: the menu opens above the button
    cx, cy = w / 2 + 1, h / 2

    def chevron(d, s):
        pts = [(cx - 9, cy + 5), (cx, cy - 5), (cx + 9, cy + 5)]
        d.line([(x * s, y * s) for x, y in pts], fill=255, width=int(3.2 * s), joint="curve")

    mark = a.draw_big(MENU, chevron)
    img.alpha_composite(a.fill(a.blur(a.grow(mark, 1), 1.5), (30, 8, 4, 170)))
    img.alpha_composite(a.fill(mark, a.rgba(colors[4], 255)))
    return img


def frame(waiting):
    w, h = FRAME
    rim = (140, 134, 118) if waiting else a.GOLD
    img = Image.new("RGBA", FRAME, (0, 0, 0, 0))
    shape = button_shape(FRAME, 12, 12)
    plate = a.vertical_gradient(FRAME, [(0.0, (10, 14, 26, 150)), (1.0, (20, 28, 44, 200))])
    img.alpha_composite(a.paint(shape, plate))
    img.alpha_composite(a.fill(a.outline_of(shape, 1), a.rgba(rim, 200)))
    # corner brackets in the rim colour
    corners = Image.new("L", FRAME, 0)
    d = ImageDraw.Draw(corners)
    for x, dx in ((1, 1), (w - 2, -1)):
        for y, dy in ((1, 1), (h - 2, -1)):
            d.line([(x + dx * 22, y), (x + dx * 11, y), (x, y + dy * 11), (x, y + dy * 22)], fill=255, width=2)
    img.alpha_composite(a.fill(a.blur(corners, 2), a.rgba(a.EMBER if not waiting else (0, 0, 0), 90)))
    img.alpha_composite(a.fill(corners, a.rgba(rim, 255)))
    for cx in (3.5, w - 4.5):
        img.alpha_composite(a.fill(diamond(FRAME, cx, h / 2, 3.5), rim))
    return img


def dropdown():
    """Crest behind the opened menu; fades out so a wider menu blends in."""
    size = (136, 136)
    w, h = size
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    glow = a.blur(a.ellipse_mask(size, (6, 6, w - 6, h - 6)), 16)
    img.alpha_composite(a.fill(glow, (120, 44, 30, 170)))
    cx, cy = w / 2, h / 2

    def crest(d, s):
        for r, width in ((50, 1.4), (38, 1.0)):
            d.ellipse(((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s), outline=255, width=int(width * s))
        for i in range(8):
            ang = math.pi * i / 4
            r_out = 58 if i % 2 == 0 else 44
            pts = [
                (cx + r_out * math.cos(ang), cy + r_out * math.sin(ang)),
                (cx + 8 * math.cos(ang + 0.7), cy + 8 * math.sin(ang + 0.7)),
                (cx, cy),
                (cx + 8 * math.cos(ang - 0.7), cy + 8 * math.sin(ang - 0.7)),
            ]
            d.polygon([(x * s, y * s) for x, y in pts], fill=255)

    lines = a.draw_big(size, crest)
    img.alpha_composite(a.fill(lines, a.rgba(a.GOLD, 80)))
    edge = a.blur(a.ellipse_mask(size, (-10, -10, w + 10, h + 10)), 10)
    img.putalpha(ImageChops.multiply(img.getchannel("A"), edge))
    return img


def pause_icon(resume):
    size = (20, 20)

    def draw(d, s):
        if resume:
            d.polygon([(6 * s, 3.5 * s), (16.5 * s, 10 * s), (6 * s, 16.5 * s)], fill=255)
        else:
            d.rounded_rectangle((4.5 * s, 3.5 * s, 8.3 * s, 16.5 * s), 1 * s, fill=255)
            d.rounded_rectangle((11.7 * s, 3.5 * s, 15.5 * s, 16.5 * s), 1 * s, fill=255)

    mark = a.draw_big(size, draw, scale=8)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    img.alpha_composite(a.fill(a.blur(a.grow(mark, 1), 1), (0, 0, 0, 150)))
    img.alpha_composite(a.paint(mark, a.vertical_gradient(size, [(0.0, a.GOLD_PALE), (0.5, a.GOLD), (1.0, a.GOLD_SOFT)])))
    return img


def modify_icon():
    """A quill pen over a folder's tab: change the data folder."""
    size = (36, 36)

    def draw(d, s):
        folder = [(3, 11), (13, 11), (16, 14), (33, 14), (33, 31), (3, 31)]
        d.line([(x * s, y * s) for x, y in folder + folder[:1]], fill=255, width=int(2.4 * s), joint="curve")

    body = a.draw_big(size, draw)
    pen_pts = [(30, 2.5), (34, 6.5), (19, 21.5), (13.5, 23.5), (15, 17.5)]
    pen = a.polygon_mask(size, pen_pts)
    clear = a.grow(pen, 2)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    img.alpha_composite(a.fill(ImageChops.subtract(body, clear), a.GOLD_SOFT))
    img.alpha_composite(a.fill(pen, a.GOLD_SOFT))
    return img


SHIELDS = {
    "tamblin": ((38, 56, 84), (16, 24, 38)),
    "orvane": ((178, 58, 40), (92, 24, 16)),
    "quillet": ((36, 110, 112), (14, 52, 56)),
}


def app_icon(edition, scale=1):
    """The header icon, 64 x 64; `scale` draws it that many times larger (the Windows icon)."""
    size = (64 * scale, 64 * scale)
    w, h = size
    top, bottom = SHIELDS[edition]
    outline = [(x * scale, y * scale) for x, y in
               [(5, 6), (59, 6), (59, 30), (54, 44), (32, 61), (10, 44), (5, 30)]]
    shield = a.polygon_mask(size, outline)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    img.alpha_composite(a.paint(shield, a.vertical_gradient(size, [(0.0, top), (1.0, bottom)])))
    img.alpha_composite(a.fill(a.outline_of(shield, 3 * scale), a.GOLD))
    mark = a.text_mask(size, "V", a.font("garamond-bold", 50 * scale), (w / 2, 48 * scale),
                       anchor="ms")
    img.alpha_composite(a.fill(a.blur(a.grow(mark, scale), 1.5 * scale), (0, 0, 0, 160)))
    img.alpha_composite(a.paint(mark, a.gold_fill(size)))
    return img


def ko_mark():
    """Age rating badge (15 and over) with its caption."""
    size = (64, 84)
    w, h = size
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    ring = a.ellipse_mask(size, (2, 2, 62, 62))
    disc = a.ellipse_mask(size, (6, 6, 58, 58))
    img.alpha_composite(a.fill(ring, (255, 255, 255)))
    img.alpha_composite(a.fill(disc, (240, 170, 0)))
    num = a.text_mask(size, "15", a.font("sans-black", 30), (w / 2 - 1, 43), anchor="ms")
    img.alpha_composite(a.fill(num, (20, 20, 20)))
    plate = a.rounded_mask(size, (0, 66, 64, 84), 4)
    img.alpha_composite(a.fill(plate, (255, 255, 255)))
    caption = a.text_mask(size, "15세이용가", a.cjk_font("ko", 12, weight="Bold", serif=False), (w / 2, 80), anchor="ms")
    img.alpha_composite(a.fill(caption, (20, 20, 20)))
    return img


def notice_arrow():
    size = (16, 30)

    def draw(d, s):
        d.line([(12 * s, 3 * s), (4 * s, 15 * s), (12 * s, 27 * s)], fill=255, width=int(3 * s), joint="curve")

    mark = a.draw_big(size, draw)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    img.alpha_composite(a.fill(a.blur(a.grow(mark, 1), 1.2), (0, 0, 0, 120)))
    img.alpha_composite(a.fill(mark, (255, 255, 255)))
    return img


# The banner image sits at this place inside the mask.
MASK_SIZE = (534, 270)
MASK_OPENING = (50, 8, 510, 248)


def notice_mask():
    w, h = MASK_SIZE
    x0, y0, x1, y1 = MASK_OPENING
    img = Image.new("RGBA", MASK_SIZE, (0, 0, 0, 0))
    # a soft shade along the inside edges of the picture
    opening = Image.new("L", MASK_SIZE, 0)
    ImageDraw.Draw(opening).rectangle((x0, y0, x1 - 1, y1 - 1), fill=255)
    inner = a.blur(a.shrink(opening, 10), 10)
    img.alpha_composite(a.fill(ImageChops.subtract(opening, inner).point(lambda v: round(v * 0.5)), (0, 0, 0)))
    lines = Image.new("L", MASK_SIZE, 0)
    d = ImageDraw.Draw(lines)
    d.rectangle((x0 - 3, y0 - 3, x1 + 2, y1 + 2), outline=255, width=1)
    corners = Image.new("L", MASK_SIZE, 0)
    c = ImageDraw.Draw(corners)
    for x, dx in ((x0 - 6, 1), (x1 + 5, -1)):
        for y, dy in ((y0 - 6, 1), (y1 + 5, -1)):
            c.line([(x + dx * 26, y), (x, y), (x, y + dy * 26)], fill=255, width=3)
    img.alpha_composite(a.fill(lines, a.rgba(a.GOLD, 150)))
    img.alpha_composite(a.fill(a.blur(corners, 3), a.rgba(a.EMBER, 110)))
    img.alpha_composite(a.fill(corners, a.GOLD))
    cx = (x0 + x1) / 2
    for cy in (y0 - 3, y1 + 2):
        gem = diamond(MASK_SIZE, cx, cy + 0.5, 5)
        img.alpha_composite(a.fill(a.grow(gem, 2), (10, 14, 26, 255)))
        img.alpha_composite(a.fill(gem, a.GOLD))
    return img


def notice_tab():
    size = (150, 37)
    w, h = size
    img = a.vertical_gradient(size, [(0.0, a.rgba(a.GOLD, 0)), (0.6, a.rgba(a.GOLD, 18)), (1.0, a.rgba(a.GOLD, 70))])
    edge = a.horizontal_gradient((w, 2), [(0.0, a.rgba(a.GOLD, 0)), (0.25, a.rgba(a.GOLD, 255)), (0.75, a.rgba(a.GOLD, 255)), (1.0, a.rgba(a.GOLD, 0))])
    img.alpha_composite(edge, (0, h - 2))
    side = a.horizontal_gradient(size, [(0.0, (0, 0, 0, 255)), (0.2, (0, 0, 0, 0)), (0.8, (0, 0, 0, 0)), (1.0, (0, 0, 0, 255))])
    img.putalpha(ImageChops.subtract(img.getchannel("A"), side.getchannel("A").point(lambda v: round(v * 0.6))))
    img.alpha_composite(a.fill(diamond(size, w / 2, h - 2, 3.5), a.GOLD_PALE))
    return img


def main():
    a.save_png(main_button(FACE_NORMAL), "app-major-btn.png")
    a.save_png(main_button(FACE_WAITING), "app-major-btn-ban.png")
    a.save_png(frame(False), "app-major-btn-margin.png")
    a.save_png(frame(True), "app-major-btn-margin-ban.png")
    a.save_png(menu_button(FACE_NORMAL), "app-major-btn-menu.png")
    a.save_png(menu_button(FACE_WAITING), "app-major-btn-menu-ban.png")
    a.save_png(dropdown(), "app-major-btn-menu-dropdown.png")
    a.save_png(pause_icon(False), "app-update-pause.png")
    a.save_png(pause_icon(True), "app-update-resume.png")
    a.save_png(modify_icon(), "app-modify.png")
    for edition in SHIELDS:
        a.save_png(app_icon(edition), f"app-icon-{edition}.png")
    a.save_png(ko_mark(), "ko_mark.png")
    a.save_png(notice_arrow(), "notice-arrow.png")
    a.save_png(notice_mask(), "notice-mask.png")
    a.save_png(notice_tab(), "notice-tab.png")


if __name__ == "__main__":
    main()
