#!/usr/bin/python3
"""Times whole jobs side by side with the tools a user would pick instead, in
one run, and prints median times and ratios.

    bench/compare_peers.py [--build build/default] [--runs N]
                           [--only morph|frames|flc|gif|hd|gifk|many|list|distorted|sampled]
                           [--cores N]

- morph: valdor's batch run (two 320 x 200 photographs, no display) against
  xmorph's `morph`: 15 frames one call per frame, and 100 frames with 15
  calls at once (`xargs -P 15`).
- frames: valdor's batch run at 15, 100, 1000 and 2048 frames against the
  write floor, a script writing the same number of 192,018-byte files.
- flc: framlet turning 100 TGA frames of 320 x 200 into an FLC, against
  ffmpeg (palettegen/paletteuse to GIF), ImageMagick (+map to GIF), gifsicle
  (--colors 256 on the same frames as GIFs) and `cat` of the inputs as the
  I/O floor, with the peak memory of each.
- gif: the same 100 frames written by framlet as a GIF, against ffmpeg
  (palettegen/paletteuse) and gifsicle (-O2 --colors 256), time and size.
- hd: the 100 frames scaled to 1280 x 720 (ImageMagick) into an FLC, against
  `cat` of the inputs, with framlet's peak memory.
- gifk: the 100 GIF frames quantized again (-k256) into an FLC, against
  gifsicle (--colors 256) and `cat` of the GIFs.
- many: valdor's 2048 frames named in a list file, against `cat` of the
  inputs, with the peak memory at 2048 frames and at the first 100.
- distorted: valdor on two of Debian's sample photographs (python3-skimage's
  astronaut and coffee, so every pixel changes) and a grid with every point
  moved, at 1, 15, 100 and 2048 frames against the floor of writing as many
  frame files into a fresh folder, and against xmorph (15 frames one call a
  frame, 100 frames 15 calls at once).
- sampled: framlet -z100 (every frame sampled, as the README recommends) on
  100 frames of that morph, at 320 x 200 and 1280 x 720, FLC and GIF, against
  `cat` of the inputs.
- --cores N runs everything on N CPUs (taskset), the way a small machine would.
- list: 500, 1000 and 2048 names in a list file (the 100 frames over and
  over), time per name at each count: input expansion must grow linearly.

The peers are benchmark-only dependencies; this script installs the missing
ones from Debian's packages (hyperfine, xmorph, ffmpeg, imagemagick, gifsicle,
time).
Timing is hyperfine's; ratios are of medians.
"""
import argparse
import concurrent.futures
import json
import os
import platform
import shutil
import struct
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGES = {"hyperfine": "hyperfine", "morph": "xmorph", "ffmpeg": "ffmpeg",
            "convert": "imagemagick", "gifsicle": "gifsicle", "time": "time"}


def ensure_peers():
    missing = sorted({pkg for tool, pkg in PACKAGES.items() if not shutil.which(tool)})
    # /usr/local/bin/convert may be a stand-in: ImageMagick's own is /usr/bin/convert.
    if not Path("/usr/bin/convert").exists():
        missing.append("imagemagick")
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        print("installing", " ".join(missing), flush=True)
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", *sorted(set(missing))],
                       check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def hyperfine(commands, cwd, runs, prepare=None):
    """Returns {name: median seconds} for named shell commands."""
    out = Path(cwd) / "hyperfine.json"
    args = ["hyperfine", "--style", "none", "--runs", str(runs), "--export-json", str(out)]
    if prepare:
        args += ["--prepare", prepare]
    for name, command in commands:
        args += ["--command-name", name, command]
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    results = json.loads(out.read_text())["results"]
    return {r["command"]: r["median"] for r in results}


def peak_rss_alone(command, cwd):
    """Peak resident memory, in MB, of one run of a shell command alone.
    GNU time measures it: a child forked from this script would start with
    the interpreter's pages and never report less than about 10 MB."""
    out = Path(cwd) / "peak.txt"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(out), "sh", "-c", command],
                   cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(out.read_text().split()[-1]) / 1024.0


def rows_with_peaks(commands, medians, work):
    """A job's rows: each command's median and its peak memory alone."""
    return [(name, medians[name], peak_rss_alone(command, work)) for name, command in commands]


def write_mesh(path, points):
    """11 x 11 points (column-major, as in a grid file) as an M2 mesh: row by
    row, coordinates in tenths of a pixel."""
    lines = ["M2", "11 11"]
    for j in range(11):
        for i in range(11):
            x, y = points[i * 11 + j]
            lines.append(f"{x * 10} {y * 10} 0")
    Path(path).write_text("\n".join(lines) + "\n")


