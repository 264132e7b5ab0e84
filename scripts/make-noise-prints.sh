#!/bin/sh
# Writes the denoiser's 15 built-in placeholder noise prints into
# resources/NoisePrintSamples (or the folder given as the first argument):
# tape noise and hiss as coloured noise, buzz and mains hum at 50 and 60 Hz
# as harmonic tones. Everything is synthesised by sox; nothing is copied.
# The display names beside them stand in resources/NoisePrintSamples/
# translation.ini.
set -eu
out=${1:-"$(dirname "$0")/../resources/NoisePrintSamples"}
mkdir -p "$out"

print() {  # name, sox synth and effect arguments...
  name=$1
  shift
  sox -n -r 44100 -c 1 -b 16 "$out/$name.wav" synth 2 "$@"
}
print TapeNoise_Weak pinknoise gain -12 highpass 200 norm -36
print TapeNoise_Strong pinknoise gain -12 highpass 120 norm -24
print Buzz_Hiss_1 whitenoise gain -12 highpass 4000 norm -30
print Buzz_Hiss_2 whitenoise gain -12 highpass 2500 norm -24
print Buzz_50Hz_Deep_1 square 50 gain -12 lowpass 300 norm -24
print Buzz_50Hz_Deep_2 square 50 gain -12 lowpass 500 norm -20
print Buzz_50Hz_Bright_1 sawtooth 50 gain -12 highpass 150 norm -24
print Buzz_50Hz_Bright_2 sawtooth 50 gain -12 highpass 300 norm -20
print Mains_Humm_50Hz sine 50 gain -12 norm -20
print Recorder brownnoise gain -12 highpass 60 norm -28
print Buzz_60Hz_Deep_1 square 60 gain -12 lowpass 300 norm -24
print Buzz_60Hz_Deep_2 square 60 gain -12 lowpass 500 norm -20
print Buzz_60Hz_Bright_1 sawtooth 60 gain -12 highpass 150 norm -24
print Buzz_60Hz_Bright_2 sawtooth 60 gain -12 highpass 300 norm -20
print Mains_Humm_60Hz sine 60 gain -12 norm -20
