#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, the network-edition tests
# against a throwaway PostgreSQL server on 127.0.0.1. The benchmarks are built too (not run), so
# they keep compiling.
set -euo pipefail
cd "$(dirname "$0")"
TOP=$(pwd)
bash scripts/install-deps.sh
BUILD=${BRELNO_TEST_BUILD:-build-test}
# Line tables and function names only (-g1): enough for a backtrace, and a build that compiles
# and links much less debug information than a full -g.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBRELNO_BUILD_TESTS=ON -DBRELNO_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export BRELNO_PG_DIR=${BRELNO_PG_DIR:-$(mktemp -d /tmp/brelno-pg.XXXXXX)}
trap 'bash "$TOP/scripts/pg-test-server.sh" stop' EXIT
# A port picked at random may be taken for the moment (by a client connection's own port): a
# few others are tried before giving up. A port given by the caller is tried alone.
tries=1
[ -n "${BRELNO_PG_PORT:-}" ] || tries=5
for try in $(seq "$tries"); do
    [ "$tries" = 1 ] || export BRELNO_PG_PORT=$((56000 + RANDOM % 1000))
    if BRELNO_TEST_PG=$(bash "$TOP/scripts/pg-test-server.sh" start); then
        break
    fi
    [ "$try" -lt "$tries" ] || { tail -n 5 "$BRELNO_PG_DIR/server.log" >&2 || true; exit 1; }
    echo "PostgreSQL test server did not start on port $BRELNO_PG_PORT; trying another" >&2
done
export BRELNO_TEST_PG

cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
