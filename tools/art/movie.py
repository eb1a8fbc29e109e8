#!/usr/bin/python3
"""Renders the looping background movie: a night march under the stars.

A hilltop keep stands against a starry sky over layered mountains, with fog
drifting through the valleys and embers rising from the watch fires below.
Every moving part runs on a whole number of cycles per loop, and the fog is
cross-faded between two offsets of the same field, so the last frame leads
into the first without a seam. Raw frames go straight into ffmpeg (H.264,
yuv420p, no audio, fast start).

    tools/art/movie.py [OUT.mp4] [--seconds S] [--fps N] [--crf Q] [--frame T PNG]
"""

import argparse
import math
import os
import subprocess
import sys

import syspython  # noqa: E402

syspython.ensure("numpy")

import numpy as np

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_OUT = os.path.join(REPO, "frontend", "public", "assets", "movies", "spine.mp4")

W, H = 1280, 736  # about the 1300 x 750 area below the header
SEED = 7301


def rgb(*c):
    return np.array(c, dtype=np.float32) / 255.0


SKY_TOP = rgb(6, 10, 22)
SKY_MID = rgb(20, 30, 50)
SKY_LOW = rgb(44, 52, 74)
HORIZON_GLOW = rgb(120, 70, 48)
FAR_RIDGE = rgb(30, 42, 62)
MID_RIDGE = rgb(18, 27, 42)
NEAR_RIDGE = rgb(8, 12, 20)
KEEP = rgb(12, 17, 28)
FOG = rgb(150, 168, 196)
CLOUD = rgb(96, 110, 140)
EMBER = rgb(255, 150, 70)
WINDOW = rgb(255, 176, 80)
STAR = rgb(225, 232, 255)
MOON = rgb(240, 236, 220)


def periodic_noise(rng, h, w, scale, aspect=1.0):
    """Smooth noise that wraps around both edges (low-pass filtered white noise).

    aspect > 1 stretches the blobs sideways, as fog banks lie.
    """
    white = rng.standard_normal((h, w)).astype(np.float32)
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.rfftfreq(w)[None, :]
    radius = np.sqrt((fx * scale * aspect) ** 2 + (fy * scale) ** 2)
    spectrum = np.fft.rfft2(white) * np.exp(-(radius**2) * 8.0) / (1.0 + radius * 6.0)
    field = np.fft.irfft2(spectrum, s=(h, w)).astype(np.float32)
    field -= field.mean()
    field /= field.std() + 1e-6
    return field


def ridge(rng, base, amplitude, roughness, seed_shift=0):
    """A mountain skyline: y of the ridge for every column."""
    x = np.arange(W, dtype=np.float32)
    y = np.full(W, base, dtype=np.float32)
    amp, freq = amplitude, 1.5 / W
    for octave in range(6):
        phase = rng.uniform(0, 2 * math.pi)
        y += amp * np.sin(2 * math.pi * freq * x + phase) * (0.6 + 0.4 * np.sin(x * freq * 0.7 + phase * 2))
        amp *= roughness
        freq *= 2.1
    return y


def with_trees(rng, ridge_y, count, height, width, skip=None):
    """Puts a fringe of pines on a skyline."""
    y = ridge_y.copy()
    x = np.arange(W, dtype=np.float32)
    for _ in range(count):
        x0 = rng.uniform(0, W)
        if skip and skip[0] <= x0 <= skip[1]:
            continue
        h = rng.uniform(*height)
        half = rng.uniform(*width) / 2
        near = np.abs(x - x0) < half
        # a pine: stepped sides read as branches at this size
        steps = 1 - np.abs(x[near] - x0) / half
        profile = h * (np.floor(steps * 4) / 4 * 0.35 + steps * 0.65)
        y[near] = np.minimum(y[near], ridge_y[int(x0)] - profile)
    return y


def fill_below(canvas, ridge_y, color, soft=1.2):
    rows = np.arange(H, dtype=np.float32)[:, None]
    alpha = np.clip((rows - ridge_y[None, :]) / soft + 0.5, 0, 1)[..., None]
    canvas *= 1 - alpha
    canvas += alpha * color
    return alpha[..., 0]


