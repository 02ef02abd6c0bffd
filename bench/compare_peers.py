#!/usr/bin/python3
"""Times whole jobs side by side with the tools a user would pick instead, in
one run, and prints median times and ratios.

    bench/compare_peers.py [--build build/default] [--runs N]
                           [--only morph|frames|flc|gif|gifsize|hd|gifk|many|list|distorted|sampled|fullsize|quality]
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
- gifsize: framlet's GIF of the 100 frames, and of the quality table's
  clips, at 256, 64, 16 and 4 colours against lossless gifsicle -O3 of the
  same GIF, size only.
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
  `cat` of the inputs; the FLCs also into files that do not exist yet.
- --cores N runs everything on N CPUs (taskset), the way a small machine would.
- list: 500, 1000 and 2048 names in a list file (the 100 frames over and
  over), time per name at each count: input expansion must grow linearly.
- fullsize: valdor's batch run making 30 frames of 1920 x 1080 from two PNGs
  (skimage's astronaut and coffee, resized) and a distorted grid, against an
  OpenCV floor on the same cores: per frame two cv2.remap bilinear calls
  through maps built beforehand (a smooth warp growing with the frame, not
  timed), cv2.addWeighted and the TGA write; the floor is its loop alone,
  timed inside its process.  Then valdor's peak memory at 1920 x 1080 and at
  4096 x 3072 (--size), and the kernel: one frame on one core
  (bench_full_size) against cv2.remap on one thread.
- quality: the quality table.  Five clips of 100 frames at 320 x 200 that
  anyone can make again from Debian's packages (a morph of two of skimage's
  sample photographs through valdor's batch run, a pan over skimage's
  rocket, ffmpeg's testsrc2, mandelbrot and smptebars), each at 256 and 64
  colours, by framlet (default, --best, --best --dither=ordered and fs),
  libimagequant through Pillow (one palette for all frames, each pixel to
  its nearest colour), ffmpeg palettegen/paletteuse without and with its
  default dither, gifsicle (on ImageMagick's per-frame GIFs) and
  ImageMagick (+map): mean and lowest PSNR and mean SSIM of every decoded
  frame against its source, file size and median time.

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


def hyperfine(commands, cwd, runs, prepare=None, shell=True):
    """Returns {name: median seconds} for named shell commands (without a
    shell, `shell=False`, for commands of a few milliseconds: hyperfine takes
    the shell's start-up off each time, which can leave nothing of a
    one-millisecond command)."""
    out = Path(cwd) / "hyperfine.json"
    args = ["hyperfine", "--style", "none", "--runs", str(runs), "--export-json", str(out)]
    if not shell:
        args.append("-N")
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


def bench_gif_size(build, work, names):
    """framlet's GIF at 256, 64, 16 and 4 colours against lossless
    `gifsicle -O3` of that very GIF (the same pixels, frame for frame, in the
    fewest bytes gifsicle finds): sizes and their ratio, for the 100 frames
    of the sample morph and for the quality table's clips (a morph of two
    sample photographs, a pan, testsrc2, mandelbrot and smptebars)."""
    framlet = build / "bin" / "framlet"
    clips = work / "clips"
    subprocess.run(["/usr/bin/python3", "-c", MAKE_CLIPS, str(clips), str(build / "bin" / "valdor"),
                    str(ROOT / "data" / "fnt")], check=True)
    clip_names = " ".join(f"f{k}.tga" for k in range(CLIP_FRAMES))
    jobs = [("sample morph", work, names)] + [(clip, clips / clip, clip_names) for clip in CLIPS]
    ratios = {}
    for clip, folder, inputs in jobs:
        for colours in (256, 64, 16, 4):
            ours = f"size_k{colours}.gif"
            theirs = f"size_k{colours}_O3.gif"
            subprocess.run(f"{framlet} -q -k{colours} -o {ours} {inputs}", shell=True, cwd=folder,
                           check=True)
            subprocess.run(["gifsicle", "-O3", ours, "-o", theirs], cwd=folder, check=True)
            size, o3 = (folder / ours).stat().st_size, (folder / theirs).stat().st_size
            print(f"{clip:12s} GIF at {colours:3d} colours: framlet {size / 1024:8.1f} KiB, "
                  f"gifsicle -O3 of it {o3 / 1024:8.1f} KiB")
            ratios[f"framlet / gifsicle -O3, {clip} at {colours} colours"] = size / o3
    return ratios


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
    fresh = "sh -c 'rm -rf v w && mkdir v w && cp distorted.gri d.gri'"
    commands = []
    for n in (1, 15, 100, 2048):
        # No shell: hyperfine gives the command no input and drops its output.
        commands.append((f"valdor {n}", f"{valdor} photo1 photo2 {n} v/f d"))
        commands.append((f"floor {n}", f"./floor {n}"))
    peers = [("xmorph 15", xmorph15), ("xmorph 100", "xargs -P 15 -d '\\n' -n 1 sh -c < calls")]
    medians = hyperfine(commands, work, runs, prepare=fresh, shell=False)
    medians.update(hyperfine(peers, work, runs, prepare=fresh))
    commands += peers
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
    # The same FLCs into files that do not exist yet: replacing an existing
    # file by a rename makes ext4 write the new one out at once (its
    # auto_da_alloc), which runs back to back also wait behind.
    fresh = [("framlet -z100, fresh file", f"{framlet} -q -z100 -o z.flc {small}"),
             ("framlet -z100 HD, fresh file", f"{framlet} -q -z100 -o zhd.flc {hd}")]
    medians.update(hyperfine(fresh, work, runs, prepare="rm -f z.flc zhd.flc"))
    commands += fresh
    rows = [(name, medians[name], None) for name, _ in commands]
    return rows, {
        "framlet -z100 / cat, 320 x 200": medians["framlet -z100"] / medians["cat"],
        "framlet -z100 / cat, 1280 x 720": medians["framlet -z100 HD"] / medians["cat HD"],
        "framlet -z100 into a fresh file / cat, 320 x 200":
            medians["framlet -z100, fresh file"] / medians["cat"],
        "framlet -z100 into a fresh file / cat, 1280 x 720":
            medians["framlet -z100 HD, fresh file"] / medians["cat HD"],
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


FULL_WIDTH, FULL_HEIGHT, FULL_FRAMES = 1920, 1080, 30

FULL_PHOTOS = """import sys
from PIL import Image
import skimage.data
w, h = int(sys.argv[1]), int(sys.argv[2])
for name, picture in (("a.png", skimage.data.astronaut()), ("b.png", skimage.data.coffee())):
    Image.fromarray(picture).resize((w, h), Image.LANCZOS).save(name)
