#!/usr/bin/env bash
# Redraws every image, the movie and the fonts into frontend/public/assets, and the demo's
# news banners into tools/demo-banners.
# Font sources default to frontend/src and launcher/config; pass other roots
# to read the translations from elsewhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
py=/usr/bin/python3
"$py" "$here/brand.py"
"$py" "$here/ui.py"
"$py" "$here/channels.py"
"$py" "$here/banners.py"
"$py" "$here/fonts.py" "$@"
"$py" "$here/movie.py"
