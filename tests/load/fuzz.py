"""Corrupted copies of the shipped module, fed to gaugehost check and inspect, and
copies with corrupted code, fed to gaugehost evaluate and render.

Cases: bit flips in the PE headers, in the records, in the resource directory and
the bitmaps; truncations; record pointers redirected outside the image; a cycle in
the element chain; a copy linked for the host's own base, which must be moved and
relocated, with its relocation blocks damaged. The same seed gives the same cases.

Every case goes through the structural check and the host's record readers in
load_fuzz_runner (many cases per process, so a crash shows as output that stops
early); a sample also goes through the real command line, check and inspect.
Nothing may crash; each outcome is a documented exit code with a clear message.

Code cases overwrite bytes of the code that the host runs (the routines and
transforms the records name, and the entry routine) with random bytes, int3 or
jumps, and run the module's code through gaugehost evaluate and render, each call
limited to 0.5 s. Each ends with exit 0 (clean, or with a warning line for each
routine that left something for the host to put back) or with one error line,
last on stderr after any warnings, and exit 1 or 2; a render that fails leaves the
earlier picture.

usage: fuzz.py WINE_RUN GAUGEHOST RUNNER GAU SCRATCH_DIR [--cases N] [--cli N] [--code N] [--seed N]
       QUELLAR_FUZZ_CASES, QUELLAR_FUZZ_CLI, QUELLAR_FUZZ_CODE and QUELLAR_FUZZ_SEED set the same."""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import struct
import sys
import time

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from rebase import rebase, relocation_blocks  # noqa: E402
from json_error import json_error  # noqa: E402
from run_program import run_program  # noqa: E402
from scratch import emptied_folder  # noqa: E402

# Each call into corrupted code may last this long: a jump to itself spins a core for all of it.
CODE_TIME_LIMIT = "0.5"

OUTSIDE = 0x7FFF0000


