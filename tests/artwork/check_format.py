"""Format and colour rules of the nineteen bitmaps, and the exact geometry of the masks.

usage: check_format.py FOLDER_OF_BMPS|MODULE.gau
"""
import struct
import sys

from artwork_reader import IDS, Checks, load_or_exit

# id: (width, height, resource bytes, pixels per metre)
CATALOGUE = {
    200: (292, 342, 100928, 2834), 300: (256, 256, 66600, 2833), 303: (258, 258, 68144, 2834),
    400: (82, 7, 1652, 2834), 500: (256, 256, 66600, 2834), 503: (172, 172, 30648, 2834),
    600: (256, 256, 66600, 2834), 603: (172, 172, 30648, 2834), 700: (114, 114, 14288, 2834),
    800: (23, 330, 8984, 2834), 803: (23, 30, 1784, 2834), 900: (33, 330, 12944, 0),
    903: (33, 30, 2144, 0), 1000: (95, 11, 2120, 2834), 1003: (95, 11, 2120, 2834),
    1100: (83, 73, 7196, 2834), 1103: (83, 73, 7196, 2834), 1200: (83, 73, 7196, 2834),
    1203: (83, 73, 7196, 2834),
}
BLACK, WINDOW = (0, 0, 0), (1, 1, 1)
NO_BLACK = [400, 600, 800, 803, 900, 903]
MASKS = [303, 503, 603, 803, 903]
BLACK_ENTRY = {300: 155}                       # elsewhere entry 0
WINDOW_ENTRY = {303: 1, 503: 1, 603: 1, 803: 0, 903: 0}
SAME_PALETTE = [(503, 603), (803, 903)]
# Pictures whose painted white shows, and which white it is.
WHITE = {200: (254, 254, 254)}
WHITE_PICTURES = [200, 300, 400, 500, 600, 700, 800, 900, 1000]
# Disc masks: id -> (size, inner radius or None, outer radius, middle-row window column runs)
MASK_GEOMETRY = {
    303: (258, None, 127, [(2, 255)]),
    503: (172, 57, 85, [(1, 28), (143, 170)]),
    603: (172, None, 57, [(29, 142)]),
}


def runs(flags):
    out, start = [], None
    for i, f in enumerate(flags + [False]):
        if f and start is None:
            start = i
        if not f and start is not None:
            out.append((start, i - 1))
            start = None
    return out


def in_window(size, inner, outer, x, y):
    """Membership by the distance of the pixel centre from the corner point in the middle."""
    m = size / 2
    d2 = (x + 0.5 - m) ** 2 + (y + 0.5 - m) ** 2
    return d2 <= outer * outer and (inner is None or d2 > inner * inner)


