#!/usr/bin/env bash
# Runs the PostgreSQL extension's regression tests (make installcheck) against a private,
# temporary server. Nothing outside one scratch directory changes, so it needs no root:
# the library is laid out there as an installation (library, header, pkg-config file),
# the extension is built against it with pkg-config and installed with DESTDIR into a
# copy of the server's directory layout (the server finds its files relative to its own
# binary), and a cluster made there with initdb runs on a free local port. Run as root, the server runs as an unprivileged user
# (postgres, else nobody, else a system user made for it). The cluster is stopped and the
# directory removed at exit, also on failure; KX_PG_KEEP=1 keeps the directory.
#
#   scripts/pg_test.sh                  the regression tests
#   scripts/pg_test.sh --run CMD ARG... CMD instead, with PGHOST and PGPORT set (as the
#                                       server's user when run as root), and KX_PG_BIN and
#                                       KX_PG_DATA naming the server's programs and data
set -euo pipefail
run=()
if [ "${1:-}" = --run ]; then
  shift
  run=("$@")
fi
cd "$(dirname "$0")/.."
root=$PWD
build=${KX_BUILD_DIR:-build}
pg_config=${PG_CONFIG:-pg_config}

if ! command -v "$pg_config" >/dev/null 2>&1 || [ ! -f "$("$pg_config" --pgxs)" ]; then
  echo "pg_test: pg_config or PGXS missing (postgresql-server-dev-15); PostgreSQL tests skipped" >&2
  exit 0
fi
if [ ! -e "$build/libkxeval.so" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j4 --target kxeval kexla
fi

# In /tmp, not $TMPDIR: the server's socket path must stay short.
scratch=$(mktemp -d /tmp/kxpg.XXXXXX)
chmod 755 "$scratch"
bindir=$("$pg_config" --bindir)
mirror=$scratch/pg
server_bin=$mirror$bindir
data=$scratch/data
as_user=()
if [ "$(id -u)" = 0 ]; then
  user=postgres
  id "$user" >/dev/null 2>&1 || user=nobody
  if ! id "$user" >/dev/null 2>&1; then
    user=kxpgtest
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  fi
  as_user=(runuser -u "$user" --)
fi

stop() {
  status=$?
  if [ -f "$data/postmaster.pid" ]; then
    "${as_user[@]}" "$server_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ "${KX_PG_KEEP:-0}" = 1 ]; then echo "pg_test: kept $scratch" >&2; else rm -rf "$scratch"; fi
  exit $status
}
trap stop EXIT

# The library as an installation would lay it out, and the extension built against it.
pcdir=$scratch/kx/lib/pkgconfig
mkdir -p "$pcdir" "$scratch/kx/include"
cp -P "$build"/libkxeval.so* "$scratch/kx/lib/"
cp include/kxeval.h "$scratch/kx/include/"
cp "$build/kxeval.pc" "$pcdir/"  # it finds its prefix from where it lies
cp -r extensions/postgresql "$scratch/ext"
make -s -C "$scratch/ext" clean >/dev/null 2>&1 || true
export PKG_CONFIG_PATH=$pcdir
make -s -C "$scratch/ext" PG_CONFIG="$pg_config" >/dev/null

# A copy of the server's layout: its programs copied, its data files linked, the
# extension installed into it.
mkdir -p "$server_bin" "$mirror$("$pg_config" --sharedir)" "$mirror$("$pg_config" --pkglibdir)"
cp "$bindir/postgres" "$bindir/initdb" "$bindir/pg_ctl" "$server_bin/"
cp -rs "$("$pg_config" --sharedir)/." "$mirror$("$pg_config" --sharedir)/"
cp -rs "$("$pg_config" --pkglibdir)/." "$mirror$("$pg_config" --pkglibdir)/"
make -s -C "$scratch/ext" PG_CONFIG="$pg_config" install DESTDIR="$mirror" >/dev/null

[ ${#as_user[@]} -eq 0 ] || chown -R "$user" "$scratch"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$scratch/socket"
[ ${#as_user[@]} -eq 0 ] || chown "$user" "$scratch/socket"
export LC_ALL=C LANG=C
"${as_user[@]}" "$server_bin/initdb" -D "$data" --no-locale -E UTF8 --auth=trust -N >"$scratch/initdb.log" 2>&1 ||
  { cat "$scratch/initdb.log" >&2; exit 1; }
"${as_user[@]}" "$server_bin/pg_ctl" -D "$data" -l "$scratch/server.log" -w -s \
  -o "-p $port -k $scratch/socket -c listen_addresses=127.0.0.1 -c fsync=off -c max_worker_processes=8 -c max_parallel_workers=8" \
  start || { cat "$scratch/server.log" >&2; exit 1; }

if [ ${#run[@]} -gt 0 ]; then
  "${as_user[@]}" env PGHOST="$scratch/socket" PGPORT="$port" PGDATABASE=postgres \
    KX_PG_BIN="$server_bin" KX_PG_DATA="$data" "${run[@]}"
  exit
fi
# pg_regress's own chatter (database set-up, banners) is left out; results stay.
if ! "${as_user[@]}" env PGHOST="$scratch/socket" PGPORT="$port" PKG_CONFIG_PATH="$pcdir" \
    make -s -C "$scratch/ext" PG_CONFIG="$pg_config" installcheck 2>&1 |
    grep -vE '^(SET|CREATE EXTENSION|(DROP|CREATE|ALTER) DATABASE|=+ .* =+|\+\+\+ .*|\(using postmaster .*)$|^ *$'; then
  cat "$scratch/ext/regression.diffs" >&2 2>/dev/null || true
  tail -n 30 "$scratch/server.log" >&2
  exit 1
fi
