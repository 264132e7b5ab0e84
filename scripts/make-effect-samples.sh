#!/bin/sh
# Writes the placeholder sample files of the effects into resources/ (or the
# folder given as the first argument): the speaker impulse responses of the
# valve amplifier in AmpSim/ (decaying low-passed noise, one colour per
# cabinet) and the vocoder's standard carrier in Vocoder/ (a saw plus
# noise). Everything is synthesised by sox; nothing is copied.
set -eu
out=${1:-"$(dirname "$0")/../resources"}
mkdir -p "$out/AmpSim" "$out/Vocoder"

response() {  # name, low-pass corner in Hz, length in seconds
  sox -n -r 44100 -c 1 -b 16 "$out/AmpSim/$1" synth "$3" whitenoise gain -6 \
      lowpass "$2" highpass 70 fade l 0 "$3" "$3" norm -3
}
response "va_Closed 1x12.wav" 3600 0.12
response "va_Closed 2x12.wav" 3300 0.14
response "va_Closed 4x10.wav" 4200 0.16
response "va_Closed 4x12.wav" 3000 0.18
response "va_Open 1x12.wav" 5000 0.10
response "va_Open 2x12.wav" 4700 0.12
response "va_Open 4x10.wav" 5600 0.14
response "va_Open 4x12.wav" 4400 0.16
response "va_Practice Amp.wav" 2500 0.08
response "va_Small Amp.wav" 2800 0.09
response "Standard-Speaker.wav" 4000 0.15

sox -n -r 44100 -c 1 -b 16 "$out/Vocoder/Standard-Sample.wav" \
    synth 4 sawtooth 110 synth 4 whitenoise mix norm -6
