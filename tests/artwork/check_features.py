"""Painted features of the nineteen bitmaps, measured where they must stand.

usage: check_features.py FOLDER_OF_BMPS|MODULE.gau
"""
import math
import sys

from artwork_reader import Checks, bright, ink_box, load_or_exit, near

BLACK = (0, 0, 0)
FIELD = (8, 8, 8)
RED, DARK_RED, PALE_RED = (192, 0, 0), (119, 0, 0), (244, 209, 209)
LIGHT, LOW, EDGE, SHADOW = (242, 242, 242), (209, 209, 209), (46, 46, 46), (13, 13, 13)
WHITE = (255, 255, 255)


def grey(v):
    return (v, v, v)


def is_red(p):      # red or dark red, not white, black or the frame's greys
    return p[0] >= 90 and p[1] <= 40 and p[2] <= 40


def is_yellow(p):
    return p[0] >= 200 and p[1] >= 200 and p[2] <= 90


def centroid(bmp, x0, y0, x1, y1, inside=bright(128)):
    pts = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if inside(bmp.rgb[y][x])]
    if not pts:
        return None
    return (sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts))


def check_dot(c, name, bmp, x, y):
    """A round mark about 7 px across centred on pixel (x, y)."""
    box = ink_box(bmp, bright(128), x - 6, y - 6, x + 6, y + 6)
    cen = centroid(bmp, x - 6, y - 6, x + 6, y + 6)
    c.check(f'{name} dot at ({x},{y}) centred', near(cen, (x, y), 0.3), f'centroid {cen}')
    ok = box is not None and all(6 <= s <= 8 for s in (box[2] - box[0] + 1, box[3] - box[1] + 1))
    c.check(f'{name} dot at ({x},{y}) about 7 px across', ok, f'box {box}')


def check_symmetric(c, name, bmp, axis2, x0, y0, x1, y1, tol=24):
    """Mirror symmetry about the vertical line x = axis2 / 2 (pixel-edge units doubled)."""
    worst = 0
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            m = axis2 - 1 - x
            if 0 <= m < bmp.width:
                worst = max(worst, max(abs(a - b) for a, b in zip(bmp.rgb[y][x], bmp.rgb[y][m])))
    c.check(f'{name} is symmetric', worst <= tol, f'largest difference {worst}')


def all_black_except(bmp, boxes):
    bad = []
    for y in range(bmp.height):
        for x in range(bmp.width):
            if bmp.rgb[y][x] != BLACK and not any(a <= x <= b and p <= y <= q for a, p, b, q in boxes):
                bad.append((x, y))
    return bad


# ---------------------------------------------------------------- 200 and 700

