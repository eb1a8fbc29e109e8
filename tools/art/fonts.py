#!/usr/bin/python3
"""Makes the page's three font faces, cut down to the characters it shows.

Each face is Noto Sans CJK SC (Latin, CJK, kana, Hangul) of one weight, with
Noto Sans Thai of the same weight merged in, converted to TrueType outlines.
The characters come from the page's sources and translation sets (every
*.json, *.ts and *.tsx below the given roots) plus a fixed base set, so that
the files stay small and a re-run after a text change picks up new letters.

    tools/art/fonts.py [--out DIR] [ROOT ...]

Without roots it reads frontend/src and launcher/config of this repository.
"""

import argparse
import os
import sys
import tempfile
import unicodedata
from concurrent.futures import ProcessPoolExecutor

import syspython  # noqa: E402

syspython.ensure("fontTools")

from fontTools import subset
from fontTools.merge import Merger
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont, newTable

from charset import DEFAULT_ROOTS, THAI_BLOCK, collect_codepoints

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_OUT = os.path.join(REPO, "frontend", "public", "assets", "fonts")

CJK_DIR = "/usr/share/fonts/opentype/noto"
THAI_DIR = "/usr/share/fonts/truetype/noto"
LATIN_DIR = "/usr/share/fonts/truetype/noto"
CJK_FACE_NAME = "Noto Sans CJK SC"
OFL_SOURCE = "/usr/share/doc/fonts-noto-core/copyright"

FAMILY = "Vellmarch Sans"

# (file name, weight name of the Noto sources)
FACES = [
    ("default-normal.ttf", "Regular"),
    ("default-light.ttf", "Light"),
    ("HarmonyOS_Sans_SC_Medium.ttf", "Medium"),
]

# Thai also gets a file of its own: the page may declare it for the Thai range.
THAI_FILE = "default-thai.ttf"


def cjk_font(weight):
    path = os.path.join(CJK_DIR, f"NotoSansCJK-{weight}.ttc")
    for font in TTCollection(path).fonts:
        if font["name"].getDebugName(1) in (CJK_FACE_NAME, f"{CJK_FACE_NAME} {weight}"):
            return font
    raise SystemExit(f"fonts: {CJK_FACE_NAME} not found in {path}")


def subset_options(keep_locl=False):
    opts = subset.Options()
    # Vertical writing is never used; its alternates would double the glyphs.
    # The page is one document in one language tag, so the regional glyph
    # forms (locl) would be dead weight unless asked for.
    dropped = ("vert", "vrt2", "vkna", "vhal", "vpal") + (() if keep_locl else ("locl",))
    opts.layout_features = [f for f in opts.layout_features if f not in dropped]
    opts.drop_tables += ["VORG", "vhea", "vmtx", "BASE", "DSIG", "meta"]
    opts.hinting = False
    opts.desubroutinize = True
    opts.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    opts.name_languages = [0x409]
    opts.notdef_outline = True
    opts.glyph_names = False
    return opts


def cff_to_glyf(font, max_err=1.0):
    """Replaces the CFF outlines with quadratic TrueType ones."""
    order = font.getGlyphOrder()
    glyphset = font.getGlyphSet()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyphset)
        glyphset[name].draw(Cu2QuPen(pen, max_err, reverse_direction=True))
        glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    font["glyf"] = glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    del font["CFF "]
    glyf.compile(font)
    hmtx = font["hmtx"]
    for name, g in glyphs.items():
        width = hmtx[name][0]
        hmtx[name] = (width, g.xMin if hasattr(g, "xMin") else 0)
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in (
        "maxZones maxTwilightPoints maxStorage maxFunctionDefs maxInstructionDefs "
        "maxStackElements maxSizeOfInstructions maxComponentElements"
    ).split():
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\x00\x01\x00\x00"
    font["head"].glyphDataFormat = 0


