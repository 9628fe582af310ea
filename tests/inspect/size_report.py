"""inspect's size report agrees with an independent reading of the file (pefile's
sum of every resource's data, the file's length on disk), and the module adds at
most 3 % to the bytes of its resources.

usage: size_report.py WINE_RUN GAUGEHOST GAU"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import pefile

WINE_RUN, GAUGEHOST, GAU = sys.argv[1:4]
del sys.argv[1:4]


class SizeReport(unittest.TestCase):
    def test_inspect_reports_the_file_against_its_resources(self):
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            code = subprocess.run([WINE_RUN, GAUGEHOST, "inspect", "--json", GAU], stdout=out, stderr=err,
                                  timeout=60).returncode
            out.seek(0)
            err.seek(0)
            self.assertEqual(code, 0, err.read())
            size = json.loads(out.read())["size"]
        pe = pefile.PE(GAU)
        resources = sum(language.data.struct.Size
                        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries
                        for name in kind.directory.entries
                        for language in name.directory.entries)
        self.assertEqual((size["fileBytes"], size["resourceBytes"]), (os.path.getsize(GAU), resources))
        self.assertAlmostEqual(size["ratio"], os.path.getsize(GAU) / resources, places=12)
        print("\n%s: %d bytes, resources %d bytes, ratio %.4f" % (GAU, size["fileBytes"], resources, size["ratio"]))
        self.assertLessEqual(size["ratio"], 1.03)


if __name__ == "__main__":
    unittest.main()
