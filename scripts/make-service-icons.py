#!/usr/bin/env python3
"""Draws the placeholder service icons and sidebar decorations under assets/services/.

Every picture is the project's own: a rounded square in one colour per service with a simple
white motif, plus the plain decorations the shell controls look for (unread dot, account-row
slices, card background, the 128 x 128 background of composed custom-service icons). Run it
again after changing it; the output is deterministic.
"""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "services")


def write_png(path, width, height, pixels):
    """pixels: a list of rows, each a list of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def inside_rounded(x, y, w, h, r):
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def coverage(test, x, y, n=4):
    hits = 0
    for j in range(n):
        for k in range(n):
            if test(x + (j + 0.5) / n, y + (k + 0.5) / n):
                hits += 1
    return hits / (n * n)


# White motifs in the unit square (0..1), kept inside the middle so that the icon's outer band
# stays its plain colour.
def motif(kind):
    if kind == "envelope":
        def t(u, v):
            box = 0.28 <= u <= 0.72 and 0.34 <= v <= 0.66
            edge = box and (u < 0.32 or u > 0.68 or v < 0.38 or v > 0.62)
            flap = box and abs(v - 0.34 - 0.6 * abs(u - 0.5) * -1 - 0.3) < 0.035
            return edge or flap
        return t
    if kind == "bubble":
        return lambda u, v: ((u - 0.5) ** 2 + (v - 0.47) ** 2 <= 0.045) or (0.36 <= u <= 0.44 and 0.6 <= v <= 0.7 - (u - 0.36))
    if kind == "grid":
        def t(u, v):
            if not (0.3 <= u <= 0.7 and 0.3 <= v <= 0.7):
                return False
            return (v < 0.4) or ((u - 0.3) % 0.14 < 0.09 and (v - 0.44) % 0.14 < 0.09)
        return t
    if kind == "ring":
        return lambda u, v: 0.025 <= (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.05
    if kind == "bars":
        return lambda u, v: 0.3 <= u <= 0.7 and any(abs(v - c) < 0.04 for c in (0.38, 0.5, 0.62))
    if kind == "plus":
        return lambda u, v: (abs(u - 0.5) < 0.05 and 0.3 <= v <= 0.7) or (abs(v - 0.5) < 0.05 and 0.3 <= u <= 0.7)
    if kind == "gear":
        import math

        def t(u, v):
            dx, dy = u - 0.5, v - 0.5
            d = math.hypot(dx, dy)
            teeth = 0.2 + 0.04 * (math.cos(8 * math.atan2(dy, dx)) > 0)
            return 0.09 <= d <= teeth
        return t
    if kind == "bell":
        def t(u, v):
            du = abs(u - 0.5)
            dome = v <= 0.42 and du ** 2 + (v - 0.42) ** 2 <= 0.14 ** 2
            body = 0.42 <= v <= 0.6 and du <= 0.14 + (v - 0.42) * 0.33
            rim = 0.6 <= v <= 0.64 and du <= 0.22
            clapper = du ** 2 + (v - 0.69) ** 2 <= 0.045 ** 2
            knob = du ** 2 + (v - 0.27) ** 2 <= 0.03 ** 2
            return dome or body or rim or clapper or knob
        return t
    if kind == "bell-off":
        bell = motif("bell")
        return lambda u, v: bell(u, v) or (abs((u - 0.3) - (v - 0.3)) < 0.04 and 0.28 <= u <= 0.72)
    if kind == "moon":
        return lambda u, v: (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.04 and (u - 0.58) ** 2 + (v - 0.44) ** 2 > 0.03
    return lambda u, v: False


def icon(name, colour, kind, size=96):
    shape = motif(kind)
    r = size * 0.22
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            a = coverage(lambda px, py: inside_rounded(px, py, size, size, r), x, y)
            m = coverage(lambda px, py: shape(px / size, py / size), x, y)
            rgb = tuple(round(c * (1 - m) + 255 * m) for c in colour)
            row.append(rgb + (round(255 * a),))
        rows.append(row)
    write_png(os.path.join(OUT, name), size, size, rows)


def flat(name, width, height, top, bottom, radius=0, alpha=255):
    rows = []
    for y in range(height):
        f = y / max(height - 1, 1)
        rgb = tuple(round(t * (1 - f) + b * f) for t, b in zip(top, bottom))
        row = []
        for x in range(width):
            a = 1.0 if radius == 0 else coverage(lambda px, py: inside_rounded(px, py, width, height, radius), x, y)
            row.append(rgb + (round(alpha * a),))
        rows.append(row)
    write_png(os.path.join(OUT, name), width, height, rows)


def dot(name, size, colour):
    c = size / 2
    rows = [[colour + (round(255 * coverage(lambda px, py: (px - c) ** 2 + (py - c) ** 2 <= (c - 1) ** 2, x, y)),)
             for x in range(size)] for y in range(size)]
    write_png(os.path.join(OUT, name), size, size, rows)


SERVICES = [
    ("gmail.png", (200, 62, 52), "envelope"), ("outlook.png", (24, 104, 190), "envelope"),
    ("zoho.png", (214, 128, 30), "envelope"), ("yahoo.png", (96, 40, 170), "envelope"),
    ("discord.png", (88, 101, 222), "bubble"), ("slack.png", (74, 21, 75), "grid"),
    ("teams.png", (80, 89, 170), "bubble"), ("cliq.png", (30, 140, 110), "bubble"),
    ("messages.png", (40, 120, 220), "bubble"), ("splashtop.png", (20, 130, 190), "ring"),
    ("chatgpt.png", (16, 130, 100), "ring"), ("fastmail.png", (20, 60, 120), "envelope"),
    ("protonmail.png", (110, 74, 200), "envelope"), ("monday.png", (230, 70, 90), "bars"),
    ("globalgpt.png", (40, 40, 60), "ring"), ("jira.png", (30, 90, 200), "bars"),
    ("confluence.png", (23, 80, 170), "bars"), ("gitlab.png", (220, 90, 40), "bars"),
    ("success-ai.png", (120, 60, 200), "ring"), ("telegram.png", (40, 160, 220), "bubble"),
    ("whatsapp.png", (40, 170, 90), "bubble"), ("calendar.png", (200, 110, 30), "grid"),
    ("google-calendar.png", (50, 120, 230), "grid"), ("google-chat.png", (20, 150, 90), "bubble"),
    ("fastmail-calendar.png", (30, 70, 140), "grid"), ("custom.png", (90, 100, 115), "ring"),
    ("icloud.png", (60, 140, 230), "envelope"), ("aol.png", (40, 40, 40), "envelope"),
    ("claude.png", (200, 110, 80), "ring"), ("google-workspace.png", (60, 130, 240), "grid"),
    ("office365.png", (220, 70, 30), "grid"), ("combo-calendar.png", (45, 104, 210), "grid"),
    ("add.png", (45, 103, 169), "plus"), ("settings.png", (70, 84, 104), "gear"),
    ("notifications.png", (70, 84, 104), "bell"), ("notifications-muted.png", (150, 70, 70), "bell-off"),
    ("hibernate.png", (70, 84, 104), "moon"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, colour, kind in SERVICES:
        icon(name, colour, kind)
    dot("unread-dot.png", 14, (224, 52, 52))
    flat("account-row-left.png", 12, 56, (28, 44, 66), (20, 34, 52))
    flat("account-row-middle.png", 4, 56, (28, 44, 66), (20, 34, 52))
    flat("account-row-right.png", 12, 56, (28, 44, 66), (20, 34, 52))
    flat("service-card.png", 174, 94, (30, 48, 72), (18, 32, 50), radius=14)
    flat("custom-background.png", 128, 128, (236, 240, 246), (214, 222, 233), radius=28)
    return 0


if __name__ == "__main__":
    sys.exit(main())
