#!/usr/bin/python3
"""A model of a frame of any size, written from the rule alone:

  A grid point (x, y), in 320 x 200 photograph units (the right grid's x less
  320), stands at (x (W - 1) / 319, y (H - 1) / 199) of a W x H frame.  The
  frame's grid is warp x left + (1 - warp) x right.  Each frame pixel (pixel
  centres at whole coordinates) lies in a cell of the frame's grid; its (u, v)
  there inverts the cell's bilinear map; the same (u, v) in the left and right
  cells give the two photographs' points, sampled bilinearly (clamped into
  the picture) and blended: dissolve x first + (1 - dissolve) x second,
  rounded half up.

Every cell is tried for every pixel of its bounding box, in float64, and the
pixel keeps the cell whose (u, v) lies inside the unit square (or nearest to
it).  Nothing is shared with the renderer's scan conversion.

  full_size_model.py photos DIR W H      writes DIR/first.rgb, DIR/second.rgb
  full_size_model.py check DIR W H GRID K:WARP:DISSOLVE ...
      reads DIR/frameK.rgb and prints "frame K model PSNR photo PSNR": for the
      first frame (warp and dissolve 1) and the last (both 0) against the
      photograph it must be, for any other against the model; -1 where not
      measured.
"""
import sys

import numpy as np


def photos(folder, width, height):
    from PIL import Image
    import skimage.data

    for name, picture in (("first", skimage.data.astronaut()), ("second", skimage.data.coffee())):
        image = Image.fromarray(picture).resize((width, height), Image.BILINEAR)
        np.asarray(image, dtype=np.uint8).tofile(f"{folder}/{name}.rgb")


def read_grids(path):
    values = np.fromfile(path, dtype="<i2")
    left = values[:242].reshape(11, 11, 2).astype(np.float64)  # [column][row][x, y]
    right = values[242:].reshape(11, 11, 2).astype(np.float64)
    right[..., 0] -= 320
    left[..., 0] = left[..., 0].clip(0, 319)
    right[..., 0] = right[..., 0].clip(0, 319)
    left[..., 1] = left[..., 1].clip(0, 199)
    right[..., 1] = right[..., 1].clip(0, 199)
    return left, right


def bilinear_terms(grid, i, j):
    p00, p10, p01, p11 = grid[i, j], grid[i + 1, j], grid[i, j + 1], grid[i + 1, j + 1]
    return p00, p10 - p00, p01 - p00, p00 - p10 - p01 + p11


def invert(grid, i, j, px, py):
    """(u, v) of the points (px, py) in cell (i, j): of both roots, the one
    nearer the unit square and mapping back nearer the point."""
    o, e, f, g = bilinear_terms(grid, i, j)
    hx, hy = px - o[0], py - o[1]
    k2 = g[0] * f[1] - g[1] * f[0]
    k1 = (e[0] * f[1] - e[1] * f[0]) + hx * g[1] - hy * g[0]
    k0 = hx * e[1] - hy * e[0]
    best_u = best_v = best_d = None
    with np.errstate(all="ignore"):
        # The roots in the form that keeps their precision when k2 is small
        # (a cell near a parallelogram): q / k2 and k0 / q.
        s = np.sqrt(np.maximum(k1 * k1 - 4 * k0 * k2, 0))
        q = -0.5 * (k1 + np.where(k1 < 0, -s, s))
        roots = [q / k2 if k2 != 0 else np.full_like(q, np.inf), k0 / q]
        for v in roots:
            dx = e[0] + g[0] * v
            dy = e[1] + g[1] * v
            u = np.where(np.abs(dx) >= np.abs(dy), (hx - f[0] * v) / dx, (hy - f[1] * v) / dy)
            d = np.maximum(0, -u) + np.maximum(0, u - 1) + np.maximum(0, -v) + np.maximum(0, v - 1)
            # Near the fold of a concave cell a root can be far from exact: what
            # it misses the point by counts against it.
            d = d + np.hypot(o[0] + u * e[0] + v * f[0] + u * v * g[0] - px,
                             o[1] + u * e[1] + v * f[1] + u * v * g[1] - py)
            d = np.where(np.isfinite(d), d, np.inf)
            if best_d is None:
                best_u, best_v, best_d = u, v, d
            else:
                take = d < best_d
                best_u = np.where(take, u, best_u)
                best_v = np.where(take, v, best_v)
                best_d = np.where(take, d, best_d)
    return best_u, best_v, best_d


