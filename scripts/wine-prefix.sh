# Sourced by scripts/wine-run and scripts/wine-fresh: the Wine environment
# of every run, and the booting of a private prefix of either kind.
#
# qv_wine_arch_option "$@"  reads an optional leading `--arch win32|win64`
#                           into QV_WINE_ARCH (default win32) and sets
#                           QV_WINE_SHIFT to the number of words it took.
# qv_wine_environment       exports WINEARCH, WINEDEBUG and LANG for it, and
#                           QV_WINE, the loader to start programs with.
# qv_wine_boot PREFIX       boots PREFIX on first use (one booter at a time)
#                           and refuses a prefix of the other kind: a 64-bit
#                           DLL cannot load in a 32-bit prefix, and a 32-bit
#                           prefix given to a 64-bit build would fail late.

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"

qv_wine_arch_option() {
  QV_WINE_ARCH=win32 QV_WINE_SHIFT=0
  if [ "${1:-}" = --arch ]; then
    case "${2:-}" in
      win32|win64) QV_WINE_ARCH=$2 QV_WINE_SHIFT=2 ;;
      *) echo "--arch takes win32 or win64, not '${2:-}'" >&2; exit 2 ;;
    esac
  fi
}

# NOTE: Debian's `wine` is the 32-bit loader, which starts Wine's own
# programs (regsvr32, cscript, reg) as their 32-bit builds even in a 64-bit
# prefix, whatever the path says: a script run by it sees the 32-bit
# registry view and cannot load a 64-bit DLL. The 64-bit loader starts
# C:\windows\system32\X.exe as 64-bit and C:\windows\syswow64\X.exe as 32-bit,
# as Windows does. Programs of our own build start right with either.
qv_wine_loader() {
  if [ "$QV_WINE_ARCH" = win32 ]; then
    echo wine
  elif command -v wine64 >/dev/null; then
    command -v wine64
  elif [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  else
    echo "no 64-bit Wine loader (wine64) found: install Debian's wine64" >&2
    exit 2
  fi
}

qv_wine_environment() {
  export WINEARCH=$QV_WINE_ARCH WINEDEBUG=${WINEDEBUG:--all} LANG=${LANG_FOR_WINE:-C.UTF-8}
  QV_WINE=$(qv_wine_loader) || exit 2
  export QV_WINE
}

# The architecture a booted prefix records in its system.reg (#arch=win64).
qv_wine_prefix_arch() {
  sed -n 's/^#arch=//p' "$1/system.reg" | head -n 1
}

qv_wine_boot() {
  local prefix=$1 arch
  if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
      flock 9
      if [ ! -f "$prefix/system.reg" ]; then
        WINEPREFIX=$prefix qv_quiet wineboot -i
        WINEPREFIX=$prefix wineserver -w
      fi
    ) 9>"$prefix.lock"
  fi
  arch=$(qv_wine_prefix_arch "$prefix")
  if [ "$arch" != "$QV_WINE_ARCH" ]; then
    echo "$prefix is a ${arch:-unknown} prefix, not $QV_WINE_ARCH: remove it to have it booted anew" >&2
    exit 2
  fi
}
