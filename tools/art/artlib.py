"""Shared palette, fonts and drawing helpers of the art scripts."""

import os
import shutil
import subprocess
import tempfile

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
IMAGES = os.path.join(REPO, "frontend", "public", "assets", "images")

# Night palette of the window, gold accents and the warm red of the bottom row.
NAVY = (27, 38, 54)
NAVY_DEEP = (12, 18, 30)
NAVY_LIGHT = (52, 72, 100)
GOLD = (247, 190, 55)
GOLD_SOFT = (239, 179, 54)
GOLD_PALE = (255, 240, 196)
GOLD_DARK = (150, 95, 22)
BROWN = (40, 22, 8)
RED = (196, 61, 41)
RED_DARK = (118, 30, 20)
EMBER = (255, 140, 60)
STEEL = (104, 114, 130)
STEEL_DARK = (58, 64, 76)

_FONTS = {
    "garamond-bold": ("/usr/share/fonts/truetype/ebgaramond/EBGaramond12-Bold.ttf", 0),
    "garamond": ("/usr/share/fonts/truetype/ebgaramond/EBGaramond12-Regular.ttf", 0),
    "garamond-sc": ("/usr/share/fonts/truetype/ebgaramond/EBGaramondSC12-Regular.ttf", 0),
    "serif-bold": ("/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf", 0),
    "serif-thai": ("/usr/share/fonts/truetype/noto/NotoSerifThai-Bold.ttf", 0),
    "sans-thai": ("/usr/share/fonts/truetype/noto/NotoSansThai-Medium.ttf", 0),
    "sans-bold": ("/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf", 0),
    "sans-black": ("/usr/share/fonts/truetype/noto/NotoSans-Black.ttf", 0),
}
# Face order inside the Noto CJK collections.
_CJK_INDEX = {"jp": 0, "ko": 1, "zh": 2, "tw": 3}


def font(name, size):
    path, index = _FONTS[name]
    return ImageFont.truetype(path, size, index=index, layout_engine=ImageFont.Layout.RAQM)


def cjk_font(lang, size, weight="Black", serif=True):
    kind = "Serif" if serif else "Sans"
    path = f"/usr/share/fonts/opentype/noto/Noto{kind}CJK-{weight}.ttc"
    return ImageFont.truetype(path, size, index=_CJK_INDEX[lang], layout_engine=ImageFont.Layout.RAQM)


def rgba(color, alpha=255):
    return tuple(color[:3]) + (alpha,)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def vertical_gradient(size, stops):
    """An RGBA image whose colour runs through (position, colour) stops top to bottom."""
    w, h = size
    col = Image.new("RGBA", (1, h))
    px = col.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                c = mix(rgba(c0, c0[3] if len(c0) > 3 else 255), rgba(c1, c1[3] if len(c1) > 3 else 255), (t - p0) / max(1e-9, p1 - p0))
                break
        else:
            c = rgba(stops[-1][1])
        px[0, y] = c
    return col.resize((w, h), Image.NEAREST)


def gradient_in_box(size, box, stops, outside=(0, 0, 0, 0)):
    """A vertical gradient that spans only box (x0, y0, x1, y1) of the canvas."""
    x0, y0, x1, y1 = box
    img = Image.new("RGBA", size, outside)
    top = vertical_gradient((size[0], max(1, y1 - y0)), stops)
    img.paste(top, (0, y0))
    img.paste(Image.new("RGBA", (size[0], max(0, y0)), rgba(stops[0][1])), (0, 0))
    img.paste(Image.new("RGBA", (size[0], max(0, size[1] - y1)), rgba(stops[-1][1])), (0, y1))
    return img


def horizontal_gradient(size, stops):
    w, h = size
    return vertical_gradient((h, w), stops).transpose(Image.ROTATE_90).transpose(Image.FLIP_TOP_BOTTOM)


def fill(mask, color):
    """A solid colour image shaped by an L mask."""
    img = Image.new("RGBA", mask.size, rgba(color))
    img.putalpha(ImageChops.multiply(mask, Image.new("L", mask.size, color[3] if len(color) > 3 else 255)))
    return img


def paint(mask, image):
    """An image shaped by an L mask, multiplied with the image's own alpha."""
    out = image.copy()
    out.putalpha(ImageChops.multiply(mask, image.getchannel("A")))
    return out


def blur(mask, radius):
    return mask.filter(ImageFilter.GaussianBlur(radius))


def grow(mask, px):
    """Dilates an L mask by about px pixels."""
    return mask.filter(ImageFilter.MaxFilter(2 * px + 1)) if px > 0 else mask


def scale_alpha(img, factor):
    out = img.copy()
    out.putalpha(img.getchannel("A").point(lambda a: round(a * factor)))
    return out


