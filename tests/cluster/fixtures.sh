# Inputs for the cluster tests, made with ffmpeg; sourced by them.

# make_inputs DIR: twelve inputs, PNG and YUV4MPEG2 of 8 and 16 bits and
# more, broken.y4m among them, cut short inside its second frame.
make_inputs() {
  local dir=$1 source=(-v error -f lavfi -i testsrc2=size=66x50:rate=25)
  mkdir -p "$dir"
  local format
  for format in gray rgb24 rgba gray16be rgb48be ya16be; do
    ffmpeg "${source[@]}" -frames 1 -pix_fmt "$format" "$dir/$format.png"
  done
  for format in yuv420p yuv422p10 yuv444p16 gray yuv444p; do
    ffmpeg "${source[@]}" -frames 5 -pix_fmt "$format" -strict -1 "$dir/$format.y4m"
  done
  ffmpeg "${source[@]}" -frames 3 -pix_fmt yuv420p "$dir/whole.y4m"
  head -c 7000 "$dir/whole.y4m" >"$dir/broken.y4m"
  rm "$dir/whole.y4m"
}

# make_clip FILE FRAMES SIZE: an 8-bit 4:2:0 clip.
make_clip() {
  ffmpeg -v error -f lavfi -i "testsrc2=size=$3:rate=25" -frames "$2" -pix_fmt yuv420p "$1"
}

# same_folders EXPECTED ACTUAL: the same files with the same bytes.
same_folders() {
  diff -r "$1" "$2" >/dev/null || { echo "FAIL: $2 differs from $1:" >&2; diff -rq "$1" "$2" >&2; return 1; }
}
