#!/usr/bin/env bash
# The Windows binaries as the loader and the updater see them (CTest WinHost/Binaries):
#
#   binary_check.sh <build-win folder> <version, e.g. 2.0.0> <build number>
#
# the plugin exports exactly its registration function; the host is a 64-bit GUI program that
# imports only the plugin and system DLLs (everything else linked statically); the host's
# resources hold icon group 101 (one 256 x 256 PNG), the manifest, the version of this build
# and the updater's DSA public key (DSAPEM/DSAPUB, language 1033). Exits 77 (skipped) when the
# Windows side was not built; with ZARV_REQUIRE_WINE=1 (CI) a skip is a failure.
set -uo pipefail

build=${1:?usage: binary_check.sh <build-win folder> <version> <build number>}
version=${2:?}
build_number=${3:?}
host=$build/bin/zarvposv2.exe
plugin=$build/bin/zarvpos_printer_plugin.dll
objdump=x86_64-w64-mingw32-objdump

skip() {
  echo "SKIPPED: $*"
  [ "${ZARV_REQUIRE_WINE:-}" = 1 ] && { echo "ZARV_REQUIRE_WINE=1: the skip counts as a failure"; exit 1; }
  exit 77
}
[ -f "$host" ] && [ -f "$plugin" ] || skip "the Windows side was not built (is g++-mingw-w64-x86-64-posix installed?)"
for tool in $objdump wrestool od; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (binutils-mingw-w64-x86-64, icoutils)"
done

failures=0
check() {
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

exports() { "$objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | paste -sd' ' -; }
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | paste -sd' ' -; }
system_dlls=" advapi32.dll dwmapi.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shcore.dll shell32.dll user32.dll "
foreign_imports() { # the imports of $1 that are neither system DLLs nor listed in $2
  local out=""
  for dll in $(imports "$1"); do
    [[ "$system_dlls $2 " == *" $dll "* ]] || out="$out $dll"
  done
  echo "${out# }"
}

check "the plugin's exports" "ZarvposPrinterPluginRegister" "$(exports "$plugin")"
check "the plugin imports system DLLs only" "" "$(foreign_imports "$plugin" "")"
check "the host is PE32+" "1" "$("$objdump" -p "$host" | grep -c '^Magic.*(PE32+)')"
check "the host is a GUI program" "1" "$("$objdump" -p "$host" | grep -c '^Subsystem.*(Windows GUI)')"
check "the host imports the plugin and system DLLs only" "" "$(foreign_imports "$host" zarvpos_printer_plugin.dll)"
check "the host imports the plugin" "1" "$(imports "$host" | tr ' ' '\n' | grep -c '^zarvpos_printer_plugin.dll$')"

resources=$(wrestool -l "$host")
has() { grep -c -- "$1" <<<"$resources"; }
check "icon group 101" 1 "$(has "--type=14 --name=101 ")"
check "one icon image" 1 "$(has "--type=3 ")"
check "the version resource" 1 "$(has "--type=16 ")"
check "the manifest" 1 "$(has "--type=24 --name=1 ")"

bytes() { od -An -tx1 -v | tr -d ' \n'; }
icon=$(wrestool -x --type=3 --raw "$host" | bytes)
check "the icon is a PNG" "89504e470d0a1a0a" "${icon:0:16}"
# The PNG header's width and height (big-endian, after the signature and "IHDR").
check "the icon is 256 x 256" "0000010000000100" "${icon:32:16}"

key=$(wrestool -x --raw --type=DSAPEM --name=DSAPUB --language=1033 "$host")
check "the updater key's first line" "-----BEGIN PUBLIC KEY-----" "$(head -1 <<<"$key")"
if command -v openssl >/dev/null; then
  check "the updater key is a DSA public key" 1 "$(openssl pkey -pubin -noout -text <<<"$key" 2>/dev/null | grep -c '^DSA Public-Key\|^Public-Key')"
  check "no private key is shipped" 0 "$(grep -c PRIVATE <<<"$key")"
fi

manifest=$(wrestool -x --raw --type=24 --name=1 "$host")
check "the manifest asks for asInvoker" 1 "$(grep -c 'level="asInvoker"' <<<"$manifest")"
check "the manifest is PerMonitorV2" 1 "$(grep -c '>PerMonitorV2<' <<<"$manifest")"
check "the manifest declares Windows 10" 1 "$(grep -c '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' <<<"$manifest")"

info=$(wrestool -x --raw --type=16 "$host" | bytes)
# VS_FIXEDFILEINFO: signature FEEF04BD, structure version, then the file version as two
# 32-bit little-endian words (major.minor, build.patch in our order release.build).
rest=${info#*bd04effe}
word() { echo $((16#${1:6:2}${1:4:2})).$((16#${1:2:2}${1:0:2})); }
IFS=. read -r major minor patch <<<"$version"
check "the file version" "$major.$minor.$patch.$build_number" "$(word "${rest:8:8}").$(word "${rest:16:8}")"
text=$(wrestool -x --raw --type=16 "$host" | tr -d '\000')
check "the version text" 2 "$(grep -o "$version+$build_number" <<<"$text" | wc -l | tr -d ' ')"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
