#!/usr/bin/env bash
# The Windows host program and the printer plugin under wine (CTest WinHost/WineSmoke).
#
#   wine_smoke.sh <build-win folder>
#
# Runs in one Xvfb screen of 2560 x 1600 (a smaller screen clamps a 1920 x 1080 window) with
# a private wine prefix under the build folder, made once. The wine server is started here
# with this display and ended here (`wineserver -k`): a server left running keeps the display
# it started with. Exits 77 (skipped) with the reason when the Windows side was not built or
# wine or Xvfb cannot start; with ZARV_REQUIRE_WINE=1 (CI) a skip is a failure.
set -uo pipefail

build=${1:?usage: wine_smoke.sh <build-win folder>}
build=$(cd "$build" 2>/dev/null && pwd) || build=$1

skip() {
  echo "SKIPPED: $*"
  if [ "${ZARV_REQUIRE_WINE:-}" = 1 ]; then
    echo "ZARV_REQUIRE_WINE=1: wine must run here, so the skip counts as a failure"
    exit 1
  fi
  exit 77
}

failures=0
check() { # check <what> <expected> <actual>
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

for f in bin/zarvposv2.exe bin/zarvpos_printer_plugin.dll test-programs/app.dll test-programs/plugin_driver.exe \
  test-programs/plugin_driver_no_manifest.exe test-programs/window_driver.exe; do
  [ -f "$build/$f" ] || skip "$build/$f is missing: the Windows side was not built (is g++-mingw-w64-x86-64-posix installed?)"
done
for tool in wine wineboot wineserver Xvfb timeout od; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WAYLAND_DISPLAY

work=$build/wine-smoke
rm -rf "$work"
mkdir -p "$work/bin/data" "$work/elsewhere/data"
cp "$build/bin/zarvposv2.exe" "$build/bin/zarvpos_printer_plugin.dll" "$build/test-programs/plugin_driver.exe" \
  "$build/test-programs/plugin_driver_no_manifest.exe" "$build/test-programs/window_driver.exe" "$work/bin/"
cp "$build/test-programs/app.dll" "$work/bin/data/app.dll"
# A foreign app.dll in the working directory's data folder: the host must never load it.
cp "$build/test-programs/app.dll" "$work/elsewhere/data/app.dll"

# A server of an earlier run may still hold another display.
wineserver -k >/dev/null 2>&1
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the wine prefix $WINEPREFIX"
  timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || skip "wineboot could not make the prefix: $(tail -3 "$work/wineboot.log")"
fi

reg_set() { # reg_set <key> <value name> <type> <data>
  wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 || skip "wine cannot start (reg add $1 $2 failed)"
}
windows_version() { reg_set 'HKCU\Software\Wine' Version REG_SZ "$1"; }
log_pixels() { reg_set 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$1"; }

# ---- the printer plugin through its export --------------------------------------------------
for row in "win10 Windows 10+" "win8 Windows 8" "win7 Windows 7"; do
  version=${row%% *}
  windows_version "$version"
  check "getPlatformVersion under $version" "${row#* }" "$(cd "$work/bin" && timeout 60 wine plugin_driver.exe 2>&1 | tr -d '\r')"
done
windows_version win10
# Without the Windows 10 declaration of the manifest the system answers with a lower version.
check "getPlatformVersion without the manifest under win10" "Windows 8" \
  "$(cd "$work/bin" && timeout 60 wine plugin_driver_no_manifest.exe 2>&1 | tr -d '\r')"

# ---- the host ------------------------------------------------------------------------------
report=$work/bin/data/fake_app_report.txt
planted_report=$work/elsewhere/data/fake_app_report.txt
value() { grep -m1 "^$1=" "$report" 2>/dev/null | cut -d= -f2- | tr -d '\r'; }
arguments() { grep "^arg=" "$report" 2>/dev/null | cut -d= -f2 | paste -sd' ' -; }
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

run_host() { # run_host <working directory> <arguments...>
  local dir=$1
  shift
  rm -f "$report" "$planted_report"
  (cd "$dir" && timeout 60 wine "$work/bin/zarvposv2.exe" "$@") >"$work/host.out" 2>"$work/host.err"
  status=$?
}

log_pixels 96
run_host "$work/bin"
check "exit code after WM_CLOSE" 0 "$status"
check "no arguments" 0 "$(value argc)"
check "invisible before the first frame" 0 "$(value visible_at_first_frame)"
check "visible after the first frame" 1 "$(value visible_after_frame)"
check "window at 96 DPI" "10,10,1280,720" "$(value window)"
check "the view fills the client area" "$(value client)" "$(value view)"
check "the printer plugin registered with the host" "Windows 10+" "$(value printer)"

# The application answers WM_CLOSE itself and destroys the window from inside its callback:
# its library stays loaded until the message loop has ended.
run_host "$work/bin" destroy_in_callback
check "exit code when the application destroys the window from its callback" 0 "$status"
check "the application destroyed the window from its callback" 1 "$(value destroyed_in_callback)"
check "the application's callback returned to it" 1 "$(value returned_from_destroy)"
check "the application shut down once its window was gone" 1 "$(value shutdown_after_window)"
check "no page fault" "" "$(grep -m1 -i 'page fault' "$work/host.err")"

run_host "$work/bin" secondary_display
check "exit code with secondary_display" 0 "$status"
check "the argument secondary_display" "$(hex secondary_display)" "$(arguments)"

log_pixels 144
run_host "$work/bin" "Сайн байна уу" second
check "a Cyrillic argument in UTF-8, in order" "$(hex "Сайн байна уу") $(hex second)" "$(arguments)"
check "window at 144 DPI" "15,15,1920,1080" "$(value window)"

log_pixels 120
run_host "$work/elsewhere"
check "exit code at 120 DPI" 0 "$status"
check "window at 120 DPI" "12,12,1600,900" "$(value window)"
module=$(value module)
check "the app.dll beside the program is loaded" "yes" "$([[ "$module" == *'\bin\data\app.dll' ]] && echo yes || echo "no ($module)")"
check "the app.dll of the working directory is not loaded" "no" "$([ -e "$planted_report" ] && echo yes || echo no)"
log_pixels 96

mv "$work/bin/data/app.dll" "$work/app.dll.away"
run_host "$work/bin"
check "exit code without the application library" 1 "$status"
check "the error line without the application library" "Failed to create view controller." \
  "$(grep -o 'Failed to create view controller\.' "$work/host.err" | head -1)"
mv "$work/app.dll.away" "$work/bin/data/app.dll"

# ---- the window class -------------------------------------------------------------------------
window_lines=$(cd "$work/bin" && timeout 60 wine window_driver.exe 2>&1 | tr -d '\r')
window_value() { grep -m1 "^$1=" <<<"$window_lines" | cut -d= -f2-; }
check "a window whose content fails does not open" 1 "$(window_value failed_open)"
check "the class is unregistered once the failed window is gone" 0 "$(window_value registered_after_failed_window)"
check "a second window opens after a failed one" 1 "$(window_value second_open)"
check "the class is unregistered once the second window is gone" 0 "$(window_value registered_after_second_window)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the host's standard error of the last run:"
  cat "$work/host.err"
  exit 1
fi
echo "all checks passed"