def keep_mask():
    """Silhouette of the hilltop keep: towers, roofs, walls and banners."""
    m = np.zeros((H, W), dtype=np.float32)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)

    def rect(x0, x1, y0, y1):
        m[int(y0) : int(y1), int(x0) : int(x1)] = 1.0

    def roof(cx, half, y_base, height):
        inside = (yy <= y_base) & (yy >= y_base - height) & (np.abs(xx - cx) <= half * (yy - (y_base - height)) / height)
        m[inside] = 1.0

    def crenels(x0, x1, y, step=8, size=4):
        for x in range(int(x0), int(x1), step):
            rect(x, x + size, y - 5, y)

    base = 390  # the hill hides the foot of the walls
    rect(830, 1080, 268, base)  # curtain wall
    crenels(830, 1080, 268)
    rect(870, 905, 190, base)  # left tower
    roof(887.5, 24, 192, 46)
    rect(1000, 1032, 205, base)  # right tower
    roof(1016, 22, 207, 40)
    rect(935, 975, 150, base)  # keep
    roof(955, 28, 152, 70)
    rect(953.5, 956.5, 62, 84)  # spire
    rect(1055, 1075, 238, base)  # small turret
    roof(1065, 14, 240, 26)
    rect(812, 832, 250, base)
    roof(822, 14, 252, 24)
    # a banner on the spire
    banner = (xx >= 956) & (xx <= 972) & (yy >= 64) & (yy <= 72 + (xx - 956) * 0.2)
    m[banner] = 1.0
    return m


WINDOWS = [  # (x, y, w, h) of lit windows in the keep
    (951, 190, 4, 8),
    (960, 230, 4, 8),
    (884, 220, 3, 7),
    (1013, 235, 3, 7),
    (946, 270, 4, 7),
    (990, 290, 3, 6),
    (860, 300, 3, 5),
    (1045, 296, 3, 5),
]


