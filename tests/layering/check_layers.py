#!/usr/bin/python3
"""Fails when a code folder includes or links a folder that is not below it.

Every folder has a rank inside its program; a source may include headers of
its own folder, of lower-ranked folders of the same program, and of
platform/, which is below everything.  The three programs share no code.

Includes are read in both forms, "quoted" and <angled>, and relative ones
("../shell/x.h") are resolved from the including file.  Every folder under
the programs that holds code must be placed in LAYERS: one it does not know
fails the check, so a new folder cannot slip past it.  The CMake link lists
are held to the same order: a folder's library links only libraries of its
own program below it (and platform's and system libraries), and the tests
of a folder link nothing above that folder.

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
# The top folders whose code the layers cover, every subfolder included.
PROGRAM_ROOTS = ("platform", "valdor", "framlet", "meshswap")
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
FOLDER_LIBRARY = re.compile(r"suite_folder_library\(\s*(\w+)([^)]*)\)", re.S)
FOLDER_TESTS = re.compile(r"suite_folder_tests\(\s*([\w/]+)\s+(\w+)([^)]*)\)", re.S)


def code_folders(root):
    """Every folder under the program roots that holds a .h or .cpp file."""
    found = []
    for top in PROGRAM_ROOTS:
        for directory, subfolders, names in os.walk(os.path.join(root, top)):
            subfolders.sort()
            if any(name.endswith((".h", ".cpp")) for name in names):
                found.append(os.path.relpath(directory, root).replace(os.sep, "/"))
    return found


def target_folder(root, folder, header, quoted):
    """The code folder a header lies in, "" for one outside the programs
    (a system or test header), None for one inside them but in no layer."""
    candidates = []
    if quoted and not header.startswith("/"):
        candidates.append(os.path.normpath(os.path.join(folder, header)).replace(os.sep, "/"))
    candidates.append(os.path.normpath(header).replace(os.sep, "/"))
    for path in candidates:
        if not os.path.isfile(os.path.join(root, path)):
            continue
        directory = os.path.dirname(path)
        if directory in LAYERS:
            return directory
        if directory.split("/")[0] in PROGRAM_ROOTS:
            return None
    first = header.split("/")[0]
    if "/" in header and first in PROGRAM_ROOTS:
        return None  # names a program folder but no file there
    return ""


def may_use(source, target):
    if source == target or target == "platform":
        return True
    program, rank = LAYERS[source]
    target_program, target_rank = LAYERS[target]
    return program == target_program and target_rank < rank


def include_faults(root):
    faults = []
    for folder in code_folders(root):
        if folder not in LAYERS:
            faults.append("%s holds code but is in no layer: place it in LAYERS" % folder)
            continue
        directory = os.path.join(root, folder)
        for name in sorted(os.listdir(directory)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                text = f.read()
            for quoted, angled in INCLUDE.findall(text):
                header = quoted or angled
                target = target_folder(root, folder, header, bool(quoted))
                if target is None:
                    faults.append("%s/%s includes %s, which is in no known folder" % (folder, name, header))
                elif target and not may_use(folder, target):
                    faults.append("%s/%s includes %s: %s is not below %s" % (folder, name, header, target, folder))
    return faults


def read(path):
    with open(path, encoding="utf-8") as f:
        return re.sub(r"#[^\n]*", "", f.read())


def link_words(arguments):
    words = arguments.split()
    if "LINKS" not in words:
        return []
    links = []
    for word in words[words.index("LINKS") + 1:]:
        if word.isupper() and "::" not in word:
            break  # the next keyword of the call
        links.append(word)
    return links


def link_faults(root):
    libraries = {}  # library name -> folder
    declared = []
    for folder in LAYERS:
        path = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(path):
            continue
        for name, arguments in FOLDER_LIBRARY.findall(read(path)):
            libraries[name] = folder
            declared.append((folder, name, link_words(arguments)))
    faults = []

    def check(what, folder, links):
        for link in links:
            target = libraries.get(link)
            if target is None:
                continue  # a system library, a test library or a variable
            if not may_use(folder, target):
                faults.append("%s links %s: %s is not below %s" % (what, link, target, folder))

    for folder, name, links in declared:
        check("library %s (%s)" % (name, folder), folder, links)
    tests = os.path.join(root, "tests", "CMakeLists.txt")
    if os.path.isfile(tests):
        for folder, name, links in FOLDER_TESTS.findall(read(tests)):
            if folder not in LAYERS:
                continue
            check("tests of %s" % folder, folder, links.split())
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    faults = include_faults(root) + link_faults(root)
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) or link(s) against the layers" % len(faults))
        return 1
    print("every include and link goes to the same folder or a folder below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
