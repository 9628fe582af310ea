"""The lettering as a reader sees it: one stem weight across the card's labels, across the drum
digits and across the knob's "BRG", and every card label and knob letter within the sizes the
artwork allows.

usage: check_lettering.py FOLDER_OF_BMPS|MODULE.gau
"""
import math
import sys

from artwork_reader import Checks, load_or_exit
from lettering_measure import Frame, card_frame, stem_width, upright_frame, visible_extents

CARD_LABELS = ['N', '3', '6', 'E', '12', '15', 'S', '21', '24', 'W', '30', '33']
# Each label's frame: 17.5 px either side of its bearing, radius 85 to 109 (the ticks start at 111).
CARD_BOX = (-17.5, -109, 17.5, -85)
STEM_SPREAD = 0.6   # px between the heaviest and the lightest stem of one set


def whole(px):
    return math.floor(px + 0.5)


def check_stems(c, name, stems):
    missing = [k for k, w in stems.items() if w is None]
    if not c.check(f'{name}: every glyph has a stem to measure', not missing, f'none in {missing}'):
        return
    heavy, light = max(stems, key=stems.get), min(stems, key=stems.get)
    spread = stems[heavy] - stems[light]
    c.check(f'{name}: stems within {STEM_SPREAD} px of each other', spread <= STEM_SPREAD,
            f'{heavy} {stems[heavy]:.2f} px against {light} {stems[light]:.2f} px')
    print(f'{name}: stems {stems[light]:.2f} ({light}) to {stems[heavy]:.2f} ({heavy}) px')


def card(c, b):
    stems = {}
    for i, text in enumerate(CARD_LABELS):
        frame = card_frame(b, 30 * i)
        stems[text] = stem_width(frame, CARD_BOX)
        extents = visible_extents(frame, CARD_BOX)
        if not c.check(f'300 label "{text}" found', extents is not None):
            continue
        width, height = extents
        # The artwork gives its sizes in whole pixels: a label meets a range when its size rounds into it.
        c.check(f'300 label "{text}" 21 to 22 rows high', 21 <= whole(height) <= 22, f'{height:.2f}')
        lo, hi = (26, 26) if text == 'W' else (12, 17) if len(text) == 1 else (25, 33)
        wanted = f'{lo} px' if lo == hi else f'{lo} to {hi} px'
        c.check(f'300 label "{text}" {wanted} wide', lo <= whole(width) <= hi, f'{width:.2f}')
    check_stems(c, '300 card labels', stems)


def knob(c, b):
    """Each letter of "BRG" read upright in its own frame, turned 10 degrees about its box's centre."""
    a = math.radians(10)
    stems = {}
    for text, (x0, y0, x1, y1) in {'B': (8, 301, 19, 314), 'R': (21, 303, 33, 317), 'G': (35, 306, 47, 319)}.items():
        # The knob's face is (65, 67, 75): its darkest channel is the ground.
        frame = Frame(b, 65, 254, ((x0 + x1 + 1) / 2, (y0 + y1 + 1) / 2), (math.cos(a), math.sin(a)))
        box = (-6.5, -8, 6.5, 8)
        stems[text] = stem_width(frame, box)
        extents = visible_extents(frame, box)
        if c.check(f'200 knob letter "{text}" found', extents is not None):
            c.check(f'200 knob letter "{text}" 13 to 14 rows high', 13 <= whole(extents[1]) <= 14,
                    f'{extents[1]:.2f}')
    check_stems(c, '200 knob letters', stems)


def digits(c, strips):
    stems = {}
    for ident, b in strips.items():
        frame = upright_frame(b, 8, 255)
        for d in range(10):
            stems[f'{ident}:{d}'] = stem_width(frame, (0, 30 * d + 1, 22.8, 30 * d + 28))
    check_stems(c, '800 and 900 digits', stems)


def main():
    B = load_or_exit(sys.argv)
    c = Checks()
    missing = [i for i in (200, 300, 800, 900) if i not in B]
    if not c.check('pictures present', not missing, f'missing {missing}'):
        c.finish()
    card(c, B[300])
    knob(c, B[200])
    digits(c, {800: B[800], 900: B[900]})
    c.finish()


if __name__ == '__main__':
    main()