def background(c, b):
    white = lambda p: p == (254, 254, 254)
    labels = {'MILES': (28, 44, 75, 55, 0, 100), 'BEARING': (209, 44, 280, 55, 190, 291)}
    for name, (x0, y0, x1, y1, lo, hi) in labels.items():
        box = ink_box(b, bright(128), lo, 40, hi, 62)
        c.check(f'200 "{name}" ink box', near(box, (x0, y0, x1, y1), 1), f'{box}')
        c.check(f'200 "{name}" solid white strokes', any(white(p) for row in b.rgb[44:56] for p in row[x0:x1 + 1]))
        soft = ink_box(b, lambda p: p != BLACK, lo, 40, hi, 62)
        c.check(f'200 "{name}" soft edge within a pixel or two', near(soft, (x0, y0, x1, y1), 2), f'{soft}')
    c.check('200 nothing over the drum windows (rows 10-39)',
            all(p == BLACK for row in b.rgb[0:40] for p in row))

    # Heading mark: a "V" pointing down, its flat point 2 rows above the rim (row 69).
    box = ink_box(b, bright(128), 120, 40, 172, 75)
    c.check('200 heading mark box x 135-157, rows 45-66', near(box, (135, 45, 157, 66), 1), f'{box}')
    check_symmetric(c, '200 heading mark', b, 2 * 146 + 1, 130, 42, 162, 70)
    top = [x for x in range(130, 163) if min(b.px(x, 46)) >= 128]
    point = [x for x in range(130, 163) if min(b.px(x, 65)) >= 128]
    c.check('200 heading mark: two legs at the top, notch on 146', top and min(b.px(146, 46)) < 64 and
            top[0] <= 136 and top[-1] >= 156, f'{top}')
    c.check('200 heading mark: flat point about 6 px on 146', point and 4 <= len(point) <= 8 and
            abs((point[0] + point[-1]) / 2 - 146) <= 0.5, f'{point}')

    # Glideslope scale: dots 22 rows apart about the ring on (146, 196).
    for row in (152, 174, 218, 240):
        check_dot(c, '200', b, 146, row)
    ring = ink_box(b, bright(128), 130, 180, 162, 212)
    c.check('200 ring 19 px outside diameter on (146,196)', ring == (137, 187, 155, 205), f'{ring}')
    row = [min(b.px(x, 196)) >= 128 for x in range(130, 163)]
    c.check('200 ring stroke 3 px, hollow centre', row[137 - 130:140 - 130] == [True] * 3 and
            not row[136 - 130] and not row[140 - 130] and b.px(146, 196) == BLACK, f'{row}')

    # Course knob: disc x 0-63, rows 278-341 about the corner point (32, 310).
    knob = ink_box(b, lambda p: p != BLACK, 0, 260, 120, 341)
    c.check('200 knob fills x 0-63, rows 278-341', knob == (0, 278, 63, 341), f'{knob}')
    outside = [(x, y) for y in range(270, 342) for x in range(0, 70)
               if (x + 0.5 - 32) ** 2 + (y + 0.5 - 310) ** 2 > 32.8 ** 2 and b.px(x, y) != BLACK]
    inside = [(x, y) for y in range(270, 342) for x in range(0, 70)
              if (x + 0.5 - 32) ** 2 + (y + 0.5 - 310) ** 2 < 31 ** 2 and b.px(x, y) == BLACK]
    c.check('200 knob is a disc of radius 32', not outside and not inside, f'{outside[:3]} {inside[:3]}')
    face = [b.px(32, 310 - 16), b.px(32, 310 + 16), b.px(32 - 16, 296)]
    ring = [b.px(32, 310 - 26), b.px(32, 310 + 26), b.px(32 - 26, 310), b.px(32 + 25, 310)]
    c.check('200 knob face about (65,67,75)', all(near(p, (65, 67, 75), 6) for p in face), f'{face}')
    c.check('200 knob ring about (75,77,88)', all(near(p, (75, 77, 88), 6) for p in ring), f'{ring}')
    # Its halves meet between columns 31 and 32: away from the lettering the knob is symmetric.
    check_symmetric(c, '200 knob above and below "BRG"', b, 64, 0, 278, 63, 298, tol=6)
    check_symmetric(c, '200 knob below "BRG"', b, 64, 0, 322, 63, 341, tol=6)
    letters = {'B': (8, 301, 19, 314, 0, 20), 'R': (21, 303, 33, 317, 20, 34), 'G': (35, 306, 47, 319, 34, 63)}
    for name, (x0, y0, x1, y1, lo, hi) in letters.items():
        box = ink_box(b, bright(170), lo, 290, hi, 330)
        c.check(f'200 knob letter {name} fills x {x0}-{x1}, rows {y0}-{y1}', box == (x0, y0, x1, y1), f'{box}')
    centres = [centroid(b, lo, 290, hi, 330, bright(170)) for *_, lo, hi in letters.values()]
    slope = math.degrees(math.atan2(centres[2][1] - centres[0][1], centres[2][0] - centres[0][0]))
    c.check('200 "BRG" slopes down about 10 degrees', 6 <= slope <= 14, f'{slope:.1f}')
    rest = all_black_except(b, [(28, 44, 76, 57), (209, 44, 281, 57), (134, 44, 158, 67),
                                (136, 147, 156, 245), (0, 278, 63, 341)])
    c.check('200 nothing else is painted', not rest, f'{len(rest)} pixels, e.g. {rest[:3]}')