def read_grids(path):
    data = Path(path).read_bytes()
    pts = [struct.unpack_from("<hh", data, 4 * k) for k in range(242)]
    return pts[:121], [(x - 320, y) for x, y in pts[121:]]


def copy_valdor_inputs(work):
    for name in ("photo1.tga", "photo2.tga", "sample.gri"):
        shutil.copy(ROOT / "data" / name, work / name)
    shutil.copytree(ROOT / "data" / "fnt", work / "fnt", dirs_exist_ok=True)


def convert_all(calls, work):
    """Runs ImageMagick calls side by side: one at a time, 100 HD frames
    would take longer to make than to benchmark."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        for done in pool.map(lambda args: subprocess.run(["/usr/bin/convert", *args], cwd=work),
                             calls):
            done.check_returncode()


def bench_morph(build, runs, work):
    valdor = build / "bin" / "valdor"
    copy_valdor_inputs(work)
    left, right = read_grids(work / "sample.gri")
    write_mesh(work / "src.mesh", left)
    write_mesh(work / "dst.mesh", right)
    (work / "v").mkdir(exist_ok=True)
    (work / "x").mkdir(exist_ok=True)
    xmorph = " && ".join(xmorph_call(k, 15) for k in range(15))
    (work / "calls").write_text("".join(xmorph_call(k, 100) + "\n" for k in range(100)))
    medians = hyperfine([
        ("valdor", f"{valdor} photo1 photo2 15 v/save sample </dev/null >/dev/null 2>&1"),
        ("xmorph", xmorph),
        ("valdor 100", f"{valdor} photo1 photo2 100 v/save sample </dev/null >/dev/null 2>&1"),
        ("xmorph 100", "xargs -P 15 -d '\\n' -n 1 sh -c < calls"),
    ], work, runs, prepare=f"cp {ROOT / 'data' / 'sample.gri'} sample.gri")
    rows = [("valdor batch, 15 frames", medians["valdor"], None),
            ("xmorph morph, 15 frames", medians["xmorph"], None),
            ("valdor batch, 100 frames", medians["valdor 100"], None),
            ("xmorph, 100 frames, 15 at once", medians["xmorph 100"], None)]
    return rows, {"xmorph / valdor, 15 frames": medians["xmorph"] / medians["valdor"],
                  "xmorph 15 at once / valdor, 100 frames":
                      medians["xmorph 100"] / medians["valdor 100"]}


def xmorph_call(k, count):
    t = k / (count - 1)
    return (f"morph -start photo1.tga -finish photo2.tga -src src.mesh -dst dst.mesh "
            f"-mt {t:.6f} -dt {t:.6f} -out x/f{k}.tga >/dev/null 2>&1")


FLOOR = """import sys
data = open("photo1.tga", "rb").read()
for k in range(int(sys.argv[1])):
    with open(f"w/f{k}.tga", "wb") as f:
        f.write(data)
