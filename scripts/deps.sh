# Sourced by scripts/test and scripts/demo: makes sure the machine has the
# packages the two builds need, installing what is missing when run as root
# and printing the one command to run otherwise.

QV_PACKAGES=(
  cmake ninja-build pkg-config dpkg-dev
  wine wine32:i386 wine64 libwine-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  libsqlite3-dev libbz2-dev googletest libgtest-dev libbenchmark-dev
  libssl-dev libicu-dev locales python3 xz-utils
  time hyperfine icu-devtools
  chromium curl
  libz-mingw-w64-dev xvfb xauth fonts-dejavu-core
  msitools wixl zip unzip
)

qv_missing_packages() {
  local p
  for p in "${QV_PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || printf '%s\n' "$p"
  done
}

qv_has_i386() {
  [ "$(dpkg --print-architecture)" = i386 ] || dpkg --print-foreign-architectures | grep -qx i386
}

# Debian's source packages (bzip2 for the Windows build) need deb-src entries.
QV_DEBSRC=/etc/apt/sources.list.d/quorvel-deb-src.list
qv_has_debsrc() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}

qv_debsrc_line() {
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main"
}

qv_ensure_deps() {
  local missing
  missing=$(qv_missing_packages | xargs)
  if [ -z "$missing" ] && qv_has_i386 && qv_has_debsrc; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    local steps="dpkg --add-architecture i386"
    qv_has_debsrc || steps="$steps && echo '$(qv_debsrc_line)' > $QV_DEBSRC"
    steps="$steps && apt-get update && apt-get install -y --no-install-recommends ${missing:-${QV_PACKAGES[*]}}"
    echo "Missing build dependencies (${missing:-the i386 architecture or deb-src entries}). Run:" >&2
    echo "  sudo sh -c \"$steps\"" >&2
    exit 1
  fi
  echo "== installing build dependencies: ${missing:-none (i386 and deb-src setup only)}"
  dpkg --add-architecture i386
  qv_has_debsrc || qv_debsrc_line > "$QV_DEBSRC"
  apt-get update -q
  if [ -n "$missing" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
  fi
}
