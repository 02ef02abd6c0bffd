#!/usr/bin/python3
"""A plain model of framlet's colour quantizer, written straight from its
rules rather than from the C++ code, for the tests to hold the fast code to.
32-bit float rounding is modelled with struct; everything else is Python's
exact integers and doubles.

    /usr/bin/python3 tools/quantizer_model.py PIXELS K

PIXELS is a file of raw R, G, B bytes.  Prints three lines: the result code,
the 768 palette bytes, and the label of every cell 1..32 on each axis (red
slowest, blue fastest), -1 where no box labelled the cell.
"""
import struct
import sys

SIDE = 33
CELLS = SIDE ** 3
TOP = 32


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def at(r, g, b):
    return r * SIDE * SIDE + g * SIDE + b


def histogram(pixels):
    weight, red, green, blue = [0] * CELLS, [0] * CELLS, [0] * CELLS, [0] * CELLS
    squares = [0.0] * CELLS
    for r, g, b in pixels:
        i = at((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1)
        weight[i] += 1
        red[i] += r
        green[i] += g
        blue[i] += b
        squares[i] = f32(squares[i] + float(r * r + g * g + b * b))
    return weight, red, green, blue, squares


def cumulate(table, rounding):
    for r in range(1, SIDE):
        area = [0] * SIDE
        for g in range(1, SIDE):
            line = 0
            for b in range(1, SIDE):
                i = at(r, g, b)
                line = rounding(line + table[i])
                area[b] = rounding(area[b] + line)
                table[i] = rounding(table[i - SIDE * SIDE] + area[b])


def box_sum(box, table):
    r0, r1, g0, g1, b0, b1 = box
    total = 0.0 if isinstance(table[0], float) else 0
    for sign, r, g, b in ((1, r1, g1, b1), (-1, r1, g1, b0), (-1, r1, g0, b1), (1, r1, g0, b0),
                          (-1, r0, g1, b1), (1, r0, g1, b0), (1, r0, g0, b1), (-1, r0, g0, b0)):
        total = total + sign * table[at(r, g, b)]
    return total


def quantize(pixels, colours):
    weight, red, green, blue, squares = histogram(pixels)
    for table in (weight, red, green, blue):
        cumulate(table, lambda x: x)
    cumulate(squares, f32)
    ints = (weight, red, green, blue)

    def volume(box):
        return (box[1] - box[0]) * (box[3] - box[2]) * (box[5] - box[4])

    def variance(box):
        dr, dg, db = (f32(box_sum(box, t)) for t in (red, green, blue))
        return f32(box_sum(box, squares) - (dr * dr + dg * dg + db * db) / box_sum(box, weight))

    def part_score(w, r, g, b):
        return (float(r) * r + float(g) * g + float(b) * b) / w

    def best_cut(box, axis):
        whole = [box_sum(box, t) for t in ints]
        best, cut = 0.0, -1
        for i in range(box[2 * axis] + 1, box[2 * axis + 1]):
            lower = list(box)
            lower[2 * axis + 1] = i
            low = [box_sum(lower, t) for t in ints]
            high = [whole[j] - low[j] for j in range(4)]
            if low[0] == 0 or high[0] == 0:
                continue
            score = f32(part_score(*low) + part_score(*high))
            if score > best:
                best, cut = score, i
        return best, cut

    boxes = [None] * 256
    scores = [0.0] * 256
    boxes[0] = [0, TOP, 0, TOP, 0, TOP]
    next_box, i = 0, 1
    while i < colours:
        a = boxes[next_box]
        (sr, cr), (sg, cg), (sb, cb) = best_cut(a, 0), best_cut(a, 1), best_cut(a, 2)
        split = True
        if sr >= sg and sr >= sb:
            axis, cut = 0, cr
            split = cr >= 0
        elif sg >= sr and sg >= sb:
            axis, cut = 1, cg
        else:
            axis, cut = 2, cb
        if split:
            lower, upper = list(a), list(a)
            lower[2 * axis + 1] = cut
            upper[2 * axis] = cut
            boxes[next_box], boxes[i] = lower, upper
            scores[next_box] = variance(lower) if volume(lower) > 1 else 0.0
            scores[i] = variance(upper) if volume(upper) > 1 else 0.0
            made = i
        else:
            scores[next_box] = 0.0
            made = i - 1  # the slot is tried again
        next_box, top = 0, scores[0]
        for k in range(1, made + 1):
            if scores[k] > top:
                next_box, top = k, scores[k]
        if top <= 0:
            colours = made + 1
            break
        if split:
            i += 1

    palette = [0] * 768
    labels = [None] * CELLS
    result = 0
    for k in range(colours):
        r0, r1, g0, g1, b0, b1 = boxes[k]
        for r in range(r0 + 1, r1 + 1):
            for g in range(g0 + 1, g1 + 1):
                for b in range(b0 + 1, b1 + 1):
                    labels[at(r, g, b)] = k
        w = box_sum(boxes[k], weight)
        if w == 0:
            result = 1
            break
        palette[3 * k:3 * k + 3] = (box_sum(boxes[k], t) // w for t in (red, green, blue))
    cells = [labels[at(r, g, b)] for r in range(1, SIDE) for g in range(1, SIDE)
             for b in range(1, SIDE)]
    return result, palette, cells


def main():
    data = open(sys.argv[1], "rb").read()
    pixels = [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]
    result, palette, cells = quantize(pixels, int(sys.argv[2]))
    print(result)
    print(" ".join(map(str, palette)))
    print(" ".join(str(-1 if c is None else c) for c in cells))


if __name__ == "__main__":
    main()
