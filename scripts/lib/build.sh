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
  # ccache hits across clones in other folders: paths are hashed relative to the source root. In depend mode
  # ccache keys a result by the dependency file the compiler writes anyway, instead of running the preprocessor
  # once more for every compile that misses (about a twentieth of a cold build's compile time).
  export CCACHE_BASEDIR="$VIREL_ROOT" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 \
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  # Configured once; later calls with arguments apply them to the existing folder (a quick re-run of CMake).
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$VIREL_ROOT" -B "$dir" -G Ninja "$@"
  elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" "${target[@]}"
}

# The fuzz targets (fuzz/, a project of its own) built with clang and libFuzzer into one folder.
# virel_fuzz_build <build-dir>
virel_fuzz_build() {
  local dir=$1
  export CCACHE_BASEDIR="$VIREL_ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime
  if [ ! -f "$dir/build.ninja" ]; then
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$VIREL_ROOT/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  fi
  cmake --build "$dir"
}

# Whether clang++ can build libFuzzer targets here.
virel_have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local t
  t=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$t/probe.cpp"
  clang++ -fsanitize=fuzzer "$t/probe.cpp" -o "$t/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$t"
  return $ok
}
