#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its program folder
# (build/bin beside the executable; a fresh local database is made at the first start).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELNO_BUILD_TESTS=OFF >/dev/null
cmake --build build --target brelno
exec build/bin/brelno "$@"