def text_mask(size, text, fnt, xy, anchor="mm", spacing=0, stroke=0):
    """L mask of text; spacing adds pixels between letters (tracking)."""
    mask = Image.new("L", size, 0)
    d = ImageDraw.Draw(mask)
    if spacing == 0:
        d.text(xy, text, font=fnt, fill=255, anchor=anchor, stroke_width=stroke, stroke_fill=255)
        return mask
    widths = [fnt.getlength(c) for c in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x, y = xy
    if anchor[0] == "m":
        x -= total / 2
    elif anchor[0] == "r":
        x -= total
    for c, w in zip(text, widths):
        d.text((x, y), c, font=fnt, fill=255, anchor="l" + anchor[1], stroke_width=stroke, stroke_fill=255)
        x += w + spacing
    return mask


def text_box(mask):
    return mask.getbbox() or (0, 0, 1, 1)


def gold_fill(size):
    """The metallic gold of headlines: pale top, deep gold middle, dark foot."""
    return vertical_gradient(
        size,
        [(0.0, GOLD_PALE), (0.42, GOLD), (0.58, (222, 150, 40)), (1.0, GOLD_DARK)],
    )


def metal_text(mask, fill_img, outline=BROWN, outline_px=3, glow=EMBER, glow_alpha=0.55, glow_px=10, shadow_px=4):
    """Composes lettering: soft shadow, warm glow, dark rim and the fill."""
    size = mask.size
    out = Image.new("RGBA", size, (0, 0, 0, 0))
    rim = grow(mask, outline_px)
    shadow = blur(rim, shadow_px).point(lambda a: round(a * 0.8))
    out.alpha_composite(fill(ImageChops.offset(shadow, 0, shadow_px), (0, 0, 0)))
    if glow_alpha > 0:
        halo = blur(grow(mask, outline_px + 2), glow_px).point(lambda a: round(a * glow_alpha))
        out.alpha_composite(fill(halo, glow))
    out.alpha_composite(fill(rim, outline))
    out.alpha_composite(paint(mask, fill_img))
    # a thin bright edge along the top of each stroke
    edge = ImageChops.subtract(mask, ImageChops.offset(mask, 0, 1)).point(lambda a: round(a * 0.7))
    out.alpha_composite(fill(edge, GOLD_PALE))
    return out


def rounded_mask(size, box, radius, scale=4):
    """Antialiased rounded rectangle mask (drawn large, then reduced)."""
    w, h = size
    big = Image.new("L", (w * scale, h * scale), 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(big).rounded_rectangle(
        (x0 * scale, y0 * scale, x1 * scale - 1, y1 * scale - 1), radius * scale, fill=255
    )
    return big.resize(size, Image.LANCZOS)


def polygon_mask(size, points, scale=4):
    w, h = size
    big = Image.new("L", (w * scale, h * scale), 0)
    ImageDraw.Draw(big).polygon([(x * scale, y * scale) for x, y in points], fill=255)
    return big.resize(size, Image.LANCZOS)


def ellipse_mask(size, box, scale=4, width=0):
    w, h = size
    big = Image.new("L", (w * scale, h * scale), 0)
    b = tuple(v * scale for v in box)
    d = ImageDraw.Draw(big)
    if width:
        d.ellipse(b, outline=255, width=round(width * scale))
    else:
        d.ellipse(b, fill=255)
    return big.resize(size, Image.LANCZOS)


def draw_big(size, fn, scale=4):
    """Runs fn(draw, scale) on a mask scale times larger and reduces it."""
    w, h = size
    big = Image.new("L", (w * scale, h * scale), 0)
    fn(ImageDraw.Draw(big), scale)
    return big.resize(size, Image.LANCZOS)


def outline_of(mask, px):
    return ImageChops.subtract(mask, shrink(mask, px))


def shrink(mask, px):
    return mask.filter(ImageFilter.MinFilter(2 * px + 1)) if px > 0 else mask


def save_png(img, name, colors=256, quantize=True, folder=IMAGES):
    """Writes an optimised PNG into the images folder (or another) and returns its path.

    pngquant reduces to a palette (with alpha) when it keeps the quality;
    otherwise the file stays truecolour. optipng then squeezes either.
    """
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.png")
        img.save(raw, optimize=True)
        best = raw
        if quantize and shutil.which("pngquant"):
            q = os.path.join(tmp, "q.png")
            r = subprocess.run(
                ["pngquant", "--quality=80-100", "--speed=1", "--strip", str(colors), "--output", q, raw],
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
            if r.returncode == 0 and os.path.getsize(q) < os.path.getsize(raw):
                best = q
        if shutil.which("optipng"):
            subprocess.run(["optipng", "-quiet", "-o2", "-strip", "all", best], check=True)
        shutil.copyfile(best, path)
    return path
