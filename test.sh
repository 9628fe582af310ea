#!/bin/sh
# Builds everything and runs the whole test suite against the built module.
set -eu
cd "$(dirname "$0")"
./build.sh
tools/install-deps --tests
# Twice as many tests as cores: many of them spend part of their time waiting (on a
# time limit, a browser, a server), and the cores stay busy meanwhile.
ctest --test-dir build/gau --output-on-failure -j "$(( $(nproc 2>/dev/null || echo 2) * 2 ))"
