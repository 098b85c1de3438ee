# Shell helpers sourced by the other scripts, from the top of the checkout: building a tree,
# Qt's runtime folder, and the slave simulator on Modbus/TCP and on a pseudo serial line, with
# everything they start stopped when the script ends.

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

# A private folder for this run's files in $tmp: removed when the script ends, however it ends,
# after every process in $run_pids (start_pty_pair and start_slave add theirs) is stopped.
# run_dir NAME
run_pids=()
run_dir() {
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap stop_run EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
stop_run() {
  local pid
  for pid in "${run_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${run_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "${tmp:-}" ]]; then
    rm -rf "$tmp"
  fi
}

# Says what went wrong, with the log that tells why, and ends the script.
fail_with_log() {
  echo "scripts/${0##*/}: $1:" >&2
  cat "$2" >&2
  exit 1
}

# Waits up to 10 s for a line matching the pattern in a file, while the process writing it lives.
# wait_for_line PATTERN FILE PID
wait_for_line() {
  local pattern=$1 file=$2 pid=$3
  for _ in $(seq 200); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "$pattern" "$file" 2>/dev/null
}

# Two linked pseudo-terminals made by socat: the simulator opens $tmp/slave-tty, the window
# $tmp/vantrel-tty. Arguments go in front of socat (a priority, for instance).
start_pty_pair() {
  "$@" socat pty,raw,echo=0,link="$tmp/slave-tty" pty,raw,echo=0,link="$tmp/vantrel-tty" 2>"$tmp/socat.log" &
  run_pids+=($!)
  local pid=$!
  for _ in $(seq 200); do
    [[ -e "$tmp/slave-tty" && -e "$tmp/vantrel-tty" ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -e "$tmp/slave-tty" && -e "$tmp/vantrel-tty" ]] || fail_with_log "socat did not create the pseudo serial line" "$tmp/socat.log"
}

# Starts the slave simulator, its output in LOG, and waits until it says "ready"; its pid in
# $slave_pid. start_slave LOG COMMAND... (the simulator and its options, after a priority if any)
start_slave() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  slave_pid=$!
  run_pids+=($slave_pid)
  wait_for_line '^ready$' "$log" "$slave_pid" || fail_with_log "the simulator did not start" "$log"
}

# The Modbus/TCP port a simulator printed in its LOG.
slave_tcp_port() {
  sed -n 's/.*Modbus\/TCP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1" | head -n1
}
