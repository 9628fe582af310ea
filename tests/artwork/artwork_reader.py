"""Reads the instrument's nineteen bitmaps from a folder of <id>.bmp files or from a built .gau.

Each bitmap comes back as the resource data (info header, palette, rows) plus the decoded picture,
so the same checks run on the painter's output and on the shipped module.
"""
import io
import os
import struct
import sys

from PIL import Image

IDS = [200, 300, 303, 400, 500, 503, 600, 603, 700, 800, 803, 900, 903,
       1000, 1003, 1100, 1103, 1200, 1203]
FILE_HEADER_SIZE = 14
INFO_HEADER_SIZE = 40
PALETTE_SIZE = 1024


class Bitmap:
    """One bitmap resource: raw fields, palette and pixels (RGB tuples, rows top first)."""

    def __init__(self, ident, data, file_header=None):
        self.id = ident
        self.data = data
        self.file_header = file_header
        (self.header_size, self.width, self.height, self.planes, self.bpp, self.compression,
         self.image_size, self.xppm, self.yppm, self.colours_used,
         self.colours_important) = struct.unpack_from('<IiiHHIIiiII', data, 0)
        self.stride = (self.width + 3) // 4 * 4
        self.palette = [(data[INFO_HEADER_SIZE + 4 * i + 2], data[INFO_HEADER_SIZE + 4 * i + 1],
                         data[INFO_HEADER_SIZE + 4 * i], data[INFO_HEADER_SIZE + 4 * i + 3])
                        for i in range(256)]
        base = INFO_HEADER_SIZE + PALETTE_SIZE
        # Palette index of every pixel, rows top first (the data holds them bottom first).
        self.index = []
        self.padding = b''
        for row in range(self.height):
            start = base + (self.height - 1 - row) * self.stride
            self.index.append(list(data[start:start + self.width]))
            self.padding += data[start + self.width:start + self.stride]
        # An independent decoder: PIL reads the resource once a file header is put in front.
        header = b'BM' + struct.pack('<IHHI', FILE_HEADER_SIZE + len(data), 0, 0,
                                     FILE_HEADER_SIZE + base)
        image = Image.open(io.BytesIO(header + data)).convert('RGB')
        self.size = image.size
        flat = list(image.getdata())
        self.rgb = [flat[y * self.width:(y + 1) * self.width] for y in range(self.height)]

    def px(self, x, y):
        return self.rgb[y][x]

    def colours(self):
        return {p for row in self.rgb for p in row}


def _from_folder(path):
    found = {}
    for name in sorted(os.listdir(path)):
        if not name.lower().endswith('.bmp'):
            continue
        stem = name[:-4]
        if not stem.isdigit():
            raise ValueError(f'unexpected bitmap file {name}')
        with open(os.path.join(path, name), 'rb') as f:
            raw = f.read()
        found[int(stem)] = (raw[FILE_HEADER_SIZE:], raw[:FILE_HEADER_SIZE])
    return found


def _from_module(path):
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_RESOURCE']])
    found = {}
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        raise ValueError('module has no resources')
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 2:
            continue
        for entry in kind.directory.entries:
            if entry.id is None:
                raise ValueError(f'bitmap resource with a name ({entry.name}) instead of an id')
            langs = entry.directory.entries
            if len(langs) != 1:
                raise ValueError(f'bitmap {entry.id} has {len(langs)} language versions')
            lang = langs[0]
            language = (lang.data.sublang << 10) | lang.data.lang
            if language != 1033 or lang.data.struct.CodePage != 0:
                raise ValueError(f'bitmap {entry.id}: language {language}, code page '
                                 f'{lang.data.struct.CodePage} (want 1033, 0)')
            rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
            found[entry.id] = (pe.get_data(rva, size), None)
    return found


def load(path):
    """Returns {id: Bitmap}; raises ValueError (with a one-line reason) on unreadable input."""
    if os.path.isdir(path):
        raw = _from_folder(path)
    elif os.path.isfile(path):
        raw = _from_module(path)
    else:
        raise ValueError(f'no such folder or module: {path}')
    out = {}
    for ident, (data, file_header) in raw.items():
        try:
            out[ident] = Bitmap(ident, data, file_header)
        except Exception as e:  # a malformed bitmap is a finding, reported by the caller
            raise ValueError(f'bitmap {ident} cannot be read: {e}') from e
    return out


class Checks:
    """Collects named checks; `finish` prints the failures and the closing tally."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=''):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f'FAIL {name}' + (f': {detail}' if detail else ''))
        return ok

    def finish(self):
        print(f'{self.passed} passed, {self.failed} failed')
        sys.exit(1 if self.failed else 0)


def load_or_exit(argv):
    if len(argv) != 2:
        print(f'usage: {os.path.basename(argv[0])} FOLDER_OF_BMPS|MODULE.gau', file=sys.stderr)
        sys.exit(2)
    try:
        return load(argv[1])
    except Exception as e:
        print(f'cannot read {argv[1]}: {e}', file=sys.stderr)
        print('0 passed, 1 failed')
        sys.exit(1)


# ---- measuring helpers shared by the checks

def ink_box(bmp, inside, x0=0, y0=0, x1=None, y1=None):
    """Inclusive (x0, y0, x1, y1) of the pixels in the region for which inside(rgb) holds."""
    x1 = bmp.width - 1 if x1 is None else x1
    y1 = bmp.height - 1 if y1 is None else y1
    xs, ys = [], []
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if inside(bmp.rgb[y][x]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs), max(ys))


def bright(threshold=128):
    return lambda p: min(p) >= threshold


def near(a, b, tol):
    return a is not None and b is not None and all(abs(p - q) <= tol for p, q in zip(a, b))
