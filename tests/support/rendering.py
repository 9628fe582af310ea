"""Reference pictures for tests that compare what a front end shows or writes with
gaugehost render of the same state, and the frames of what it wrote."""
from PIL import Image

from run_program import run_program


def state_args(state):
    """Variable values as render's options: {"heading": 90} is --heading 90,
    {"deviation_dots": 1} --deviation-dots 1."""
    return [arg for name, value in state.items() for arg in ("--" + name.replace("_", "-"), str(value))]


def rendered_pixels(host, module, args, out, mode="RGBA", warnings=""):
    """gaugehost render of `module` with `args` into the file `out`, which must work
    and print nothing but `warnings`; host is the command that runs gaugehost.
    Returns (size, pixels in `mode`)."""
    code, _, err = run_program([*host, "render", *args, "-o", out, module])
    assert (code, err) == (0, warnings), err
    with Image.open(out) as picture:
        return picture.size, picture.convert(mode).tobytes()


def timeline(path):
    """(start ms, duration ms, RGB bytes) of every frame stored in an animated WebP."""
    frames = []
    with Image.open(path) as animation:
        for index in range(animation.n_frames):
            animation.seek(index)
            animation.load()
            frames.append((animation.info["timestamp"], animation.info["duration"],
                           animation.convert("RGB").tobytes()))
    return frames