def centre_marks(c, b):
    for row in (13, 35, 79, 101):
        check_dot(c, '700', b, 57, row)
    ring = ink_box(b, bright(100), 40, 40, 74, 74)
    c.check('700 ring x 43-71, rows 43-71', ring == (43, 43, 71, 71), f'{ring}')
    c.check('700 ring centred on (57,57)', near(centroid(b, 40, 40, 74, 74), (57, 57), 0.2))
    hole = [(x, y) for y in range(40, 75) for x in range(40, 75)
            if math.hypot(x - 57, y - 57) < 7.3 and b.px(x, y) != BLACK]
    band = [(x, y) for y in range(40, 75) for x in range(40, 75)
            if 8.7 < math.hypot(x - 57, y - 57) < 13.3 and b.px(x, y) != WHITE]
    c.check('700 ring between radius 8 and 14', not hole and not band, f'{hole[:3]} {band[:3]}')
    rest = all_black_except(b, [(52, 8, 62, 106), (42, 42, 72, 72)])
    c.check('700 nothing else is painted', not rest, f'{rest[:3]}')


# ---------------------------------------------------------------- 300, 500, 600

CARD_TONES = {(0, 16, 24): 28, (0, 8, 16): 28, (8, 16, 24): 17, (0, 16, 16): 14, (0, 8, 24): 11,
              (8, 16, 16): 0.7, (8, 8, 24): 0.7, (8, 8, 16): 0.6}
LABELS = ['N', '3', '6', 'E', '12', '15', 'S', '21', '24', 'W', '30', '33']


def polar(x, y):
    """Radius and bearing (clockwise from the top) of pixel (x, y) about the card centre."""
    dx, dy = x + 0.5 - 128, y + 0.5 - 128
    return math.hypot(dx, dy), math.degrees(math.atan2(dx, -dy)) % 360


def sample(b, r, bearing):
    a = math.radians(bearing)
    x, y = 128 + r * math.sin(a), 128 - r * math.cos(a)
    return b.px(int(math.floor(x)), int(math.floor(y)))


