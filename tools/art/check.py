#!/usr/bin/env python3
"""Checks the committed assets against what the page needs.

Standard library only, so it runs on any machine with Python 3:

    tools/art/check.py [ROOT ...]

- every file the page requests is there, PNGs are real PNGs of the size their
  place on the screen expects; so are the demo's news banners;
- the movie is an MP4 with its index in front, one H.264 video track and no
  sound, and small enough to carry;
- each font file maps every character that the page's sources hold (ROOTs
  as for fonts.py; default frontend/src and launcher/config).

Ends with the line "N passed, N failed" and exits non-zero on a failure.
"""

import os
import struct
import sys

from charset import DEFAULT_ROOTS, THAI_BLOCK, collect_codepoints

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(REPO, "frontend", "public", "assets")

LANGS = ["zh", "tw", "en", "jp", "ko", "es", "fr", "th", "id", "de"]
CHANNELS = ["official-web", "wechat", "qq", "weibo", "twitter", "facebook", "youtube", "discord", "instagram", "custom-chat", "lounge"]

# name -> (width, height) that must match exactly, or a check function of (w, h)
EXACT = {
    "app-major-btn.png": (247, 57),
    "app-major-btn-ban.png": (247, 57),
    "app-major-btn-margin.png": (315, 65),
    "app-major-btn-margin-ban.png": (315, 65),
    "app-major-btn-menu.png": (64, 57),
    "app-major-btn-menu-ban.png": (64, 57),
    "app-major-btn-menu-dropdown.png": (136, 136),
    "app-update-pause.png": (20, 20),
    "app-update-resume.png": (20, 20),
    "notice-tab.png": (150, 37),
    "notice-mask.png": (534, 270),
}


def square_at_least(n):
    return lambda w, h: w == h and w >= n


SHAPED = {
    **{f"app-icon-{sdk}.png": square_at_least(16) for sdk in ("tamblin", "orvane", "quillet")},
    **{f"app-logo-{lang}.png": (lambda w, h: w >= 300 and h <= w) for lang in ("en", "zh", "tw", "jp", "ko")},
    **{f"app-theme-title-{lang}.png": (lambda w, h: w <= 680 and h <= 300) for lang in LANGS},
    **{f"channel-{name}.png": square_at_least(38) for name in CHANNELS},
    "channel-wechat-qr.png": square_at_least(160),
    "app-modify.png": square_at_least(18),
    "ko_mark.png": lambda w, h: w <= 120 and h <= 120,
    "notice-arrow.png": lambda w, h: w <= 25 and h <= 238,
}

# The demo's news banners (tools/demo-notices serves them), at the size the page shows.
DEMO_BANNERS = os.path.join(REPO, "tools", "demo-banners")
BANNERS = {f"{name}.png": (460, 240) for name in ("season", "event", "chapter")}

FONTS = ["default-normal.ttf", "default-light.ttf", "HarmonyOS_Sans_SC_Medium.ttf"]
THAI_FONT = "default-thai.ttf"
MOVIE_LIMIT = 2 * 1024 * 1024


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", head[16:24])


def boxes(data, start=0, end=None):
    """(type, payload start, payload end) of the MP4 boxes in data[start:end]."""
    end = len(data) if end is None else end
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos : pos + 8])
        head = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8 : pos + 16])[0]
            head = 16
        elif size == 0:
            size = end - pos
        if size < head or pos + size > end:
            raise ValueError(f"broken box at {pos}")
        yield kind.decode("latin-1"), pos + head, pos + size
        pos += size


def movie_facts(path):
    with open(path, "rb") as f:
        data = f.read()
    top = list(boxes(data))
    order = [k for k, _, _ in top]
    facts = {"first": order[0] if order else None, "moov_before_mdat": "moov" in order and "mdat" in order and order.index("moov") < order.index("mdat")}
    handlers, codecs = [], []
    for kind, s, e in top:
        if kind != "moov":
            continue
        for tk, ts, te in boxes(data, s, e):
            if tk != "trak":
                continue
            for mk, ms, me in boxes(data, ts, te):
                if mk != "mdia":
                    continue
                for hk, hs, he in boxes(data, ms, me):
                    if hk == "hdlr":
                        handlers.append(data[hs + 8 : hs + 12].decode("latin-1"))
                    if hk == "minf":
                        codecs += [data[p : p + 4].decode("latin-1") for p in find_all(data, b"avc1", hs, he)]
    facts["handlers"] = handlers
    facts["h264"] = bool(codecs)
    return facts


def find_all(data, needle, start, end):
    pos = data.find(needle, start, end)
    while pos >= 0:
        yield pos
        pos = data.find(needle, pos + 1, end)


