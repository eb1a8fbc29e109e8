#!/usr/bin/python3
"""Lays the images out as the main screen places them, for review (not committed).

    tools/art/preview.py [OUT.png] [LANG] [waiting]

LANG is a logo/title suffix (en, zh, tw, jp, ko, es, fr, th, id, de). The
background is the movie's first frame when ffmpeg and the movie are there.
"""

import os
import subprocess
import sys
import tempfile

import syspython  # noqa: E402

syspython.ensure("PIL")

from PIL import Image, ImageDraw, ImageFont

import artlib as a

W, H, HEADER = 1300, 778, 28
FONTS = os.path.join(a.REPO, "frontend", "public", "assets", "fonts")
MOVIE = os.path.join(a.REPO, "frontend", "public", "assets", "movies", "spine.mp4")
LOGO_OF = {"zh": "zh", "tw": "tw", "jp": "jp", "ko": "ko"}
LABEL = {"en": "Start Game", "zh": "开始游戏", "tw": "開始遊戲", "jp": "ゲーム開始", "ko": "게임 시작", "th": "เริ่มเกม", "de": "Spiel starten"}
CHANNELS = ["official-web", "twitter", "facebook", "youtube", "discord", "instagram", "custom-chat"]


def img(name):
    return Image.open(os.path.join(a.IMAGES, name)).convert("RGBA")


def face(name, size):
    path = os.path.join(FONTS, name)
    if os.path.exists(path):
        return ImageFont.truetype(path, size, layout_engine=ImageFont.Layout.RAQM)
    return a.font("sans-bold", size)


def background(t):
    if os.path.exists(MOVIE):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "f.png")
            subprocess.run(
                ["ffmpeg", "-loglevel", "error", "-ss", str(t), "-i", MOVIE, "-frames:v", "1", out], check=True
            )
            frame = Image.open(out).convert("RGBA")
        # cover the area below the header
        scale = max(W / frame.width, (H - HEADER) / frame.height)
        frame = frame.resize((round(frame.width * scale), round(frame.height * scale)), Image.LANCZOS)
        x = (frame.width - W) // 2
        y = (frame.height - (H - HEADER)) // 2
        return frame.crop((x, y, x + W, y + H - HEADER))
    return a.vertical_gradient((W, H - HEADER), [(0.0, a.NAVY_LIGHT), (1.0, a.NAVY_DEEP)])


