#!/usr/bin/env bash
# Installs what the tests need and a fresh Debian machine lacks: the one list of packages
# of the project, used by scripts/test.sh and so by CI. Also generates the de_DE.UTF-8
# locale the locale tests run under.
# Usage: scripts/setup.sh            install what is missing (as root, or through sudo)
#        scripts/setup.sh --list     print the list
#        scripts/setup.sh --missing  print what is missing, change nothing
set -euo pipefail

packages=(
  cmake g++ clang libclang-rt-14-dev pkg-config  # building; clang's sanitizers and fuzzer
  libgtest-dev                                   # the test suite
  locales                                        # de_DE.UTF-8 for the locale tests
  python3 python3-numpy python3-pandas python3-dask python3-distributed  # Python binding
  python3-pip                                    # pip installs the binding (install test)
  miller python3-numexpr                         # peers of the column benchmarks
  libmpfr-dev                                    # the elementary functions' test reference
  libedit-dev                                    # line editing in kexla's prompt
  postgresql-15 postgresql-server-dev-15         # the PostgreSQL extension
  libbenchmark-dev libmuparser-dev               # the benchmark, built with the tests
  valgrind                                       # scripts/valgrind.sh
)
locale_name=de_DE.UTF-8

missing_packages() {
  local pkg
  for pkg in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ] ||
      echo "$pkg"
  done
}

locale_missing() {
  ! grep -qix 'de_DE\.utf-\?8' <<<"$(locale -a 2>/dev/null)"
}

case ${1:-} in
  --list) printf '%s\n' "${packages[@]}"; exit 0 ;;
  --missing)
    command -v dpkg-query >/dev/null && missing_packages
    locale_missing && echo "locale $locale_name"
    exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--list | --missing]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian-like system; the tests need the equivalents of:" >&2
  printf '  %s\n' "${packages[@]}" >&2
  exit 0  # the build finds what is there; the rest is for the reader to install
fi

mapfile -t need < <(missing_packages)
need_locale=false
locale_missing && need_locale=true
[ ${#need[@]} -eq 0 ] && ! $need_locale && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "setup: the tests need what only root can install:" >&2
  [ ${#need[@]} -gt 0 ] && echo "  apt-get install ${need[*]}" >&2
  $need_locale && echo "  the $locale_name locale (in /etc/locale.gen, then locale-gen)" >&2
  echo "Install them as root, then run this again." >&2
  exit 1
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if locale_missing; then
  echo "setup: generating the $locale_name locale"
  "${as_root[@]}" sed -i "s/^# *\($locale_name UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$locale_name UTF-8" /etc/locale.gen ||
    echo "$locale_name UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
