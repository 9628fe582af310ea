#!/bin/sh
# Builds Quellar_HSI.gau (and gaugehost, the painter, the front end hsibench and the
# tests) into build/, then shows the instrument: the records of the built module, and
# preview.png, the instrument composed in our default state (in flight, signals received).
# gaugehost is then a command: build/gau/bin/gaugehost.
set -eu
cd "$(dirname "$0")"
tools/install-deps

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S artwork/painter -B build/painter -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/painter -j "$jobs"
cmake -S front -B build/front -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/front -j "$jobs"
cmake -S . -B build/gau -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DPAINTER="$PWD/build/painter/painter" -DHSIBENCH="$PWD/build/front/hsibench" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/gau -j "$jobs"

echo "Built build/gau/Quellar_HSI.gau and the gaugehost command, build/gau/bin/gaugehost"
build/gau/bin/gaugehost inspect build/gau/Quellar_HSI.gau
build/gau/bin/gaugehost render -o preview.png build/gau/Quellar_HSI.gau >/dev/null
echo "The instrument in flight: $PWD/preview.png"
