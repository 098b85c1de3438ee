# Sourced by the other scripts, from the top of the checkout.

# Configures and builds a tree: build_tree FOLDER "TARGETS" CMAKE_OPTIONS... (TARGETS empty:
# everything). Says so when a build starts and when it is done; quiet when there is nothing to build.
build_tree() {
  local dir=$1 targets=$2
  shift 2
  local build=(cmake --build "$dir" -j"$(nproc)")
  [[ -n "$targets" ]] && build+=(--target $targets)
  local said=0 start=$SECONDS
  if [[ ! -f "$dir/build.ninja" ]]; then
    echo "Building in $dir (the first build takes a few minutes)…"
    said=1
  fi
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }
  # Ninja's first step that is more than its own check of the build files means there is work.
  local line
  : >"$dir/build.log"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$dir/build.log"
    if [[ $said -eq 0 && "$line" =~ ^\[[0-9]+/[0-9]+\]\  && "$line" != *"Re-checking globbed directories"* &&
      "$line" != *"Re-running CMake"* ]]; then
      echo "Building in $dir…"
      said=1
    fi
  done < <("${build[@]}" 2>&1 || echo "build failed: status $?")
  if grep -q '^build failed: status' "$dir/build.log"; then
    cat "$dir/build.log" >&2
    exit 1
  fi
  [[ $said -eq 1 ]] || return 0
  local took=$((SECONDS - start))
  if [[ $took -lt 60 ]]; then
    echo "Built in $dir ($took s)."
  else
    echo "Built in $dir ($((took / 60)) min $((took % 60)) s)."
  fi
}

# Qt wants a private runtime folder and warns on every start without one (under xvfb-run, sudo
# or a bare login); give it the one it would have picked, made private.
private_runtime_dir() {
  [[ -n "${XDG_RUNTIME_DIR:-}" ]] && return 0
  local dir=${TMPDIR:-/tmp}/runtime-$(id -un)
  mkdir -p "$dir" 2>/dev/null || true
  if [[ -d "$dir" && -O "$dir" && ! -L "$dir" ]]; then
    chmod 700 "$dir"
  else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/runtime-$(id -un).XXXXXX")
  fi
  export XDG_RUNTIME_DIR=$dir
}