"""


def bench_frames(build, runs, work):
    """valdor against the time to write its frames, at the counts a user reaches."""
    valdor = build / "bin" / "valdor"
    copy_valdor_inputs(work)
    (work / "floor.py").write_text(FLOOR)
    (work / "v").mkdir(exist_ok=True)
    (work / "w").mkdir(exist_ok=True)
    counts = (15, 100, 1000, 2048)
    commands = []
    for n in counts:
        commands.append((f"valdor {n}",
                         f"{valdor} photo1 photo2 {n} v/f sample </dev/null >/dev/null 2>&1"))
        commands.append((f"floor {n}", f"/usr/bin/python3 floor.py {n}"))
    medians = hyperfine(commands, work, runs)
    rows = []
    ratios = {}
    for n in counts:
        rows.append((f"valdor batch, {n} frames", medians[f"valdor {n}"], None))
        rows.append((f"writing {n} frame files", medians[f"floor {n}"], None))
        ratios[f"valdor / floor, {n} frames"] = medians[f"valdor {n}"] / medians[f"floor {n}"]
    return rows, ratios


def prepare_frames(build, work):
    """The 100-frame job's inputs: valdor's frames as TGAs, and the same
    frames as GIFs (ImageMagick's) for gifsicle.  Returns both name lists."""
    valdor = build / "bin" / "valdor"
    copy_valdor_inputs(work)
    (work / "frames").mkdir(exist_ok=True)
    subprocess.run(f"{valdor} photo1 photo2 100 frames/f sample </dev/null >/dev/null 2>&1",
                   shell=True, cwd=work, check=True)
    names = " ".join(f"frames/f{k}.tga" for k in range(100))
    (work / "gifs").mkdir(exist_ok=True)
    convert_all([[f"frames/f{k}.tga", f"gifs/f{k}.gif"] for k in range(100)], work)
    gifs = " ".join(f"gifs/f{k}.gif" for k in range(100))
    return names, gifs


FFMPEG_GIF = ("ffmpeg -loglevel error -y -framerate 16 -i frames/f%d.tga -filter_complex "
              "'[0:v]palettegen=max_colors=256[p];[0:v][p]paletteuse' out_ffmpeg.gif")


def bench_flc(build, runs, work, names, gifs):
    framlet = build / "bin" / "framlet"
    commands = [
        ("framlet", f"{framlet} -q -o out.flc {names}"),
        ("ffmpeg", FFMPEG_GIF),
        ("imagemagick", f"/usr/bin/convert {names} +map out_im.gif"),
        ("gifsicle", f"gifsicle --colors 256 {gifs} > out_gifsicle.gif"),
        ("cat", f"cat {names} > /dev/null"),
    ]
    medians = hyperfine(commands, work, runs)
    rows = rows_with_peaks(commands, medians, work)
    floor = medians["cat"]
    ratios = {name: medians[name] / medians["framlet"] for name, _ in commands
              if name not in ("framlet", "cat")}
    ratios["framlet / cat"] = medians["framlet"] / floor
    return rows, ratios


def bench_gif(build, runs, work, names, gifs):
    """The same job written as a GIF: framlet's own encoder against ffmpeg
    and gifsicle making a 256-colour GIF of the same frames (gifsicle with
    its frame optimisation, -O2), time and file size side by side."""
    framlet = build / "bin" / "framlet"
    outputs = {"framlet gif": "out.gif", "ffmpeg": "out_ffmpeg.gif", "gifsicle -O2": "out_gifsicle_o2.gif",
               "framlet flc": "out.flc"}
    commands = [
        ("framlet gif", f"{framlet} -q -o out.gif {names}"),
        ("ffmpeg", FFMPEG_GIF),
        ("gifsicle -O2", f"gifsicle -O2 --colors 256 {gifs} > out_gifsicle_o2.gif"),
        ("framlet flc", f"{framlet} -q -o out.flc {names}"),
    ]
    medians = hyperfine(commands, work, runs)
    rows = [(name, medians[name], (work / outputs[name]).stat().st_size) for name, _ in commands]
    ratios = {name: medians[name] / medians["framlet gif"] for name, _ in commands if name != "framlet gif"}
    return rows, ratios


def bench_hd(build, runs, work):
    """The 100 frames at 1280 x 720: framlet against reading its inputs."""
    framlet = build / "bin" / "framlet"
    (work / "hd").mkdir(exist_ok=True)
    convert_all([[f"frames/f{k}.tga", "-resize", "1280x720!", "-type", "TrueColor",
                  "-define", "tga:image-origin=TopLeft", f"hd/f{k}.tga"] for k in range(100)], work)
    hd = " ".join(f"hd/f{k}.tga" for k in range(100))
    commands = [("framlet, 100 HD frames", f"{framlet} -q -o out_hd.flc {hd}"),
                ("cat, 100 HD frames", f"cat {hd} > /dev/null")]
    medians = hyperfine(commands, work, runs)
    rows = rows_with_peaks(commands, medians, work)
    return rows, {"framlet / cat, 100 HD frames":
                  medians["framlet, 100 HD frames"] / medians["cat, 100 HD frames"]}


def bench_gifk(build, runs, work, gifs):
    """GIF frames quantized to a palette of their own, as gifsicle does."""
    framlet = build / "bin" / "framlet"
    commands = [("framlet -k256, 100 GIFs", f"{framlet} -q -k256 -o out_k.flc {gifs}"),
                ("gifsicle --colors 256", f"gifsicle --colors 256 {gifs} > out_gifsicle.gif"),
                ("cat, 100 GIFs", f"cat {gifs} > /dev/null")]
    medians = hyperfine(commands, work, runs)
    rows = rows_with_peaks(commands, medians, work)
    framlet_median = medians["framlet -k256, 100 GIFs"]
    return rows, {"gifsicle / framlet -k256": medians["gifsicle --colors 256"] / framlet_median,
                  "framlet -k256 / cat": framlet_median / medians["cat, 100 GIFs"]}


def write_grid_file(path, left, right):
    """Two grids of 11 x 11 (x, y) points, column by column, as a grid file;
    the right grid's x carries the 320 offset."""
    data = b"".join(struct.pack("<hh", x, y) for x, y in left)
    data += b"".join(struct.pack("<hh", x + 320, y) for x, y in right)
    Path(path).write_bytes(data)


def distorted_grid(seed):
    """Every point of the lattice moved by up to 9 pixels each way: inner
    points both ways, border points along their border (corners stay: they
    have nowhere to go but out).  The same rule makes the kernel benchmark's
    BM_ComputeFrameEveryPointMoved grid (bench/bench_morph_engine.cpp), so the
    two figures compare the same work."""
    points = []
    for i in range(11):
        for j in range(11):
            x, y = (319 if i == 10 else 32 * i), (199 if j == 10 else 20 * j)
            dx = (i * 7 + j * 13 + seed * 5) % 19 - 9 or 1
            dy = (i * 11 + j * 3 + seed * 7) % 19 - 9 or 1
            if i not in (0, 10):
                x = min(318, max(1, x + dx))
            if j not in (0, 10):
                y = min(198, max(1, y + dy))
            points.append((x, y))
    return points


def make_sample_photographs(work):
    """Two of Debian's sample photographs (python3-skimage's astronaut and
    coffee), 320 x 200, 24-bit, rows top first: nearly every pixel differs
    between them, so every pixel of every frame changes."""
    script = (
        "import sys\n"
        "from PIL import Image\n"
        "import skimage.data as d\n"
        "for name, picture in (('photo1', d.astronaut()), ('photo2', d.coffee())):\n"
        "    image = Image.fromarray(picture).convert('RGB').resize((320, 200))\n"
        "    image.save(name + '.tga', orientation=1)\n")
    subprocess.run(["/usr/bin/python3", "-c", script], cwd=work, check=True)
    write_grid_file(work / "distorted.gri", distorted_grid(1), distorted_grid(2))
    shutil.copytree(ROOT / "data" / "fnt", work / "fnt", dirs_exist_ok=True)


def bench_distorted(build, runs, work):
    """valdor on the sample photographs and the distorted grid: against
    xmorph (15 frames one call a frame, 100 frames 15 calls at once) and the
    floor of writing the frames into a fresh folder (1, 15, 100, 2048)."""
    valdor = build / "bin" / "valdor"
    make_sample_photographs(work)
    left, right = read_grids(work / "distorted.gri")
    write_mesh(work / "src.mesh", left)
    write_mesh(work / "dst.mesh", right)
    (work / "x").mkdir(exist_ok=True)
    (work / "floor.c").write_text(FLOOR_FRESH)
    subprocess.run(["cc", "-O2", "-o", "floor", "floor.c"], cwd=work, check=True)
    xmorph15 = " && ".join(xmorph_call(k, 15) for k in range(15))
    (work / "calls").write_text("".join(xmorph_call(k, 100) + "\n" for k in range(100)))
    fresh = "rm -rf v w && mkdir v w && cp distorted.gri d.gri"
    commands = []
    for n in (1, 15, 100, 2048):
        commands.append((f"valdor {n}", f"{valdor} photo1 photo2 {n} v/f d </dev/null >/dev/null 2>&1"))
        commands.append((f"floor {n}", f"./floor {n}"))
    commands += [("xmorph 15", xmorph15), ("xmorph 100", "xargs -P 15 -d '\\n' -n 1 sh -c < calls")]
    medians = hyperfine(commands, work, runs, prepare=fresh)
    rows = [(name, medians[name], None) for name, _ in commands]
    ratios = {f"valdor / fresh-folder floor, {n} frames": medians[f"valdor {n}"] / medians[f"floor {n}"]
              for n in (1, 15, 100, 2048)}
    ratios["xmorph / valdor, 15 frames"] = medians["xmorph 15"] / medians["valdor 15"]
    ratios["xmorph 15 at once / valdor, 100 frames"] = medians["xmorph 100"] / medians["valdor 100"]
    rows.append(("valdor 2048, a frame", medians["valdor 2048"] / 2048, None))
    return rows, ratios


# The write floor into a fresh folder: one frame's bytes written n times,
# each in a file of its own, as valdor writes them (a temporary renamed into
# place).  In C, so that a one-frame floor is not an interpreter's start-up.
FLOOR_FRESH = r"""#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  static char data[1 << 20];
  FILE* in = fopen("photo1.tga", "rb");
  size_t size = fread(data, 1, sizeof data, in);
  fclose(in);
  char name[64], temp[64];
  for (int k = 0; k < atoi(argv[1]); ++k) {
    snprintf(name, sizeof name, "w/f%d.tga", k);
    snprintf(temp, sizeof temp, "w/f%d.tga.tmp", k);
    FILE* out = fopen(temp, "wb");
    fwrite(data, 1, size, out);
    fclose(out);
    rename(temp, name);
  }
  return 0;
}
"""


def bench_sampled(build, runs, work):
    """framlet -z100 (the README's recipe: every frame sampled) on 100 frames
    of the distorted morph, at 320 x 200 and 1280 x 720, FLC and GIF,
    against `cat` of the inputs."""
    valdor = build / "bin" / "valdor"
    framlet = build / "bin" / "framlet"
    make_sample_photographs(work)
    (work / "frames").mkdir(exist_ok=True)
    subprocess.run(f"{valdor} photo1 photo2 100 frames/f distorted </dev/null >/dev/null 2>&1",
                   shell=True, cwd=work, check=True)
    (work / "hd").mkdir(exist_ok=True)
    convert_all([[f"frames/f{k}.tga", "-resize", "1280x720!", "-type", "TrueColor",
                  "-define", "tga:image-origin=TopLeft", f"hd/f{k}.tga"] for k in range(100)], work)
    small = " ".join(f"frames/f{k}.tga" for k in range(100))
    hd = " ".join(f"hd/f{k}.tga" for k in range(100))
    commands = [("framlet -z100", f"{framlet} -q -z100 -o z.flc {small}"),
                ("framlet -z100 gif", f"{framlet} -q -z100 -o z.gif {small}"),
                ("cat", f"cat {small} > /dev/null"),
                ("framlet -z100 HD", f"{framlet} -q -z100 -o zhd.flc {hd}"),
                ("framlet -z100 HD gif", f"{framlet} -q -z100 -o zhd.gif {hd}"),
                ("cat HD", f"cat {hd} > /dev/null")]
    medians = hyperfine(commands, work, runs)
    rows = [(name, medians[name], None) for name, _ in commands]
    return rows, {
        "framlet -z100 / cat, 320 x 200": medians["framlet -z100"] / medians["cat"],
        "framlet -z100 / cat, 1280 x 720": medians["framlet -z100 HD"] / medians["cat HD"],
        "GIF / FLC, 320 x 200": medians["framlet -z100 gif"] / medians["framlet -z100"],
        "GIF / FLC, 1280 x 720": medians["framlet -z100 HD gif"] / medians["framlet -z100 HD"]}


def write_list(path, names):
    Path(path).write_text("".join(name + "\n" for name in names))


def bench_many(build, runs, work):
    """2048 frames, the most valdor makes, through a list file: time against
    reading them, and memory against a run of the first 100."""
    valdor = build / "bin" / "valdor"
    framlet = build / "bin" / "framlet"
    copy_valdor_inputs(work)
    (work / "frames2048").mkdir(exist_ok=True)
    subprocess.run(f"{valdor} photo1 photo2 2048 frames2048/f sample </dev/null >/dev/null 2>&1",
                   shell=True, cwd=work, check=True)
    names = [f"frames2048/f{k}.tga" for k in range(2048)]
    write_list(work / "all.lst", names)
    write_list(work / "first100.lst", names[:100])
    commands = [("framlet, 2048 frames", f"{framlet} -q -o out2048.flc @all.lst"),
                ("cat, 2048 frames", "xargs cat < all.lst > /dev/null"),
                ("framlet, first 100 of them", f"{framlet} -q -o out100.flc @first100.lst")]
    medians = hyperfine(commands, work, runs)
    rows = rows_with_peaks(commands, medians, work)
    peaks = {name: peak for name, _, peak in rows}
    return rows, {
        "framlet / cat, 2048 frames": medians["framlet, 2048 frames"] / medians["cat, 2048 frames"],
        "time per frame, 2048 / 100 frames":
            (medians["framlet, 2048 frames"] / 2048) / (medians["framlet, first 100 of them"] / 100),
        "peak memory, 2048 / 100 frames":
            peaks["framlet, 2048 frames"] / peaks["framlet, first 100 of them"]}


def bench_list(build, runs, work):
    """Input expansion from a list file of 500 to 2048 names, the 100 frames
    over and over; framlet takes no more than 2048 (a longer list would time
    2048 frames and flatter the time per name). framlet has no option that
    stops after expanding its names, so these are whole runs; the time per
    name must not grow with the count."""
    framlet = build / "bin" / "framlet"
    counts = (500, 1000, 2048)
    for n in counts:
        write_list(work / f"names{n}.lst", [f"frames/f{k % 100}.tga" for k in range(n)])
    medians = hyperfine([(f"framlet, {n} names", f"{framlet} -q -o out{n}.flc @names{n}.lst")
                         for n in counts], work, runs)
    per_name = {n: medians[f"framlet, {n} names"] / n for n in counts}
    rows = [(f"framlet, {n} names", medians[f"framlet, {n} names"], per_name[n]) for n in counts]
    return rows, {f"time per name, {counts[-1]} / {counts[0]} names":
                  per_name[counts[-1]] / per_name[counts[0]]}


def report(rows, ratios, extra, against):
    """Prints a job's medians with one more column, then its ratios."""
    for name, median, value in rows:
        print(f"{name:28s} median {median * 1000:9.1f} ms   {extra(value)}")
    for name, ratio in ratios.items():
        label = name if "/" in name else f"{name} / {against}"
        print(f"ratio {label}: {ratio:.2f}x")


def show_peak(rss):
    return f"peak {rss:7.1f} MB"


def print_rows(rows, ratios):
    for name, median, _ in rows:
        print(f"{name:32s} median {median * 1000:9.1f} ms")
    for name, ratio in ratios.items():
        print(f"ratio {name}: {ratio:.2f}x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "default"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=["morph", "frames", "flc", "gif", "hd", "gifk", "many", "list",
                                           "distorted", "sampled"])
    parser.add_argument("--cores", type=int, default=0,
                        help="run every job on the first N CPUs only (taskset), as a small machine would")
    args = parser.parse_args()
    if args.cores > 0 and "SUITE_BENCH_PINNED" not in os.environ:
        # Everything, peers and floors included, on the same few CPUs.
        cpus = sorted(os.sched_getaffinity(0))[:args.cores]
        os.sched_setaffinity(0, cpus)
        os.environ["SUITE_BENCH_PINNED"] = ",".join(map(str, cpus))
    build = Path(args.build).resolve()
    ensure_peers()
    print(f"machine: {platform.machine()}, {os.cpu_count()} cores, running on "
          f"{len(os.sched_getaffinity(0))}, {platform.platform()}")
    with tempfile.TemporaryDirectory(prefix="peers-") as tmp:
        work = Path(tmp)
        if args.only in (None, "morph"):
            morph_dir = work / "morph"
            morph_dir.mkdir()
            rows, ratios = bench_morph(build, args.runs, morph_dir)
            print_rows(rows, ratios)
        if args.only in (None, "frames"):
            frames_dir = work / "valdor-frames"
            frames_dir.mkdir()
            print_rows(*bench_frames(build, args.runs, frames_dir))
        if args.only in (None, "distorted"):
            distorted_dir = work / "distorted"
            distorted_dir.mkdir()
            print_rows(*bench_distorted(build, args.runs, distorted_dir))
        if args.only in (None, "sampled"):
            sampled_dir = work / "sampled"
            sampled_dir.mkdir()
            print_rows(*bench_sampled(build, args.runs, sampled_dir))
        job = work / "frames"
        job.mkdir()
        names = gifs = None
        if args.only in (None, "flc", "gif", "hd", "gifk", "list"):
            names, gifs = prepare_frames(build, job)
        if args.only in (None, "flc"):
            rows, ratios = bench_flc(build, args.runs, job, names, gifs)
            report(rows, ratios, show_peak, "framlet")
        if args.only in (None, "gif"):
            rows, ratios = bench_gif(build, args.runs, job, names, gifs)
            report(rows, ratios, lambda size: f"size {size / 1024:8.1f} KiB", "framlet gif")
        if args.only in (None, "hd"):
            report(*bench_hd(build, args.runs, job), show_peak, "cat")
        if args.only in (None, "gifk"):
            report(*bench_gifk(build, args.runs, job, gifs), show_peak, "framlet")
        if args.only in (None, "many"):
            many_dir = work / "many"
            many_dir.mkdir()
            report(*bench_many(build, args.runs, many_dir), show_peak, "cat")
        if args.only in (None, "list"):
            report(*bench_list(build, args.runs, job), lambda t: f"{t * 1e6:7.1f} us a name", "500")

if __name__ == "__main__":
    main()
