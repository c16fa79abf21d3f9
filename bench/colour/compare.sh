#!/usr/bin/env bash
# The colour bench: each case (make_cases.py) made into a GIF by kavgif
# import and by each peer at its defaults, in one run: gifski (npm
# package, installed in peers/ here), ffmpeg palettegen/paletteuse,
# ImageMagick's convert, Pillow's save_all. Prints, per case and tool, the
# mean SSIM and blurred PSNR of the frames against the sources (on black),
# the file's size and the wall time of making it; then, by goals.py, where
# kavgif stands against the goals.
# usage: compare.sh [WORKDIR]   (default build/colourbench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mkdir -p "${1:-$root/build/colourbench}" && cd "${1:-$root/build/colourbench}" && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build build/bench -j 6 --target kavgif_tool colour_metric >/dev/null
bin=$root/build/bench/bin
gifski=$here/peers/node_modules/gifski/bin/debian/gifski
[ -x "$gifski" ] || npm install --no-save --prefix "$here/peers" gifski >/dev/null
py=/usr/bin/python3
convert=/usr/bin/convert
rm -rf "$work/cases" "$work/out"
mkdir -p "$work/out"
$py "$here/make_cases.py" "$work/cases"

now() { date +%s.%N; }
made() {  # TOOL CASE FRAMES...: makes $work/out/CASE-TOOL.gif
  local tool=$1 case=$2
  shift 2
  local out=$work/out/$case-$tool.gif
  case $tool in
    kavgif) "$bin/kavgif" import -o "$out" --delay 5 --loop 0 "$@" >/dev/null ;;
    # gifski makes no GIF of one frame: a still is given twice (it keeps
    # one frame). Past 800 pixels it scales down unless given the width.
    gifski) local width
            width=$($py -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).width)' "$1")
            if [ $# -eq 1 ]; then set -- "$1" "$1"; fi
            "$gifski" --quiet --width "$width" -o "$out" "$@" ;;
    ffmpeg) ffmpeg -loglevel error -y -framerate 20 -i "$work/cases/$case/%03d.png" \
              -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$out" ;;
    convert) "$convert" -delay 5 -loop 0 "$@" "$out" ;;
    pillow) $py -c 'import sys
from PIL import Image
frames = [Image.open(n) for n in sys.argv[2:]]
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=50, loop=0)' "$out" "$@" ;;
  esac
}

table=$work/table.txt
{
printf '%-16s %-8s %7s %7s %9s %8s\n' case tool ssim psnr bytes seconds
for dir in "$work"/cases/*/; do
  case=$(basename "$dir")
  frames=("$dir"*.png)
  $py "$here/decode.py" "$work/out/$case.ppms" "${frames[@]}"
  for tool in kavgif gifski ffmpeg convert pillow; do
    start=$(now)
    if ! made $tool "$case" "${frames[@]}"; then
      printf '%-16s %-8s failed\n' "$case" $tool
      continue
    fi
    seconds=$(echo "$(now) - $start" | bc)
    gif=$work/out/$case-$tool.gif
    $py "$here/decode.py" "$work/out/$case-$tool.ppms" "$gif"
    if ! read -r _ ssim psnr < <("$bin/colour_metric" "$work/out/$case.ppms" "$work/out/$case-$tool.ppms"); then
      printf '%-16s %-8s not measured\n' "$case" $tool
      continue
    fi
    printf '%-16s %-8s %7s %7s %9d %8.3f\n' "$case" $tool "$ssim" "$psnr" "$(stat -c %s "$gif")" "$seconds"
  done
done
} | tee "$table"
echo
$py "$here/goals.py" < "$table"