class Shipped:
    """Where the shipped module's headers, records and resources lie in the file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = pefile.PE(data=self.data)
        self.base = pe.OPTIONAL_HEADER.ImageBase
        self.image_size = pe.OPTIONAL_HEADER.SizeOfImage
        self.headers = (0, pe.OPTIONAL_HEADER.SizeOfHeaders)
        sections = {s.Name.rstrip(b"\0").decode(): s for s in pe.sections}
        self.sections = sections

        def raw(name):
            s = sections[name]
            return (s.PointerToRawData, s.PointerToRawData + min(s.Misc_VirtualSize, s.SizeOfRawData))

        self.records = raw(".data")
        self.rdata = raw(".rdata")
        self.exports = raw(".edata")
        rsrc = raw(".rsrc")
        entries = []
        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    entries.append((language.data.struct.OffsetToData, language.data.struct.Size, kind.id))
        first_data = min(pe.get_offset_from_rva(rva) for rva, _, _ in entries)
        self.resource_directory = (rsrc[0], first_data)
        self.bitmap_headers = [(pe.get_offset_from_rva(rva), pe.get_offset_from_rva(rva) + 40)
                               for rva, _, kind in entries if kind == 2]
        self.bitmap_data = [(pe.get_offset_from_rva(rva), pe.get_offset_from_rva(rva) + size)
                            for rva, size, kind in entries if kind == 2]

        # Record pointers: the relocated words inside .data.
        data = sections[".data"]
        self.pointers = []
        for block in pe.DIRECTORY_ENTRY_BASERELOC:
            for entry in block.entries:
                if entry.type == 3 and data.contains_rva(entry.rva):
                    self.pointers.append(pe.get_offset_from_rva(entry.rva))

        # The chain: element records and the lists that hold them, in order.
        linkage = {s.name: s.address for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}[b"Linkage"]
        word = pe.get_dword_at_rva
        header = word(linkage + 24) - self.base
        list_rva = word(header + 8) - self.base
        self.chain = []  # (list rva, element rva)
        while len(self.chain) < 64:
            element = word(list_rva) - self.base
            self.chain.append((list_rva, element))
            following = word(element + 40)
            if following == 0:
                break
            list_rva = following - self.base
        self.offset = pe.get_offset_from_rva

        # Linked for the base the host's own program occupies: every loader must move it.
        self.moved = rebase(self.data)
        self.blocks = relocation_blocks(self.moved)
        self.relocations_end = self.blocks[-1][0] + self.blocks[-1][2]

        # The code that the host runs: what the records point at inside .text, and the entry routine.
        text = sections[".text"]
        self.text = (text.PointerToRawData, text.PointerToRawData + min(text.Misc_VirtualSize, text.SizeOfRawData))
        self.code = sorted({word(pe.get_rva_from_offset(at)) - self.base for at in self.pointers
                            if text.contains_rva(word(pe.get_rva_from_offset(at)) - self.base)} |
                           {pe.OPTIONAL_HEADER.AddressOfEntryPoint})


def flip(data, rng, region, flips):
    start, end = region
    what = []
    for _ in range(flips):
        at = rng.randrange(start, end)
        bit = rng.randrange(8)
        data[at] ^= 1 << bit
        what.append("%#x:%d" % (at, bit))
    return " ".join(what)


def damage_relocations(data, rng, shipped):
    """One relocation block of a moved copy made impossible to apply: its size, its page, or the kinds of its entries."""
    number = rng.randrange(len(shipped.blocks))
    at, page, size = shipped.blocks[number]
    how = rng.choice(["size", "page", "types"])
    if how == "size":
        wrong = rng.choice([0, rng.randrange(1, 8), shipped.relocations_end - at + 2 * rng.randrange(1, 64), 0xFFFFFFF0])
        struct.pack_into("<I", data, at + 4, wrong)
        return "size: block %d size %#x" % (number, wrong)
    if how == "page":
        wrong = rng.choice([OUTSIDE, shipped.image_size, 0xFFFFF000])
        struct.pack_into("<I", data, at, wrong)
        return "page: block %d page %#x" % (number, wrong)
    entries = [at + 8 + 2 * i for i in range((size - 8) // 2)]
    changed = rng.sample(entries, min(len(entries), rng.choice([1, 1, 2, 5])))
    for entry in changed:
        data[entry + 1] ^= rng.randrange(1, 16) << 4
    return "types: block %d entries at %s" % (number, " ".join("%#x" % entry for entry in changed))


def make_cases(shipped, count, seed):
    """(name, kind, bytes) for `count` cases drawn from `seed`."""
    rng = random.Random(seed)
    kinds = ["headers", "records", "rdata", "exports", "resource directory", "bitmap headers", "bitmap data",
             "truncation", "pointer outside", "cycle", "relocations, moved"]
    weights = [14, 30, 4, 4, 10, 10, 6, 8, 10, 4, 6]
    for index in range(count):
        kind = rng.choices(kinds, weights)[0]
        data = bytearray(shipped.data)
        flips = rng.choice([1, 1, 2, 3, 8])
        if kind == "headers":
            detail = flip(data, rng, shipped.headers, flips)
        elif kind == "records":
            detail = flip(data, rng, shipped.records, flips)
        elif kind == "rdata":
            detail = flip(data, rng, shipped.rdata, flips)
        elif kind == "exports":
            detail = flip(data, rng, shipped.exports, flips)
        elif kind == "resource directory":
            detail = flip(data, rng, shipped.resource_directory, flips)
        elif kind == "bitmap headers":
            detail = flip(data, rng, rng.choice(shipped.bitmap_headers), flips)
        elif kind == "bitmap data":
            detail = flip(data, rng, rng.choice(shipped.bitmap_data), flips)
        elif kind == "truncation":
            end = rng.choice([rng.randrange(0, shipped.headers[1]), rng.randrange(shipped.headers[1], len(data))])
            del data[end:]
            detail = "at %#x" % end
        elif kind == "pointer outside":
            at = rng.choice(shipped.pointers)
            target = rng.choice([OUTSIDE, shipped.base - 4, shipped.base + shipped.image_size,
                                 shipped.base + shipped.image_size - 2, rng.randrange(1, shipped.base)])
            struct.pack_into("<I", data, at, target)
            detail = "word at %#x = %#x" % (at, target)
        elif kind == "relocations, moved":
            data = bytearray(shipped.moved)
            detail = damage_relocations(data, rng, shipped)
        else:
            later = rng.randrange(1, len(shipped.chain))
            earlier = rng.randrange(0, later + 1)
            _, element = shipped.chain[later]
            list_rva, _ = shipped.chain[earlier]
            struct.pack_into("<I", data, shipped.offset(element + 40), shipped.base + list_rva)
            detail = "element %d.next = list of element %d" % (later + 1, earlier + 1)
        yield "case%05d.gau" % index, kind, detail, bytes(data)


def make_code_cases(shipped, count, seed):
    """(name, kind, detail, bytes) for `count` cases of corrupted code drawn from `seed`."""
    rng = random.Random(seed)
    for index in range(count):
        kind = rng.choice(["code bytes", "code int3", "code jump"])
        data = bytearray(shipped.data)
        routine = rng.choice(shipped.code)
        at = min(shipped.offset(routine) + rng.randrange(0, 48), shipped.text[1] - 8)
        if kind == "code bytes":
            patch = bytes(rng.randrange(256) for _ in range(rng.choice([1, 2, 4, 8])))
        elif kind == "code int3":
            patch = b"\xcc"
        else:
            patch = rng.choice([b"\xeb\xfe",  # to itself: an endless loop
                                bytes([0xEB, rng.randrange(256)]),
                                b"\xe9" + struct.pack("<i", rng.randrange(-0x20000, 0x20000))])
        data[at:at + len(patch)] = patch
        yield "code%05d.gau" % index, kind, "+%#x (routine +%#x): %s" % (at, routine, patch.hex()), bytes(data)


def run(command, timeout=30):
    # Names read from a damaged module may be any bytes; they are compared as text.
    return run_program(command, timeout, errors="replace")


class Failures:
    def __init__(self):
        self.items = []

    def expect(self, condition, case, text):
        if not condition:
            self.items.append("%s (%s: %s): %s" % (case["name"], case["kind"], case["detail"], text))


def judge_in_process(case, outcome, failures):
    check, read = outcome["check"], outcome["read"]
    f = failures.expect
    f(check["exit"] in (0, 1, 2), case, "check: %r" % check)
    f(read["exit"] in (0, 2), case, "readers: %r" % read)
    for result in (check, read):
        if "error" in result:
            f(result["error"] != "" and "\n" not in result["error"], case, "unclear message %r" % result["error"])
    f(check["exit"] != 1 or check["findings"], case, "exit 1 without findings")
    for finding in check.get("findings", []):
        f("\n" not in finding and finding.strip() != "", case, "unclear finding %r" % finding)
    # What the host's readers refuse, the check must have found; what it calls clean, they read.
    f(not (check["exit"] == 0 and read["exit"] != 0), case, "check clean but the readers refuse: %r" % read)
    if case["kind"] == "relocations, moved" and not case["detail"].startswith("types"):
        # A block that cannot be applied to a moved image is the relocation table's finding.
        f(any(finding.startswith("relocation table, entries: ") for finding in check.get("findings", [])),
          case, "no relocation finding: %r" % check)
    if case["kind"] in ("pointer outside", "cycle"):
        f(check["exit"] == 1, case, "expected findings, got %r" % check)
        word = "outside" if case["kind"] == "pointer outside" else "cycle"
        if case["kind"] == "cycle":
            f(any(word in finding for finding in check.get("findings", [])), case, "no %s finding: %r" % (word, check))
        else:
            # A redirected pointer lies outside, or outside one section or the code, or no
            # longer names the gauge header.
            phrases = (word, "does not lie within one section", "does not point into the module's code",
                       "does not name the gauge header")
            f(any(phrase in finding for phrase in phrases for finding in check.get("findings", [])),
              case, "no %s finding: %r" % (word, check))


def error_document(out):
    """The document a command prints on standard output when it fails under --json, or None."""
    try:
        return json.loads(out)
    except ValueError:
        return None


def judge_cli(case, command, result, in_process, failures):
    code, out, err = result
    f = failures.expect
    one_line = err.count("\n") == 1 and err.startswith("gaugehost: ")
    if command == "check":
        f(code == in_process["check"]["exit"], case, "check exit %d on the command line, %r in process" %
          (code, in_process["check"]["exit"]))
        if code == 0:
            f(err == "" and out.rstrip().endswith(")") and ": clean (" in out, case, "clean: %r %r" % (out, err))
        elif code == 1:
            f(err == "" and out.startswith("finding: ") and "finding(s)" in out, case, "findings: %r %r" % (out, err))
        else:
            f(code == 2 and out == "" and one_line, case, "check exit %d, %r %r" % (code, out, err))
    else:
        if code == 0 and command == "inspect --json":
            try:
                f(err == "" and len(json.loads(out)["chain"]) > 0, case, "inspect --json exit 0: %r" % err)
            except ValueError as error:
                f(False, case, "inspect --json gives no JSON: %s" % error)
        elif code == 0:
            f(err == "" and "Element chain" in out, case, "inspect exit 0: %r" % err)
        else:
            # Under --json a failure is a JSON document too, saying what the line says.
            said = json_error(err[:-1], code)
            f(code == 2 and (out == "" if command == "inspect" else error_document(out) == said) and one_line,
              case, "inspect exit %d, %r %r" % (code, out[:200], err))
            # A module the check calls clean is refused only for what the check cannot see.
            if in_process["check"]["exit"] == 0 and code == 2:
                f("mouse area" in err or "faulted in" in err, case, "check clean, inspect refuses: %r" % err)


def judge_code(case, command, result, picture, failures):
    """A code case through evaluate or render: exit 0 with warnings only, or exit 1 or 2
    with one error line after any warnings."""
    code, out, err = result
    f = failures.expect
    lines = err.splitlines()
    warnings = [line for line in lines if line.startswith("gaugehost: warning: ")]
    complete = err == "" or err.endswith("\n")
    if code == 0:
        f(complete and warnings == lines, case, "%s exit 0 with %r" % (command, err))
    else:
        f(code in (1, 2) and complete and lines and warnings == lines[:-1] and lines[-1].startswith("gaugehost: ")
          and not lines[-1].startswith("gaugehost: warning: "), case, "%s exit %r: %r" % (command, code, err[-300:]))
    if command == "render":
        with open(picture, "rb") as kept:
            head = kept.read(8)
        if code == 0:
            f(head == b"\x89PNG\r\n\x1a\n", case, "render exit %d left no picture" % code)
        else:
            f(head == b"earlier!", case, "render exit %d changed the earlier picture" % code)
        folder = os.path.dirname(picture)
        f(os.listdir(folder) == ["picture.png"], case, "render left %r" % os.listdir(folder))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wine_run")
    parser.add_argument("gaugehost")
    parser.add_argument("runner")
    parser.add_argument("gau")
    parser.add_argument("scratch")
    parser.add_argument("--cases", type=int, default=int(os.environ.get("QUELLAR_FUZZ_CASES", "300")))
    parser.add_argument("--cli", type=int, default=int(os.environ.get("QUELLAR_FUZZ_CLI", "24")))
    parser.add_argument("--code", type=int, default=int(os.environ.get("QUELLAR_FUZZ_CODE", "16")))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("QUELLAR_FUZZ_SEED", "20240611")))
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()

    started = time.monotonic()
    shipped = Shipped(args.gau)
    emptied_folder(args.scratch)
    cases = []
    for name, kind, detail, data in make_cases(shipped, args.cases, args.seed):
        path = os.path.join(args.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        cases.append({"name": name, "kind": kind, "detail": detail, "path": path})

    # In process: the cases split between the workers, each worker one runner process
    # per batch, so that a crash loses one batch and names its case.
    batch = 100
    batches = [cases[i:i + batch] for i in range(0, len(cases), batch)]
    failures = Failures()
    outcomes = {}

    def run_batch(number, group):
        listing = os.path.join(args.scratch, "batch%03d.txt" % number)
        with open(listing, "w") as f:
            f.write("".join(case["path"] + "\n" for case in group))
        return group, run([args.wine_run, args.runner, listing], timeout=300)

    with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        for group, (code, out, err) in pool.map(lambda item: run_batch(*item), enumerate(batches)):
            lines = out.splitlines()
            results = [json.loads(line) for line in lines if line.startswith("{")]
            complete = code == 0 and lines[-1:] == ["done"] and len(results) == len(group)
            if not complete:
                stopped = group[len(results)] if len(results) < len(group) else group[-1]
                failures.expect(False, stopped, "the runner stopped (exit %d) after %d of %d cases: %s" %
                                (code, len(results), len(group), err.strip()[-500:]))
            for case, result in zip(group, results):
                failures.expect(result["path"] == case["path"], case, "out of order")
                outcomes[case["name"]] = result
                judge_in_process(case, result, failures)

    # On the command line: a sample that covers every kind of case.
    rng = random.Random(args.seed + 1)
    by_kind = {}
    for case in cases:
        by_kind.setdefault(case["kind"], []).append(case)
    sample = [group[0] for group in by_kind.values()]
    rest = [case for case in cases if case not in sample]
    sample += rng.sample(rest, max(0, min(len(rest), args.cli - len(sample))))
    sample = [case for case in sample if case["name"] in outcomes]
    # Half the sample is inspected as JSON: names read from a damaged module may be any bytes.
    jobs = [(case, command) for number, case in enumerate(sample)
            for command in ("check", "inspect --json" if number % 2 else "inspect")]
    cli_codes = {}
    with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        results = pool.map(lambda job: run([args.wine_run, args.gaugehost, *job[1].split(), job[0]["path"]]), jobs)
        for (case, command), result in zip(jobs, results):
            cli_codes[(command, result[0])] = cli_codes.get((command, result[0]), 0) + 1
            judge_cli(case, command, result, outcomes[case["name"]], failures)

    # Corrupted code through the commands that run it, in the worker that gaugehost starts.
    code_jobs = []
    for name, kind, detail, data in make_code_cases(shipped, args.code, args.seed + 2):
        path = os.path.join(args.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        case = {"name": name, "kind": kind, "detail": detail, "path": path}
        folder = os.path.join(args.scratch, name + ".render")
        os.makedirs(folder)
        picture = os.path.join(folder, "picture.png")
        with open(picture, "wb") as f:
            f.write(b"earlier!")
        code_jobs.append((case, "evaluate", ["evaluate", "--time-limit", CODE_TIME_LIMIT, path], picture))
        code_jobs.append((case, "render", ["render", "--time-limit", CODE_TIME_LIMIT, "-o", picture, path], picture))
    code_codes = {}
    with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        results = pool.map(lambda job: run([args.wine_run, args.gaugehost, *job[2]]), code_jobs)
        for (case, command, _, picture), result in zip(code_jobs, results):
            code_codes[(command, result[0])] = code_codes.get((command, result[0]), 0) + 1
            judge_code(case, command, result, picture, failures)

    counts = {}
    for result in outcomes.values():
        key = "check %s / readers %s" % (result["check"]["exit"], result["read"]["exit"])
        counts[key] = counts.get(key, 0) + 1
    kinds = {kind: len(group) for kind, group in by_kind.items()}
    print("seed %d: %d cases in process (%s)" % (args.seed, len(cases), ", ".join(
        "%s %d" % item for item in sorted(kinds.items()))))
    print("  outcomes: " + ", ".join("%s: %d" % item for item in sorted(counts.items())))
    print("  command line: %d cases, %s" % (len(sample), ", ".join(
        "%s exit %d: %d" % (command, code, n) for (command, code), n in sorted(cli_codes.items()))))
    print("  corrupted code: %d cases, %s" % (args.code, ", ".join(
        "%s exit %d: %d" % (command, code, n) for (command, code), n in sorted(code_codes.items()))))
    print("  %.1f s" % (time.monotonic() - started))
    if failures.items:
        print("%d failure(s); the cases stay in %s" % (len(failures.items), args.scratch))
        for item in failures.items[:40]:
            print("  " + item)
        return 1
    shutil.rmtree(args.scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
