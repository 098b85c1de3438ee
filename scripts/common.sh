# Sourced by the other scripts, from the top of the checkout.

# Configures and builds a tree: build_tree FOLDER "TARGETS" CMAKE_OPTIONS... (TARGETS empty:
# everything). Says so before a build that has work to do and when it is done; quiet otherwise.
build_tree() {
  local dir=$1 targets=$2
  shift 2
  local build=(cmake --build "$dir" -j"$(nproc)")
  [[ -n "$targets" ]] && build+=(--target $targets)
  local fresh=0 start=$SECONDS
  if [[ ! -f "$dir/build.ninja" ]]; then
    fresh=1
    echo "Building in $dir (the first build takes a few minutes)…"
  fi
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; exit 1; }
  if [[ $fresh -eq 0 ]]; then
    # A dry run tells whether anything is out of date.
    local plan
    plan=$("${build[@]}" -- -n 2>/dev/null || true)
    [[ "$plan" == *"ninja: no work to do"* ]] && return 0
    echo "Building in $dir…"
  fi
  "${build[@]}" >"$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; exit 1; }
  local took=$((SECONDS - start))
  echo "Built in $dir ($((took / 60)) min $((took % 60)) s)."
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
