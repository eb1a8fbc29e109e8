#!/usr/bin/python3
"""Draws the Windows executable's icon, launcher/main/windows/launcher.ico: the header icon's
shield drawn at 256 x 256 and scaled down to the eleven sizes Windows picks from (16 to 256)."""

import os

import syspython  # noqa: E402

syspython.ensure("PIL")

import artlib as a
import ui

SIZES = [16, 20, 24, 30, 32, 36, 40, 48, 64, 128, 256]
OUT = os.path.join(a.REPO, "launcher", "main", "windows", "launcher.ico")


def main(edition="tamblin"):
    big = ui.app_icon(edition, scale=4)
    big.save(OUT, format="ICO", sizes=[(s, s) for s in SIZES])
    print(OUT)


if __name__ == "__main__":
    main()
