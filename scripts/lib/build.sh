# Shared by scripts/run and scripts/test: configure and build one build folder through ccache.
# virel_build <build-dir> <cmake args...>
virel_build() {
  local dir=$1; shift
  # ccache hits across clones in other folders: paths are hashed relative to the source root.
  export CCACHE_BASEDIR="$VIREL_ROOT" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$VIREL_ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir"
}
