"""Reads the web page's canvas for the browser tests, with the readers of the real-window test
(tests/support/game_window.py) and the greedy player of tools/screenshots.py: which of our
full-window pictures is shown, what lies on each cell and in the preview, which move to play.

    /usr/bin/python3 tests/web/screen.py SOURCE_DIR

One JSON request a line on stdin, one JSON answer a line on stdout. Pictures are PNG files of
the canvas's own 800 x 600 pixels. Needs python3-pil."""

import json
import os
import random
import sys

SOURCE = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from PIL import Image, ImageChops, ImageDraw  # noqa: E402
from game_window import (CELLS, CURSOR, INNER, SPRITE, Failure, Pictures, cell_centre, cell_pos,  # noqa: E402
                         neighbours, preview_pos, reachable, shown_picture)
from screenshots import Player, shows  # noqa: E402

DATA = os.path.join(SOURCE, "data")
pictures = Pictures(DATA)
near = neighbours(DATA)
player = Player(near)


def shot(request, key="png"):
    return Image.open(request[key]).convert("RGB")


def picture(request):
    """Which of `names` the canvas shows outside the cursor at `pointer`."""
    name, mean, largest = shown_picture(shot(request), pictures, request["names"], tuple(request["pointer"]))
    return {"shown": name, "mean": mean, "largest": largest}


exact = {}


def read_piece(image, pos):
    """What Pictures.read_piece reads at pos, found at once when the patch is exactly one of
    its candidates (the page draws our pictures unchanged), else by its closest match."""
    if pos not in exact:
        exact[pos] = {patch.tobytes(): (colour, frame) for colour, frame, patch in pictures.candidates(pos)}
    x, y = pos
    found = exact[pos].get(image.crop((x, y, x + SPRITE, y + SPRITE)).crop(INNER).tobytes())
    return found if found else pictures.read_piece(image, pos)


def read_board(image):
    """game_window.read_board with the reader above."""
    cells = [read_piece(image, cell_pos(i))[0] for i in range(CELLS)]
    preview = []
    for k in range(4):
        colour, frame = read_piece(image, preview_pos(k))
        if colour < 0 or frame != 0:
            raise Failure("preview %d shows colour %d frame %d" % (k, colour, frame))
        preview.append(colour)
    return cells, preview


def board(request):
    try:
        cells, preview = read_board(shot(request))
    except Failure as e:  # a piece between two frames of its animation, or the cursor over it
        return {"error": str(e)}
    return {"cells": cells, "preview": preview}


def moves(cells):
    free = {i for i in range(CELLS) if cells[i] < 0}
    return [(p, t) for p in range(CELLS) if cells[p] >= 0 for t in sorted(reachable(p, free, near))]


def steps(cells, piece, target):
    """How many cells the piece crosses on a shortest way through free cells to `target`."""
    seen, todo, n = {piece}, [piece], 0
    while todo:
        n += 1
        following = []
        for cell in todo:
            for m in near[cell]:
                if m not in seen and cells[m] < 0:
                    if m == target:
                        return n
                    seen.add(m)
                    following.append(m)
        todo = following
    return None


def first_move(request):
    """A move of several steps where there is one, chosen as the real-window test does."""
    cells = request["cells"]
    found = moves(cells)
    if not found:
        return {"move": None}
    far = [(p, t) for p, t in found if t not in near[p]]
    p, t = random.Random(len(found)).choice(far or found)
    return {"move": (p, t), "steps": steps(cells, p, t)}


fill_rng = random.Random(11)


def choose(request):
    """"line": the move that lengthens a run of one colour the most (the screenshot player);
    "fill": one that lengthens none if it can, so that the board fills and the game ends soon."""
    cells = request["cells"]
    if request["mode"] == "line":
        move = player.choose(cells)
    else:
        found = [(player.gain(cells, p, t), fill_rng.random(), p, t) for p, t in moves(cells)]
        move = min(found)[2:] if found else None
    return {"move": move, "steps": move and steps(cells, *move)}