def card(c, b):
    face = {}
    for y in range(256):
        for x in range(256):
            r, _ = polar(x, y)
            if r <= 84:
                face[b.px(x, y)] = face.get(b.px(x, y), 0) + 1
    total = sum(face.values())
    c.check('300 face uses only the eight tones', set(face) <= set(CARD_TONES), f'{sorted(set(face) - set(CARD_TONES))[:4]}')
    c.check('300 face has no channel above 33', all(max(p) <= 33 for p in face))
    for tone, share in CARD_TONES.items():
        got = 100 * face.get(tone, 0) / total
        c.check(f'300 face tone {tone} about {share} %', abs(got - share) <= max(1.5, share * 0.1), f'{got:.1f} %')
    # Not a flat fill in disguise: neighbouring pixels differ often.
    changes = sum(1 for x in range(100, 156) if b.px(x, 128) != b.px(x + 1, 128))
    c.check('300 face is a fine texture', changes >= 30, f'{changes} changes in 56 px')

    for i in range(72):
        bearing = i * 5.0
        major = i % 2 == 0
        reach = all(min(sample(b, r, bearing)) >= 200 for r in (116, 121, 126, 127.2))
        c.check(f'300 tick {bearing:g} reaches the rim', reach)
        inner = min(sample(b, 112.5, bearing))
        c.check(f'300 tick {bearing:g} starts at radius {111 if major else 115}',
                (inner >= 200) == major and min(sample(b, 109.5, bearing)) < 60, f'{inner}')
        # Width across the tick at radius 121, in quarter-pixel steps.
        a = math.radians(bearing)
        n = 0
        for k in range(-20, 21):
            t = k / 4
            x = 128 + 121 * math.sin(a) + t * math.cos(a)
            y = 128 - 121 * math.cos(a) + t * math.sin(a)
            n += min(b.px(int(x), int(y))) >= 128
        width = n / 4
        want = 4 if major else 3
        c.check(f'300 tick {bearing:g} about {want} px wide', abs(width - want) <= 1.25, f'{width}')
        gap = sample(b, 121, bearing + 2.5)
        c.check(f'300 dark gap after tick {bearing:g}', max(gap) <= 33, f'{gap}')

    for i, text in enumerate(LABELS):
        bearing = i * 30.0
        pts = []
        for y in range(256):
            for x in range(256):
                if min(b.px(x, y)) < 128:
                    continue
                r, t = polar(x, y)
                off = (t - bearing + 180) % 360 - 180
                if 70 <= r <= 109.5 and abs(off) <= 13:
                    pts.append((x + 0.5 - 128, y + 0.5 - 128))
        a = math.radians(bearing)
        # Radial (toward the rim) and tangential (clockwise) coordinates in the label's frame.
        rad = [px * math.sin(a) - py * math.cos(a) for px, py in pts]
        tan = [px * math.cos(a) + py * math.sin(a) for px, py in pts]
        if not c.check(f'300 label "{text}" painted', bool(pts)):
            continue
        lo, hi = min(rad), max(rad)
        c.check(f'300 label "{text}" between radius 86 and 108', abs(lo - 86.5) <= 1.5 and abs(hi - 107.5) <= 1.5,
                f'{lo:.1f}..{hi:.1f}')
        width = max(tan) - min(tan) + 1
        lo_w, hi_w = (26, 26) if text == 'W' else (12, 17) if len(text) == 1 else (25, 33)
        c.check(f'300 label "{text}" width', lo_w - 1 <= width <= hi_w + 1, f'{width:.1f}')
        mid = (max(tan) + min(tan)) / 2
        c.check(f'300 label "{text}" centred on its bearing', abs(mid) <= 1.0, f'{mid:.2f}')
    # Upright at the top: "N" stands on rows 20-41 about the middle column.
    n = ink_box(b, bright(128), 112, 18, 144, 45)
    c.check('300 "N" rows 20-41 centred on the card', n is not None and n[1] == 20 and n[3] == 41 and
            abs(n[0] + n[2] + 1 - 256) <= 1, f'{n}')
    # Reads upright there: its strokes are vertical (column sums peak at the two stems).
    e = ink_box(b, bright(128), 210, 112, 236, 144)
    c.check('300 "E" at 90 degrees between radius 86 and 108', e is not None and
            abs(e[0] - 214) <= 1 and abs(e[2] - 235) <= 1 and abs(e[1] + e[3] + 1 - 256) <= 1, f'{e}')
    if e:
        # Turned a quarter clockwise, its spine lies along the top and its three arms hang down.
        spine = [min(b.px(x, e[1] + 1)) >= 128 for x in range(e[0], e[2] + 1)]
        arms = [min(b.px(x, e[3] - 1)) >= 128 for x in range(e[0], e[2] + 1)]
        n_arms = sum(1 for i in range(len(arms)) if arms[i] and (i == 0 or not arms[i - 1]))
        c.check('300 "E" reads with its top toward the rim', all(spine) and n_arms == 3, f'{spine} {arms}')