class Scene:
    def __init__(self, seconds, fps):
        self.T = seconds
        self.fps = fps
        rng = np.random.default_rng(SEED)
        rows = np.linspace(0, 1, H, dtype=np.float32)[:, None, None]
        sky = np.where(
            rows < 0.45,
            SKY_TOP + (SKY_MID - SKY_TOP) * (rows / 0.45),
            SKY_MID + (SKY_LOW - SKY_MID) * ((rows - 0.45) / 0.55),
        )
        sky = np.broadcast_to(sky, (H, W, 3)).copy()
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        glow = np.exp(-(((xx - 900) / 520) ** 2) - (((yy - 380) / 120) ** 2))[..., None]
        sky += glow * HORIZON_GLOW * 0.45
        self.sky = sky

        # stars: positions, size, brightness and twinkle
        n = 320
        self.star_x = rng.uniform(0, W, n).astype(np.float32)
        self.star_y = (rng.uniform(0, 1, n) ** 1.6 * 420).astype(np.float32)
        self.star_b = (rng.uniform(0.15, 1.0, n) ** 2.2).astype(np.float32)
        self.star_k = rng.integers(1, 4, n)
        self.star_p = rng.uniform(0, 2 * math.pi, n).astype(np.float32)

        moon_d = np.sqrt((xx - 720) ** 2 + (yy - 112) ** 2)
        self.moon = np.clip(19.5 - moon_d, 0, 1)[..., None] * MOON
        self.moon_halo = (np.exp(-((moon_d / 90) ** 2)) * 0.16 + np.exp(-((moon_d / 30) ** 2)) * 0.2)[..., None] * rgb(
            170, 185, 220
        )
        crater = np.sqrt((xx - 714) ** 2 + (yy - 107) ** 2)
        self.moon *= 1 - 0.08 * (crater < 5)[..., None]

        # the landscape does not move: draw it once, keep its layers' masks
        self.far = ridge(rng, 372, 38, 0.5)
        self.mid = ridge(rng, 430, 30, 0.45)
        hill = 322 + 0.0011 * (np.arange(W) - 950) ** 2  # hill under the keep
        self.mid = np.minimum(self.mid, hill.astype(np.float32) + (self.mid - 430) * 0.3)
        self.mid = with_trees(rng, self.mid, 140, (6, 18), (5, 10), skip=(800, 1100))
        self.near = with_trees(rng, ridge(rng, 610, 26, 0.5), 90, (14, 40), (10, 22))
        self.land_layers = []
        for r, color in ((self.far, FAR_RIDGE), (self.mid, MID_RIDGE), (self.near, NEAR_RIDGE)):
            layer = np.zeros((H, W, 3), dtype=np.float32)
            alpha = fill_below(layer, r, color)
            self.land_layers.append((alpha[..., None], layer))
        km = keep_mask()
        # soften its edges by a pixel
        km = (km + np.roll(km, 1, 0) + np.roll(km, 1, 1) + np.roll(km, -1, 0) + np.roll(km, -1, 1)) / 5
        self.keep = km[..., None]
        self.windows = [(x, y, w, h, rng.uniform(0, 2 * math.pi), int(rng.integers(1, 4))) for x, y, w, h in WINDOWS]

        # fog: two wide wrapping fields, drifting at different speeds
        # thin high cloud that slides across the moon
        self.cloud = (periodic_noise(rng, H, 2048, 70, aspect=4.0), 9.0, self.band(150, 70), 0.2)
        self.fog_fields = [
            (periodic_noise(rng, H, 2048, 90, aspect=2.5), 14.0, self.band(470, 90) + self.band(330, 60) * 0.7, 0.38),
            (periodic_noise(rng, H, 2048, 40, aspect=2.0), 26.0, self.band(660, 90) + self.band(420, 50) * 0.5, 0.2),
        ]

        # embers rising from the fires in the valley
        m = 70
        self.em_x = rng.uniform(0, W, m).astype(np.float32)
        self.em_y0 = rng.uniform(560, 760, m).astype(np.float32)
        self.em_rise = rng.uniform(160, 420, m).astype(np.float32)
        self.em_drift = rng.uniform(-20, 60, m).astype(np.float32)
        self.em_cycles = rng.integers(1, 3, m)
        self.em_phase = rng.uniform(0, 1, m).astype(np.float32)
        self.em_sway = rng.uniform(4, 16, m).astype(np.float32)
        self.em_size = rng.uniform(0.8, 2.0, m).astype(np.float32)
        self.em_bright = rng.uniform(0.4, 1.0, m).astype(np.float32)

    @staticmethod
    def band(center, width):
        rows = np.arange(H, dtype=np.float32)
        return np.exp(-(((rows - center) / width) ** 2))[:, None]

    def shifted(self, field, offset):
        """The field moved right by offset pixels (wrapping), cut to the frame width."""
        w = field.shape[1]
        offset %= w
        i = int(offset)
        f = offset - i
        a = np.roll(field, i, axis=1)[:, :W]
        b = np.roll(field, i + 1, axis=1)[:, :W]
        return a * (1 - f) + b * f

    def fog(self, t, fields=None):
        """Density of each fog layer at time t, seamless across the loop."""
        w = 1.0 - t / self.T
        norm = 1.0 / math.sqrt(w * w + (1 - w) * (1 - w))
        out = []
        for field, speed, band, strength in fields or self.fog_fields:
            a = self.shifted(field, speed * t)
            b = self.shifted(field, speed * (t - self.T))
            n = (w * a + (1 - w) * b) * norm
            density = np.clip(0.5 + 0.45 * n, 0, 1) ** 1.6 * band * strength
            out.append(density[..., None])
        return out

    def stars(self, t, canvas):
        tw = 0.7 + 0.3 * np.sin(2 * math.pi * self.star_k * t / self.T + self.star_p)
        b = self.star_b * tw
        xi = self.star_x.astype(int)
        yi = self.star_y.astype(int)
        layer = np.zeros((H, W), dtype=np.float32)
        np.add.at(layer, (yi, xi), b)
        # a faint cross-shaped spread makes them read at full size
        spread = 0.25 * (np.roll(layer, 1, 0) + np.roll(layer, -1, 0) + np.roll(layer, 1, 1) + np.roll(layer, -1, 1))
        layer = layer + spread
        canvas += layer[..., None] * STAR

    def embers(self, t, canvas):
        layer = np.zeros((H, W), dtype=np.float32)
        u = (t / self.T * self.em_cycles + self.em_phase) % 1.0
        x = self.em_x + self.em_drift * u + self.em_sway * np.sin(2 * math.pi * (u * 2 + self.em_phase))
        y = self.em_y0 - self.em_rise * u
        alpha = np.sin(math.pi * u) ** 1.5 * self.em_bright
        alpha *= 0.75 + 0.25 * np.sin(2 * math.pi * 5 * self.em_cycles * u + self.em_phase * 9)
        for xi, yi, ai, si in zip(x, y, alpha, self.em_size):
            r = int(math.ceil(si * 3))
            x0, y0 = int(xi) - r, int(yi) - r
            if x0 < 0 or y0 < 0 or x0 + 2 * r + 1 >= W or y0 + 2 * r + 1 >= H:
                continue
            gy, gx = np.mgrid[-r : r + 1, -r : r + 1].astype(np.float32)
            gx -= xi - int(xi)
            gy -= yi - int(yi)
            blob = np.exp(-(gx**2 + gy**2) / (2 * si * si)) * ai
            layer[y0 : y0 + 2 * r + 1, x0 : x0 + 2 * r + 1] += blob
        glow = layer * 0.6
        canvas += layer[..., None] * EMBER + np.clip(glow, 0, 1)[..., None] * rgb(255, 220, 160) * 0.3

    def frame(self, t):
        c = self.sky.copy()
        self.stars(t, c)
        c += self.moon_halo
        moon_alpha = np.clip(self.moon.sum(axis=2, keepdims=True), 0, 1)
        c = c * (1 - moon_alpha) + self.moon
        (cloud,) = self.fog(t, [self.cloud])
        c = c * (1 - cloud) + CLOUD * cloud
        fog_far, fog_near = self.fog(t)
        # far ridge, the fog of the upper valleys, the keep on its hill
        alpha, layer = self.land_layers[0]
        c = c * (1 - alpha) + layer
        c = c * (1 - self.keep) + self.keep * KEEP
        for x, y, w, h, phase, k in self.windows:
            flicker = 0.75 + 0.25 * math.sin(2 * math.pi * k * t / self.T + phase)
            c[y : y + h, x : x + w] = WINDOW * flicker
            c[y - 3 : y + h + 3, x - 3 : x + w + 3] += WINDOW * 0.06 * flicker
        alpha, layer = self.land_layers[1]
        c = c * (1 - alpha) + layer
        c = c * (1 - fog_far) + FOG * fog_far
        alpha, layer = self.land_layers[2]
        c = c * (1 - alpha) + layer
        self.embers(t, c)
        c = c * (1 - fog_near) + FOG * 0.8 * fog_near
        return np.clip(c, 0, 1)

    def frame_bytes(self, t):
        return (self.frame(t) * 255 + 0.5).astype(np.uint8).tobytes()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", nargs="?", default=DEFAULT_OUT)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--fps", type=int, default=24)
    ap.add_argument("--crf", type=int, default=20)
    ap.add_argument("--frame", nargs=2, metavar=("T", "PNG"), help="write only the frame at T seconds as PNG")
    args = ap.parse_args()
    scene = Scene(args.seconds, args.fps)
    if args.frame:
        from PIL import Image

        t, path = float(args.frame[0]), args.frame[1]
        Image.frombytes("RGB", (W, H), scene.frame_bytes(t)).save(path)
        return
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    frames = int(round(args.seconds * args.fps))
    cmd = [
        "ffmpeg", "-y", "-loglevel", "error",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{W}x{H}", "-r", str(args.fps), "-i", "-",
        "-an", "-c:v", "libx264", "-preset", "veryslow", "-crf", str(args.crf), "-threads", "4",
        "-profile:v", "high", "-level:v", "4.0",
        "-pix_fmt", "yuv420p", "-g", str(frames), "-movflags", "+faststart",
        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
        args.out,
    ]  # fmt: skip
    enc = subprocess.Popen(cmd, stdin=subprocess.PIPE)
    for i in range(frames):
        # frame i shows time i / fps; the frame after the last is frame 0 again
        enc.stdin.write(scene.frame_bytes(i / args.fps))
        if i % args.fps == 0:
            print(f"movie: {i}/{frames}", file=sys.stderr)
    enc.stdin.close()
    if enc.wait() != 0:
        raise SystemExit("movie: ffmpeg failed")
    print(f"movie: {args.out} {os.path.getsize(args.out) // 1024} KiB")


if __name__ == "__main__":
    main()