def blur_mask():
    size = (W, H - HEADER)
    left = a.horizontal_gradient(size, [(0.0, (0, 0, 0, 166)), (0.5, (0, 0, 0, 0)), (1.0, (0, 0, 0, 0))])
    down = a.vertical_gradient(size, [(0.0, (0, 0, 0, 0)), (0.6, (0, 0, 0, 115)), (0.8, (0, 0, 0, 230)), (1.0, (0, 0, 0, 255))])
    left.alpha_composite(down)
    return left


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(a.REPO, "build", "art-preview.png")
    lang = sys.argv[2] if len(sys.argv) > 2 else "en"
    waiting = len(sys.argv) > 3 and sys.argv[3] == "waiting"
    screen = Image.new("RGBA", (W, H), a.rgba(a.NAVY))
    content = background(3.0)
    content.alpha_composite(blur_mask())
    screen.alpha_composite(content, (0, HEADER))
    d = ImageDraw.Draw(screen)
    d.rectangle((0, 0, W, HEADER - 1), fill=(36, 36, 36))
    icon = img("app-icon-tamblin.png").resize((16, 16), Image.LANCZOS)
    screen.alpha_composite(icon, (8, 6))
    d.text((32, 14), "Vellmarch", font=face("default-normal.ttf", 14), fill="white", anchor="lm")

    logo = img(f"app-logo-{LOGO_OF.get(lang, 'en')}.png")
    logo = logo.resize((300, round(logo.height * 300 / logo.width)), Image.LANCZOS)
    screen.alpha_composite(logo, (20, HEADER + 30))

    x = W - 35
    for name in reversed(CHANNELS):
        path = os.path.join(a.IMAGES, f"channel-{name}.png")
        if not os.path.exists(path):
            continue
        ch = img(f"channel-{name}.png").resize((38, 38), Image.LANCZOS)
        white = a.scale_alpha(a.fill(ch.getchannel("A"), (255, 255, 255)), 0.7)
        x -= 38
        screen.alpha_composite(white if name != "youtube" else ch, (x, HEADER + 28))
        x -= 16

    by = HEADER + 160
    banner = a.vertical_gradient((460, 240), [(0.0, (70, 96, 140)), (1.0, (150, 80, 60))])
    screen.alpha_composite(banner, (51, by + 8))
    screen.alpha_composite(a.scale_alpha(img("notice-arrow.png"), 0.5), (51 + 5, by + 8 + 105))
    screen.alpha_composite(img("notice-mask.png"), (1, by))
    ny = by + 270 + 8
    d.rectangle((51, ny, 51 + 460, ny + 37), fill=(3, 6, 31, 122))
    screen.alpha_composite(img("notice-tab.png"), (51 + 154, ny))
    tabfont = face("default-light.ttf", 18)
    for i, t in enumerate(["Events", "Notices", "News"]):
        d.text((51 + 77 + 154 * i, ny + 18), t, font=tabfont, fill="white", anchor="mm")
    panel = Image.new("RGBA", (460, 110), (3, 6, 31, 102))
    screen.alpha_composite(panel, (51, ny + 42))
    lf = face("default-light.ttf", 16)
    for i, (dt, title) in enumerate([("12-18", "Winter beacon festival begins"), ("12-02", "Patch notes 1.1.73")]):
        d.text((64, ny + 50 + 26 * i), dt, font=lf, fill=(255, 255, 255, 192))
        d.text((64 + 70, ny + 50 + 26 * i), title, font=lf, fill=(255, 255, 255, 240))

    title = img(f"app-theme-title-{lang}.png")
    screen.alpha_composite(title, (W - title.width, HEADER + 280))
    if lang == "ko":
        ko = img("ko_mark.png")
        screen.alpha_composite(ko, (W - 21 - ko.width, HEADER + 116))

    row_y = ny + 155 + 45
    suffix = "-ban" if waiting else ""
    fx, fy = W - 15 - 315, row_y + 8
    screen.alpha_composite(img(f"app-major-btn-margin{suffix}.png"), (fx, fy))
    screen.alpha_composite(img(f"app-major-btn{suffix}.png"), (fx + 4, fy + 4))
    screen.alpha_composite(img(f"app-major-btn-menu{suffix}.png"), (fx + 4 + 247 - 5, fy + 4))
    size = 20 if lang in ("en", "es", "fr") else 18 if lang in ("id", "de") else 28
    label = LABEL.get(lang, "Start Game") if not waiting else "..."
    d.text((fx + 4 + 34 + 95, fy + 4 + 28), label, font=face("HarmonyOS_Sans_SC_Medium.ttf", size), fill="white", anchor="mm")
    if waiting:
        px = 64
        d.text((px, row_y + 10), "Downloading 42.0 % (1.20GB/2.85GB)", font=face("default-normal.ttf", 20), fill=(255, 255, 255, 170))
        trail = Image.new("RGBA", screen.size, (0, 0, 0, 0))
        ImageDraw.Draw(trail).rounded_rectangle((px, row_y + 40, 820, row_y + 48), 4, fill=(237, 238, 241, 43))
        screen.alpha_composite(trail)
        d.rounded_rectangle((px, row_y + 40, px + 318, row_y + 48), 4, fill=a.GOLD)
        screen.alpha_composite(img("app-update-pause.png"), (W - 15 - 315 - 128 + 54, row_y + 30))
    else:
        d.text((64, row_y + 14), "/home/player/Games/Vellmarch", font=face("default-normal.ttf", 16), fill=(200, 200, 200))
        screen.alpha_composite(img("app-modify.png").resize((18, 18), Image.LANCZOS), (64, row_y + 44))
        d.text((64 + 24, row_y + 53), "Change path", font=face("default-normal.ttf", 16), fill=a.GOLD_SOFT, anchor="lm")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    screen.convert("RGB").save(out)
    print(out)


if __name__ == "__main__":
    main()
