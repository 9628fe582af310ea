#!/bin/sh
# Builds everything and runs the whole test suite against the built module.
set -eu
cd "$(dirname "$0")"
./build.sh
ctest --test-dir build/gau --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
