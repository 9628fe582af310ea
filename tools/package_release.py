"""Writes the release folder: Quellar_HSI-VERSION.zip holding, in one folder
Quellar_HSI-VERSION/, the module, the pilots' README, the history of changes, the
licence, the preview picture and SHA256SUMS of those five, dated from the release
commit (--date, seconds since 1970 UTC) and in a fixed order, so that the same
inputs give the same zip; beside it, the zip's own SHA-256.

VERSION is the module's own, read from its version block, so the zip's name and
the README (where it stands for @VERSION@) always match the module they hold.
README, changes and licence go in with CR LF line ends, which every Windows editor
shows.

The folder is composed in a temporary folder next to it and put in place by
renaming, so a failure never leaves a half-written release.

usage: package_release.py --gau FILE --readme FILE --changes FILE --license FILE --preview FILE
                          --date SECONDS --out DIR"""
import argparse
import hashlib
import os
import shutil
import sys
import tempfile
import time
import zipfile

import pefile

EARLIEST = 315532800  # 1980-01-01, the earliest date a zip can hold
VERSION_MARK = b"@VERSION@"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def fail(message):
    print("package_release: " + message, file=sys.stderr)
    sys.exit(1)


def read(path, what):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        fail("cannot read the %s '%s': %s" % (what, path, error.strerror))


def module_version(gau, path):
    """major.minor.patch from the product version of the module's version block."""
    try:
        pe = pefile.PE(data=gau, fast_load=True)
        pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        fixed = pe.VS_FIXEDFILEINFO[0]
    except pefile.PEFormatError:
        fail("'%s' is not a Windows module" % path)
    except AttributeError:
        fail("'%s' has no version block" % path)
    return "%d.%d.%d" % (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                         fixed.ProductVersionLS >> 16)


def with_crlf(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def zip_stamp(text):
    """The zip's date and time (UTC, whole seconds) for seconds since 1970."""
    try:
        seconds = int(text)
    except ValueError:
        fail("--date '%s' is not a whole number of seconds since 1970" % text)
    if not EARLIEST <= seconds < 4354819200:  # 1980 to 2107, what a zip's dates span
        fail("--date %s lies outside the years 1980 to 2107 that a zip can hold" % text)
    return time.gmtime(seconds)[:6]


def zip_bytes(files, stamp):
    """files: (name, bytes) in the order they are stored, each dated `stamp`."""
    with tempfile.SpooledTemporaryFile() as buffer:
        with zipfile.ZipFile(buffer, "w") as archive:
            for name, data in files:
                info = zipfile.ZipInfo(name, stamp)
                info.create_system = 3
                if name.endswith("/"):  # a folder
                    info.external_attr = 0o40755 << 16 | 0x10
                    archive.writestr(info, b"")
                    continue
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o100644 << 16  # a regular file, rw-r--r--
                archive.writestr(info, data, compresslevel=9)
        buffer.seek(0)
        return buffer.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gau", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--changes", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--preview", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    gau = read(args.gau, "module")
    readme = read(args.readme, "README")
    changes = read(args.changes, "history of changes")
    licence = read(args.license, "licence")
    stamp = zip_stamp(args.date)
    preview = read(args.preview, "preview")
    version = module_version(gau, args.gau)
    if VERSION_MARK not in readme:
        fail("the README '%s' does not name the version (%s)" % (args.readme, VERSION_MARK.decode()))
    if ("## " + version + " ").encode() not in changes:
        fail("the history of changes '%s' has no entry for version %s" % (args.changes, version))
    if not preview.startswith(b"\x89PNG\r\n\x1a\n"):
        fail("'%s' is not a PNG picture" % args.preview)

    folder = "Quellar_HSI-%s" % version
    zip_name = folder + ".zip"
    contents = [("Quellar_HSI.gau", gau),
                ("README.txt", with_crlf(readme.replace(VERSION_MARK, version.encode()))),
                ("CHANGES.txt", with_crlf(changes)),
                ("LICENSE.txt", with_crlf(licence)),
                ("preview.png", preview)]
    sums = "".join("%s  %s\n" % (sha256(data), name) for name, data in contents).encode()
    entries = [(folder + "/", b"")] + [(folder + "/" + name, data) for name, data in contents + [("SHA256SUMS", sums)]]
    archive = zip_bytes(entries, stamp)

    out = os.path.abspath(args.out)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".dist-", dir=parent)
    try:
        os.chmod(staging, 0o755)
        with open(os.path.join(staging, zip_name), "wb") as f:
            f.write(archive)
        with open(os.path.join(staging, zip_name + ".sha256"), "w") as f:
            f.write("%s  %s\n" % (sha256(archive), zip_name))
        if os.path.exists(out):
            old = out + ".old"
            shutil.rmtree(old, ignore_errors=True)
            os.rename(out, old)
            os.rename(staging, out)
            shutil.rmtree(old)
        else:
            os.rename(staging, out)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    print("wrote %s (%d bytes, SHA-256 %s)" % (os.path.join(args.out, zip_name), len(archive), sha256(archive)))
    print("  Quellar_HSI.gau SHA-256 %s" % sha256(gau))


if __name__ == "__main__":
    main()
