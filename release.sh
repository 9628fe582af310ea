#!/bin/sh
# Builds the module and writes the release to dist/: Quellar_HSI-VERSION.zip (the
# module, the pilots' README, the history of changes, the licence, a preview
# picture, SHA256SUMS, all in the folder Quellar_HSI-VERSION/ and dated from the
# release commit, or from SOURCE_DATE_EPOCH where that is set) and the zip's
# SHA-256. VERSION is the project's (CMakeLists.txt), read from the module.
# Prints the module's size against the bytes of its resources.
set -eu
cd "$(dirname "$0")"
./build.sh >/dev/null
gau=build/gau/Quellar_HSI.gau
gaugehost=build/gau/bin/gaugehost
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The preview: a typical state, every drum on a whole digit.
"$gaugehost" render -o "$work/preview.png" \
    --heading 30 --course 55 --distance 12 --deviation 0.4 "$gau" >/dev/null
"$gaugehost" inspect --json "$gau" >"$work/listing.json"
/usr/bin/python3 -c '
import json, sys
size = json.load(open(sys.argv[1]))["size"]
print("Quellar_HSI.gau: %d bytes, resources %d bytes: %.4f x the resources"
      % (size["fileBytes"], size["resourceBytes"], size["ratio"]))' "$work/listing.json"
date=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
/usr/bin/python3 tools/package_release.py --gau "$gau" --readme release/README.txt --changes CHANGES.md \
    --license LICENSE --preview "$work/preview.png" --date "$date" --out dist
