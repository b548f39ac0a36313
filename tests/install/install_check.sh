#!/usr/bin/env bash
# What `cmake --install` puts on a Linux desktop, staged into a folder (DESTDIR) with the
# prefix /usr, and whether the desktop's own tools take it:
#   install_check.sh stage BUILD STAGE SOURCE   install into STAGE; every file in its place,
#                                               no cache made, the installed programs run
#   install_check.sh entry STAGE                the .desktop entry validates and declares the
#                                               clip type
#   install_check.sh type STAGE CLIP            the type database built from the package
#                                               knows a clip by its name and by its content
#   install_check.sh thumbnailer STAGE CLIP     the .thumbnailer's Exec line, run as a file
#                                               manager runs it, writes a fitting PNG
# Exit 77 (skipped) when a desktop tool the check needs is not installed.
set -euo pipefail
mode=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The desktop tools read and write the user's folders; they get empty ones of their own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_CONFIG_DIRS=$work/config GIO_USE_VFS=local

fail() { echo "FAILED: $*" >&2; exit 1; }
needs() { command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }
# The value of KEY in a desktop-style file.
value_of() { sed -n "s/^$2=//p" "$1" | head -n 1; }

case "$mode" in
  stage)
    build=$2 stage=$3 source=$4
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/log" || {
      cat "$work/log"; fail "cmake --install failed"; }
    expected=(
      usr/bin/velmora usr/bin/vlm
      usr/share/applications/velmora.desktop
      usr/share/mime/packages/velmora.xml
      usr/share/thumbnailers/velmora.thumbnailer
      usr/share/icons/hicolor/scalable/apps/velmora.svg
      usr/share/man/man1/vlm.1
    )
    # Every file of resources/help/, in the same folders.
    if [ -d "$source/resources/help" ]; then
      while IFS= read -r file; do
        expected+=("usr/share/velmora/help/${file#"$source/resources/help/"}")
      done < <(find "$source/resources/help" -type f)
    fi
    for file in "${expected[@]}"; do
      [ -f "$stage/$file" ] || fail "$file is not installed"
    done
    cmp -s "$source/resources/icons/velmora.svg" \
      "$stage/usr/share/icons/hicolor/scalable/apps/velmora.svg" || fail "the icon differs"
    # A staged install leaves the caches to the package's triggers.
    for cache in usr/share/mime/mime.cache usr/share/applications/mimeinfo.cache; do
      [ ! -e "$stage/$cache" ] || fail "$cache was made inside DESTDIR"
    done
    "$stage/usr/bin/vlm" --version >/dev/null || fail "the installed vlm does not run"
    QT_QPA_PLATFORM=offscreen "$stage/usr/bin/velmora" --version >/dev/null 2>&1 ||
      fail "the installed velmora does not run"
    echo "${#expected[@]} files in place"
    ;;
  entry)
    stage=$2
    needs desktop-file-validate
    needs update-desktop-database
    entry=$stage/usr/share/applications/velmora.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
    [ "$(value_of "$entry" Exec)" = "velmora -- %f" ] || fail "Exec is $(value_of "$entry" Exec)"
    [ -x "$stage/usr/bin/$(value_of "$entry" TryExec)" ] || fail "TryExec names no installed program"
    # The desktop's own index of which entry opens which type.
    mkdir "$work/applications" && cp "$entry" "$work/applications/"
    update-desktop-database "$work/applications"
    grep -qx 'video/x-vlm=velmora.desktop;' "$work/applications/mimeinfo.cache" ||
      fail "the entry does not open video/x-vlm: $(cat "$work/applications/mimeinfo.cache")"
    echo "the entry validates and opens video/x-vlm"
    ;;
  type)
    stage=$2 clip=$3
    needs update-mime-database
    needs gio
    mkdir -p "$work/share/mime"
    cp -r "$stage/usr/share/mime/packages" "$work/share/mime/"
    update-mime-database "$work/share/mime" 2>"$work/log" || { cat "$work/log"; fail "update-mime-database failed"; }
    cp "$clip" "$work/clip.vlm"
    cp "$clip" "$work/renamed"
    cp "$clip" "$work/CLIP.VLM"
    echo "plain text" >"$work/notes"
    type_of() { XDG_DATA_DIRS=$work/share gio info -a standard::content-type "$1" |
                sed -n 's/^ *standard::content-type: //p'; }
    for file in clip.vlm renamed CLIP.VLM; do
      got=$(type_of "$work/$file")
      [ "$got" = video/x-vlm ] || fail "$file is $got, not video/x-vlm"
    done
    got=$(type_of "$work/notes")
    [ "$got" != video/x-vlm ] || fail "a text file is taken for a clip"
    # The entry and the thumbnailer name the same type.
    for file in applications/velmora.desktop thumbnailers/velmora.thumbnailer; do
      [ "$(value_of "$stage/usr/share/$file" MimeType)" = "video/x-vlm;" ] ||
        fail "$file does not name video/x-vlm"
    done
    echo "a clip is video/x-vlm by its name and, renamed, by its content"
    ;;
  thumbnailer)
    stage=$2 clip=$3
    thumbnailer=$stage/usr/share/thumbnailers/velmora.thumbnailer
    export PATH=$stage/usr/bin:$PATH
    command -v "$(value_of "$thumbnailer" TryExec)" >/dev/null || fail "TryExec names no installed program"
    cp "$clip" "$work/a clip"
    # The Exec line split into words, each %-code one argument, as file managers run it.
    read -r -a words <<<"$(value_of "$thumbnailer" Exec)"
    command=()
    for word in "${words[@]}"; do
      case $word in
        %i) command+=("$work/a clip") ;;
        %u) command+=("file://$work/a%20clip") ;;
        %o) command+=("$work/thumbnail.png") ;;
        %s) command+=(256) ;;
        %%) command+=(%) ;;
        *) command+=("$word") ;;
      esac
    done
    "${command[@]}" || fail "${command[*]} exited $?"
    # The PNG signature, then the width and height of its header chunk.
    header=$(od -An -tx1 -N24 "$work/thumbnail.png" | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the thumbnail is not a PNG"
    width=$((16#${header:32:8})) height=$((16#${header:40:8}))
    want=$(vlm info "$clip" --json | sed -E 's/.*"width":([0-9]+),"height":([0-9]+).*/\1 \2/')
    read -r clip_width clip_height <<<"$want"
    # Fits 256 x 256 with the longer side on the box, the shape kept.
    longer=$((clip_width > clip_height ? clip_width : clip_height))
    [ $((width > height ? width : height)) = 256 ] || fail "the thumbnail is ${width}x${height}"
    [ $((clip_width * 256 / longer)) -le "$width" ] && [ $((clip_height * 256 / longer)) -le "$height" ] ||
      fail "the thumbnail of a ${clip_width}x${clip_height} clip is ${width}x${height}"
    echo "${command[*]}: a ${width}x${height} PNG"
    ;;
  *)
    echo "usage: $0 stage|entry|type|thumbnailer ..." >&2
    exit 64
    ;;
esac