def course_arrow(c, b):
    head = ink_box(b, bright(128), 100, 30, 156, 80)
    c.check('500 head box x 117-139, rows 45-66', near(head, (117, 45, 139, 66), 1), f'{head}')
    check_symmetric(c, '500 arrow', b, 2 * 128 + 1, 60, 30, 196, 230)
    point = [x for x in range(100, 157) if min(b.px(x, 45)) >= 128]
    c.check('500 flat point about 6 px on row 45', point and 4 <= len(point) <= 8, f'{point}')
    legs = [x for x in range(100, 157) if min(b.px(x, 65)) >= 128]
    c.check('500 two legs end on row 66', legs and legs[0] <= 118 and legs[-1] >= 138 and
            min(b.px(128, 65)) < 64, f'{legs}')
    body = [46, 242, 255, 255, 255, 242, 46]
    want = {}
    for y in range(186, 206):
        for i, v in enumerate(body):
            want[(125 + i, y)] = grey(v)
    for i in range(3):
        want[(127 + i, 185)] = LIGHT
        want[(127 + i, 206)] = LOW
    for x in range(125, 132):
        want[(x, 207)] = SHADOW
    bad = [k for k, v in want.items() if b.px(*k) != v]
    c.check('500 tail bar x 125-131, rows 185-206, with its shadow row', not bad, f'{bad[:4]}')
    tail_top = b.px(128, 185)
    c.check('500 tail top row a shade darker', tail_top == LIGHT and max(b.px(125, 185)) <= 46)
    for x, y in ((84, 173), (172, 173), (106, 187), (150, 187)):
        check_dot(c, '500', b, x, y)
        c.check(f'500 dot ({x},{y}) on radius 63', abs(math.hypot(x - 128, y - 128) - 63) <= 0.5)
    out = [(x, y) for y in range(256) for x in range(256)
           if b.px(x, y) != BLACK and not 57 <= math.hypot(x + 0.5 - 128, y + 0.5 - 128) <= 85]
    c.check('500 every feature between radius 57 and 85', not out, f'{out[:3]}')


def deviation_bar(c, b):
    want = {}
    body = [46, 242, 255, 255, 255, 242, 46]
    for y in range(71, 183):
        for i, v in enumerate(body):
            want[(125 + i, y)] = grey(v)
    for i in range(7):
        want[(125 + i, 69)] = EDGE
    for i in range(3):
        want[(127 + i, 70)] = LIGHT
        want[(127 + i, 183)] = LOW
    bad = [k for k, v in want.items() if b.px(*k) != v]
    c.check('600 bar x 125-131, rows 69-183', not bad, f'{bad[:4]}')
    field = [(x, y) for y in range(256) for x in range(256)
             if not (125 <= x <= 131 and 69 <= y <= 183) and b.px(x, y) != FIELD]
    c.check('600 (8,8,8) everywhere else', not field, f'{field[:3]}')


# ---------------------------------------------------------------- strips, pointer, flags

DIGIT_COLUMNS = {1: (5, 15), 4: (4, 20)}


def strip(c, b, ident):
    for d in range(11):
        digit = d % 10
        x0, x1 = DIGIT_COLUMNS.get(digit, (4, 18))
        box = ink_box(b, bright(128), 0, 30 * d, 22, 30 * d + 29)
        c.check(f'{ident} cell {d} digit {digit} box', near(box, (x0, 30 * d + 3, x1, 30 * d + 26), 1), f'{box}')
        c.check(f'{ident} cell {d} digit centred in its cell',
                box is not None and abs((box[1] - 30 * d) - (30 * d + 29 - box[3])) <= 1, f'{box}')
        edges = [b.px(x, y) for y in (30 * d, 30 * d + 1, 30 * d + 28, 30 * d + 29) for x in range(23)]
        c.check(f'{ident} cell {d} border rows are field', all(p == FIELD for p in edges))
    c.check(f'{ident} last cell repeats the 0', all(b.rgb[300 + r][:23] == b.rgb[r][:23] for r in range(30)))
    cells = {tuple(tuple(row[:23]) for row in b.rgb[30 * d:30 * d + 30]) for d in range(10)}
    c.check(f'{ident} ten different digits', len(cells) == 10)


