#!/usr/bin/env bash
# The package as a user gets it.
#   package_test.sh deb CPACK CPACK_CONFIG APP_ID PROBE READER
#     makes the .deb of this build tree with CPack, unpacks it with dpkg-deb into a temporary
#     root, checks its files, its dependencies, its desktop files and lintian, opens the unpacked vantrel
#     offscreen, reads a register from the unpacked vantrel-slave on 127.0.0.1 with a libmodbus client
#     and with the unpacked vantrel-cli, and checks that vantrel-cli needs no widget or GUI library.
#   package_test.sh window VANTREL SVG PROBE
#     opens a vantrel from the build tree offscreen and checks its title and icon.
# PROBE is the library preloaded into vantrel to report its window (WindowProbe.cpp); READER
# is a libmodbus client (ReadRegister.cpp).
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package-test.XXXXXX")
slave_pid=""
stop_all() {
  if [[ -n "$slave_pid" ]]; then
    kill "$slave_pid" 2>/dev/null || true
    wait "$slave_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop_all EXIT

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$tmp/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Opens the window with the probe preloaded and checks what it reports.
check_window() {
  local vantrel=$1 svg=$2 probe=$3 app_id=${4:-}
  local out=$tmp/window.log status=0
  LD_PRELOAD=$probe VANTREL_PROBE_ICON=$svg timeout --kill-after=5 30 "$vantrel" >"$out" 2>&1 || status=$?
  cat "$out"
  [[ $status -eq 0 ]] || fail "$vantrel: the window probe ended with status $status"
  grep -qx 'title: Vantrel v3' "$out" || fail "$vantrel: no window titled \"Vantrel v3\""
  grep -qx "icon: $svg" "$out" || fail "$vantrel: the window's icon is not $svg"
  if [[ -n "$app_id" ]]; then
    grep -qx "desktop entry: $app_id" "$out" || fail "$vantrel: the window does not name the desktop entry $app_id"
  fi
}

mode=${1:-}
if [[ "$mode" == window ]]; then
  [[ $# -eq 4 ]] || fail "usage: $0 window VANTREL SVG PROBE"
  check_window "$2" "$3" "$4"
  exit 0
fi
[[ "$mode" == deb && $# -eq 6 ]] || fail "usage: $0 deb CPACK CPACK_CONFIG APP_ID PROBE READER"
cpack=$2 config=$3 app_id=$4 probe=$5 reader=$6

echo "== cpack"
"$cpack" -G DEB --config "$config" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { cat "$tmp/cpack.log"; fail "cpack made no single .deb"; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "vantrel_${version}_amd64.deb" ]] || fail "package named $(basename "$deb")"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Installed-Size

echo "== files"
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./|/|' | sort >"$tmp/files"
cat "$tmp/files"
expected=(
  /usr/bin/vantrel
  /usr/bin/vantrel-cli
  /usr/bin/vantrel-slave
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  /usr/share/doc/vantrel/copyright
  /usr/share/doc/vantrel/changelog.gz
  /usr/share/man/man1/vantrel.1.gz
  /usr/share/man/man1/vantrel-cli.1.gz
  /usr/share/man/man1/vantrel-slave.1.gz
  /usr/share/bash-completion/completions/vantrel-cli
  /usr/share/vantrel/cartes/pymodbus-slave.csv
  /usr/share/vantrel/cartes/vantrel-slave.csv
)
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/files" || fail "the package's files are not the expected ones"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for program in vantrel vantrel-cli vantrel-slave; do
  [[ -x "$root/usr/bin/$program" ]] || fail "$program is not executable"
  ! readelf -S "$root/usr/bin/$program" | grep -q -e '\.symtab' -e '\.debug_' || fail "$program is not stripped"
done

echo "== dependencies"
# Every library the programs need must come from a package the .deb depends on.
depends=$(dpkg-deb -f "$deb" Depends)
packages=$(sed -e 's/([^)]*)//g' -e 's/[|,]/\n/g' <<<"$depends" | tr -d ' ' | sed '/^$/d' | sort -u)
for program in vantrel vantrel-cli vantrel-slave; do
  ldd "$root/usr/bin/$program" >"$tmp/ldd"
  ! grep -q 'not found' "$tmp/ldd" || { cat "$tmp/ldd"; fail "$program needs a library that is missing"; }
  for needed in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(awk -v lib="$needed" '$1 == lib { print $3 }' "$tmp/ldd")
    [[ -n "$path" ]] || fail "$program: $needed not resolved"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
      dpkg -S "${path#/usr}" 2>/dev/null || true)
    owner=${owner%%:*}
    [[ -n "$owner" ]] || fail "$program: no installed package holds $path"
    grep -qx "$owner" <<<"$packages" || fail "$program needs $needed from $owner, which Depends does not name: $depends"
  done
done
# The command-line companion runs where there is no display.
! readelf -d "$root/usr/bin/vantrel-cli" | grep -E 'NEEDED.*(Widgets|Gui)' || fail "vantrel-cli needs a widget or GUI library"
# The window's icon is drawn by Qt's SVG library.
grep -qx libqt6svg6 <<<"$packages" || fail "Depends does not name libqt6svg6: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
for recommended in socat bash-completion; do
  sed -e 's/([^)]*)//g' -e 's/[|,]/\n/g' <<<"$recommends" | tr -d ' ' | grep -qx "$recommended" ||
    fail "$recommended is not recommended: $recommends"
done
echo "ok"

echo "== desktop entry and metadata"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry names another icon"
grep -qx 'Exec=vantrel' "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry starts another program"

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

echo "== the unpacked vantrel"
check_window "$root/usr/bin/vantrel" "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$probe" "$app_id"

echo "== the unpacked vantrel-slave"
"$root/usr/bin/vantrel-slave" --tcp 0 --quiet >"$tmp/slave.log" 2>&1 &
slave_pid=$!
for _ in $(seq 200); do
  grep -qx ready "$tmp/slave.log" && break
  kill -0 "$slave_pid" 2>/dev/null || break
  sleep 0.05
done
grep -qx ready "$tmp/slave.log" || { cat "$tmp/slave.log"; fail "vantrel-slave did not start"; }
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/slave.log" | head -n1)
[[ -n "$port" ]] || { cat "$tmp/slave.log"; fail "vantrel-slave printed no port"; }
holding=$(timeout 10 "$reader" "$port" holding 0x0010) || fail "no answer from vantrel-slave on port $port"
input=$(timeout 10 "$reader" "$port" input 0x0005) || fail "no answer from vantrel-slave on port $port"
echo "holding register 0x0010: $holding, input register 0x0005: $input"
[[ "$holding" == 0x0010 && "$input" == 0x1005 ]] || fail "wrong register values"
cli=$(timeout 10 "$root/usr/bin/vantrel-cli" tcp "127.0.0.1:$port" read-holding 0010 1 read-input 0005 1) ||
  { echo "$cli"; fail "vantrel-cli did not read the registers from vantrel-slave"; }
echo "vantrel-cli: $cli"
[[ "$cli" == "(0x0010) - 0x0010"$'\n'"(0x0005) - 0x1005"$'\n'"Questions: 2     Erreurs: 0     "* ]] || fail "vantrel-cli read other values"
# The version it says is the package's, without a Debian revision.
cli_version=$("$root/usr/bin/vantrel-cli" --version) || fail "vantrel-cli --version ended with an error"
[[ "$cli_version" == "vantrel-cli ${version%%-*}" ]] || fail "vantrel-cli --version says \"$cli_version\", the package is $version"
# Its bash completion, as installed, offers the requests after the link.
words=$(bash --norc -c 'source "$1"; COMP_LINE="vantrel-cli tcp 127.0.0.1 read-c"; COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(vantrel-cli tcp 127.0.0.1 read-c); COMP_CWORD=3; _vantrel_cli; echo "${COMPREPLY[*]}"' bash \
  "$root/usr/share/bash-completion/completions/vantrel-cli") || fail "the bash completion does not load"
[[ "$words" == read-coils ]] || fail "the bash completion offers \"$words\" for read-c"
kill "$slave_pid"
status=0
wait "$slave_pid" || status=$?
slave_pid=""
[[ $status -eq 0 ]] || fail "vantrel-slave ended with status $status on SIGTERM"
echo "ok"
