"""The shipped module's export directory, imports and exported records as a
third-party PE reader (pefile) sees them, independently of our host."""
import struct
import sys
import unittest

import pefile

GAU = sys.argv.pop(1) if len(sys.argv) > 1 else "Quellar_HSI.gau"


class ExportDirectory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(GAU)

    def section_of(self, rva):
        for section in self.pe.sections:
            if section.VirtualAddress <= rva < section.VirtualAddress + section.Misc_VirtualSize:
                return section
        self.fail(f"offset {rva:#x} lies in no section")

    def exports(self):
        return {symbol.ordinal: symbol for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}

    def test_two_data_exports_by_ordinal_and_name(self):
        directory = self.pe.DIRECTORY_ENTRY_EXPORT.struct
        self.assertEqual(directory.Base, 1)
        self.assertEqual(directory.NumberOfFunctions, 2)
        self.assertEqual(directory.NumberOfNames, 2)
        self.assertEqual(self.pe.get_string_at_rva(directory.Name), b"Quellar_HSI.gau")
        exports = self.exports()
        self.assertEqual(sorted(exports), [1, 2])
        self.assertEqual(exports[1].name, b"ImportTable")
        self.assertEqual(exports[2].name, b"Linkage")
        for symbol in exports.values():
            self.assertIsNone(symbol.forwarder)
            section = self.section_of(symbol.address)
            executable = section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
            self.assertFalse(executable, f"{symbol.name} points into code")
            writable = section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
            self.assertTrue(writable, f"{symbol.name} lies where the host cannot write")

    def test_no_imports(self):
        entry = self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
        self.assertEqual((entry.VirtualAddress, entry.Size), (0, 0))
        self.assertFalse(hasattr(self.pe, "DIRECTORY_ENTRY_IMPORT"))

    def test_records_as_the_file_holds_them(self):
        exports = self.exports()
        base = self.pe.OPTIONAL_HEADER.ImageBase
        imports = struct.unpack("<4I", self.pe.get_data(exports[1].address, 16))
        self.assertEqual(imports, (0x0F, 0, 0, 0))
        linkage = struct.unpack("<8I", self.pe.get_data(exports[2].address, 32))
        module_id, init, deinit, *reserved, gauge, end = linkage
        self.assertEqual(module_id, 0x13)
        self.assertEqual(init, deinit)
        self.assertEqual(reserved, [0, 0, 0])
        self.assertEqual(end, 0)
        code = self.section_of(init - base)
        self.assertTrue(code.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"])
        header = struct.unpack("<22I", self.pe.get_data(gauge - base, 88))
        self.assertEqual(header[0], 610)
        self.assertEqual(self.pe.get_string_at_rva(header[1] - base), b"Dizudoza VOR")
        self.assertEqual(header[11], 292)
        self.assertEqual(header[10], 0)
        self.assertEqual(header[12:], (0,) * 10)
        # Every pointer of the two records is a relocation site, so a moved image stays whole.
        sites = {entry.rva for block in self.pe.DIRECTORY_ENTRY_BASERELOC for entry in block.entries
                 if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]}
        for offset in (4, 8, 24):
            self.assertIn(exports[2].address + offset, sites, f"Linkage word at {offset}")
        self.assertNotIn(exports[1].address + 4, sites, "ImportTable's host pointer is no module address")


if __name__ == "__main__":
    unittest.main()
