#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on 127.0.0.1 for the network-edition tests.
#   pg-test-server.sh start   -> prints the URL to put in BRELNO_TEST_PG
#   pg-test-server.sh stop
# A test that needs a server of its own (one it stops, another default locale, few connection
# slots) names its own BRELNO_PG_DIR and BRELNO_PG_PORT, and may add
#   BRELNO_PG_INITDB_OPTIONS   e.g. "--locale=C"
#   BRELNO_PG_SERVER_OPTIONS   e.g. "-c max_connections=4"
set -euo pipefail
DIR=${BRELNO_PG_DIR:-/tmp/brelno-pg}
PORT=${BRELNO_PG_PORT:-55432}
BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$BIN" ] || { echo "PostgreSQL server not installed" >&2; exit 1; }

as_pg() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "${1:-start}" in
start)
    if [ -f "$DIR/data/postmaster.pid" ] && as_pg "$BIN/pg_ctl" -D "$DIR/data" status >/dev/null 2>&1; then
        echo "postgresql://brelno:brelno@127.0.0.1:$PORT/postgres"
        exit 0
    fi
    rm -rf "$DIR"
    mkdir -p "$DIR"
    [ "$(id -u)" = 0 ] && chown postgres:postgres "$DIR"
    echo brelno > "$DIR/pw"
    [ "$(id -u)" = 0 ] && chown postgres "$DIR/pw"
    as_pg "$BIN/initdb" -D "$DIR/data" -U brelno --pwfile="$DIR/pw" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 ${BRELNO_PG_INITDB_OPTIONS:-} >"$DIR/initdb.log" 2>&1
    as_pg "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$DIR -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 ${BRELNO_PG_SERVER_OPTIONS:-}" \
        start >/dev/null
    echo "postgresql://brelno:brelno@127.0.0.1:$PORT/postgres"
    ;;
stop)
    as_pg "$BIN/pg_ctl" -D "$DIR/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$DIR"
    ;;
esac
