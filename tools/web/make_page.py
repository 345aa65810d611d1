#!/usr/bin/env python3
"""Makes the web page and its zip from the web build.

   make_page.py BUILD REPO PREFIX OUT ZIP

BUILD holds brimzo.js, brimzo.wasm and brimzo.data (the game linked by Emscripten) and
LIBRARIES.txt (what the libraries were built from, and how); PREFIX the libraries' licences. OUT becomes the page: index.html at its root, every path
relative, and the code, data, style and icons named by their content's hash, so that a browser's
cache never mixes two builds. Beside it: the web app manifest (hashed too) and the service
worker sw.js (its name fixed, as a browser looks for it), which holds the list of the files the
game needs to start and a cache name made of their hashes. ZIP is OUT zipped, as a static game
host takes it. No precompressed copies are made: the host compresses what it serves.
"""
import hashlib
import json
import os
import re
import shutil
import sys
import zipfile

build, repo, prefix, out, zip_path = sys.argv[1:6]
page_src = os.path.join(repo, "tools", "web", "page")


def hashed(src, name):
    """Copies src into OUT as name-HASH.ext and returns that name."""
    with open(src, "rb") as f:
        return hashed_bytes(f.read(), name)


def hashed_bytes(data, name):
    stem, ext = os.path.splitext(name)
    target = f"{stem}.{hashlib.sha256(data).hexdigest()[:16]}{ext}"
    with open(os.path.join(out, target), "wb") as f:
        f.write(data)
    return target


shutil.rmtree(out, ignore_errors=True)
os.makedirs(os.path.join(out, "licences"))
files = {name: hashed(os.path.join(build, name), name)
         for name in ("brimzo.js", "brimzo.wasm", "brimzo.data")}
icons = {size: hashed(os.path.join(repo, "packaging", "icons", f"brimzo-{size}.png"),
                      f"brimzo-{size}.png") for size in (48, 64, 128, 256)}
style = hashed(os.path.join(page_src, "page.css"), "page.css")
script = hashed(os.path.join(page_src, "page.js"), "page.js")


def css_colour(selector, prop):
    """The colour page.css gives `prop` in its first rule for `selector`."""
    with open(os.path.join(page_src, "page.css"), encoding="utf-8") as f:
        css = f.read()
    for head, body in re.findall(r"([^{}]+)\{([^}]*)\}", css):
        if selector in [s.strip() for s in head.split(",")]:
            m = re.search(rf"(?:^|[;\s]){prop}\s*:\s*(#[0-9a-fA-F]{{3,6}})", body)
            if m:
                return m.group(1)
    raise SystemExit(f"make_page.py: page.css gives {selector} no {prop} colour")


# The manifest: what a browser needs to install the page as an app. Its paths are relative to it,
# so the page works from any folder of a host.
background = css_colour("body", "background")
manifest = hashed_bytes(json.dumps({
    "id": "./",
    "name": "Brimzo",
    "short_name": "Brimzo",
    "lang": "fr",
    "start_url": "./",
    "scope": "./",
    "display": "standalone",
    "orientation": "landscape",
    "background_color": background,
    "theme_color": background,
    "icons": [{"src": icons[size], "sizes": f"{size}x{size}", "type": "image/png"}
              for size in (48, 64, 128, 256)],
}, indent=2).encode() + b"\n", "brimzo.webmanifest")

with open(os.path.join(page_src, "index.html"), encoding="utf-8") as f:
    html = f.read()
for key, value in {"@FILES@": json.dumps(files, sort_keys=True), "@STYLE@": style,
                   "@PAGE_JS@": script, "@ICON_64@": icons[64], "@MANIFEST@": manifest,
                   "@THEME@": background}.items():
    assert key in html, key
    html = html.replace(key, value)
with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
    f.write(html)

# The service worker: the files the game needs to start, and a cache name made of every byte of
# them and of the worker, so that a changed file makes a new cache and a byte-different sw.js,
# which the browser then installs. The names that index.html holds let the worker check that the
# index.html it caches is this build's.
# The larger icons (for an installed game's launcher) are cached when the browser first asks for
# them: a first visit downloads no more than the page names.
start_files = sorted([*files.values(), style, script, manifest, icons[64]])
later_files = sorted(icons[size] for size in icons if size != 64)
with open(os.path.join(page_src, "sw.js"), encoding="utf-8") as f:
    worker = f.read()
build_id = hashlib.sha256()
for name in ["index.html", *start_files, *later_files]:
    with open(os.path.join(out, name), "rb") as f:
        build_id.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
build_id.update(worker.encode())
for key, value in {"@BUILD@": json.dumps(build_id.hexdigest()[:16]),
                   "@FILES@": json.dumps(start_files, indent=2),
                   "@LATER@": json.dumps(later_files, indent=2),
                   "@NAMED@": json.dumps(sorted([*files.values(), style, script, manifest]))}.items():
    assert key in worker, key
    worker = worker.replace(key, value)
with open(os.path.join(out, "sw.js"), "w", encoding="utf-8") as f:
    f.write(worker)

licences = os.path.join(out, "licences")
for name in sorted(os.listdir(os.path.join(prefix, "licences"))):
    shutil.copy(os.path.join(prefix, "licences", name), licences)
shutil.copy(os.path.join(build, "LIBRARIES.txt"), licences)
shutil.copy(os.path.join(repo, "LICENSE"), os.path.join(licences, "Brimzo.txt"))
shutil.copy(os.path.join(repo, "data", "FONT-LICENSE.txt"), os.path.join(licences, "font.txt"))

# The zip: fixed dates and order, so that one build gives the same bytes.
with zipfile.ZipFile(zip_path + ".new", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for root, _, names in sorted(os.walk(out)):
        for name in sorted(names):
            path = os.path.join(root, name)
            info = zipfile.ZipInfo(os.path.relpath(path, out), date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read())
os.replace(zip_path + ".new", zip_path)
print(f"make_page.py: {zip_path} ({os.path.getsize(zip_path)} bytes)")
