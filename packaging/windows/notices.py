#!/usr/bin/env python3
# Writes THIRD-PARTY-NOTICES.txt for the Windows package: for each library that ships beside the
# program (Qt's qtbase with the third-party code built into its DLLs, GCC's C++ and runtime
# libraries, winpthreads) what it is, its licence text and where its source is.
#   notices.py OUT QT_SOURCE_TARBALL QT_DEBIAN_VERSION GCC_VERSION MINGW_VERSION
# The licence texts come from Qt's source (its LICENSES folder and each component's
# qt_attribution.json) and from Debian's copyright files of the MinGW-w64 packages.
import json
import re
import sys
import tarfile

# The qt_attribution.json files of the code in the DLLs the package ships (Core, Gui, Widgets,
# PrintSupport and the windows platform plugin); those for other systems or modules are left
# out (Vulkan, OpenGL, X11, Android, D-Bus, networking, forkfd, ARM's pixman, the test library).
QT_PARTS = [
    "src/3rdparty/blake2", "src/3rdparty/double-conversion", "src/3rdparty/easing",
    "src/3rdparty/freetype", "src/3rdparty/harfbuzz-ng", "src/3rdparty/icc",
    "src/3rdparty/libjpeg", "src/3rdparty/libpng", "src/3rdparty/md4", "src/3rdparty/md4c",
    "src/3rdparty/md5", "src/3rdparty/pcre2", "src/3rdparty/rfc6234", "src/3rdparty/sha1",
    "src/3rdparty/sha3", "src/3rdparty/tinycbor", "src/3rdparty/zlib", "src/corelib/kernel",
    "src/corelib/text", "src/corelib/tools", "src/gui/painting", "src/gui/text",
]

GCC_COPYRIGHT = "/usr/share/doc/gcc-mingw-w64-base/copyright"
MINGW_COPYRIGHT = "/usr/share/doc/mingw-w64-common/copyright"
GPL3 = "/usr/share/common-licenses/GPL-3"
BSD = "/usr/share/common-licenses/BSD"
RULE = "=" * 78


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def normpath(path):
    parts = []
    for part in path.split("/"):
        if part == "..":
            parts.pop()
        elif part not in ("", "."):
            parts.append(part)
    return "/".join(parts)


def qt_members(tarball):
    with tarfile.open(tarball) as tar:
        root = tar.getmembers()[0].name.split("/")[0]
        wanted = {f"{root}/{part}/qt_attribution.json" for part in QT_PARTS}
        wanted |= {f"{root}/LICENSES/LGPL-3.0-only.txt", f"{root}/LICENSES/GPL-3.0-only.txt"}
        files = {}
        for member in tar:
            if member.name in wanted:
                files[member.name] = tar.extractfile(member).read().decode("utf-8")
        attributions = []
        licence_files = set()
        for part in QT_PARTS:
            text = files.get(f"{root}/{part}/qt_attribution.json")
            if text is None:
                sys.exit(f"notices.py: no qt_attribution.json in {part}")
            entries = json.loads(text, strict=False)
            for entry in entries if isinstance(entries, list) else [entries]:
                names = entry.get("LicenseFiles") or [entry.get("LicenseFile")]
                entry["_files"] = [normpath(f"{root}/{part}/{n}") for n in names if n]
                licence_files.update(entry["_files"])
                attributions.append(entry)
        tar.members = []
    with tarfile.open(tarball) as tar:
        for member in tar:
            if member.name in licence_files:
                files[member.name] = tar.extractfile(member).read().decode("utf-8", "replace")
    return root, files, attributions


def gcc_exception():
    text = read(GCC_COPYRIGHT)
    start = text.index("GCC RUNTIME LIBRARY EXCEPTION")
    end = text.index("requirements of the license of GCC.", start) + len("requirements of the license of GCC.")
    return text[start:end]


def winpthreads():
    # The DEP-5 paragraphs of winpthreads' own files, and the licences they name.
    paragraphs = read(MINGW_COPYRIGHT).split("\n\n")
    kept, licences = [], set()
    for paragraph in paragraphs:
        files = re.match(r"Files:(.*?)\n(?=\S)", paragraph, re.S)
        if files and "winpthreads/" in files.group(1) and "tests_pthread" not in files.group(1):
            kept.append(paragraph)
            licences.add(re.search(r"^License: (\S+)", paragraph, re.M).group(1))
    found = set()
    for paragraph in paragraphs:
        head = re.match(r"License: (\S+)\n", paragraph)
        if head and head.group(1) in licences and not paragraph.startswith("Files:"):
            kept.append(paragraph)
            found.add(head.group(1))
    # Debian's copyright file refers to the common licence for the Regents' BSD terms.
    if "BSD-3-clause" in licences - found:
        kept.append("License: BSD-3-clause\n" + read(BSD))
        found.add("BSD-3-clause")
    if licences - found - {"public-domain"} - {l for l in licences if l.endswith("Lockless")}:
        sys.exit(f"notices.py: no text for winpthreads' {sorted(licences - found)}")
    return "\n\n".join(kept)


