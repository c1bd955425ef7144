#!/usr/bin/env python3
# Writes the tables of src/geometry/extended_tables.h: the long double nearest
# each of sin(i/64) and cos(i/64) (i = 0 .. 52), 2^(j/256) (j = 0 .. 255) and
# atan(i/64) (i = 0 .. 72), worked out with 200-bit arithmetic (mpmath), as
# hexadecimal literals with a 64-bit significand, and the arc sine's Taylor
# coefficients (below).
import mpmath

mpmath.mp.prec = 200


def nearest_long_double(v):
    v = mpmath.mpf(v)
    if v == 0:
        return "0.0L"
    e = int(mpmath.floor(mpmath.log(v, 2)))
    m = int(mpmath.nint(v * mpmath.mpf(2) ** (63 - e)))
    if m >= 2**64:
        m //= 2
        e += 1
    if m < 2**63:
        m *= 2
        e -= 1
    return "0x%016xp%dL" % (m, e - 63)


def lines(values, per):
    return "\n".join("    " + ", ".join(values[i:i + per]) + "," for i in range(0, len(values), per))


print("// sin(i/64), cos(i/64)")
print(lines(["{%s, %s}" % (nearest_long_double(mpmath.sin(mpmath.mpf(i) / 64)),
                           nearest_long_double(mpmath.cos(mpmath.mpf(i) / 64))) for i in range(53)], 1))
print("// 2^(j/256)")
print(lines([nearest_long_double(mpmath.power(2, mpmath.mpf(j) / 256)) for j in range(256)], 2))
print("// atan(i/64)")
print(lines([nearest_long_double(mpmath.atan(mpmath.mpf(i) / 64)) for i in range(73)], 2))
# The arc sine's Taylor coefficients about c = i/128 (i = 0 .. 92): the value
# and the first derivative as long doubles, the coefficients of d^2 .. d^10 as
# the doubles nearest them (mpmath's float() rounds to nearest).
print("// asin about i/128")
for i in range(93):
    c = mpmath.mpf(i) / 128
    co = mpmath.taylor(mpmath.asin, c, 10)
    print("    {%s, %s, {%s}}," % (nearest_long_double(co[0]) if co[0] != 0 else "0.0L",
                                   nearest_long_double(co[1]),
                                   ", ".join(repr(float(co[k]) if abs(co[k]) > 1e-40 else 0.0)
                                             for k in range(2, 11))))