def scale(c, b, s800):
    c.check('900 columns 0-22 are strip 800', all(b.rgb[y][:23] == s800.rgb[y] for y in range(330)))
    want = {}
    for k in range(55):
        x0, x1 = (24, 32) if k % 5 == 2 else (28, 31)
        for x in range(x0, x1 + 1):
            for dy, v in ((2, LIGHT), (3, WHITE), (4, LOW)):
                want[(x, 6 * k + dy)] = v
    bad = [k for k, v in want.items() if b.px(*k) != v]
    c.check('900 55 marks, long at the digits, short between', not bad, f'{bad[:4]}')
    dim = [(x, y) for (x, y) in want if y % 6 == 2 and not near(b.px(x, y - 1), (47, 47, 47), 4)]
    dim += [(x, y) for (x, y) in want if y % 6 == 4 and not near(b.px(x, y + 1), (14, 14, 14), 4)]
    c.check('900 dim rows above and below each mark', not dim, f'{dim[:4]}')
    rest = [(x, y) for y in range(330) for x in range(23, 33)
            if (x, y) not in want and (x, y + 1) not in want and (x, y - 1) not in want and b.px(x, y) != FIELD]
    c.check('900 scale field elsewhere (8,8,8)', not rest, f'{rest[:4]}')
    # Window at 30d shows the long mark on window rows 14-16 and short marks 6 and 12 rows off.
    for d in range(10):
        rows = [r for r in range(30) if b.px(30, 30 * d + r) == WHITE]
        c.check(f'900 window at cell {d} shows marks on rows 3, 9, 15, 21, 27', rows == [3, 9, 15, 21, 27], f'{rows}')
        c.check(f'900 cell {d} long mark at its middle', b.px(24, 30 * d + 15) == WHITE)


def pointer(c, b):
    rows = [46, 242, 255, 255, 255, 209, 13]
    first = [44, 229, 242, 242, 242, 197, 13]
    bad = [(x, y) for y in range(7) for x in range(82)
           if b.px(x, y) != grey(first[y] if x == 0 else rows[y])]
    c.check('400 rows shaded, column 0 a shade darker', not bad, f'{bad[:4]}')


MILES_BLOCKS = [(0, 22), (26, 48), (52, 84)]


def miles_flag(c, b, stowed):
    c.check('1003 draws nothing', stowed.colours() == {BLACK})
    gaps = [x for x in range(95) if not any(a <= x <= e for a, e in MILES_BLOCKS)]
    c.check('1000 gaps and columns 85-94 black', all(b.px(x, y) == BLACK for x in gaps for y in range(11)))
    phases = []
    for a, e in MILES_BLOCKS:
        frame = {a: PALE_RED, e: PALE_RED, a + 1: RED, a + 2: RED, a + 3: RED, e - 1: RED, e - 2: RED, e - 3: RED}
        bad = [(x, y) for x, v in frame.items() for y in range(11) if b.px(x, y) != v]
        c.check(f'1000 block {a}-{e} edges and side bars', not bad, f'{bad[:3]}')
        inner = range(a + 4, e - 3)
        c.check(f'1000 block {a}-{e} is white and red', WHITE in {b.px(x, 5) for x in inner} and
                RED in {b.px(x, y) for x in inner for y in range(11)})
    # The stripes, measured over the widest block (whole periods): width, pitch and lean.
    a, e = MILES_BLOCKS[2]
    inner = range(a + 4, a + 4 + 24)
    for y in range(11):
        red = [1 - b.px(x, y)[1] / 255 for x in inner]
        c.check(f'1000 row {y}: stripes about 3.5 px per 8', abs(sum(red) / 3 - 3.5) <= 0.6, f'{sum(red) / 3:.2f}')
        sx = sum(r * math.sin(2 * math.pi * x / 8) for r, x in zip(red, inner))
        cx = sum(r * math.cos(2 * math.pi * x / 8) for r, x in zip(red, inner))
        # Strength of the 8-px component: a pitch other than 8 px would smear it.
        c.check(f'1000 row {y}: stripe pitch 8 px', math.hypot(sx, cx) >= 0.5 * sum(red), f'{math.hypot(sx, cx):.2f}')
        phases.append(math.atan2(sx, cx) * 8 / (2 * math.pi))
    steps = [((q - p + 4) % 8) - 4 for p, q in zip(phases, phases[1:])]
    avg = sum(steps) / len(steps)
    c.check('1000 stripes move about 0.65 px left per row', -0.8 <= avg <= -0.5, f'{avg:.2f}')


