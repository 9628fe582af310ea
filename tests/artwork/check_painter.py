"""The painter as a program: same bytes on every run, and clean refusals of bad input.

usage: check_painter.py PATH_TO_PAINTER
"""
import os
import subprocess
import sys
import tempfile

from artwork_reader import IDS, Checks


def run(painter, *args):
    p = subprocess.run([painter, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def files(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, 'rb') as f:
                out[name] = f.read()
    return out


def main():
    if len(sys.argv) != 2:
        print('usage: check_painter.py PATH_TO_PAINTER', file=sys.stderr)
        sys.exit(2)
    painter = os.path.abspath(sys.argv[1])
    c = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        first, second = os.path.join(tmp, 'a'), os.path.join(tmp, 'b')
        os.mkdir(first)
        os.mkdir(second)
        rc1, _, err1 = run(painter, first)
        rc2, _, err2 = run(painter, second)
        c.check('painter succeeds', rc1 == 0 and rc2 == 0, f'{rc1} {rc2} {err1.strip()} {err2.strip()}')
        a, b = files(first), files(second)
        c.check('writes exactly the nineteen files', sorted(a) == sorted(f'{i}.bmp' for i in IDS), f'{sorted(a)}')
        c.check('two runs write identical bytes', a == b and bool(a),
                f'{[n for n in a if a.get(n) != b.get(n)]}')

        # Bad input: one line on stderr, non-zero exit, and no file left behind.
        not_dir = os.path.join(tmp, 'plain-file')
        with open(not_dir, 'w') as f:
            f.write('x')
        blocked = os.path.join(tmp, 'blocked')
        os.mkdir(blocked)
        os.mkdir(os.path.join(blocked, '500.bmp'))  # a folder where a picture must go
        empty = os.path.join(tmp, 'empty')
        os.mkdir(empty)
        cases = [
            ('no argument', [], None),
            ('two folders', [empty, empty], empty),
            ('unknown option', ['--colour', empty], empty),
            ('missing folder', [os.path.join(tmp, 'nowhere')], None),
            ('a file, not a folder', [not_dir], None),
            ('missing font', ['--font', os.path.join(tmp, 'none.ttf'), empty], empty),
            ('font that is not a font', ['--font', not_dir, empty], empty),
            ('unwritable target', [blocked], blocked),
        ]
        for name, args, folder in cases:
            rc, out, err = run(painter, *args)
            lines = err.strip().splitlines()
            c.check(f'{name}: non-zero exit', rc != 0, f'rc {rc}')
            c.check(f'{name}: one-line error', len(lines) == 1 and lines[0].startswith('painter: '), repr(err))
            if folder is not None:
                left = files(folder)
                c.check(f'{name}: no half-written file', not any(n.endswith('.part') for n in left) and
                        all(len(v) > 1078 for v in left.values()), f'{sorted(left)}')
        c.check('nothing written into the empty folder by refusals', not os.listdir(empty), f'{os.listdir(empty)}')
    c.finish()


if __name__ == '__main__':
    main()