def set_names(font, weight, copyright_text, family=FAMILY, description=None):
    name = font["name"]
    version = name.getDebugName(5)
    name.names = []
    full = f"{family} {weight}" if weight != "Regular" else family
    legacy_family = full
    ps = f"{family.replace(' ', '')}-{weight}"
    description = description or f"Subset of Noto Sans CJK SC, Noto Sans Thai and Noto Sans, weight {weight}."
    for nid, text in (
        (0, copyright_text),
        (1, legacy_family),
        (2, "Regular"),
        (3, f"{ps};{version}"),
        (4, full),
        (5, version),
        (6, ps),
        (10, description),
        (13, "This Font Software is licensed under the SIL Open Font License, Version 1.1."),
        (14, "https://openfontlicense.org"),
        (16, family),
        (17, weight),
    ):
        name.setName(text, nid, 3, 1, 0x409)


def build_face(job):
    file_name, weight, codepoints, out_dir, keep_locl = job
    opts = subset_options(keep_locl)
    with tempfile.TemporaryDirectory() as tmp:
        cjk = cjk_font(weight)
        metrics = {
            "hhea": {k: getattr(cjk["hhea"], k) for k in ("ascent", "descent", "lineGap")},
            "OS/2": {
                k: getattr(cjk["OS/2"], k)
                for k in ("sTypoAscender", "sTypoDescender", "sTypoLineGap", "usWinAscent", "usWinDescent")
            },
        }
        created = cjk["head"].created
        copyright_cjk = cjk["name"].getDebugName(0)
        sub = subset.Subsetter(opts)
        sub.populate(unicodes=[cp for cp in codepoints if cp not in THAI_BLOCK])
        sub.subset(cjk)
        cff_to_glyf(cjk)
        cjk_path = os.path.join(tmp, "cjk.ttf")
        cjk.save(cjk_path)

        have = set(cjk.getBestCmap())
        parts = [cjk_path]
        copyrights = [copyright_cjk]
        # Thai first, then Noto Sans for the Latin letters the CJK font lacks.
        for path, wanted in (
            (os.path.join(THAI_DIR, f"NotoSansThai-{weight}.ttf"), lambda cp: cp in THAI_BLOCK or cp == 0x25CC),
            (os.path.join(LATIN_DIR, f"NotoSans-{weight}.ttf"), lambda cp: cp not in THAI_BLOCK),
        ):
            part = TTFont(path)
            cps = [cp for cp in codepoints if wanted(cp) and cp not in have and cp in part.getBestCmap()]
            if not cps:
                continue
            copyrights.append(part["name"].getDebugName(0))
            sub = subset.Subsetter(opts)
            sub.populate(unicodes=cps)
            sub.subset(part)
            have |= set(cps)
            parts.append(os.path.join(tmp, f"part{len(parts)}.ttf"))
            part.save(parts[-1])

        merged = Merger().merge(parts)

    # Line metrics stay those of the main font; Thai's deeper descent would
    # otherwise change the line height of every language.
    for table, fields in metrics.items():
        for k, v in fields.items():
            setattr(merged[table], k, v)
    set_names(merged, weight, " ".join(dict.fromkeys(copyrights)))
    merged["head"].created = created
    merged["head"].modified = created
    # glyph names only bloat a file that no tool of ours edits again
    merged["post"].formatType = 3.0
    merged.recalcTimestamp = False
    out = os.path.join(out_dir, file_name)
    merged.save(out)
    cmap = merged.getBestCmap()
    return file_name, os.path.getsize(out), len(merged.getGlyphOrder()), {cp for cp in codepoints if cp not in cmap}


