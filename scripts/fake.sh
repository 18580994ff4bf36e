#!/usr/bin/env bash
# Builds only the fake module with the data folders it reads (a Release build in build/, the
# folder scripts/run.sh uses, with the test support turned on) and starts it with the options
# given; --help lists them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DRIVUDO_TESTS=ON
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target fakemodule rivudo_data
exec "$BUILD_DIR/bin/fakemodule" "$@"
