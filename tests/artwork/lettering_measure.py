"""Measures painted lettering as a reader sees it: stroke widths of the stems and visible extents.

A glyph is read in its own upright frame (u to the right, v downward), sampled from the bitmap with
bilinear interpolation, so that turned labels are measured like upright ones. Coverage is how far
a pixel has gone from the ground colour to the ink colour (0 to 1).
"""
import math
import statistics

STEP = 0.2          # px between samples along a row of the frame
ROW_PITCH = 0.5     # px between the rows that follow a stroke down the glyph
RUN_FLOOR = 0.15    # coverage below which a sample is ground, not ink
MAX_SLANT = 0.5     # px of sideways travel per px downward still counted as a stem (about 63 degrees)


class Frame:
    """Coverage of a bitmap seen in an upright frame: pixel-edge point origin + u * across + v * down."""

    def __init__(self, bmp, ground, ink, origin, across):
        self.bmp = bmp
        self.lo, self.span = ground, ink - ground
        self.origin = origin
        self.across = across
        self.down = (-across[1], across[0])

    def pixel(self, x, y):
        if 0 <= x < self.bmp.width and 0 <= y < self.bmp.height:
            return min(1.0, max(0.0, (min(self.bmp.rgb[y][x]) - self.lo) / self.span))
        return 0.0

    def coverage(self, u, v):
        # Pixel centres lie at half-integers in pixel-edge coordinates.
        x = self.origin[0] + u * self.across[0] + v * self.down[0] - 0.5
        y = self.origin[1] + u * self.across[1] + v * self.down[1] - 0.5
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        return ((1 - fx) * (1 - fy) * self.pixel(x0, y0) + fx * (1 - fy) * self.pixel(x0 + 1, y0) +
                (1 - fx) * fy * self.pixel(x0, y0 + 1) + fx * fy * self.pixel(x0 + 1, y0 + 1))


def card_frame(bmp, bearing):
    """The frame of the card label on `bearing`, turned back upright as at the top of the card: u
    across it (clockwise along the rim) from the bearing's line, v downward, v = -r at radius r."""
    a = math.radians(bearing)
    # The face's darkest channel is 0 or 8: a ground of 4 reads it as bare to within 2 %.
    return Frame(bmp, 4, 255, (128, 128), (math.cos(a), math.sin(a)))


def upright_frame(bmp, ground, ink):
    return Frame(bmp, ground, ink, (0, 0), (1.0, 0.0))


def runs(frame, v, u0, u1):
    """Strokes crossed by the row at v between u0 and u1, as (centre, width). A stroke is a stretch
    at least half covered, widened on each side down its soft edge to the lowest sample before the
    next stroke (a sample shared with it counts half); its width is the summed coverage, which a
    blurred or turned edge leaves unchanged."""
    n = int(round((u1 - u0) / STEP))
    us = [u0 + i * STEP for i in range(n + 1)]
    cs = [frame.coverage(u, v) for u in us]
    cores, i = [], 0
    while i <= n:
        if cs[i] >= 0.5:
            j = i
            while j + 1 <= n and cs[j + 1] >= 0.5:
                j += 1
            cores.append((i, j))
            i = j + 1
        else:
            i += 1
    result = []
    for a, b in cores:
        weights = {}
        for k in range(a, b + 1):
            weights[k] = 1.0
        for step in (-1, 1):
            k = a if step < 0 else b
            while 0 <= k + step <= n and RUN_FLOOR < cs[k + step] <= cs[k]:
                k += step
                weights[k] = 1.0
            # The lowest sample between two strokes belongs to both, half each.
            if 0 <= k + step <= n and cs[k + step] > cs[k] and k not in range(a, b + 1):
                weights[k] = 0.5
        w = sum(cs[k] * f for k, f in weights.items()) * STEP
        result.append((sum(us[k] * cs[k] * f for k, f in weights.items()) * STEP / w, w))
    return result


def stems(frame, box):
    """Widths of the straight, steep strokes inside box = (u0, v0, u1, v1): a stroke crossed by a row
    counts where the rows one pitch above and below cross it at nearly the same width, its centre
    moving evenly and by at most MAX_SLANT per px; its width is taken across the stroke, not along
    the row. Strokes wider than a third of the box's height are bars, not stems."""
    u0, v0, u1, v1 = box
    limit = (v1 - v0) / 3
    rows = [runs(frame, v0 + k * ROW_PITCH, u0, u1) for k in range(int((v1 - v0) / ROW_PITCH) + 1)]
    found = []
    for k in range(1, len(rows) - 1):
        for centre, width in rows[k]:
            above = [r for r in rows[k - 1] if abs(r[0] - centre) <= 1.5]
            below = [r for r in rows[k + 1] if abs(r[0] - centre) <= 1.5]
            if len(above) != 1 or len(below) != 1 or width > limit:
                continue
            (ca, wa), (cb, wb) = above[0], below[0]
            slant = (cb - ca) / (2 * ROW_PITCH)
            straight = abs(cb - 2 * centre + ca) <= 0.1
            even = max(abs(wa - width), abs(wb - width)) <= 0.2
            if straight and even and abs(slant) <= MAX_SLANT:
                found.append(width / math.sqrt(1 + slant * slant))
    return found


def stem_width(frame, box):
    """The glyph's stem weight: the median of its stem crossings, or None if it has no stem."""
    found = stems(frame, box)
    return statistics.median(found) if found else None


def _half_covered_span(profile, positions):
    """Where the profile first and last reaches 0.5, interpolated between samples."""
    inside = [i for i, p in enumerate(profile) if p >= 0.5]
    if not inside:
        return None
    i, j = inside[0], inside[-1]
    step = positions[1] - positions[0]

    def crossing(k, outward):
        n = k + outward
        if not 0 <= n < len(profile):
            return positions[k]
        return positions[k] + outward * step * (profile[k] - 0.5) / (profile[k] - profile[n])
    return crossing(i, -1), crossing(j, 1)


def visible_extents(frame, box):
    """Width and height of the part of box = (u0, v0, u1, v1) that is at least half covered: the size
    a reader sees, to a small fraction of a pixel."""
    u0, v0, u1, v1 = box
    us = [u0 + i * STEP for i in range(int(round((u1 - u0) / STEP)) + 1)]
    vs = [v0 + i * STEP for i in range(int(round((v1 - v0) / STEP)) + 1)]
    grid = [[frame.coverage(u, v) for u in us] for v in vs]
    across = _half_covered_span([max(row[i] for row in grid) for i in range(len(us))], us)
    down = _half_covered_span([max(row) for row in grid], vs)
    if across is None or down is None:
        return None
    return across[1] - across[0], down[1] - down[0]
