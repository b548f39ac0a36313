#!/usr/bin/env bash
# The plugin through GStreamer's own tools, from the build tree (GST_PLUGIN_PATH set by CTest):
#   check_gst.sh inspect
#   check_gst.sh discover DEMO
#   check_gst.sh playbin DEMO
#   check_gst.sh same-as-vlm VLM FILE OUT [push]   frames and sound equal vlm decode's
#   check_gst.sh damaged FILE                      an element error naming the offset
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$1" in
  inspect)
    out=$(gst-inspect-1.0 velmora)
    grep -q "vlmdemux: Velmora .vlm demuxer and decoder" <<<"$out" || fail "no element: $out"
    grep -q "video/x-vlm: vlm" <<<"$out" || fail "no typefinder: $out"
    element=$(gst-inspect-1.0 vlmdemux)
    grep -Eq "Rank +primary" <<<"$element" || fail "vlmdemux is not of primary rank: $element"
    ;;
  discover)
    out=$(gst-discoverer-1.0 -v "$2")
    for want in "Duration: 0:00:18.416666" "Seekable: yes" "Width: 320" "Height: 240" \
                "Frame rate: 12/1" "Sample rate: 11025" "Channels: 1" "title: Velmora demo" \
                "artist: Velmora" "datetime: 2026-12-22"; do
      grep -qF "$want" <<<"$out" || fail "discoverer does not say '$want':
$out"
    done
    ;;
  playbin)
    out=$(gst-launch-1.0 playbin "uri=file://$(realpath "$2")" \
          video-sink="fakesink sync=false" audio-sink="fakesink sync=false" 2>&1)
    grep -q "Got EOS" <<<"$out" || fail "playbin did not play to the end: $out"
    ;;
  same-as-vlm)
    vlm=$2 file=$3 out=$4 mode=${5:-pull}
    mkdir -p "$out"
    name=$(basename "$file" .vlm)
    "$vlm" decode "$file" --rgb "$out/$name.vlm.rgb" --wav "$out/$name.vlm.wav" --quiet
    if [ "$mode" = push ]; then
      # A stream read forward: vlmdemux in push mode, straight from a pipe.
      gst-launch-1.0 -q fdsrc fd=0 ! vlmdemux name=d \
        d.video ! queue ! video/x-raw,format=RGB ! filesink location="$out/$name.push.rgb" \
        d.audio ! queue ! filesink location="$out/$name.push.pcm" <"$file"
      rgb=$out/$name.push.rgb pcm=$out/$name.push.pcm
    else
      gst-launch-1.0 -q filesrc location="$file" ! decodebin name=d \
        d. ! queue ! videoconvert ! video/x-raw,format=RGB ! filesink location="$out/$name.gst.rgb" \
        d. ! queue ! audioconvert ! audio/x-raw,format=S16LE ! filesink location="$out/$name.gst.pcm"
      rgb=$out/$name.gst.rgb pcm=$out/$name.gst.pcm
    fi
    cmp "$rgb" "$out/$name.vlm.rgb" || fail "frames differ from vlm decode --rgb"
    tail -c +45 "$out/$name.vlm.wav" | cmp "$pcm" - || fail "sound differs from vlm decode --wav"
    [ -s "$rgb" ] && [ -s "$pcm" ] || fail "nothing decoded"
    ;;
  damaged)
    # A pipeline that hangs after the error fails here in a minute, not at CTest's timeout.
    if out=$(timeout 60 gst-launch-1.0 filesrc location="$2" ! vlmdemux name=d d.video ! queue \
             ! fakesink d.audio ! queue ! fakesink 2>&1); then
      fail "a cut file played without an error: $out"
    fi
    grep -Eq "ends inside a chunk at offset [0-9]+" <<<"$out" || fail "no offset in: $out"
    ;;
  *)
    fail "unknown check $1"
    ;;
esac
