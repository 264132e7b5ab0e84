#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: runs apt-get only for what is missing, and stays quiet when
# everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev libgl-dev
  librtaudio-dev librtmidi-dev libjack-jackd2-dev
  libfftw3-dev zlib1g-dev libpng-dev libjpeg-dev
  libogg-dev libvorbis-dev libflac++-dev libflac-dev
  libtinyxml-dev libpugixml-dev libxml2-dev
  libsndfile1-dev libcurl4-openssl-dev
  libmpg123-dev libmp3lame-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  libzip-dev libcdio-dev libcdio-paranoia-dev libburn-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core xvfb
  sox libsox-fmt-all flac vorbis-tools lame ffmpeg sndfile-programs audiofile-tools jackd2
  imagemagick netpbm libjpeg-turbo-progs
  python3 python3-numpy python3-scipy python3-pil
  crudini zip unzip
  libxml2-utils
  alsa-utils
  desktop-file-utils xdg-utils xdotool libfile-mimeinfo-perl
  midicsv python3-mido timidity freepats
  cuetools shntool
  mpg123 mp3val id3v2 eyed3 python3-mutagen
  libltc-dev
  libunwind-dev
  libsecret-1-dev libsecret-tools gnome-keyring dbus
)

# Optional groups, installed only when a script asks for them by name:
#   scripts/install-deps.sh clang   (the fuzz, TSan and RTSan trees need clang-22)
for group in "$@"; do
  case "$group" in
    clang) packages+=(clang-22 libclang-rt-22-dev llvm-22) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling; answer no.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true

lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  $sudo apt-get update -qq
fi
if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/corvadyne-apt.log 2>&1; then
  # The package lists may be stale; refresh once and retry.
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/corvadyne-apt.log 2>&1 || {
    cat /tmp/corvadyne-apt.log >&2
    exit 1
  }
fi