def main():
    out, tarball, qt_version, gcc_version, mingw_version = sys.argv[1:6]
    root, files, attributions = qt_members(tarball)
    upstream = qt_version.split("+")[0]
    text = [
        "THIRD-PARTY NOTICES",
        "",
        "Torvidane for Windows ships these libraries beside torvidane.exe, each under its own",
        "licence (given in full below). Torvidane's own licence is in LICENSE.txt.",
        "",
        f"1. Qt {upstream} (qtbase): Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6PrintSupport.dll",
        "   and plugins\\platforms\\qwindows.dll, plugins\\styles\\qwindowsvistastyle.dll.",
        "   Copyright (C) The Qt Company Ltd. and other contributors.",
        "   Licence: GNU Lesser General Public License version 3 (LGPL-3.0-only), section A",
        "   below; the GNU GPL version 3 it builds on is section B. Built unchanged from",
        f"   Debian's source package qt6-base {qt_version} (Qt's source with Debian's",
        "   patches) as shared libraries, which you may replace with your own build.",
        "   Source: https://sources.debian.org/src/qt6-base/" + qt_version + "/",
        f"   (or `apt-get source qt6-base={qt_version}` on Debian 12), and Qt's own release:",
        f"   https://download.qt.io/archive/qt/{upstream.rsplit('.', 1)[0]}/{upstream}/submodules/",
        "   How it was configured is in the program's build script (scripts/windows).",
        "   The Qt DLLs contain third-party code of their own, each listed in section C with",
        "   its licence.",
        "",
        "2. libstdc++-6.dll and libgcc_s_seh-1.dll: the GNU C++ library and GCC's runtime",
        f"   library, from GCC {gcc_version} (Debian's gcc-mingw-w64).",
        "   Copyright (C) Free Software Foundation, Inc. Licence: GNU General Public License",
        "   version 3 with the GCC Runtime Library Exception, version 3.1 (section D; the GPL is",
        "   section B).",
        f"   Source: https://sources.debian.org/src/gcc-mingw-w64/{gcc_version}/",
        "",
        f"3. libwinpthread-1.dll: winpthreads from mingw-w64 {mingw_version} (Debian's mingw-w64).",
        "   Copyright (C) 2011-2016 mingw-w64 project and others. Licence: MIT (expat) and",
        "   BSD-style terms (section E).",
        f"   Source: https://sources.debian.org/src/mingw-w64/{mingw_version}/",
        "",
    ]
    sections = [
        ("GNU LESSER GENERAL PUBLIC LICENSE, VERSION 3 (Qt)",
         files[f"{root}/LICENSES/LGPL-3.0-only.txt"]),
        ("GNU GENERAL PUBLIC LICENSE, VERSION 3 (Qt, libstdc++, libgcc)", read(GPL3)),
    ]
    third = []
    for entry in attributions:
        head = [entry.get("Name", entry.get("Id", "")) +
                (f", version {entry['Version']}" if entry.get("Version") else ""),
                "Copyright: " + " ".join(entry.get("Copyright", "").split()),
                "Licence: " + entry.get("License", "") +
                (f" ({entry['LicenseId']})" if entry.get("LicenseId") else "")]
        if entry.get("Homepage"):
            head.append("Home: " + entry["Homepage"])
        missing = [name for name in entry["_files"] if name not in files]
        if missing:
            sys.exit(f"notices.py: {entry.get('Id')}: no licence file {missing[0]}")
        body = "\n\n".join(files[name].strip() for name in entry["_files"])
        third.append("\n".join(head) + "\n\n" + body)
    sections.append(("THIRD-PARTY CODE IN THE QT DLLs", ("\n\n" + "-" * 78 + "\n\n").join(third)))
    sections.append(("GCC RUNTIME LIBRARY EXCEPTION, VERSION 3.1 (libstdc++, libgcc)",
                     gcc_exception()))
    sections.append(("WINPTHREADS (libwinpthread-1.dll), from Debian's copyright file",
                     winpthreads()))
    # The letters the list above refers to: A LGPL, B GPL, C third-party, D exception,
    # E winpthreads.
    for letter, (title, body) in zip("ABCDE", sections):
        text += [RULE, f"{letter}. {title}", RULE, "", body.strip(), ""]
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    main()