def point_at(grid, i, j, u, v):
    o, e, f, g = bilinear_terms(grid, i, j)
    return (o[0] + u * e[0] + v * f[0] + u * v * g[0], o[1] + u * e[1] + v * f[1] + u * v * g[1])


def sample(photo, x, y):
    h, w, _ = photo.shape
    x = np.clip(x, 0, w - 1)
    y = np.clip(y, 0, h - 1)
    x0 = np.minimum(np.floor(x).astype(int), w - 2)
    y0 = np.minimum(np.floor(y).astype(int), h - 2)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]
    top = photo[y0, x0] * (1 - fx) + photo[y0, x0 + 1] * fx
    bottom = photo[y0 + 1, x0] * (1 - fx) + photo[y0 + 1, x0 + 1] * fx
    return top * (1 - fy) + bottom * fy


def model_frame(first, second, left, right, warp, dissolve):
    h, w, _ = first.shape
    scale = np.array([(w - 1) / 319, (h - 1) / 199])
    frame_grid = (warp * left + (1 - warp) * right) * scale
    left_px, right_px = left * scale, right * scale
    best = np.full((h, w), np.inf)
    u_of = np.zeros((h, w))
    v_of = np.zeros((h, w))
    cell_of = np.zeros((h, w), dtype=int)
    for i in range(10):
        for j in range(10):
            corners = frame_grid[i:i + 2, j:j + 2].reshape(4, 2)
            x_lo = max(int(np.floor(corners[:, 0].min())) - 1, 0)
            x_hi = min(int(np.ceil(corners[:, 0].max())) + 2, w)
            y_lo = max(int(np.floor(corners[:, 1].min())) - 1, 0)
            y_hi = min(int(np.ceil(corners[:, 1].max())) + 2, h)
            if x_lo >= x_hi or y_lo >= y_hi:
                continue
            py, px = np.mgrid[y_lo:y_hi, x_lo:x_hi].astype(np.float64)
            u, v, d = invert(frame_grid, i, j, px, py)
            region = (slice(y_lo, y_hi), slice(x_lo, x_hi))
            take = d < best[region]
            best[region] = np.where(take, d, best[region])
            u_of[region] = np.where(take, u, u_of[region])
            v_of[region] = np.where(take, v, v_of[region])
            cell_of[region] = np.where(take, i * 10 + j, cell_of[region])
    u_of = u_of.clip(0, 1)
    v_of = v_of.clip(0, 1)
    ax = np.zeros((h, w)); ay = np.zeros((h, w)); bx = np.zeros((h, w)); by = np.zeros((h, w))
    for cell in np.unique(cell_of):
        i, j = divmod(int(cell), 10)
        mask = cell_of == cell
        ax[mask], ay[mask] = point_at(left_px, i, j, u_of[mask], v_of[mask])
        bx[mask], by[mask] = point_at(right_px, i, j, u_of[mask], v_of[mask])
    blend = dissolve * sample(first.astype(np.float64), ax, ay) + \
        (1 - dissolve) * sample(second.astype(np.float64), bx, by)
    return np.floor(blend + 0.5).clip(0, 255)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def check(folder, width, height, grid_path, frames):
    def load(name):
        return np.fromfile(f"{folder}/{name}.rgb", dtype=np.uint8).reshape(height, width, 3)

    first, second = load("first"), load("second")
    left, right = read_grids(grid_path)
    for entry in frames:
        k, warp, dissolve = entry.split(":")
        warp, dissolve = float(warp), float(dissolve)
        frame = load(f"frame{k}")
        # The ends are checked against the photographs themselves.
        photo = first if (warp, dissolve) == (1, 1) else second if (warp, dissolve) == (0, 0) else None
        if photo is None:
            model = psnr(frame, model_frame(first, second, left, right, warp, dissolve))
            print(f"frame {k} model {model:.2f} photo -1", flush=True)
        else:
            print(f"frame {k} model -1 photo {psnr(frame, photo):.2f}", flush=True)


def main():
    if sys.argv[1] == "photos":
        photos(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        check(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])


if __name__ == "__main__":
    main()
