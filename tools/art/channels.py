#!/usr/bin/python3
"""Draws the channel icons of the notice row and the WeChat QR image.

Every icon is a coloured silhouette on a transparent ground with its inner
marks cut out, so that it still reads when the page paints it plain white.
"""

import math

import syspython  # noqa: E402

syspython.ensure("PIL", "qrcode")

import qrcode
from PIL import Image, ImageChops, ImageDraw

import artlib as a

SIZE = (76, 76)  # shown at 38 x 38
C = 38
QR_TEXT = "https://vellmarch.example/community/wechat"


def disc(r=34):
    return a.ellipse_mask(SIZE, (C - r, C - r, C + r, C + r))


def cut(shape, hole):
    return ImageChops.subtract(shape, hole)


def big(fn):
    return a.draw_big(SIZE, fn)


def official_web():
    """A globe: ring, equator, two parallels and three meridians."""

    def draw(d, s):
        w = int(4 * s)
        d.ellipse(((C - 31) * s, (C - 31) * s, (C + 31) * s, (C + 31) * s), outline=255, width=w)
        d.ellipse(((C - 13) * s, (C - 31) * s, (C + 13) * s, (C + 31) * s), outline=255, width=w)
        d.line(((C) * s, (C - 31) * s, C * s, (C + 31) * s), fill=255, width=w)
        d.line(((C - 31) * s, C * s, (C + 31) * s, C * s), fill=255, width=w)
        for dy in (-16, 16):
            half = math.sqrt(31**2 - dy**2) - 2
            d.line(((C - half) * s, (C + dy) * s, (C + half) * s, (C + dy) * s), fill=255, width=int(3 * s))

    return a.fill(big(draw), a.GOLD)


def bubble(box, tail):
    x0, y0, x1, y1 = box

    def draw(d, s):
        d.ellipse((x0 * s, y0 * s, x1 * s, y1 * s), fill=255)
        d.polygon([(x * s, y * s) for x, y in tail], fill=255)

    return big(draw)


def wechat():
    back = bubble((4, 8, 52, 48), [(12, 40), (8, 54), (24, 45)])
    front = bubble((30, 30, 72, 66), [(62, 60), (68, 72), (54, 64)])
    eyes_back = a.ellipse_mask(SIZE, (17, 21, 24, 28))
    eyes_back = ImageChops.add(eyes_back, a.ellipse_mask(SIZE, (32, 21, 39, 28)))
    eyes_front = ImageChops.add(a.ellipse_mask(SIZE, (41, 42, 47, 48)), a.ellipse_mask(SIZE, (55, 42, 61, 48)))
    shape = cut(back, eyes_back)
    shape = cut(shape, a.grow(front, 3))
    shape = ImageChops.add(shape, cut(front, eyes_front))
    return a.fill(shape, (7, 193, 96))


def letter_disc(text, color, font_name="sans-black", size=46, dy=0):
    mark = a.text_mask(SIZE, text, a.font(font_name, size), (C, C + dy), anchor="mm")
    return a.fill(cut(disc(), mark), color)


def qq():
    return letter_disc("QQ", (18, 183, 245), size=30, dy=-1)


def weibo():
    """An eye under a brow: the microblog's watchful look."""
    shape = disc()
    eye = a.ellipse_mask(SIZE, (14, 26, 62, 56))
    pupil = a.ellipse_mask(SIZE, (30, 31, 46, 47))
    brow = big(lambda d, s: d.arc((16 * s, 10 * s, 60 * s, 40 * s), 200, 340, fill=255, width=int(4 * s)))
    shape = cut(shape, cut(eye, pupil))
    shape = cut(shape, brow)
    return a.fill(shape, (230, 22, 45))


def twitter():
    """A small songbird in flight cut out of a sky-blue disc."""

    def draw(d, s):
        P = lambda pts: [(x * s, y * s) for x, y in pts]
        d.ellipse(P([(24, 30), (50, 52)]), fill=255)  # body
        d.ellipse(P([(42, 22), (56, 36)]), fill=255)  # head
        d.polygon(P([(55, 26), (63, 27), (55, 31)]), fill=255)  # beak
        d.polygon(P([(26, 40), (12, 26), (20, 46), (30, 50)]), fill=255)  # tail
        d.polygon(P([(30, 36), (34, 16), (44, 34)]), fill=255)  # wing

    return a.fill(cut(disc(), big(draw)), (29, 155, 240))


def facebook():
    return letter_disc("f", (24, 119, 242), size=56, dy=6)


