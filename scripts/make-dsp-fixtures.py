#!/usr/bin/python3
"""Writes the golden fixtures of the DSP tests into tests/data/dsp/.

Every file is raw little-endian float32. The inputs come from one integer
generator that the tests can also run (a 32-bit LCG, x = x * 1664525 +
1013904223, sample = (x >> 8) / 2^24 - 0.5), so that only small results need
to be stored. Run it with Debian's python3 (python3-numpy, python3-scipy):

    /usr/bin/python3 scripts/make-dsp-fixtures.py

and commit what changed on purpose.
"""
import os
import sys

import numpy as np
from scipy import signal

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "dsp")


def noise(n, seed):
    xs = np.empty(n, dtype=np.uint64)
    x = seed & 0xFFFFFFFF
    for i in range(n):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        xs[i] = x
    return ((xs >> np.uint64(8)).astype(np.float64) / float(1 << 24) - 0.5).astype(np.float32)


def packed(spectrum):
    out = np.empty(2 * len(spectrum), dtype=np.float32)
    out[0::2] = spectrum.real
    out[1::2] = spectrum.imag
    return out


def write(name, values):
    np.asarray(values, dtype="<f4").tofile(os.path.join(OUT, name))


def main():
    os.makedirs(OUT, exist_ok=True)

    # Real FFT: the whole packed spectrum for 2 and 1024 points.
    for n, seed in ((2, 7), (1024, 11)):
        x = noise(n, seed)
        write("rfft_%d.f32" % n, packed(np.fft.rfft(x.astype(np.float64))))

    # 2^19 points: bins 0..63, 131072..131103 and the last 32 (up to N/2).
    n = 1 << 19
    x = noise(n, 13)
    spectrum = np.fft.rfft(x.astype(np.float64))
    bins = np.concatenate([np.arange(0, 64), np.arange(n // 4, n // 4 + 32),
                           np.arange(n // 2 - 31, n // 2 + 1)])
    write("rfft_524288_slice.f32", packed(spectrum[bins]))

    # Filters over 1024 samples of noise (seed 17).
    x = noise(1024, 17).astype(np.float64)
    b, a = signal.butter(4, 0.2)
    taps = np.concatenate([b, a]).astype(np.float32)
    write("iir_taps.f32", taps)
    write("iir_out.f32", signal.lfilter(taps[:5].astype(np.float64),
                                        taps[5:].astype(np.float64), x))

    sos = signal.butter(6, [0.1, 0.4], btype="band", output="sos").astype(np.float32)
    write("biquad_taps.f32", sos.reshape(-1))
    write("biquad_out.f32", signal.sosfilt(sos.astype(np.float64), x))

    h = signal.firwin(31, 0.3).astype(np.float32)
    write("fir_taps.f32", h)
    write("fir_out.f32", signal.lfilter(h.astype(np.float64), [1.0], x))
    return 0


if __name__ == "__main__":
    sys.exit(main())
