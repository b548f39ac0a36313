#!/bin/sh
# run_case.sh VLM FILES DIR EXIT COMMAND [CHECK...]: runs one vlm command line the way a script
# would (sh -c, in a fresh folder DIR, with $VLM and $FILES set), then checks its exit status
# and what it left behind. Checks:
#   exists:PATH  absent:PATH-OR-PATTERN  same:A=B  size:PATH=N  empty:PATH
#   stdout:REGEX  stderr:REGEX  nostdout  nostderr   (extended regexes, one line each)
# A command that exits 77 is skipped (it could not set up what it needs).
VLM=$1 FILES=$2 dir=$3 want=$4 cmd=$5
shift 5
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export VLM FILES
sh -c ". '$(cd "$(dirname "$0")" && pwd)/case_inputs.sh' && $cmd" >stdout 2>stderr
got=$?
[ "$got" = 77 ] && [ "$want" != 77 ] && exit 77
fail() {
  printf 'FAILED: %s\ncommand: %s\nexit %s\n-- stdout\n' "$*" "$cmd" "$got"
  head -c 4000 stdout
  printf '\n-- stderr\n'
  head -c 4000 stderr
  exit 1
}
[ "$got" = "$want" ] || fail "exit $got, expected $want"
for check in "$@"; do
  value=${check#*:}
  case $check in
    exists:*) [ -e "$value" ] || fail "$value is missing" ;;
    absent:*)
      # A pattern (.x.wav.vlm-*) names every file it matches.
      for file in $value; do [ ! -e "$file" ] || fail "$file exists"; done ;;
    empty:*) [ -f "$value" ] && [ ! -s "$value" ] || fail "$value is not an empty file" ;;
    same:*) cmp -s "${value%%=*}" "${value#*=}" || fail "${value%%=*} differs from ${value#*=}" ;;
    size:*)
      size=$(wc -c <"${value%%=*}" 2>/dev/null)
      [ "$size" = "${value#*=}" ] || fail "${value%%=*} has ${size:-no} bytes, not ${value#*=}" ;;
    stdout:*) grep -Eq -- "$value" stdout || fail "stdout does not match: $value" ;;
    stderr:*) grep -Eq -- "$value" stderr || fail "stderr does not match: $value" ;;
    nostdout) [ ! -s stdout ] || fail "stdout is not empty" ;;
    nostderr) [ ! -s stderr ] || fail "stderr is not empty" ;;
    *) fail "unknown check $check" ;;
  esac
done
exit 0
