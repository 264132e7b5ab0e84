#!/usr/bin/python3
"""Bitmap and icon resources of the older controls, by resource number.

draw(out_dir) writes
  res/icon/<id>.png    32-bit icons with alpha (the icon statics and buttons)
  res/bitmap/<id>.bmp  24-bit Windows BMPs, pixels directly behind the
                       40-byte header, magenta (255, 0, 255) where the
                       picture is transparent
  res/animation/<id>.png  frame strips with alpha (the busy animation),
                       square frames side by side
One palette, light from the top left, shapes drawn at four times the size
and reduced, so edges are smooth. Run as a script: draw(sys.argv[1]).
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

SCALE = 4
KEY = (255, 0, 255)
# The palette: a deep blue, its light and dark sides, paper, ink, amber.
BLUE = (38, 92, 160)
BLUE_LIGHT = (104, 160, 222)
BLUE_DARK = (18, 48, 96)
PAPER = (246, 244, 238)
PAPER_SHADE = (204, 200, 190)
INK = (40, 44, 52)
AMBER = (232, 168, 40)
AMBER_DARK = (160, 104, 16)
GREY = (150, 150, 156)


def _canvas(w, h):
    return Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))


def _reduce(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def _shadow(img, offset=1):
    """A soft shadow below and to the right (the light is at the top left)."""
    alpha = img.split()[3].filter(ImageFilter.GaussianBlur(SCALE))
    shadow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    shadow.putalpha(alpha.point(lambda a: a * 0.35))
    out = Image.new("RGBA", img.size, (0, 0, 0, 0))
    out.alpha_composite(shadow, (offset * SCALE, offset * SCALE))
    out.alpha_composite(img)
    return out


def _badge(d, box, top, bottom):
    """A disc lit from the top left: rings from the dark edge to the light."""
    x0, y0, x1, y1 = box
    steps = 12
    for i in range(steps):
        t = i / (steps - 1)
        c = tuple(int(bottom[k] + (top[k] - bottom[k]) * t) for k in range(3))
        inset = i * (x1 - x0) * 0.03
        shift = i * (x1 - x0) * 0.012
        d.ellipse((x0 + inset - shift, y0 + inset - shift, x1 - inset - shift, y1 - inset - shift),
                  fill=c + (255,))


def icon_info(size=32):
    """685: information, a blue badge with a white 'i'."""
    s = SCALE
    img = _canvas(size, size)
    d = ImageDraw.Draw(img)
    _badge(d, (2 * s, 2 * s, (size - 3) * s, (size - 3) * s), BLUE_LIGHT, BLUE_DARK)
    c = size * s / 2 - s / 2
    d.ellipse((c - 2.2 * s, 7 * s, c + 2.2 * s, 11.4 * s), fill=PAPER + (255,))
    d.rounded_rectangle((c - 2 * s, 13 * s, c + 2 * s, 23 * s), radius=s, fill=PAPER + (255,))
    return _reduce(_shadow(img), size, size)


def icon_search(size=16):
    """748: search, a magnifier."""
    s = SCALE
    img = _canvas(size, size)
    d = ImageDraw.Draw(img)
    d.line((9.5 * s, 9.5 * s, 14 * s, 14 * s), fill=AMBER_DARK + (255,), width=int(3 * s))
    d.ellipse((1.5 * s, 1.5 * s, 11 * s, 11 * s), fill=BLUE_DARK + (255,))
    d.ellipse((3 * s, 3 * s, 9.5 * s, 9.5 * s), fill=(200, 224, 248, 255))
    d.ellipse((4 * s, 4 * s, 6.5 * s, 6.5 * s), fill=(255, 255, 255, 200))
    return _reduce(_shadow(img), size, size)


def _arrow_icon(size, into):
    s = SCALE
    img = _canvas(size, size)
    d = ImageDraw.Draw(img)
    # A tray, and an arrow going into it or out of it.
    d.rounded_rectangle((1.5 * s, 9 * s, 14.5 * s, 14.5 * s), radius=1.5 * s,
                        fill=PAPER_SHADE + (255,), outline=INK + (255,), width=s)
    tip, tail = (11 * s, 1 * s) if into else (1 * s, 11 * s)
    d.rectangle((6.3 * s, min(tip, tail) + (0 if into else 4 * s), 9.7 * s,
                 max(tip, tail) - (4 * s if into else 0)), fill=BLUE + (255,))
    if into:
        d.polygon([(3.5 * s, 6.5 * s), (12.5 * s, 6.5 * s), (8 * s, 11.5 * s)],
                  fill=BLUE + (255,))
    else:
        d.polygon([(3.5 * s, 5.5 * s), (12.5 * s, 5.5 * s), (8 * s, 0.5 * s)],
                  fill=BLUE_LIGHT + (255,), outline=BLUE + (255,))
    return _reduce(_shadow(img), size, size)


def _on_key(img):
    """A 24-bit picture: the icon over magenta, edges blended onto a light
    face so that they do not fringe with the key colour."""
    face = Image.new("RGBA", img.size, (236, 233, 226, 255))
    face.alpha_composite(img)
    out = Image.new("RGB", img.size, KEY)
    mask = img.split()[3].point(lambda a: 255 if a >= 96 else 0)
    out.paste(face.convert("RGB"), (0, 0), mask)
    return out


def tree_image(kind, w=16, h=15):
    """129 not connected, 130 folder, 131 other file, 502 audio or video file."""
    s = SCALE
    img = _canvas(w, h)
    d = ImageDraw.Draw(img)
    if kind == "folder":
        d.rounded_rectangle((1 * s, 2.5 * s, 7 * s, 6 * s), radius=s, fill=AMBER_DARK + (255,))
        d.rounded_rectangle((1 * s, 4 * s, 15 * s, 13.5 * s), radius=s, fill=AMBER + (255,),
                            outline=AMBER_DARK + (255,), width=s)
        d.line((2 * s, 5.5 * s, 14 * s, 5.5 * s), fill=(252, 214, 120, 255), width=s)
    elif kind in ("file", "audio"):
        d.polygon([(3 * s, 1 * s), (10 * s, 1 * s), (13 * s, 4 * s), (13 * s, 14 * s),
                   (3 * s, 14 * s)], fill=PAPER + (255,), outline=INK + (255,))
        d.polygon([(10 * s, 1 * s), (10 * s, 4 * s), (13 * s, 4 * s)], fill=PAPER_SHADE + (255,),
                  outline=INK + (255,))
        if kind == "audio":
            # A wave across the page.
            pts = [(4.5 * s + i * s, 8.5 * s + (3.2 * s if i % 2 else -3.2 * s) * (0.3 + 0.7 * ((i * 7) % 5) / 4))
                   for i in range(8)]
            d.line(pts, fill=BLUE + (255,), width=int(1.2 * s))
        else:
            for y in (6, 8.5, 11):
                d.line((5 * s, y * s, 11 * s, y * s), fill=GREY + (255,), width=s)
    else:  # not connected: a grey plug with a red cross
        d.rounded_rectangle((2 * s, 5 * s, 10 * s, 11 * s), radius=1.5 * s, fill=GREY + (255,),
                            outline=INK + (255,), width=s)
        d.rectangle((10 * s, 6.5 * s, 14 * s, 7.5 * s), fill=INK + (255,))
        d.rectangle((10 * s, 8.5 * s, 14 * s, 9.5 * s), fill=INK + (255,))
        d.line((1 * s, 1 * s, 7 * s, 7 * s), fill=(196, 40, 40, 255), width=int(1.6 * s))
        d.line((7 * s, 1 * s, 1 * s, 7 * s), fill=(196, 40, 40, 255), width=int(1.6 * s))
    return _on_key(_reduce(img, w, h))


def busy_strip(size=32, frames=12):
    """The busy animation: twelve dots on a ring, a bright head running round
    with a fading tail, one step per frame."""
    import math
    strip = Image.new("RGBA", (size * frames, size), (0, 0, 0, 0))
    for f in range(frames):
        img = _canvas(size, size)
        d = ImageDraw.Draw(img)
        c = size * SCALE / 2
        ring = size * SCALE * 0.36
        r = size * SCALE * 0.075
        for i in range(frames):
            age = (f - i) % frames  # 0 = the head
            t = max(0.0, 1.0 - age / 7.0)
            col = tuple(int(BLUE_DARK[k] + (BLUE_LIGHT[k] - BLUE_DARK[k]) * t) for k in range(3))
            alpha = int(70 + 185 * t)
            a = 2 * math.pi * i / frames - math.pi / 2
            x, y = c + ring * math.cos(a), c + ring * math.sin(a)
            rr = r * (0.8 + 0.35 * t)
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=col + (alpha,))
        strip.alpha_composite(_reduce(img, size, size), (f * size, 0))
    return strip


def draw(out_dir):
    icons = os.path.join(out_dir, "res", "icon")
    bitmaps = os.path.join(out_dir, "res", "bitmap")
    os.makedirs(icons, exist_ok=True)
    os.makedirs(bitmaps, exist_ok=True)
    icon_info().save(os.path.join(icons, "685.png"))
    icon_search().save(os.path.join(icons, "748.png"))
    _arrow_icon(16, True).save(os.path.join(icons, "761.png"))
    _arrow_icon(16, False).save(os.path.join(icons, "762.png"))
    for rid, kind in ((129, "unconnected"), (130, "folder"), (131, "file"), (502, "audio")):
        tree_image(kind).save(os.path.join(bitmaps, "%d.bmp" % rid))
    animations = os.path.join(out_dir, "res", "animation")
    os.makedirs(animations, exist_ok=True)
    busy_strip().save(os.path.join(animations, "30000.png"))


if __name__ == "__main__":
    draw(sys.argv[1])
