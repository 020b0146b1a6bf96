#!/usr/bin/env python3
"""An independent, literal model of what quavlet writes, used to derive the
expected output files of the end-to-end tests that pin noisy runs.

It is deliberately naive: the quadratic exchange passes, the generator step
by step, and fields formatted with Python's correctly rounded %E. It reads
only the simple fixtures of the tests (no null values, no repetition).

usage: reference.py general|common_x|common_xz FILE PCNT FLOOR NOISE|SD EPOCH_SECONDS
"""
import math
import sys

M1, A1, M2, A2 = 2147483563, 40014, 2147483399, 40692
SCALE = 4.65661305739176e-10


def signed32(x):
    x &= 0xFFFFFFFF
    return x - (1 << 32) if x & 0x80000000 else x


def reduce(w, top):
    w &= 0xFFFFFFFF
    if w == 0:
        return top
    while w > top:
        w -= top
    return w


class Generator:
    def __init__(self, t):
        u = t & 0xFFFFFFFF
        w1 = signed32((u << 16) | (u >> 16))  # the halves exchanged, whatever the sign
        w2 = signed32((w1 << 4) | ((w1 >> 28) & 0xFFFFFFFF))
        self.s1 = reduce(w1, 2147483562)
        self.s2 = reduce(w2, 2147483398)
        self.spare = None

    def uniform(self):
        self.s1 = A1 * self.s1 % M1
        self.s2 = A2 * self.s2 % M2
        z = self.s1 - self.s2
        if self.s1 <= self.s2:
            z += 2147483562
        return float(z) * SCALE

    def normal(self):
        if self.spare is not None:
            g, self.spare = self.spare, None
            return g
        while True:
            u1 = self.uniform()
            u2 = self.uniform()
            p = 2.0 * u1 - 1.0
            q = 2.0 * u2 - 1.0
            r = p * p + q * q
            if r < 1.0:
                break
        f = math.sqrt((2.0 * math.log(r)) / (-r))
        self.spare = p * f
        return q * f


def real(v, w, d):
    if math.isnan(v):
        body = "NaN"
    elif math.isinf(v):
        body = "-Infinity" if v < 0 else "Infinity"
    elif v == 0:
        body = "0." + "0" * d + "E+00"
    else:
        body = ("%." + str(d) + "E") % v
        mant, exp = body.split("E")
        x = int(exp)
        body = mant + ("E%+03d" % x if abs(x) <= 99 else "%+04d" % x)
    return body.rjust(w) if len(body) <= w else "*" * w


def values_of(line):
    return [float(x.replace("d", "e").replace("D", "e")) for x in line.replace(",", " ").split()]


def content_lines(lines):
    return [l for l in lines if l.strip(" ") and l[0] not in "%!"]


def main():
    layout, path, pcnt, floor, mode, epoch = sys.argv[1:]
    pcnt, floor = float(pcnt), float(floor)
    raw = open(path, newline="").read().split("\n")
    if raw and raw[-1] == "":
        raw.pop()
    lines = [l[:-1] if l.endswith("\r") else l for l in raw]
    out = []
    if layout == "general":
        data = [values_of(l) for l in content_lines(lines[1:]) if not l.startswith("IPTYPE=")]
        n = len(data)
        P = list(range(n))
        for p in range(n - 1):
            for q in range(p + 1, n):
                if data[P[p]][0] > data[P[q]][0]:
                    P[p], P[q] = P[q], P[p]
        for p in range(n - 1):
            q = p + 1
            while q < n and data[P[q]][0] == data[P[p]][0]:
                if data[P[p]][1] > data[P[q]][1]:
                    P[p], P[q] = P[q], P[p]
                q += 1
        dobs = [data[P[d]][4] for d in range(n)]
        dsd = [abs(v) * pcnt + floor for v in dobs]
        values = dobs
        if mode == "NOISE":
            g = Generator(int(epoch))
            values = [g.normal() * dsd[d] + dobs[d] for d in range(n)]
        datum_of_line = {P[d]: d for d in range(n)}
        out.append(lines[0][:100].rstrip(" "))
        for i, row in enumerate(data):
            d = datum_of_line[i]
            out.append("".join(real(x, 15, 7) for x in row[:4]) + real(values[d], 14, 5) + real(dsd[d], 14, 5))
    else:
        xz = layout == "common_xz"
        body = content_lines(lines[1:])
        body = [l for l in body if not l.startswith("IPTYPE=")]
        ncur = int(values_of(body[0])[0])
        k = 1
        sources = []
        for _ in range(ncur):
            h = values_of(body[k]); k += 1
            cnt = int(h[-1])
            rows = [values_of(body[k + j]) for j in range(cnt)]
            k += cnt
            sources.append((h[:-1], cnt, rows))
        dobs = [r[4 if xz else 2] for _, _, rows in sources for r in rows]
        dsd = [abs(v) * pcnt + floor for v in dobs]
        values = dobs
        if mode == "NOISE":
            g = Generator(int(epoch))
            values = [g.normal() * dsd[d] + dobs[d] for d in range(len(dobs))]
        out.append("COMMON_CURRENT")
        out.append(("%4d" % ncur) if ncur <= 9999 else str(ncur))
        out.append("")
        d = 0
        for pos, cnt, rows in sources:
            count = "%5d" % cnt if len(str(cnt)) < 5 else " " + str(cnt)
            out.append("".join(real(x, 15, 7) for x in pos) + count)
            for r in rows:
                out.append("".join(real(x, 15, 7) for x in r[: 4 if xz else 2]) + real(values[d], 14, 5) + real(dsd[d], 14, 5))
                d += 1
            out.append("")
    sys.stdout.buffer.write(("\r\n".join(out) + "\r\n").encode("latin-1"))


if __name__ == "__main__":
    main()