def font_cmap(path):
    """Codepoints mapped by a TrueType/OpenType file (cmap formats 4 and 12)."""
    with open(path, "rb") as f:
        data = f.read()
    num_tables = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
        tables[tag] = (offset, length)
    if b"cmap" not in tables:
        raise ValueError("no cmap")
    base = tables[b"cmap"][0]
    count = struct.unpack(">H", data[base + 2 : base + 4])[0]
    cps = set()
    for i in range(count):
        pid, eid, off = struct.unpack(">HHI", data[base + 4 + 8 * i : base + 12 + 8 * i])
        sub = base + off
        fmt = struct.unpack(">H", data[sub : sub + 2])[0]
        if fmt == 4:
            segx2 = struct.unpack(">H", data[sub + 6 : sub + 8])[0]
            n = segx2 // 2
            ends = struct.unpack(f">{n}H", data[sub + 14 : sub + 14 + segx2])
            starts = struct.unpack(f">{n}H", data[sub + 16 + segx2 : sub + 16 + 2 * segx2])
            deltas = struct.unpack(f">{n}h", data[sub + 16 + 2 * segx2 : sub + 16 + 3 * segx2])
            ro_pos = sub + 16 + 3 * segx2
            offsets = struct.unpack(f">{n}H", data[ro_pos : ro_pos + segx2])
            for k in range(n):
                for cp in range(starts[k], ends[k] + 1):
                    if cp == 0xFFFF:
                        continue
                    if offsets[k] == 0:
                        gid = (cp + deltas[k]) & 0xFFFF
                    else:
                        p = ro_pos + 2 * k + offsets[k] + 2 * (cp - starts[k])
                        gid = struct.unpack(">H", data[p : p + 2])[0]
                        gid = (gid + deltas[k]) & 0xFFFF if gid else 0
                    if gid:
                        cps.add(cp)
        elif fmt == 12:
            ngroups = struct.unpack(">I", data[sub + 12 : sub + 16])[0]
            for g in range(ngroups):
                lo, hi, gid = struct.unpack(">III", data[sub + 16 + 12 * g : sub + 28 + 12 * g])
                cps.update(cp for k, cp in enumerate(range(lo, hi + 1)) if gid + k)
    return cps


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def expect(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL {what}")


def main():
    roots = sys.argv[1:] or DEFAULT_ROOTS
    c = Checks()
    images = os.path.join(ASSETS, "images")
    placed = [(images, name, want) for name, want in list(EXACT.items()) + list(SHAPED.items())]
    placed += [(DEMO_BANNERS, name, want) for name, want in BANNERS.items()]
    for folder, name, want in placed:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            c.expect(False, f"{name}: missing")
            continue
        try:
            w, h = png_size(path)
        except (OSError, ValueError) as exc:
            c.expect(False, f"{name}: {exc}")
            continue
        ok = (w, h) == want if isinstance(want, tuple) else want(w, h)
        c.expect(ok, f"{name}: {w}x{h} does not fit its place")

    movie = os.path.join(ASSETS, "movies", "spine.mp4")
    if os.path.isfile(movie):
        facts = movie_facts(movie)
        c.expect(facts["first"] == "ftyp", "spine.mp4: does not start with ftyp")
        c.expect(facts["moov_before_mdat"], "spine.mp4: index (moov) not in front of the data")
        c.expect(facts["handlers"] == ["vide"], f"spine.mp4: tracks {facts['handlers']}, want one video track")
        c.expect(facts["h264"], "spine.mp4: video is not H.264")
        c.expect(os.path.getsize(movie) < MOVIE_LIMIT, "spine.mp4: larger than 2 MiB")
    else:
        c.expect(False, "spine.mp4: missing")

    wanted, nfiles = collect_codepoints(roots)
    c.expect(nfiles > 0, f"no page sources under {' '.join(roots)}")
    fonts = os.path.join(ASSETS, "fonts")
    for name in FONTS + [THAI_FONT]:
        path = os.path.join(fonts, name)
        if not os.path.isfile(path):
            c.expect(False, f"{name}: missing")
            continue
        have = font_cmap(path)
        need = {cp for cp in wanted if cp in THAI_BLOCK} if name == THAI_FONT else wanted
        need = {cp for cp in need if not chr(cp).isspace() or cp == 0x20}
        lost = sorted(need - have)
        sample = " ".join(f"U+{cp:04X}" for cp in lost[:20])
        c.expect(not lost, f"{name}: {len(lost)} characters of the page have no glyph: {sample}")
    c.expect(os.path.isfile(os.path.join(fonts, "OFL.txt")), "fonts/OFL.txt: licence missing")

    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
