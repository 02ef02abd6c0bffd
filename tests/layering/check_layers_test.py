#!/usr/bin/python3
"""Each hole the layering check must not have, as a tiny tree of its own."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

# (what the case shows, files of the tree, whether the check must fail)
CASES = [
    ("a quoted include going down passes",
     {"valdor/shell/a.cpp": '#include "valdor/engine/b.h"\n', "valdor/engine/b.h": ""}, False),
    ("a quoted include going up fails",
     {"valdor/engine/a.cpp": '#include "valdor/shell/b.h"\n', "valdor/shell/b.h": ""}, True),
    ("an angled include going up fails",
     {"valdor/engine/a.cpp": "#include <valdor/shell/b.h>\n", "valdor/shell/b.h": ""}, True),
    ("a relative include going up fails",
     {"valdor/engine/a.cpp": '#include "../shell/b.h"\n', "valdor/shell/b.h": ""}, True),
    ("a relative include of the same folder passes",
     {"valdor/engine/a.cpp": '#include "b.h"\n', "valdor/engine/b.h": ""}, False),
    ("another program's folder fails",
     {"framlet/app/a.cpp": '#include "valdor/engine/b.h"\n', "valdor/engine/b.h": ""}, True),
    ("a system header passes",
     {"valdor/engine/a.cpp": "#include <vector>\n#include <SDL.h>\n"}, False),
    ("a folder in no layer fails",
     {"valdor/extras/a.cpp": "int x;\n"}, True),
    ("a subfolder of a known folder fails",
     {"valdor/engine/deep/a.cpp": "int x;\n"}, True),
    ("a library linking upwards fails",
     {"valdor/engine/CMakeLists.txt": "suite_folder_library(valdor_engine LINKS valdor_shell platform)\n",
      "valdor/shell/CMakeLists.txt": "suite_folder_library(valdor_shell LINKS valdor_engine platform)\n",
      "platform/CMakeLists.txt": "suite_folder_library(platform)\n"}, True),
    ("libraries linking downwards and system libraries pass",
     {"valdor/engine/CMakeLists.txt": "suite_folder_library(valdor_engine LINKS platform Threads::Threads)\n",
      "valdor/shell/CMakeLists.txt": "suite_folder_library(valdor_shell LINKS valdor_engine platform)\n",
      "platform/CMakeLists.txt": "suite_folder_library(platform)\n"}, False),
    ("tests linking a folder above theirs fail",
     {"framlet/imaging/CMakeLists.txt": "suite_folder_library(framlet_imaging LINKS platform)\n",
      "framlet/app/CMakeLists.txt": "suite_folder_library(framlet_app PROGRAM framlet LINKS framlet_imaging)\n",
      "tests/CMakeLists.txt": "suite_folder_tests(framlet/imaging framlet_imaging framlet_imaging framlet_app)\n"},
     True),
]


def run_case(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def main():
    failed = 0
    for what, files, must_fail in CASES:
        result = run_case(files)
        if (result.returncode != 0) != must_fail:
            failed += 1
            print("FAILED: %s\n%s" % (what, result.stdout))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
