# Inputs the vlm cases make for themselves (sourced before every case's command line).

# y4m FILE [COLOURS [FRAMES]]: a 16 x 16 Y4M of grey frames; COLOURS is the C tag (420jpeg).
y4m() {
  colours=${2:-420jpeg}
  bytes=384
  [ "$colours" = 422 ] && bytes=512
  printf 'YUV4MPEG2 W16 H16 F10:1 Ip A1:1 C%s\n' "$colours" >"$1"
  i=0
  while [ "$i" -lt "${3:-3}" ]; do
    printf 'FRAME\n' >>"$1"
    head -c "$bytes" /dev/zero | tr '\0' '\200' >>"$1"
    i=$((i + 1))
  done
}

# wav FILE SAMPLES [RATE]: 16-bit mono PCM of noise.
wav() {
  rate=${3:-8000}
  data=$(($2 * 2))
  le32() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 >> 16 & 255)))\\$(printf %03o $(($1 >> 24 & 255)))"; }
  { printf 'RIFF' && le32 $((36 + data)) && printf 'WAVEfmt ' && le32 16 &&
    printf '\001\000\001\000' && le32 "$rate" && le32 $((rate * 2)) &&
    printf '\002\000\020\000data' && le32 "$data" && head -c "$data" /dev/urandom; } >"$1"
}

# full_disk DIR BYTES: a tmpfs at DIR with BYTES left free; exits 77 (skip) unless root. What
# it holds at the end is copied to DIR.kept for the checks, and it is unmounted.
full_disk() {
  [ "$(id -u)" = 0 ] || exit 77
  mkdir -p "$1" && mount -t tmpfs -o size=1m tmpfs "$1" 2>/dev/null || exit 77
  full_disk_mount=$(pwd)/$1
  trap 'cp -R "$full_disk_mount" "$full_disk_mount.kept" && rm -f "$full_disk_mount.kept/filler"
        umount "$full_disk_mount" 2>/dev/null' EXIT
  free=$(($(stat -f -c "%a * %S" "$1")))
  head -c $((free - $2)) /dev/zero >"$1/filler" 2>/dev/null
  return 0
}
