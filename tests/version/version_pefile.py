"""The version block as an independent reader (pefile) sees it in the shipped file:
one resource of type 16, id 1, language 1033, in the standard layout with exactly
the listed entries in order."""
import sys

import pefile

failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAIL:", what)


pe = pefile.PE(sys.argv[1])
versions = [
    (name.id, lang.id, lang.data)
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if kind.id == 16
    for name in kind.directory.entries
    for lang in name.directory.entries
]
check(sorted(kind.id for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries) == [2, 16],
      "resources of two types only: bitmaps and the version block")
check(len(versions) == 1, "exactly one version resource")
name_id, lang_id, data = versions[0]
check((name_id, lang_id, data.struct.CodePage) == (1, 1033, 0), "version resource id 1, language 1033, code page 0")
check(data.struct.Size == 448, f"version block of 448 bytes in the standard layout (got {data.struct.Size})")

fixed = pe.VS_FIXEDFILEINFO[0]
check(fixed.Signature == 0xFEEF04BD and fixed.StrucVersion == 0x10000, "signature and structure version 1.0")
check((fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS)
      == (0x10002, 0, 0x10002, 0), "file and product version 1.2.0.0")
check((fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType, fixed.FileSubtype)
      == (0x3F, 0, 0x10004, 1, 0), "flags, operating system, type and subtype")
check((fixed.FileDateMS, fixed.FileDateLS) == (0, 0), "no file date")

blocks = [entry for entry in pe.FileInfo[0]]
check([block.Key for block in blocks] == [b"StringFileInfo", b"VarFileInfo"], "StringFileInfo, then VarFileInfo")
tables = blocks[0].StringTable
check(len(tables) == 1 and tables[0].LangID == b"040904b0", "one string table 040904b0")
check(list(tables[0].entries.items()) == [
    (b"FileDescription", b"Quellar Gauge"),
    (b"FileVersion", b"1.2.0"),
    (b"ProductName", b"Quellar_HSI Gauge"),
    (b"ProductVersion", b"1.2.0"),
], f"the four strings in order (got {list(tables[0].entries.items())})")
check(blocks[1].Var[0].entry == {b"Translation": "0x0409 0x04b0"}, f"translation (got {blocks[1].Var[0].entry})")

print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
