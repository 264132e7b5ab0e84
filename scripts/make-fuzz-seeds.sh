#!/usr/bin/env bash
# Makes the seed corpus of every fuzz target with programs this project did
# not write (sox, ffmpeg, ImageMagick, csvmidi) and, for its own formats,
# with the program's own writers (make_project_seeds).
#   scripts/make-fuzz-seeds.sh <seed folder> <make_project_seeds binary>
set -euo pipefail
out=$1
writer=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
seeds() { mkdir -p "$out/$1"; echo "$out/$1"; }
# A copy of each file with the given byte in front (for the targets whose
# first byte picks a reader or its options).
prefixed() {
  local dir=$1 byte=$2
  shift 2
  for f in "$@"; do
    { printf "\\x$byte"; cat "$f"; } >"$dir/$(printf %s "$byte")-$(basename "$f")"
  done
}

# Sample files: sox for the common layouts, ffmpeg for INFO tags, RF64 and
# WAVE_FORMAT_EXTENSIBLE.
w="$work/wave"
mkdir -p "$w"
sox -n -r 8000 -b 8 -c 1 "$w/u8.wav" synth 0.01 sine 440
sox -n -r 44100 -b 16 -c 2 "$w/s16.wav" synth 0.01 sine 440
sox -n -r 48000 -b 24 -c 2 "$w/s24.wav" synth 0.005 sine 440
sox -n -r 48000 -e float -b 32 -c 1 "$w/f32.wav" synth 0.005 sine 440
sox -n -r 48000 -b 16 -c 6 "$w/six.wav" synth 0.002 sine 440
ffmpeg -loglevel error -f lavfi -i "sine=d=0.01" -metadata title=Seed -metadata artist=Fuzz \
  -metadata comment=Note -c:a pcm_s16le "$w/info.wav"
ffmpeg -loglevel error -f lavfi -i "sine=d=0.01" -rf64 always -c:a pcm_s24le "$w/rf64.wav"
ffmpeg -loglevel error -f lavfi -i "sine=d=0.01" -ac 2 -write_bext 1 -metadata coding_history=A \
  -c:a pcm_f32le "$w/bext.wav"
