#!/usr/bin/env bash
# make_clips.sh OUTDIR [PHOTO]: the encoder benchmark's clips, 48 frames of 320x240 at 12 fps
# each, as 4:4:4 Y4M streams made by ffmpeg's lavfi sources: a test pattern, a fractal, two
# cellular automata (few colours), a noisy source, a slow and a fast scroll over a still
# fractal, scrolling text, and a zoom over a photograph. The photograph is PHOTO when given,
# else Grace Hopper's portrait from Debian's python-matplotlib-data package, read straight
# out of the package file in the apt cache (nothing is installed); without either the zoom
# clip is left out.
set -euo pipefail
out=$1
photo=${2:-}
mkdir -p "$out"
frames=48
rate=12
size=320x240

make_clip() {
  local name=$1
  shift
  ffmpeg -loglevel error -nostdin -y "$@" -frames:v "$frames" -r "$rate" -pix_fmt yuv444p \
    -f yuv4mpegpipe "$out/$name.y4m.part"
  mv "$out/$name.y4m.part" "$out/$name.y4m"
}

make_clip testsrc2 -f lavfi -i "testsrc2=s=$size:r=$rate"
make_clip mandelbrot -f lavfi -i "mandelbrot=s=$size:r=$rate"
make_clip life -f lavfi -i "life=s=$size:r=$rate:seed=7:mold=10:life_color=#f0d040:death_color=#102040:mold_color=#406080"
make_clip cellauto -f lavfi -i "cellauto=s=$size:r=$rate:seed=7:rule=110"
make_clip noise -f lavfi -i "testsrc2=s=$size:r=$rate" -vf "noise=alls=14:allf=t+u"
# A still fractal panned by whole pixels: 2 and 1 px per frame, then 6 and 2.
make_clip scroll_slow -f lavfi -i "mandelbrot=s=960x720:r=$rate:end_scale=0.3" \
  -vf "trim=end_frame=1,loop=loop=-1:size=1,crop=320:240:x='200+2*n':y='150+n'"
make_clip scroll_fast -f lavfi -i "mandelbrot=s=960x720:r=$rate:end_scale=0.3" \
  -vf "trim=end_frame=1,loop=loop=-1:size=1,crop=320:240:x='150+6*n':y='120+2*n'"
font=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null || true)
text="$out/text.txt"
for i in $(seq 1 40); do echo "Line $i: the quick brown fox jumps over the lazy dog."; done >"$text"
make_clip text -f lavfi -i "color=c=0xf0f0e0:s=$size:r=$rate" \
  -vf "format=rgb24,drawtext=fontfile='$font':textfile='$text':fontsize=15:fontcolor=0x202030:line_spacing=4:x=8:y=120-3*n"

if [[ -z "$photo" ]]; then
  deb=$(ls /var/cache/apt/archives/python-matplotlib-data_*.deb 2>/dev/null | head -n 1 || true)
  if [[ -n "$deb" ]]; then
    photo="$out/grace_hopper.jpg"
    dpkg-deb --fsys-tarfile "$deb" |
      tar -xO ./usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg >"$photo"
  fi
fi
if [[ -n "$photo" && -s "$photo" ]]; then
  make_clip photo_zoom -loop 1 -framerate "$rate" -i "$photo" \
    -vf "scale=640:750,zoompan=z='1+0.012*on':x='iw/2-iw/zoom/2':y='ih/3-ih/zoom/3':d=1:s=$size:fps=$rate"
else
  echo "make_clips: no photograph found, the zoom clip is left out" >&2
  rm -f "$out/photo_zoom.y4m"
fi
rm -f "$out"/*.cinepak  # cinepak figures of the clips made before
touch "$out/stamp"
