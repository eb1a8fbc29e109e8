"""The characters the page shows: its sources' texts plus a fixed base set.

Standard library only, so that a check can run where fontTools is absent.
"""

import json
import os
import re
import sys
import unicodedata

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_ROOTS = [os.path.join(REPO, "frontend", "src"), os.path.join(REPO, "launcher", "config")]
SOURCE_SUFFIXES = (".json", ".ts", ".tsx")

THAI_BLOCK = range(0x0E00, 0x0E80)


def ranges(*pairs):
    out = set()
    for lo, hi in pairs:
        out.update(range(lo, hi + 1))
    return out


# Always kept, whatever the sources hold: text from the network (notice
# titles, paths, user names) is mostly drawn from these.
BASE_CODEPOINTS = ranges(
    (0x0020, 0x007E),  # printable ASCII
    (0x00A0, 0x00FF),  # Latin-1
    (0x0100, 0x017F),  # Latin Extended-A (œ, ğ, ő and friends)
    (0x2010, 0x2027),  # dashes, quotes, bullets, ellipsis
    (0x2030, 0x203A),  # per mille, primes, angle quotes
    (0x20AC, 0x20AC),  # euro
    (0x2122, 0x2122),  # trade mark
    (0x2190, 0x2193),  # arrows
    (0x25CC, 0x25CC),  # dotted circle, carrier of lone Thai marks
    (0x3000, 0x303F),  # CJK punctuation
    (0x3040, 0x30FF),  # hiragana and katakana
    (0xFF01, 0xFF5E),  # full-width forms
    (0xFFE0, 0xFFE6),  # full-width currency
) | set(THAI_BLOCK)

ESCAPE_RE = re.compile(r"\\u\{([0-9a-fA-F]{1,6})\}|\\u([0-9a-fA-F]{4})")


def strings_of_json(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from strings_of_json(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings_of_json(v)


def text_codepoints(text):
    """Codepoints of a source text, its \\u escapes decoded too."""
    cps = {ord(c) for c in text}
    for m in ESCAPE_RE.finditer(text):
        cp = int(m.group(1) or m.group(2), 16)
        if cp <= 0x10FFFF:
            cps.add(cp)
    return cps


def file_codepoints(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    cps = text_codepoints(text)
    if path.endswith(".json"):
        try:
            for s in strings_of_json(json.loads(text)):
                cps |= {ord(c) for c in s}
        except ValueError:
            pass  # a broken file still gives its raw characters
    return cps


def source_files(root):
    if os.path.isfile(root):
        return [root]
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d != "node_modules")
        found += [os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(SOURCE_SUFFIXES)]
    return found


def shown(cp):
    return unicodedata.category(chr(cp)) not in ("Cc", "Cs", "Co", "Cn", "Zl", "Zp")


def collect_codepoints(roots):
    cps = set(BASE_CODEPOINTS)
    nfiles = 0
    for root in roots:
        if not os.path.exists(root):
            print(f"fonts: no sources at {root}, skipped", file=sys.stderr)
            continue
        for path in source_files(root):
            cps |= file_codepoints(path)
            nfiles += 1
    return {cp for cp in cps if shown(cp)}, nfiles