def youtube():
    body = a.rounded_mask(SIZE, (4, 16, 72, 60), 14)
    play = a.polygon_mask(SIZE, [(31, 27), (50, 38), (31, 49)])
    return a.fill(cut(body, play), (255, 0, 0))


def discord():
    """A game pad with a face: two grips below, two eyes."""

    def draw(d, s):
        P = lambda pts: [(x * s, y * s) for x, y in pts]
        d.rounded_rectangle(P([(8, 18), (68, 52)]), 16 * s, fill=255)
        d.ellipse(P([(6, 34), (30, 62)]), fill=255)
        d.ellipse(P([(46, 34), (70, 62)]), fill=255)

    mouth = big(lambda d, s: d.arc((28 * s, 36 * s, 48 * s, 50 * s), 30, 150, fill=255, width=int(3 * s)))
    eyes = ImageChops.add(a.ellipse_mask(SIZE, (22, 28, 32, 39)), a.ellipse_mask(SIZE, (44, 28, 54, 39)))
    return a.fill(cut(big(draw), ImageChops.add(eyes, mouth)), (88, 101, 242))


def instagram():
    def draw(d, s):
        d.rounded_rectangle((8 * s, 8 * s, 68 * s, 68 * s), 18 * s, outline=255, width=int(6 * s))
        d.ellipse((24 * s, 24 * s, 52 * s, 52 * s), outline=255, width=int(6 * s))
        d.ellipse((52 * s, 16 * s, 60 * s, 24 * s), fill=255)

    colors = a.vertical_gradient(SIZE, [(0.0, (131, 58, 180)), (0.5, (225, 48, 108)), (1.0, (252, 175, 69))])
    return a.paint(big(draw), colors)


def custom_chat():
    """A speech bubble with three dots: someone is there to help."""
    shape = bubble((6, 8, 70, 58), [(18, 50), (12, 70), (34, 56)])
    dots = Image.new("L", SIZE, 0)
    for x in (24, 38, 52):
        dots = ImageChops.add(dots, a.ellipse_mask(SIZE, (x - 4.5, 29, x + 4.5, 38)))
    return a.fill(cut(shape, dots), a.GOLD)


def lounge():
    """A sofa cut out of a green disc: the community lounge."""

    def draw(d, s):
        P = lambda pts: [(x * s, y * s) for x, y in pts]
        d.rounded_rectangle(P([(22, 22), (54, 42)]), 5 * s, fill=255)  # back
        d.rounded_rectangle(P([(14, 34), (24, 54)]), 4 * s, fill=255)  # arms
        d.rounded_rectangle(P([(52, 34), (62, 54)]), 4 * s, fill=255)
        d.rectangle(P([(20, 42), (56, 52)]), fill=255)  # seat
        d.rectangle(P([(17, 52), (21, 58)]), fill=255)  # feet
        d.rectangle(P([(55, 52), (59, 58)]), fill=255)

    return a.fill(cut(disc(), big(draw)), (3, 199, 90))


ICONS = {
    "official-web": official_web,
    "wechat": wechat,
    "qq": qq,
    "weibo": weibo,
    "twitter": twitter,
    "facebook": facebook,
    "youtube": youtube,
    "discord": discord,
    "instagram": instagram,
    "custom-chat": custom_chat,
    "lounge": lounge,
}


def wechat_qr():
    """The QR code shown on hover, on a white card with a gold edge."""
    qr = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_M, box_size=1, border=0)
    qr.add_data(QR_TEXT)
    qr.make(fit=True)
    matrix = qr.get_matrix()
    n = len(matrix)
    size = 320
    module = (size - 40) // n
    offset = (size - module * n) // 2
    card = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    card.alpha_composite(a.fill(a.rounded_mask((size, size), (0, 0, size, size), 14), a.GOLD))
    card.alpha_composite(a.fill(a.rounded_mask((size, size), (4, 4, size - 4, size - 4), 11), (255, 255, 255)))
    d = ImageDraw.Draw(card)
    for y, row in enumerate(matrix):
        for x, dark in enumerate(row):
            if dark:
                d.rectangle(
                    (offset + x * module, offset + y * module, offset + (x + 1) * module - 1, offset + (y + 1) * module - 1),
                    fill=(16, 22, 32, 255),
                )
    return card


def main():
    for name, draw in ICONS.items():
        a.save_png(draw(), f"channel-{name}.png")
    a.save_png(wechat_qr(), "channel-wechat-qr.png", colors=16)


if __name__ == "__main__":
    main()
