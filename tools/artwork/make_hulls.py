#!/usr/bin/env python3
"""Writes ui/skin/ArtworkHulls.h: the outlines of the pedal's controls in master pixels.

Each control's silhouette (the control with its contact shadow) is a smooth convex shape made of
four quarter ellipses that meet at its leftmost, topmost, rightmost and lowest points. The shape is
fixed by its extents and by the height of its leftmost point; it is sampled at a given number of
whole-pixel points, clockwise on screen (y grows downwards), starting at the leftmost point. Every
quarter starts at its extreme point, so the extremes are vertices and the outline spans exactly the
extents.

The artwork generator (tools/artwork) clips each control's drawing to the same polygon, so the
picture and the hit outline agree. Run this script again only to change a shape:

    python3 tools/artwork/make_hulls.py > ui/skin/ArtworkHulls.h
"""

import math

# name, what it outlines, points, leftmost point (x, y), x extent, y extent
CONTROLS = [
    ("kHullVolume", "Volume knob", 78, (191, 302), (191, 453), (193, 504)),
    ("kHullTone", "Tone knob", 80, (548, 325), (548, 802), (193, 504)),
    ("kHullGain", "Gain knob", 73, (896, 326), (896, 1159), (193, 504)),
    ("kHullBody", "Body knob", 57, (391, 781), (391, 602), (691, 930)),
    ("kHullPush", "Push knob", 65, (747, 780), (747, 959), (691, 930)),
    ("kHullFootswitch", "footswitch", 80, (517, 1860), (517, 834), (1728, 2036)),
]

DENSE = 4096  # curve samples per quarter


def round_half_up(v):
    return int(math.floor(v + 0.5))


def quarters(left_y, xs, ys):
    """The four quarter ellipses as functions of t in [0, 1], in clockwise order."""
    x0, x1 = xs
    y0, y1 = ys
    xc = (x0 + x1) / 2.0
    up, down = left_y - y0, y1 - left_y
    west, east = xc - x0, x1 - xc
    h = math.pi / 2
    return [
        lambda t: (xc - west * math.cos(t * h), left_y - up * math.sin(t * h)),   # left to top
        lambda t: (xc + east * math.sin(t * h), left_y - up * math.cos(t * h)),   # top to right
        lambda t: (xc + east * math.cos(t * h), left_y + down * math.sin(t * h)), # right to bottom
        lambda t: (xc - west * math.sin(t * h), left_y + down * math.cos(t * h)), # bottom to left
    ]


def convex_hull(points):
    """Clockwise on screen (y down), collinear boundary points kept."""
    pts = sorted(set(points))

    def half(seq):
        chain = []
        for p in seq:
            # Pop only on a strict turn the wrong way, so points on a straight edge stay.
            while len(chain) >= 2:
                a, b = chain[-2], chain[-1]
                cross = (b[0] - a[0]) * (p[1] - b[1]) - (b[1] - a[1]) * (p[0] - b[0])
                if cross < 0:
                    chain.pop()
                else:
                    break
            chain.append(p)
        return chain

    # With y growing downwards, a left-to-right sweep that keeps right turns gives the top chain.
    top = half(pts)
    bottom = half(reversed(pts))
    return top[:-1] + bottom[:-1]


def arc(points, i, j):
    return sum(math.dist(points[k], points[k + 1]) for k in range(i, j))


def outline(count, first, xs, ys):
    """The shape's whole-pixel outline: the convex hull of the curve rounded to whole pixels,
    thinned to count vertices at near-equal steps along each quarter."""
    dense = []
    for q in quarters(first[1], xs, ys):
        dense += [(round_half_up(x), round_half_up(y)) for x, y in (q(i / DENSE) for i in range(DENSE))]
    hull = convex_hull(dense)
    start = hull.index(first)
    hull = hull[start:] + hull[:start]
    n = len(hull)
    top = next(i for i in range(n) if hull[i][1] == ys[0])
    right = next(i for i in range(top, n) if hull[i][0] == xs[1])
    bottom = next(i for i in range(right, n) if hull[i][1] == ys[1])
    ring = hull + [hull[0]]
    spans = [(0, top), (top, right), (right, bottom), (bottom, n)]
    lengths = [arc(ring, a, b) for a, b in spans]
    exact = [count * l / sum(lengths) for l in lengths]
    shares = [int(e) for e in exact]
    for i in sorted(range(4), key=lambda k: exact[k] - shares[k], reverse=True)[:count - sum(shares)]:
        shares[i] += 1
    chosen = []
    for (a, b), share, length in zip(spans, shares, lengths):
        cum = [0.0]
        for k in range(a, b):
            cum.append(cum[-1] + math.dist(ring[k], ring[k + 1]))
        last = -1
        for s in range(share):
            target = length * s / share
            k = min(range(len(cum) - 1), key=lambda m: abs(cum[m] - target))
            k = max(k, last + 1)
            chosen.append(a + k)
            last = k
    assert chosen == sorted(set(chosen)), "not enough outline points"
    return [hull[i] for i in chosen]


def check(name, pts, count, first, xs, ys):
    assert len(pts) == count, name
    assert pts[0] == first, (name, pts[0])
    assert min(p[0] for p in pts) == xs[0] and max(p[0] for p in pts) == xs[1], name
    assert min(p[1] for p in pts) == ys[0] and max(p[1] for p in pts) == ys[1], name
    assert len(set(pts)) == count, name
    n = len(pts)
    area2 = sum(pts[i][0] * pts[(i + 1) % n][1] - pts[(i + 1) % n][0] * pts[i][1] for i in range(n))
    assert area2 > 0, name  # clockwise on screen
    for i in range(n):
        a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
        cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])
        assert cross >= 0, (name, "not convex at", b)


def main():
    print("#pragma once")
    print()
    print("// Generated by tools/artwork/make_hulls.py; change the shapes there and run it again.")
    print()
    print("namespace KorvaneOD::ui::art")
    print("{")
    print()
    print("/** One vertex of a control's outline, in master pixels. */")
    print("struct HullPoint")
    print("{")
    print("    float x;")
    print("    float y;")
    print("};")
    for name, what, count, first, xs, ys in CONTROLS:
        pts = outline(count, first, xs, ys)
        check(name, pts, count, first, xs, ys)
        print()
        print(f"/** Outline of the {what}: {count} points, clockwise from ({first[0]}, {first[1]}). */")
        print(f"inline constexpr HullPoint {name}[] {{")
        for k in range(0, count, 6):
            row = ", ".join(f"{{ {x}, {y} }}" for x, y in pts[k:k + 6])
            print(f"    {row},")
        print("};")
    print()
    print("} // namespace KorvaneOD::ui::art")


if __name__ == "__main__":
    main()
