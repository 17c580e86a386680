#!/usr/bin/python3
"""Writes the open-source notices text the notices sheet shows, from the Debian copyright files of the
libraries the program links and the licences of the fonts it embeds.

Usage: make_notices.py OUTPUT FONTS_FOLDER

Each library is found by its file through dpkg; packages whose copyright files are the same share one
group. A group is a line of 80 "=", a line naming its packages as "name version — licence" joined by ", ",
then the licence texts. The embedded fonts come last, each group opening with "Embedded in " and the
component. The output is rewritten only when it changes.
"""
import os
import re
import subprocess
import sys

# The files of what the program links, as dpkg knows them.
LINKED = ["libimgui.a", "libstb.so.0", "libglfw.so.3", "libfmt.so.*", "libpng16.so.16", "libjpeg.so.62",
          "libz.so.1", "libvterm.so.0", "libsecret-1.so.0", "libicuuc.so.*", "libgio-2.0.so.0", "libEGL.so.1", "libOpenGL.so.0",
          "libGLdispatch.so.0", "libstdc++.so.6", "libgcc_s.so.1"]

# The fonts compiled into the components: component, then (package, licence file beside the fonts).
EMBEDDED = [
    ("tarnel_fe 0.1.0 (TN Sans, TN Sans Numeric, TN Sans Ident, TN Mono, TN Symbols)",
     [("fonts-inter", "OFL-Inter.txt"), ("fonts-jetbrains-mono", "LICENSE-JetBrainsMono.txt"),
      ("fonts-stix", "OFL-STIX.txt"), ("fonts-noto-core", "OFL-Noto.txt"), ("fonts-noto-mono", "OFL-Noto.txt"),
      ("fonts-dejavu-core", "LICENSE-DejaVu.txt")]),
    ("ombric_sketch 0.1.0 (Inter-Subset, the sketch text font)", [("fonts-inter", "OFL.txt")]),
]

SEPARATOR = "=" * 80
FIRST_LINE = ("OMBRIC includes the outside software listed below, grouped by the packages that share their "
              "licence texts; material embedded in OMBRIC's own components (its fonts) follows with its licence.")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def package_of(name):
    """The architecture's package holding a library file, or None."""
    try:
        out = run("dpkg", "-S", "*/" + name)
    except subprocess.CalledProcessError:
        return None
    arch = run("dpkg", "--print-architecture").strip()
    for line in out.splitlines():
        pkg, _, path = line.partition(": ")
        if "/gdb/" in path or "/lib32/" in path or not pkg.endswith(":" + arch):
            continue
        return pkg.split(":")[0]
    return None


def version_of(pkg):
    return run("dpkg-query", "-W", "-f", "${Version}", pkg).strip()


def licence_of(text):
    """The licence of a machine-readable copyright file: of its "Files: *" paragraph, else its header."""
    paragraphs = re.split(r"\n\s*\n", text)
    for para in paragraphs:
        if re.search(r"^Files:\s*\*\s*$", para, re.M):
            m = re.search(r"^License:\s*(.+)$", para, re.M)
            if m:
                return m.group(1).strip()
    m = re.search(r"^License:\s*(.+)$", paragraphs[0], re.M) if paragraphs else None
    return m.group(1).strip() if m else "see the text below"


def group(heads, texts):
    return [SEPARATOR] + heads + [""] + [t.rstrip("\n") for t in texts]


def main():
    output, fonts = sys.argv[1], sys.argv[2]
    packages = []
    for name in LINKED:
        pkg = package_of(name)
        if pkg and pkg not in packages:
            packages.append(pkg)
    groups = {}
    for pkg in packages:
        path = "/usr/share/doc/%s/copyright" % pkg
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        groups.setdefault(text, []).append("%s %s \u2014 %s" % (pkg, version_of(pkg), licence_of(text)))
    lines = [FIRST_LINE]
    for text, names in groups.items():
        lines += group([", ".join(names)], [text])
    for component, sources in EMBEDDED:
        files = {}
        for pkg, licence in sources:
            with open(os.path.join(fonts, licence), encoding="utf-8") as f:
                text = f.read()
            try:
                version = version_of(pkg)
            except (subprocess.CalledProcessError, FileNotFoundError):
                version = "(not installed)"
            files.setdefault(text, []).append("%s %s \u2014 %s" % (pkg, version, licence_of(text)))
        for text, names in files.items():
            lines += group(["Embedded in " + component, ", ".join(names)], [text])
    body = "\n".join(lines) + "\n"
    old = None
    if os.path.exists(output):
        with open(output, encoding="utf-8") as f:
            old = f.read()
    if old != body:
        with open(output, "w", encoding="utf-8") as f:
            f.write(body)


if __name__ == "__main__":
    main()
