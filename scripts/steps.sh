# Sourced by the scripts: the steps they share.

# qv_quiet COMMAND [ARG...] runs one step (a configure, a build, an install)
# with its output kept aside, so that a script shows only its own lines
# while things go well. When the step fails its output is printed on stderr
# (the compiler's messages, CMake's errors) and qv_quiet returns the step's
# status, which stops a script under `set -e` with that status.
qv_quiet() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "failed with status $status: $*" >&2
  fi
  rm -f "$log"
  return "$status"
}

# qv_configure_programs PRESET BUILD: configures the build tree BUILD with
# PRESET's settings, unless it is configured already, for the programs
# alone: without the tests and the benchmarks, so that it needs none of
# their tools and sources. A later `cmake --preset PRESET` of the same tree
# turns them on again (the presets name both options).
qv_configure_programs() {
  local preset=$1 build=$2
  [ -f "$build/build.ninja" ] && return 0
  echo "== configuring $build" >&2
  qv_quiet cmake --preset "$preset" -B "$build" -DQV_TESTS=OFF -DQV_BENCH=OFF
}