def flag_expectations(mirror):
    """Exact bezel pixels of the glideslope flag (mirror=False) or the NAV flag (mirror=True)."""
    m = (lambda x: 82 - x) if mirror else (lambda x: x)
    want = {}
    for x in range(83):
        want[(m(x), 0)] = LOW
    for y in range(73):
        want[(m(0), y)] = LOW
    for y in range(20):
        want[(m(82), y)] = LOW
    for x in range(6):
        want[(m(x), 72)] = LOW
    for x in range(1, 82):
        want[(m(x), 1)] = SHADOW
    for y in range(1, 72):
        want[(m(1), y)] = SHADOW
    for y in range(1, 20):
        want[(m(81), y)] = SHADOW
    for x in range(2, 81):
        want[(m(x), 2)] = BLACK
    for y in range(2, 72):
        want[(m(2), y)] = BLACK
        want[(m(3), y)] = BLACK
    for y in range(2, 20):
        want[(m(80), y)] = BLACK
    return want


def big_flag(c, b, ident, mirror, text, box_want):
    m = (lambda x: 82 - x) if mirror else (lambda x: x)
    want = flag_expectations(mirror)
    bad = [k for k, v in want.items() if b.px(*k) != v]
    c.check(f'{ident} frame and gap', not bad, f'{bad[:4]}')
    c.check(f'{ident} red flag with dark red border', b.px(m(40), 40) == RED and b.px(m(40), 3) == DARK_RED
            and b.px(m(4), 40) == DARK_RED and b.px(m(79), 10) == DARK_RED)
    c.check(f'{ident} flag rows 3-69 from column {m(4)}', all(is_red(b.px(m(4), y)) for y in range(3, 70)) and
            all(not is_red(b.px(m(x), y)) for x in range(83) for y in (70, 71)))
    c.check(f'{ident} flag side column {m(79)} down to row 17', all(is_red(b.px(m(79), y)) for y in range(3, 18)))
    for y, end in ((24, 69), (36, 52), (48, 35), (60, 18), (69, 6)):
        reds = [x for x in range(4, 81) if is_red(b.px(m(x), y))]
        c.check(f'{ident} slanted edge: red ends at column {m(end)} on row {y}', reds and abs(reds[-1] - end) <= 1,
                f'{m(reds[-1]) if reds else None}')
    line = [y for y in range(24, 70) if not any(near(b.px(m(x), y), SHADOW, 6) or 3 < max(b.px(m(x), y)) < 40
                                                for x in range(4, 82))]
    c.check(f'{ident} dark line follows the slanted edge', not line, f'rows {line[:4]}')
    # Beyond the slanted edge and its dark line the picture is bare.
    stray = []
    for y in range(21, 70):
        reds = [x for x in range(4, 81) if is_red(b.px(m(x), y))]
        stray += [(m(x), y) for x in range(reds[-1] + 6 if reds else 4, 82) if b.px(m(x), y) != BLACK]
    c.check(f'{ident} black beyond the slanted edge', not stray, f'{stray[:4]}')
    box = ink_box(b, is_yellow)
    c.check(f'{ident} "{text}" box', near(box, box_want, 1), f'{box}')
    cols = b.colours()
    c.check(f'{ident} "{text}" yellow with orange soft edges', (255, 255, 0) in cols and
            any(p[0] >= 200 and 60 <= p[1] <= 190 and p[2] <= 40 for p in cols))