def main():
    bitmaps = load_or_exit(sys.argv)
    c = Checks()
    c.check('exactly the nineteen ids', sorted(bitmaps) == IDS, f'found {sorted(bitmaps)}')

    for ident, (w, h, size, ppm) in CATALOGUE.items():
        b = bitmaps.get(ident)
        if not c.check(f'{ident} present', b is not None):
            continue
        stride = (w + 3) // 4 * 4
        c.check(f'{ident} byte size', len(b.data) == size, f'{len(b.data)} != {size}')
        c.check(f'{ident} width x height', (b.width, b.height) == (w, h) and b.size == (w, h),
                f'{b.width} x {b.height}')
        fields = (b.header_size, b.planes, b.bpp, b.compression, b.image_size, b.xppm, b.yppm,
                  b.colours_used, b.colours_important)
        want = (40, 1, 8, 0, stride * h, ppm, ppm, 256, 256)
        c.check(f'{ident} info header fields', fields == want, f'{fields} != {want}')
        c.check(f'{ident} palette reserved bytes zero', all(p[3] == 0 for p in b.palette))
        c.check(f'{ident} row padding zero', set(b.padding) <= {0})
        if b.file_header is not None:
            magic, fsize, r1, r2, offset = struct.unpack('<2sIHHI', b.file_header)
            c.check(f'{ident} file header', (magic, fsize, r1, r2, offset) == (b'BM', 14 + size, 0, 0, 1078),
                    f'{(magic, fsize, r1, r2, offset)}')
        # The decoded colours are exactly the palette entries the index bytes name.
        c.check(f'{ident} PIL agrees with the index bytes',
                all(b.rgb[y][x] == b.palette[b.index[y][x]][:3] for y in range(h) for x in range(w)))

    if sorted(bitmaps) != IDS:
        c.finish()
    B = bitmaps

    # Colour rules.
    for ident in NO_BLACK:
        c.check(f'{ident} has no (0,0,0) pixel', BLACK not in B[ident].colours())
    for ident in IDS:
        b = B[ident]
        used = {b.index[y][x] for y in range(b.height) for x in range(b.width) if b.rgb[y][x] == BLACK}
        want = BLACK_ENTRY.get(ident, 0)
        c.check(f'{ident} black uses entry {want} only', used <= {want}, f'entries {sorted(used)}')
    for ident, entry in WINDOW_ENTRY.items():
        b = B[ident]
        used = {b.index[y][x] for y in range(b.height) for x in range(b.width) if b.rgb[y][x] == WINDOW}
        c.check(f'{ident} window colour uses entry {entry}', used == {entry}, f'entries {sorted(used)}')
    for ident in MASKS:
        c.check(f'{ident} mask uses only (0,0,0) and (1,1,1)', B[ident].colours() <= {BLACK, WINDOW},
                f'{sorted(B[ident].colours())[:6]}')
    for ident in (803, 903):
        c.check(f'{ident} is window throughout', B[ident].colours() == {WINDOW})
    c.check('1003 is (0,0,0) throughout', B[1003].colours() == {BLACK})
    for a, b in SAME_PALETTE:
        c.check(f'{a} and {b} have identical palettes', B[a].palette == B[b].palette)
    for ident in WHITE_PICTURES:
        white = WHITE.get(ident, (255, 255, 255))
        other = (255, 255, 255) if white == (254, 254, 254) else (254, 254, 254)
        cols = B[ident].colours()
        c.check(f'{ident} white is {white}', white in cols and other not in cols)

    # Mask windows, pixel for pixel.
    for ident, (size, inner, outer, middle) in MASK_GEOMETRY.items():
        b = B[ident]
        wrong = [(x, y) for y in range(size) for x in range(size)
                 if (b.rgb[y][x] == WINDOW) != in_window(size, inner, outer, x, y)]
        c.check(f'{ident} window is the exact disc/ring', not wrong, f'{len(wrong)} pixels differ, e.g. {wrong[:3]}')
        for row in (size // 2 - 1, size // 2):
            got = runs([p == WINDOW for p in b.rgb[row]])
            c.check(f'{ident} middle row {row} window columns', got == middle, f'{got}')
    a, d = B[503], B[603]
    overlap = sum(1 for y in range(172) for x in range(172) if a.rgb[y][x] == WINDOW and d.rgb[y][x] == WINDOW)
    holes = sum(1 for y in range(172) for x in range(172)
                if in_window(172, None, 85, x, y) != (a.rgb[y][x] == WINDOW or d.rgb[y][x] == WINDOW))
    c.check('503 and 603 share no window pixel', overlap == 0, f'{overlap} shared')
    c.check('503 and 603 together fill the disc of radius 85', holes == 0, f'{holes} differ')

    # The card is black only in its corners, outside radius 128 and so outside the window of 303.
    card = B[300]
    bad = [(x, y) for y in range(256) for x in range(256)
           if (card.rgb[y][x] == BLACK) != ((x + 0.5 - 128) ** 2 + (y + 0.5 - 128) ** 2 > 128 * 128)]
    c.check('300 is (0,0,0) exactly outside radius 128', not bad, f'{len(bad)} pixels, e.g. {bad[:3]}')
    c.finish()


if __name__ == '__main__':
    main()