def build_thai(codepoints, out_dir):
    """Thai alone, for pages that give the Thai range a face of its own."""
    opts = subset_options(keep_locl=True)
    thai = TTFont(os.path.join(THAI_DIR, "NotoSansThai-Regular.ttf"))
    created = thai["head"].created
    copyright_thai = thai["name"].getDebugName(0)
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=[cp for cp in codepoints if cp in THAI_BLOCK or cp == 0x25CC])
    sub.subset(thai)
    set_names(thai, "Regular", copyright_thai, family=f"{FAMILY} Thai", description="Subset of Noto Sans Thai Regular.")
    thai["head"].modified = created
    thai["post"].formatType = 3.0
    thai.recalcTimestamp = False
    out = os.path.join(out_dir, THAI_FILE)
    thai.save(out)
    return THAI_FILE, os.path.getsize(out), len(thai.getGlyphOrder()), set()


def ofl_text():
    """The licence text as Debian's copyright file carries it."""
    lines, inside = [], False
    with open(OFL_SOURCE, encoding="utf-8") as f:
        for line in f:
            if not inside:
                inside = line.rstrip() == "License: OFL-1.1"
                continue
            if not line.startswith(" "):
                if lines:
                    break
                inside = False  # a files stanza names the licence without its text
                continue
            body = line[1:].rstrip()
            lines.append("" if body == "." else body)
    if not lines:
        raise SystemExit(f"fonts: no OFL text found in {OFL_SOURCE}")
    return "\n".join(lines).strip() + "\n"


def write_licence(out_dir):
    cjk = cjk_font("Regular")["name"].getDebugName(0)
    thai = TTFont(os.path.join(THAI_DIR, "NotoSansThai-Regular.ttf"))["name"].getDebugName(0)
    latin = TTFont(os.path.join(LATIN_DIR, "NotoSans-Regular.ttf"))["name"].getDebugName(0)
    head = (
        "The font files in this folder (default-normal.ttf, default-light.ttf,\n"
        "HarmonyOS_Sans_SC_Medium.ttf) are subsets of Noto Sans CJK SC, Noto Sans Thai\n"
        "and Noto Sans, merged and converted to TrueType outlines and renamed\n"
        f'"{FAMILY}"; default-thai.ttf is a subset of Noto Sans Thai renamed\n'
        f'"{FAMILY} Thai". They are made by tools/art/fonts.py.\n\n'
        f"Noto Sans CJK: {cjk.rstrip('.')}, with Reserved Font Name 'Source'.\n"
        f"Noto Sans Thai: {thai}\n"
        f"Noto Sans: {latin}\n\n"
    )
    with open(os.path.join(out_dir, "OFL.txt"), "w", encoding="utf-8") as f:
        f.write(head + "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n\n" + ofl_text())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=DEFAULT_OUT, help="folder for the .ttf files")
    ap.add_argument("--keep-locl", action="store_true", help="keep the Japanese, Korean and Traditional glyph forms")
    ap.add_argument("roots", nargs="*", help="files or folders whose *.json, *.ts, *.tsx are read")
    args = ap.parse_args()
    roots = args.roots or DEFAULT_ROOTS
    codepoints, nfiles = collect_codepoints(roots)
    os.makedirs(args.out, exist_ok=True)
    print(f"fonts: {len(codepoints)} characters from {nfiles} files")
    jobs = [(name, weight, codepoints, args.out, args.keep_locl) for name, weight in FACES]
    with ProcessPoolExecutor(max_workers=len(jobs)) as pool:
        results = list(pool.map(build_face, jobs))
    results.append(build_thai(codepoints, args.out))
    missing = set()
    for name, size, nglyphs, lost in results:
        print(f"fonts: {name}: {nglyphs} glyphs, {size // 1024} KiB")
        missing |= lost
    shown_missing = sorted(cp for cp in missing if not unicodedata.category(chr(cp)).startswith("Z"))
    if shown_missing:
        sample = " ".join(f"U+{cp:04X}" for cp in shown_missing[:40])
        print(f"fonts: {len(shown_missing)} characters have no glyph in the sources: {sample}", file=sys.stderr)
    write_licence(args.out)


if __name__ == "__main__":
    main()
