"""A module's file as if it had been linked for another base: every word its base
relocations name moved by the difference, and the preferred base in its header
changed. A loader that maps such a file at its old base must relocate it."""
import struct

import pefile

# Where the host's own program lies: a module that prefers this base never gets it.
HOST_BASE = 0x00400000


def rebase(data, base=HOST_BASE):
    pe = pefile.PE(data=bytes(data))
    delta = base - pe.OPTIONAL_HEADER.ImageBase
    moved = bytearray(data)
    for block in pe.DIRECTORY_ENTRY_BASERELOC:
        for entry in block.entries:
            if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]:
                at = pe.get_offset_from_rva(entry.rva)
                word, = struct.unpack_from("<I", moved, at)
                struct.pack_into("<I", moved, at, (word + delta) & 0xFFFFFFFF)
    struct.pack_into("<I", moved, pe.OPTIONAL_HEADER.get_file_offset() + 28, base)
    return bytes(moved)


def relocation_blocks(data):
    """(file offset, page, size) of each block of the relocation table."""
    pe = pefile.PE(data=bytes(data))
    return [(b.struct.get_file_offset(), b.struct.VirtualAddress, b.struct.SizeOfBlock)
            for b in pe.DIRECTORY_ENTRY_BASERELOC]
