"""Moves a script to Debian's Python when the one running it lacks the modules.

The art scripts rely on Debian's python3-pil, python3-numpy, python3-fonttools
and python3-qrcode, which only the system interpreter sees.
"""

import os
import sys

SYSTEM_PYTHON = "/usr/bin/python3"


def ensure(*modules):
    try:
        for name in modules:
            __import__(name)
    except ImportError as exc:
        here = os.path.realpath(sys.executable or "")
        if os.path.exists(SYSTEM_PYTHON) and here != os.path.realpath(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(sys.argv[0])] + sys.argv[1:])
        raise SystemExit(f"{os.path.basename(sys.argv[0])}: missing {exc.name}; run tools/art/setup")