def banner(request):
    """Whether a picture of ours (the game-over banner, the name panel) is drawn at `pos`."""
    return {"shows": shows(shot(request), pictures, request["name"], tuple(request["pos"]))}


def band(request):
    """How the canvas differs from the picture `name` inside `box` (x, y, w, h), outside the
    cursor at `pointer`: the largest difference and the number of pixels that differ."""
    x, y, w, h = request["box"]
    diff = ImageChops.difference(shot(request), pictures.load(request["name"]))
    px, py = request["pointer"]
    ImageDraw.Draw(diff).rectangle((px - 1, py - 1, px + CURSOR[0], py + CURSOR[1]), fill=(0, 0, 0))
    diff = diff.crop((x, y, x + w, y + h))
    grey = diff.convert("L").point(lambda v: 255 if v else 0)
    return {"largest": max(hi for _, hi in diff.getextrema()), "pixels": grey.histogram()[255]}


def same(request):
    """Whether two canvases are the same pixels."""
    diff = ImageChops.difference(shot(request, "png"), shot(request, "png2"))
    return {"largest": max(hi for _, hi in diff.getextrema())}


def crisp(request):
    """A screenshot of the canvas at a whole `scale` against the canvas's own pixels: each
    canvas pixel must fill its scale x scale square exactly (no smoothing), the square's
    colour within `tolerance` of the pixel's (the screenshot is re-encoded by the browser)."""
    canvas = shot(request, "png")
    seen = shot(request, "screenshot")
    scale = request["scale"]
    if seen.size != (800 * scale, 600 * scale):
        return {"ok": False, "why": "screenshot is %dx%d" % seen.size}
    upscaled = canvas.resize(seen.size, Image.NEAREST)
    diff = ImageChops.difference(seen, upscaled)
    largest = max(hi for _, hi in diff.getextrema())
    # A smoothed scale mixes neighbouring pixels: inside a square the colour would vary.
    varying = sampled = 0
    for_px = seen.load()
    for y in range(0, 600, 7):
        for x in range(0, 800, 7):
            square = {for_px[x * scale + i, y * scale + j] for i in range(scale) for j in range(scale)}
            varying += len(square) > 1
            sampled += 1
    return {"ok": True, "largest": largest, "varying": varying, "sampled": sampled}


def geometry(request):
    """The centre of every cell, and each cell's neighbours."""
    return {"centres": [cell_centre(i) for i in range(CELLS)], "near": [near[i] for i in range(CELLS)]}


def whole(request):
    """A canvas drawn at a device pixel ratio: its drawing buffer must be the game's 800 x 600
    pixels times a whole number k, each pixel a solid k x k square, and equal to the picture
    `name` outside the cursor at `pointer`."""
    canvas = shot(request)
    k = canvas.width // 800
    if canvas.size != (800 * k, 600 * k):
        return {"size": canvas.size, "k": None}
    px = canvas.load()
    varying = sum(len({px[x * k + i, y * k + j] for i in range(k) for j in range(k)}) > 1
                  for y in range(0, 600, 3) for x in range(0, 800, 3))
    small = canvas.resize((800, 600), Image.NEAREST) if k > 1 else canvas
    diff = ImageChops.difference(small, pictures.load(request["name"]))
    x, y = request["pointer"]
    ImageDraw.Draw(diff).rectangle((x - 1, y - 1, x + CURSOR[0], y + CURSOR[1]), fill=(0, 0, 0))
    return {"size": canvas.size, "k": k, "varying": varying, "largest": max(hi for _, hi in diff.getextrema())}


HANDLERS = {"whole": whole, "geometry": geometry, "picture": picture, "board": board, "first_move": first_move, "choose": choose,
            "banner": banner, "band": band, "same": same, "crisp": crisp}

for line in sys.stdin:
    request = json.loads(line)
    try:
        answer = HANDLERS[request["do"]](request)
    except Exception as e:  # reported to the test, which fails with it
        answer = {"crash": "%s: %s" % (type(e).__name__, e)}
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()
