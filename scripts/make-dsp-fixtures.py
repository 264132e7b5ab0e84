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

    write_fir_design()
    write_spline()
    write_anti_imaging()
    write_filter_responses()
    return 0


def write_fir_design():
    # Parks-McClellan designs: the 31-tap low-pass of the spectral engine's
    # wrapper and a 31-tap Hilbert transformer.
    write("remez_lowpass31.f32", signal.remez(31, [0, 0.1, 0.15, 0.5], [1, 0], weight=[2, 1]))
    write("remez_hilbert31.f32", signal.remez(31, [0.05, 0.45], [1], type="hilbert"))
    write("remez_diff32.f32", signal.remez(32, [0, 0.45], [1], type="differentiator"))


SPLINE_KNOTS = [(0, 0), (7, 12), (15, -5), (30, 20), (42, 3), (60, 8)]


def write_spline():
    # The natural cubic spline through integer knots at x = -5 ... 65
    # (beyond the ends the end cubics go on), in double precision.
    from scipy.interpolate import CubicSpline
    xs = [k[0] for k in SPLINE_KNOTS]
    ys = [k[1] for k in SPLINE_KNOTS]
    spline = CubicSpline(xs, ys, bc_type="natural")
    values = spline(np.arange(-5, 66, dtype=np.float64))
    np.asarray(values, dtype="<f8").tofile(os.path.join(OUT, "spline_natural.f64"))


# The anti-imaging cascades of the Lagrange resampler (b0 b1 b2 a0 a1 a2).
FACTOR3_SOS = [
    [0.00534168724, 0.00970013533, 0.00534168724, 1, -1.29223847, 0.45737648],
    [1, 1.12973559, 1, 1, -1.36149144, 0.752277792],
]
FACTOR20_SOS = [
    [0.00010948479, -0.000149831336, 0.00010948479, 1, -1.89424336, 0.898215652],
    [1, -1.90061963, 1, 1, -1.91643012, 0.926608026],
    [1, -1.94887865, 1, 1, -1.94363081, 0.960599601],
    [1, -1.95983851, 1, 1, -1.96724415, 0.988044977],
    [4.35342283e-11, 8.88166346e-11, 4.5303053e-11, 1, -1.90520573, 0.908308566],
    [1, 2.01608992, 1.01655781, 1, -1.91291618, 0.921834707],
    [1, 1.98314881, 0.983607709, 1, -1.92988777, 0.947195232],
    [1, 1.96060479, 0.961057544, 1, -1.9576236, 0.98116225],
]


def write_anti_imaging():
    # 64 values of noise (seed 23), zero-stuffed by the factor with the
    # stuffing gain F, through each cascade (float coefficients).
    x = noise(64, 23).astype(np.float64)
    for factor, sos in ((3, FACTOR3_SOS), (20, FACTOR20_SOS)):
        stuffed = np.zeros(64 * factor)
        stuffed[::factor] = factor * x
        sos32 = np.asarray(sos, dtype=np.float32).astype(np.float64)
        write("antiimage_f%d.f32" % factor, signal.sosfilt(sos32, stuffed))


def write_filter_responses():
    # Normalised magnitude responses (L + 1 points, 0 ... rate / 2, divided
    # by the largest of the first L - 1) of the damping-curve filters at
    # 44100 Hz, L = 1024: Butterworth low-pass and high-pass at 1000 Hz, a
    # first-order high shelf at 700 Hz and a low shelf at 4500 Hz, -12 dB.
    rate, L = 44100.0, 1024
    f32 = np.float32
    out = []
    for kind, freq, gain in ((1, 1000.0, 0.0), (2, 1000.0, 0.0), (3, 700.0, -12.0),
                             (4, 4500.0, -12.0)):
        if kind in (1, 2):
            K = np.tan(3.14159 * freq / rate)
            w, v = K * K, np.sqrt(2.0) * K
            n = 1 + v + w
            b = [w / n, 2 * w / n, w / n] if kind == 1 else [1 / n, -2 / n, 1 / n]
            a = [1, 2 * (w - 1) / n, (1 - v + w) / n]
        else:
            G = 10 ** (gain * 0.05)
            H0 = G - 1
            f = min(freq, rate / 2 - rate * 0.05)
            T = np.tan(f * 0.5 * 6.28318 / rate)
            if kind == 3:
                if gain <= 0:
                    T = G * T
                k = (T - 1) / (T + 1)
                b = [1 + H0 * (1 - k) / 2, k + (k - 1) * H0 / 2]
            else:
                k = (T - 1) / (T + 1) if gain > 0 else (T - G) / (T + G)
                b = [1 + (1 + k) * H0 / 2, k + (1 + k) * H0 / 2]
            a = [1, k]
        b = np.asarray(b, dtype=f32).astype(np.float64)
        a = np.asarray(a, dtype=f32).astype(np.float64)
        _, h = signal.freqz(b, a, worN=np.pi * np.arange(L + 1) / L)
        m = np.abs(h)
        out.append(m / m[:L - 1].max())
    write("filter_response.f32", np.concatenate(out))


if __name__ == "__main__":
    sys.exit(main())