"""

# Two remaps through maps made beforehand, the blend and the frame's TGA:
# the least a frame of any size costs with OpenCV's own kernels.
OPENCV_FLOOR = """import struct, sys, time
import cv2
import numpy as np
frames, runs = int(sys.argv[1]), int(sys.argv[2])
a = cv2.imread("a.png")  # BGR, as a TGA stores its pixels
b = cv2.imread("b.png")
h, w, _ = a.shape
ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
maps = []
for k in range(frames):
    t = 1 - k / (frames - 1)
    dx = (8 * np.sin(ys / 97 + xs / 151)).astype(np.float32)
    dy = (6 * np.cos(xs / 113 - ys / 89)).astype(np.float32)
    maps.append(((xs + (1 - t) * dx, ys + (1 - t) * dy), (xs - t * dx, ys - t * dy), t))
header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0x20)
times = []
for run in range(runs):
    start = time.perf_counter()
    for k, (ma, mb, t) in enumerate(maps):
        wa = cv2.remap(a, ma[0], ma[1], cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
        wb = cv2.remap(b, mb[0], mb[1], cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
        frame = cv2.addWeighted(wa, t, wb, 1 - t, 0)
        with open(f"o/f{k}.tga", "wb") as out:
            out.write(header)
            out.write(frame.tobytes())
    times.append(time.perf_counter() - start)
print(sorted(times)[len(times) // 2])
"""

REMAP_ONE_THREAD = """import time
import cv2
import numpy as np
cv2.setNumThreads(1)
w, h = %d, %d
image = np.random.default_rng(1).integers(0, 256, (h, w, 3), dtype=np.uint8)
ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
mx = xs + (8 * np.sin(ys / 97 + xs / 151)).astype(np.float32)
my = ys + (6 * np.cos(xs / 113 - ys / 89)).astype(np.float32)
times = []
for _ in range(21):
    start = time.perf_counter()
    cv2.remap(image, mx, my, cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    times.append(time.perf_counter() - start)
print(w * h / sorted(times)[10] / 1e6)
"""


def write_distorted_grid(path):
    """The lattice with every inner point moved (seeded), each grid its own way."""
    import random
    rng = random.Random(24)
    xs = [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 319]
    ys = [0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 199]
    data = b""
    for offset in (0, 320):
        for i in range(11):
            for j in range(11):
                x, y = xs[i], ys[j]
                if 0 < i < 10 and 0 < j < 10:
                    x += rng.randint(-14, 14)
                    y += rng.randint(-9, 9)
                data += struct.pack("<hh", x + offset, y)
    Path(path).write_bytes(data)


def bench_fullsize(build, runs, work):
    valdor = build / "bin" / "valdor"
    shutil.copytree(ROOT / "data" / "fnt", work / "fnt", dirs_exist_ok=True)
    (work / "photos.py").write_text(FULL_PHOTOS)
    subprocess.run(["/usr/bin/python3", "photos.py", str(FULL_WIDTH), str(FULL_HEIGHT)],
                   cwd=work, check=True)
    write_distorted_grid(work / "warp.gri")
    (work / "floor.py").write_text(OPENCV_FLOOR)
    (work / "v").mkdir()
    (work / "o").mkdir()
    command = (f"{valdor} a.png b.png {FULL_FRAMES} v/f warp </dev/null >/dev/null 2>&1")
    # One valdor run, then one run of the floor's loop, over and over: both
    # see the same machine, however busy it is.  valdor's time is its whole
    # process, PNG reading included; the floor's is its loop alone.
    import statistics
    import time
    subprocess.run(command, shell=True, cwd=work, check=True)  # warm the files
    valdor_times, floor_times = [], []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, shell=True, cwd=work, check=True)
        valdor_times.append(time.perf_counter() - start)
        floor_times.append(float(subprocess.run(
            ["/usr/bin/python3", "floor.py", str(FULL_FRAMES), "1"], cwd=work, check=True,
            capture_output=True, text=True).stdout))
    medians = {"valdor": statistics.median(valdor_times)}
    floor = statistics.median(floor_times)
    peak_hd = peak_rss_alone(command, work)
    peak_big = peak_rss_alone(f"{valdor} --size 4096x3072 a.png b.png {FULL_FRAMES} v/f warp "
                              "</dev/null >/dev/null 2>&1", work)
    remap = float(subprocess.run(["/usr/bin/python3", "-c",
                                  REMAP_ONE_THREAD % (FULL_WIDTH, FULL_HEIGHT)],
                                 check=True, capture_output=True, text=True).stdout)
    kernel = subprocess.run([str(build / "bench" / "bench_full_size"),
                             "--benchmark_filter=oneFrame/distorted$",
                             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only",
                             "--benchmark_format=json"],
                            check=True, capture_output=True, text=True).stdout
    medians_json = [b for b in json.loads(kernel)["benchmarks"] if b.get("aggregate_name") == "median"]
    kernel_rate = medians_json[0]["items_per_second"] / 1e6
    rows = [(f"valdor batch, {FULL_FRAMES} frames {FULL_WIDTH}x{FULL_HEIGHT}", medians["valdor"], None),
            ("OpenCV floor, its loop", floor, None)]
    print(f"valdor peak memory: {peak_hd:.1f} MB at {FULL_WIDTH}x{FULL_HEIGHT}, "
          f"{peak_big:.1f} MB at 4096x3072")
    print(f"one frame on one core: valdor {kernel_rate:.1f} Mpixel/s, "
          f"cv2.remap (one photograph) {remap:.1f} Mpixel/s")
    return rows, {"valdor / OpenCV floor": medians["valdor"] / floor,
                  "valdor kernel / cv2.remap, one thread": kernel_rate / remap}
# ---- quality table ---------------------------------------------------------

CLIP_SIZE = (320, 200)
CLIP_FRAMES = 100
CLIPS = ("morph", "pan", "testsrc2", "mandelbrot", "smptebars")

MAKE_CLIPS = r"""
import subprocess, sys
from pathlib import Path
import numpy as np
from PIL import Image
from skimage import data
root, valdor, fonts = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
W, H, N = 320, 200, 100
def fit(picture):
    return Image.fromarray(picture).resize((W, H), Image.LANCZOS)
morph = root / "morph"
morph.mkdir(parents=True)
# valdor takes the first stored row as the top: rows stored top first.
fit(data.astronaut()).save(morph / "p1.tga", orientation=1)
fit(data.coffee()).save(morph / "p2.tga", orientation=1)
subprocess.run(f"cp -r {fonts} fnt && {valdor} p1 p2 {N} f </dev/null >/dev/null 2>&1",
               shell=True, cwd=morph, check=True)
pan = root / "pan"
pan.mkdir()
rocket = data.rocket()
for k in range(N):
    x = round(k * (rocket.shape[1] - W) / (N - 1))
    y = round(k * (rocket.shape[0] - H) / (N - 1))
    # Rows top first, as the header says: ImageMagick reads them so whatever it says.
    Image.fromarray(np.ascontiguousarray(rocket[y:y + H, x:x + W])).save(pan / f"f{k}.tga",
                                                                      orientation=1)
for source in ("testsrc2", "mandelbrot", "smptebars"):
    folder = root / source
    folder.mkdir()
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"{source}=size={W}x{H}:rate=25",
                    "-frames:v", str(N), "-pix_fmt", "rgb24", str(folder / "g%d.png")], check=True)
    for k in range(N):
        png = folder / f"g{k + 1}.png"
        Image.open(png).convert("RGB").save(folder / f"f{k}.tga", orientation=1)
        png.unlink()
"""

# libimagequant through Pillow: one palette for all frames (the frames
# stacked into one picture), then each pixel to its nearest colour.
LIQ_GIF = r"""
import sys
import numpy as np
from PIL import Image
folder, k, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
frames = [np.asarray(Image.open(f"{folder}/f{i}.tga").convert("RGB")) for i in range(100)]
stack = np.concatenate(frames)
q = Image.fromarray(stack).quantize(k, method=Image.Quantize.LIBIMAGEQUANT,
                                    dither=Image.Dither.NONE)
palette = np.array(q.getpalette()[:3 * k], dtype=np.int32).reshape(-1, 3)
packed = (stack[..., 0].astype(np.int32) << 16) | (stack[..., 1].astype(np.int32) << 8) | stack[..., 2]
colours, inverse = np.unique(packed.ravel(), return_inverse=True)
rgb = np.stack([(colours >> 16) & 255, (colours >> 8) & 255, colours & 255], 1)
nearest = np.empty(len(colours), np.int64)
for s in range(0, len(colours), 16384):
    d = ((rgb[s:s + 16384, None, :] - palette[None]) ** 2).sum(2)
    nearest[s:s + 16384] = d.argmin(1)
indices = nearest[inverse].reshape(stack.shape[:2]).astype(np.uint8)
flat = palette.astype(np.uint8).ravel().tolist()
pictures = []
for i in range(len(frames)):
    p = Image.fromarray(indices[i * 200:(i + 1) * 200], "P")
    p.putpalette(flat)
    pictures.append(p)
pictures[0].save(out, save_all=True, append_images=pictures[1:], loop=0, duration=60,
                 optimize=False)
# Pillow merges a frame equal to the one before into its delay: the frames
# meant are kept beside the GIF for the measure.
with open(out + ".rgb", "wb") as raw:
    for i in range(len(frames)):
        raw.write(palette.astype(np.uint8)[indices[i * 200:(i + 1) * 200]].tobytes())
"""

MEASURE = r"""
import json, subprocess, sys
import numpy as np
from PIL import Image
from skimage.metrics import structural_similarity
folder, out = sys.argv[1], sys.argv[2]
source = np.stack([np.asarray(Image.open(f"{folder}/f{i}.tga").convert("RGB")) for i in range(100)])
if out.endswith(".rgb"):
    raw = open(out, "rb").read()
else:
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", out, "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True,
                         check=True).stdout
decoded = np.frombuffer(raw, np.uint8).reshape(-1, *source.shape[1:])[:len(source)]
assert len(decoded) == len(source), (out, len(decoded))
mse = ((decoded.astype(np.float64) - source) ** 2).reshape(len(source), -1).mean(1)
psnr = np.where(mse == 0, np.inf, 10 * np.log10(255.0 ** 2 / np.maximum(mse, 1e-12)))
ssim = [structural_similarity(decoded[i], source[i], channel_axis=2, data_range=255)
        for i in range(0, len(source), 5)]
exact = bool((mse == 0).all())
print(json.dumps({"mean": None if exact else float(np.mean(np.minimum(psnr, 99))),
                  "min": None if exact else float(psnr.min()), "ssim": float(np.mean(ssim))}))
"""


def quality_tools(framlet, k):
    """(name, command, output) of every tool, run in a clip's folder."""
    names = "f?.tga f??.tga"
    framlet_run = f"{framlet} -q -k{k} -o {{out}} {names}"
    palettegen = f"palettegen=max_colors={k}:reserve_transparent=0"
    ffmpeg = ("ffmpeg -v error -y -framerate 16 -i f%d.tga -filter_complex "
              f"'[0:v]{palettegen}[p];[0:v][p]paletteuse{{dither}}' {{out}}")
    gifs = " ".join(f"gifs/f{i}.gif" for i in range(CLIP_FRAMES))
    return [
        ("framlet", framlet_run.format(out="q.flc"), "q.flc"),
        ("--best", framlet_run.format(out="q_best.flc").replace(" -o", " --best -o"),
         "q_best.flc"),
        ("--best --dither=ordered",
         framlet_run.format(out="q_ord.flc").replace(" -o", " --best --dither=ordered -o"),
         "q_ord.flc"),
        ("--best --dither=fs",
         framlet_run.format(out="q_fs.flc").replace(" -o", " --best --dither=fs -o"), "q_fs.flc"),
        ("libimagequant", f"/usr/bin/python3 liq.py . {k} q_liq.gif", "q_liq.gif"),
        ("ffmpeg", ffmpeg.format(dither="=dither=none", out="q_ff.gif"), "q_ff.gif"),
        ("ffmpeg dither", ffmpeg.format(dither="", out="q_ffd.gif"), "q_ffd.gif"),
        ("gifsicle", f"gifsicle -O3 --colors {k} {gifs} > q_gs.gif", "q_gs.gif"),
        ("ImageMagick", f"/usr/bin/convert {names} +dither -colors {k} +map q_im.gif", "q_im.gif"),
    ]


def bench_quality(build, runs, work):
    framlet = build / "bin" / "framlet"
    clips = work / "clips"
    subprocess.run(["/usr/bin/python3", "-c", MAKE_CLIPS, str(clips), str(build / "bin" / "valdor"),
                    str(ROOT / "data" / "fnt")], check=True)
    (work / "liq.py").write_text(LIQ_GIF)
    rows = []
    for clip in CLIPS:
        folder = clips / clip
        shutil.copy(work / "liq.py", folder / "liq.py")
        # gifsicle reads GIFs only: each frame as ImageMagick's own GIF.
        (folder / "gifs").mkdir()
        convert_all([[f"f{i}.tga", "+dither", f"gifs/f{i}.gif"] for i in range(CLIP_FRAMES)], folder)
        for k in (256, 64):
            tools = quality_tools(framlet, k)
            medians = hyperfine([(name, command) for name, command, _ in tools], folder, runs)
            for name, _, out in tools:
                decoded = out + ".rgb" if (folder / (out + ".rgb")).exists() else out
                run = subprocess.run(
                    ["/usr/bin/python3", "-c", MEASURE, str(folder), str(folder / decoded)],
                    stdout=subprocess.PIPE, text=True)
                # One tool's failure is shown in its row, not the end of the table.
                measured = (json.loads(run.stdout) if run.returncode == 0
                            else {"mean": float("nan"), "min": float("nan"), "ssim": float("nan")})
                rows.append({"clip": clip, "k": k, "tool": name, "time": medians[name],
                             "size": (folder / out).stat().st_size, **measured})
    return rows


def print_quality(rows):
    def db(value):
        return "  exact" if value is None else f"{value:7.2f}"
    print(f"| clip | K | tool | mean PSNR dB | min PSNR dB | SSIM | KiB | ms |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    for r in rows:
        print(f"| {r['clip']} | {r['k']} | {r['tool']} | {db(r['mean'])} | {db(r['min'])} | "
              f"{r['ssim']:.4f} | {r['size'] / 1024:.0f} | {r['time'] * 1000:.0f} |")
    # Over the clips that no tool reproduces exactly, so every tool's mean
    # is over the same clips.
    inexact = [c for c in CLIPS if all(r["mean"] is not None for r in rows if r["clip"] == c)]
    for k in (256, 64):
        means = {}
        for r in rows:
            if r["k"] == k and r["clip"] in inexact:
                means.setdefault(r["tool"], []).append(r["mean"])
        print(f"mean PSNR over {', '.join(inexact)}, K {k}: " +
              ", ".join(f"{tool} {sum(v) / len(v):.2f}" for tool, v in means.items()))
    print_quality_pivots(rows)
    morph = {r["tool"]: r["time"] for r in rows if r["clip"] == "morph" and r["k"] == 256}
    print(f"ratio ffmpeg / framlet --best, morph at 256: {morph['ffmpeg'] / morph['--best']:.1f}x")


def print_quality_pivots(rows):
    """The same rows as four tables, a column per tool: what the README shows."""
    tools = list(dict.fromkeys(r["tool"] for r in rows))
    cells = {(r["clip"], r["k"], r["tool"]): r for r in rows}
    shown = {
        "mean PSNR dB (lowest frame)": lambda r: "exact" if r["mean"] is None
        else f"{r['mean']:.2f} ({r['min']:.1f})",
        "SSIM": lambda r: f"{r['ssim']:.4f}",
        "size KiB": lambda r: f"{r['size'] / 1024:.0f}",
        "time ms": lambda r: f"{r['time'] * 1000:.0f}",
    }
    for title, show in shown.items():
        print(f"\n{title}\n")
        print("| clip | K | " + " | ".join(tools) + " |")
        print("|---|---|" + "---:|" * len(tools))
        for clip in dict.fromkeys(r["clip"] for r in rows):
            for k in (256, 64):
                print(f"| {clip} | {k} | " +
                      " | ".join(show(cells[(clip, k, t)]) for t in tools) + " |")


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
    parser.add_argument("--only", choices=["morph", "frames", "flc", "gif", "gifsize", "hd", "gifk", "many", "list",
                                           "distorted", "sampled", "fullsize",
                                           "quality"])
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
        if args.only in (None, "flc", "gif", "gifsize", "hd", "gifk", "list"):
            names, gifs = prepare_frames(build, job)
        if args.only in (None, "flc"):
            rows, ratios = bench_flc(build, args.runs, job, names, gifs)
            report(rows, ratios, show_peak, "framlet")
        if args.only in (None, "gif"):
            rows, ratios = bench_gif(build, args.runs, job, names, gifs)
            report(rows, ratios, lambda size: f"size {size / 1024:8.1f} KiB", "framlet gif")
        if args.only in (None, "gifsize"):
            for name, ratio in bench_gif_size(build, job, names).items():
                print(f"ratio {name}: {ratio:.3f}x")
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
        if args.only in (None, "fullsize"):
            full_dir = work / "fullsize"
            full_dir.mkdir()
            print_rows(*bench_fullsize(build, args.runs, full_dir))
        if args.only in (None, "quality"):
            quality_dir = work / "quality"
            quality_dir.mkdir()
            print_quality(bench_quality(build, max(1, min(args.runs, 3)), quality_dir))

if __name__ == "__main__":
    main()
