#!/usr/bin/env bash
# Installs the build in $1 into a temporary prefix, as `cmake --install`
# does for a user, and checks what a desktop needs from it: the program, a
# valid desktop entry that starts it with the files it opens, the icon in
# the hicolor theme, and the file types, seen through GIO as a file manager
# sees them.
set -euo pipefail
build=$1
app=org.opalwright.Opalwright
prefix=$(mktemp -d /tmp/opalwright-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
  cat "$prefix/install.log" >&2
  fail "cmake --install failed"
  exit 1
}

[ -x "$prefix/bin/opalwright" ] || fail "the program is not installed as bin/opalwright"

entry="$prefix/share/applications/$app.desktop"
if [ ! -f "$entry" ]; then
  fail "no desktop entry at share/applications/$app.desktop"
else
  if ! report=$(desktop-file-validate "$entry" 2>&1) || [ -n "$report" ]; then
    fail "desktop-file-validate: $report"
  fi
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(value Exec)" = "$prefix/bin/opalwright %U" ] || fail "Exec is '$(value Exec)'"
  [ "$(value Icon)" = "$app" ] || fail "Icon is '$(value Icon)'"
  for type in application/x-opalwright text/x-opml+xml text/markdown application/x-freemind \
    application/vnd.xmind.workbook application/x-ithoughts application/x-mindnode application/x-imindmap; do
    case ";$(value MimeType)" in
      *";$type;"*) ;;
      *) fail "MimeType lacks $type" ;;
    esac
  done
fi

[ -f "$prefix/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no icon in the hicolor theme"
[ -f "$prefix/share/mime/packages/$app.xml" ] || fail "no shared-mime-info entry"

# The file types as a file manager sees them: GIO with the prefix on the data path.
export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$prefix/no-user-data"
files="$prefix/files"
mkdir -p "$files"
printf '{"version":1,"map":{}}' >"$files/Plan.opalwright"
printf '<map version="1.0.1">\n<node TEXT="Root"/>\n</map>\n' >"$files/Ideas.mm"
printf '#import <Foundation/Foundation.h>\n' >"$files/Source.mm"
type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
[ "$(type_of "$files/Plan.opalwright")" = application/x-opalwright ] || fail "a .opalwright file is $(type_of "$files/Plan.opalwright")"
[ "$(type_of "$files/Ideas.mm")" = application/x-freemind ] || fail "a FreeMind file is $(type_of "$files/Ideas.mm")"
[ "$(type_of "$files/Source.mm")" != application/x-freemind ] || fail "Objective-C++ source is taken for FreeMind"
for type in application/x-opalwright application/x-freemind text/x-opml+xml; do
  offered=$(gio mime "$type")
  case "$offered" in
    *"$app.desktop"*) ;;
    *) fail "Open With does not offer the program for $type: $offered" ;;
  esac
done

[ "$failures" -eq 0 ] && echo "install layout: all checks passed"
exit "$failures"