cp "$w"/*.wav "$(seeds chunk_navigator)/"
cp "$w"/*.wav "$(seeds wave_header)/"

# The program's own formats.
p="$work/project"
"$writer" "$p"
cp "$p"/*.VIP "$(seeds project_reader)/"
cp "$p"/*.EDL "$(seeds edl_reader)/"
prefixed "$(seeds mixer_preset)" 00 "$p"/*.mix
prefixed "$out/mixer_preset" 80 "$p"/*-track.mix
# The legacy files have no writer left: a play file header and a VIP header
# of zeros, the sizes the readers expect first.
l=$(seeds legacy_project)
{ printf '\x00'; head -c 9476 /dev/zero; } >"$l/play-header"
{ printf '\x01'; head -c 36 /dev/zero; } >"$l/vip-header"

# The FLAC, Ogg Vorbis and AIFF readers: files of flac, oggenc, sox and
# ffmpeg; the first byte picks the reader (0 AIFF, 1 FLAC, 2 Ogg).
a="$work/codec"
mkdir -p "$a"
sox "$w/s16.wav" "$a/s16.aiff"
sox "$w/s24.wav" -t aifc "$a/s24.aifc"
ffmpeg -loglevel error -i "$w/s16.wav" -c:a pcm_f32be -f aiff "$a/f32.aifc"
ffmpeg -loglevel error -i "$w/s16.wav" -c:a pcm_s16le -f aiff "$a/sowt.aifc"
flac -s -f "$w/s16.wav" -o "$a/s16.flac"
flac -s -f "$w/s24.wav" -o "$a/s24.flac"
oggenc -Q -q 0 -c Marker0=10 -o "$a/s16.ogg" "$w/s16.wav"
c=$(seeds codec_files)
prefixed "$c" 00 "$a"/*.aif*
prefixed "$c" 01 "$a"/*.flac
prefixed "$c" 02 "$a"/*.ogg

# The video frame helpers: JPEG frames from cjpeg, and a ".qvv" chunk tree.
v="$work/video"
mkdir -p "$v"
convert -size 24x16 gradient:red-blue "$v/frame.ppm"
cjpeg -quality 80 -outfile "$v/frame.jpg" "$v/frame.ppm"
python3 - "$v/tree.qvv" <<'PY'
import struct, sys
child = b"QVJVHD64" + struct.pack("<Q", 64) + bytes(64)
table = b"QVJVFT64" + struct.pack("<Q", 16) + bytes(16)
lst = b"QVLIST64" + struct.pack("<Q", len(table)) + b"QVJVFL64" + table
body = child + lst
open(sys.argv[1], "wb").write(b"QVRIFF64" + struct.pack("<Q", len(body)) + b"QVJVID64" + body)
PY
c=$(seeds video_frames)
prefixed "$c" 00 "$v"/tree.qvv
prefixed "$c" 01 "$v"/frame.jpg

# The file kind detection sees every kind above; its first byte picks the
# extension.
c=$(seeds check_file)
prefixed "$c" 00 "$w"/*.wav
prefixed "$c" 0a "$p"/seed1.VIP
prefixed "$c" 05 "$p"/seed1.EDL

# INI texts: the test fixtures, a file crudini wrote.
crudini --set "$work/made.ini" "Section A" key value
crudini --set "$work/made.ini" "Section A" number 42
crudini --set "$work/made.ini" "HKEY_CURRENT_USER\\Software\\Seed" "Name" "sz:text"
for t in profile key_store ini_reader; do
  d=$(seeds $t)
  cp "$root"/tests/data/ririd/*.ini "$root"/tests/data/settings/*.ini "$work/made.ini" "$d/"
done
cp "$root/tests/data/ririd/includes_top.ini" "$out/ini_reader/"
printf '[A]\nx=1\n$include<b.ini>\n\n--\n[B]\ny=2\n$include<a.ini>\n' >"$out/ini_reader/cycle"

head -c 2000 "$root/resources/texts/de.texts" >"$(seeds text_catalogue)/de-head.texts"
head -c 2000 "$root/resources/texts/en.texts" >"$out/text_catalogue/en-head.texts"
cp "$root"/resources/dialogs/*.dlg "$(seeds dialog_templates)/"

# Pictures: ImageMagick.
i=$(seeds pictures)
convert -size 7x5 gradient:red-blue "$work/g.ppm"
convert "$work/g.ppm" "$i/rgb.png"
convert "$work/g.ppm" -alpha set "$i/rgba.png"
convert "$work/g.ppm" -colorspace Gray "$i/grey.png"
convert "$work/g.ppm" -type Palette "$i/palette.png"
convert "$work/g.ppm" -quality 80 "$i/rgb.jpg"
convert "$work/g.ppm" -colorspace Gray "$i/grey.jpg"
convert "$work/g.ppm" -interlace JPEG "$i/progressive.jpg"
d=$(seeds dib)
convert "$work/g.ppm" "BMP3:$d/rgb24.bmp"
convert "$work/g.ppm" -type Palette "BMP3:$d/palette.bmp"
convert "$work/g.ppm" -type Bilevel "BMP3:$d/mono.bmp"
convert "$work/g.ppm" -alpha set "BMP:$d/rgba32.bmp"
cp "$i/rgb.jpg" "$d/"

# MIDI files: csvmidi.
m=$(seeds midi_file)
cat >"$work/a.csv" <<'CSV'
0, 0, Header, 1, 2, 96
1, 0, Start_track
1, 0, Tempo, 500000
1, 0, Time_signature, 4, 2, 24, 8
1, 0, Title_t, "Seed"
1, 96, End_track
2, 0, Start_track
2, 0, Note_on_c, 0, 60, 100
2, 48, Note_off_c, 0, 60, 0
2, 48, Control_c, 0, 7, 90
2, 50, Pitch_bend_c, 0, 9000
2, 60, System_exclusive, 3, 65, 16, 247
2, 96, End_track
0, 0, End_of_file
CSV
csvmidi "$work/a.csv" "$m/two-tracks.mid"
sed 's/Header, 1, 2, 96/Header, 0, 1, 96/; /^2,/d; s/^1, 96, End_track/1, 0, Note_on_c, 9, 36, 90\n1, 96, End_track/' \
  "$work/a.csv" >"$work/b.csv"
csvmidi "$work/b.csv" "$m/format0.mid"

# MP3 files: lame with and without tags, eyeD3 and ffmpeg tags.
s=$(seeds mp3_file)
sox -n -r 44100 -b 16 -c 2 "$work/mp3.wav" synth 0.05 sine 440
lame --quiet -b 32 "$work/mp3.wav" "$work/plain.mp3"
lame --quiet -V 6 -m m --add-id3v2 --tt Seed --ta Fuzz "$work/mp3.wav" "$work/tagged.mp3"
cp "$work/plain.mp3" "$work/eyed3.mp3"
eyeD3 -Q --to-v2.3 --encoding utf16 -t "Séed" -c "Note" "$work/eyed3.mp3" >/dev/null
ffmpeg -loglevel error -i "$work/plain.mp3" -c copy -metadata title=Seed "$work/ffmpeg.mp3"
prefixed "$s" 00 "$work"/plain.mp3 "$work"/tagged.mp3 "$work"/eyed3.mp3 "$work"/ffmpeg.mp3
prefixed "$s" 01 "$work"/eyed3.mp3

for t in "$out"/*; do
  [ -n "$(ls -A "$t")" ] || { echo "make-fuzz-seeds: no seeds for $(basename "$t")" >&2; exit 1; }
done
