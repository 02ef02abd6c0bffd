#!/usr/bin/python3
"""Fails when a code folder includes a folder that is not below it.

Every folder has a rank inside its program; a source may include headers of
its own folder, of lower-ranked folders of the same program, and of
platform/, which is below everything.  The three programs share no code.
Tests, benchmarks and fuzz targets sit outside the layers and are not read.

    check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

# (program, rank) of each code folder; a new folder must be placed here.
LAYERS = {
    "platform": ("", 0),
    "valdor/engine": ("valdor", 1),
    "valdor/shell": ("valdor", 2),
    "valdor/app": ("valdor", 3),
    "meshswap": ("meshswap", 1),
    "framlet/core": ("framlet", 1),
    "framlet/imaging": ("framlet", 2),
    "framlet/writers": ("framlet", 3),
    "framlet/app": ("framlet", 4),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    folder = os.path.dirname(path)
    return folder if folder in LAYERS else None


def may_include(source, target):
    if source == target or target == "platform":
        return True
    program, rank = LAYERS[source]
    target_program, target_rank = LAYERS[target]
    return program == target_program and target_rank < rank


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    faults = []
    for folder in LAYERS:
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = folder_of(header)
                if target is None:
                    if "/" in header and header.split("/")[0] in ("valdor", "framlet", "meshswap", "platform"):
                        faults.append("%s/%s includes %s, which is in no known folder" % (folder, name, header))
                    continue
                if not may_include(folder, target):
                    faults.append("%s/%s includes %s: %s is not below %s" % (folder, name, header, target, folder))
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) against the layers" % len(faults))
        return 1
    print("every include goes to the same folder or a folder below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
