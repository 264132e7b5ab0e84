#!/usr/bin/python3
"""Compares the magnitude response measured from a peak filter's impulse
response with the design formula.

usage: peak_filter_response.py response.wav impulse f0 bandwidth damping_db

The WAV holds the filter's answer (left channel) to an impulse of the given
height at sample 0. The formula: H = a (1 + (2k - 1) A(z)) with the
second-order all-pass A = (r + b(1+r) z^-1 + z^-2) / (1 + b(1+r) z^-1 + r z^-2),
c = 10^(d/20), k = 1/(c+1), b = -cos(6.28318 f0/fs), r = exp(-6.28318 bw/fs),
and a chosen so that |H| = 1 at 255/512 fs when fs/8 > f0, else at DC.
Prints the largest deviation in dB between 20 Hz and 0.45 fs.
"""
import sys

import numpy as np


def read_left(path):
    # The wave module does not read float files: parse the chunks ourselves.
    data = open(path, "rb").read()
    at, fmt, samples, rate = 12, None, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            tag = int.from_bytes(body[0:2], "little")
            channels = int.from_bytes(body[2:4], "little")
            rate = int.from_bytes(body[4:8], "little")
            bits = int.from_bytes(body[14:16], "little")
            fmt = (tag, channels, bits)
        elif cid == b"data":
            tag, channels, bits = fmt
            if tag == 3:
                samples = np.frombuffer(body, dtype="<f4").astype(np.float64)
            else:
                samples = np.frombuffer(body, dtype="<i2").astype(np.float64) / 32768.0
            samples = samples[::channels]
        at += 8 + size + (size & 1)
    return samples, rate


def main():
    path, impulse, f0, bw, d = sys.argv[1], *map(float, sys.argv[2:6])
    h, fs = read_left(path)
    n = len(h)
    measured = np.abs(np.fft.rfft(h)) / impulse
    freqs = np.arange(len(measured)) * fs / n
    c = 10 ** (d / 20)
    k = 1 / (c + 1)
    b = -np.cos(6.28318 * f0 / fs)
    r = np.exp(-6.28318 * bw / fs)

    def unnormalised(f):
        z1 = np.exp(-2j * np.pi * f / fs)
        ap = (r + b * (1 + r) * z1 + z1 * z1) / (1 + b * (1 + r) * z1 + r * z1 * z1)
        return 1 + (2 * k - 1) * ap

    ref = 255 / 512 * fs if fs / 8 > f0 else 0.0
    a = 1 / abs(unnormalised(ref))
    expected = a * np.abs(unnormalised(freqs))
    band = (freqs >= 20) & (freqs <= 0.45 * fs)
    dev = np.max(np.abs(20 * np.log10(measured[band]) - 20 * np.log10(expected[band])))
    print("maxdev %.6f" % dev)


if __name__ == "__main__":
    main()
