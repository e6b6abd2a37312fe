# Shared by scripts/run, scripts/test and the bench/*/run scripts: configure and build one build folder through
# ccache, all of it or, after --target, one target.
# virel_build [--target <name>] <build-dir> <cmake args...>
virel_build() {
  local target=()
  if [ "${1:-}" = --target ]; then
    target=(--target "$2")
    shift 2
  fi
  local dir=$1; shift
  # ccache hits across clones in other folders: paths are hashed relative to the source root.
  export CCACHE_BASEDIR="$VIREL_ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # Configured once; later calls with arguments apply them to the existing folder (a quick re-run of CMake).
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$VIREL_ROOT" -B "$dir" -G Ninja "$@"
  elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" "${target[@]}"
}
