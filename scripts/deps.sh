#!/usr/bin/env bash
# The Debian packages the project's commands need, in groups, kept here and
# nowhere else. Sourced by the scripts: `qv_ensure_deps GROUP...` makes sure
# the machine has the packages of those groups (and the i386 architecture
# and deb-src entries they need), installing what is missing when run as
# root and printing the one command to run otherwise. Run as a program,
# `scripts/deps.sh [GROUP...]` prints the groups (all of them by default)
# with their packages.
#
#   build    the native library and tools, and what every build runs
#   windows  the cross compilers and Wine, for the DLLs and running them
#   tests    the test suites' and benchmarks' tools and references
#   package  the Debian packages, the Windows installer and zip, and lintian
#   fuzz     clang and libFuzzer (scripts/fuzz)

qv_groups=(build windows tests package fuzz)
# The C++ compiler; the library's SQLite (registry store) and bzip2 (table
# data); python3 turns the bitmaps' XPM sources into BMP files; dpkg-dev
# and xz-utils unpack Debian's source packages (bzip2 for the Windows
# build, benchmark and simdutf for the benchmarks).
qv_packages_build=(cmake ninja-build pkg-config g++ libsqlite3-dev libbz2-dev python3 dpkg-dev xz-utils)
# widl (mingw-w64-tools) and the standard IDL files (libwine-dev) make the
# type library; Wine runs the DLLs, both kinds of prefix.
qv_packages_windows=(
  wine wine32:i386 wine64 libwine-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
)
# GoogleTest (natively and from source for Windows) and Google Benchmark;
# OpenSSL, ICU and the locales: references of the benchmarks and the
# differential tests, never runtime dependencies; time, hyperfine and
# icu-devtools for bench/qvconv_processes; chromium and curl post the
# real-client forms; zlib for Windows packs the COM tests' PNG pictures;
# Xvfb is the OLE container test's display, DejaVu the font its pictures
# are drawn in; unicode-data is what the registry store's uppercase table
# is checked against.
qv_packages_tests=(
  googletest libgtest-dev libbenchmark-dev
  libssl-dev libicu-dev locales
  time hyperfine icu-devtools
  chromium curl
  libz-mingw-w64-dev xvfb xauth fonts-dejavu-core unicode-data
)
qv_packages_package=(lintian msitools wixl zip unzip)
qv_packages_fuzz=(clang libclang-rt-dev)

# The packages of the given groups, one a line.
qv_packages() {
  local group
  for group in "$@"; do
    local -n list=qv_packages_$group
    printf '%s\n' "${list[@]}"
  done
}

qv_missing_packages() {
  local p
  for p in $(qv_packages "$@"); do
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || printf '%s\n' "$p"
  done
}

qv_has_i386() {
  [ "$(dpkg --print-architecture)" = i386 ] || dpkg --print-foreign-architectures | grep -qx i386
}

# Debian's source packages (bzip2 for the Windows build, benchmark and
# nodejs for the benchmarks) need deb-src entries.
QV_DEBSRC=/etc/apt/sources.list.d/quorvel-deb-src.list
qv_has_debsrc() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}

qv_debsrc_line() {
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main"
}

# qv_ensure_deps GROUP...
qv_ensure_deps() {
  local groups=" $* " missing need_i386=0 need_debsrc=0
  [[ $groups == *" windows "* ]] && need_i386=1
  [[ $groups == *" windows "* || $groups == *" tests "* ]] && need_debsrc=1
  missing=$(qv_missing_packages "$@" | xargs)
  local setup_done=1
  { [ $need_i386 = 0 ] || qv_has_i386; } && { [ $need_debsrc = 0 ] || qv_has_debsrc; } || setup_done=0
  if [ -z "$missing" ] && [ $setup_done = 1 ]; then
    return 0
  fi
  local steps=()
  [ $need_i386 = 1 ] && ! qv_has_i386 && steps+=("dpkg --add-architecture i386")
  [ $need_debsrc = 1 ] && ! qv_has_debsrc && steps+=("echo '$(qv_debsrc_line)' > $QV_DEBSRC")
  steps+=("apt-get update")
  [ -n "$missing" ] && steps+=("apt-get install -y --no-install-recommends $missing")
  if [ "$(id -u)" -ne 0 ]; then
    local joined
    joined=$(printf ' && %s' "${steps[@]}")
    echo "Missing build dependencies (${missing:-the i386 architecture or deb-src entries}). Run:" >&2
    echo "  sudo sh -c \"${joined# && }\"" >&2
    exit 1
  fi
  echo "== installing dependencies ($*): ${missing:-none (i386 and deb-src setup only)}"
  [ $need_i386 = 1 ] && ! qv_has_i386 && dpkg --add-architecture i386
  [ $need_debsrc = 1 ] && ! qv_has_debsrc && qv_debsrc_line >"$QV_DEBSRC"
  apt-get update -q
  if [ -n "$missing" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  for group in "${@:-${qv_groups[@]}}"; do
    [[ " ${qv_groups[*]} " == *" $group "* ]] || { echo "usage: scripts/deps.sh [${qv_groups[*]}]..." >&2; exit 2; }
    echo "$group: $(qv_packages "$group" | xargs)"
  done
fi