def stowed_flag(c, b, ident, rows, first, last, left):
    y0, y1 = rows
    c.check(f'{ident} black outside rows {y0}-{y1}',
            all(b.px(x, y) == BLACK for y in range(73) if not y0 <= y <= y1 for x in range(83)))
    worst = 0
    for y in range(y0, y1 + 1):
        reds = [x for x in range(83) if is_red(b.px(x, y))]
        lit = [x for x in range(83) if b.px(x, y) != BLACK]
        expect = first + (y - y0) * (last - first) / (y1 - y0)
        edge = reds[-1] if left else reds[0]
        worst = max(worst, abs(edge - expect))
        solid = reds == list(range(0, reds[-1] + 1)) if left else reds == list(range(reds[0], 83))
        if not c.check(f'{ident} row {y} wedge solid to the outer edge', solid and
                       (lit[-1] <= reds[-1] + 1 if left else lit[0] >= reds[0] - 1), f'{reds} {lit}'):
            break
    c.check(f'{ident} slanted edge from column {first} to {last}', worst <= 1.0, f'off by {worst:.2f}')
    cols = b.colours()
    c.check(f'{ident} red with a dark red soft edge', RED in cols and
            any(is_red(p) and p[0] < 170 for p in cols) and not any(is_yellow(p) for p in cols))


def face_centre(c, B):
    """Everything centred on the face centre agrees on it to within a pixel (pixel-edge units)."""
    def mid(bmp, inside, pos):
        cen = centroid(bmp, 0, 0, bmp.width - 1, bmp.height - 1, inside)
        return cen and (cen[0] + 0.5 + pos[0], cen[1] + 0.5 + pos[1])
    window = lambda p: p == (1, 1, 1)
    points = {
        '303 window': mid(B[303], window, (17, 67)) if 303 in B else None,
        '503 window': mid(B[503], window, (60, 110)) if 503 in B else None,
        '603 window': mid(B[603], window, (60, 110)) if 603 in B else None,
        '200 ring': centroid(B[200], 130, 180, 162, 212),
        '700 ring': centroid(B[700], 40, 40, 74, 74),
    }
    points['200 ring'] = points['200 ring'] and (points['200 ring'][0] + 0.5, points['200 ring'][1] + 0.5)
    points['700 ring'] = points['700 ring'] and (points['700 ring'][0] + 89.5, points['700 ring'][1] + 139.5)
    xs = [p[0] for p in points.values() if p] + [105 + B[400].width / 2]
    head = ink_box(B[200], bright(128), 120, 40, 172, 75)
    if head:
        xs.append((head[0] + head[2] + 1) / 2)
    ys = [p[1] for p in points.values() if p]
    c.check('face centre features all found', all(points.values()), f'{points}')
    c.check('face centre features agree on x within 1 px', max(xs) - min(xs) <= 1, f'{xs}')
    c.check('face centre features agree on y within 1 px', max(ys) - min(ys) <= 1, f'{ys}')


def main():
    B = load_or_exit(sys.argv)
    c = Checks()
    need = [200, 300, 400, 500, 600, 700, 800, 900, 1000, 1003, 1100, 1103, 1200, 1203]
    missing = [i for i in need if i not in B]
    if not c.check('pictures present', not missing, f'missing {missing}'):
        c.finish()
    background(c, B[200])
    centre_marks(c, B[700])
    card(c, B[300])
    course_arrow(c, B[500])
    deviation_bar(c, B[600])
    strip(c, B[800], 800)
    strip(c, B[900], 900)
    scale(c, B[900], B[800])
    pointer(c, B[400])
    miles_flag(c, B[1000], B[1003])
    big_flag(c, B[1100], 1100, False, 'GS', (20, 14, 47, 27))
    big_flag(c, B[1200], 1200, True, 'NAV', (30, 13, 71, 26))
    # The NAV flag is the glideslope flag's mirror image away from the lettering.
    g, n = B[1100], B[1200]
    diff = [(x, y) for y in range(73) for x in range(83)
            if not (12 <= y <= 29 and (18 <= x <= 49 or 28 <= 82 - x <= 73)) and g.px(x, y) != n.px(82 - x, y)]
    c.check('1200 mirrors 1100 outside the lettering', not diff, f'{len(diff)} pixels, e.g. {diff[:3]}')
    face_centre(c, B)
    stowed_flag(c, B[1103], 1103, (1, 72), 2, 15, True)
    stowed_flag(c, B[1203], 1203, (0, 72), 81, 67, False)
    c.finish()


if __name__ == '__main__':
    main()
