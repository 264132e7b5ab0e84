#!/usr/bin/python3
"""Draws the program's skin pictures into its skin folder.

Usage: make-skin.py OUTPUT_FOLDER

OUTPUT_FOLDER is the skin folder of the program folder (resources/bitmaps);
every picture a skin names is drawn here, so no bitmap is kept in the
repository. Each picture is one function registered with @picture(name);
add new pictures the same way. All pictures share one palette and take
their light from the top left.

Keyed pictures (24-bit BMP) use magenta (255, 0, 255) for the pixels the
window does not own. Their shapes are drawn four times larger and reduced,
and every edge pixel is either keyed or opaque (blended with the surface
the picture sits on), so no pink fringe shows. Alpha pictures are 32-bit PNG
with real transparency.

Runs with Debian's python3-pil (/usr/bin/python3).
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

MAGENTA = (255, 0, 255)
SUPERSAMPLE = 4

# The house palette: dark slate surfaces, warm amber accents.
PALETTE = {
    "surface": (43, 48, 56),
    "surface_light": (62, 69, 80),
    "surface_dark": (28, 31, 37),
    "edge_light": (104, 114, 130),
    "edge_dark": (16, 18, 22),
    "accent": (240, 160, 48),
    "accent_light": (255, 214, 140),
    "text": (226, 230, 236),
}

PICTURES = []


def picture(name):
    """Registers a function that returns a PIL image saved as `name`."""

    def register(function):
        PICTURES.append((name, function))
        return function

    return register


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        draw.line([(0, y), (w, y)], fill=lerp(top, bottom, y / max(1, h - 1)))
    return image


def keyed(rgba, backdrop):
    """A keyed picture from an RGBA drawing: pixels at least half covered are
    opaque (their soft edge blended with the backdrop), the rest magenta."""
    out = Image.new("RGB", rgba.size, MAGENTA)
    solid = Image.new("RGB", rgba.size, backdrop)
    solid.paste(rgba, (0, 0), rgba)
    mask = rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    out.paste(solid, (0, 0), mask)
    return out


def reduce(image, size):
    return image.resize(size, Image.LANCZOS)


@picture("ririd.4.0/v8_style_shape.bmp")
def dialog_shape():
    """A small panel with rounded corners and a tab on its top edge, lit from
    the top left: the shape a shaped dialog takes from its picture."""
    w, h = 160, 96
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    mask = Image.new("L", big.size, 0)
    md = ImageDraw.Draw(mask)
    radius = 12 * s
    md.rounded_rectangle([0, 10 * s, w * s - 1, h * s - 1], radius=radius, fill=255)
    md.rounded_rectangle([16 * s, 0, 70 * s, 24 * s], radius=8 * s, fill=255)
    fill = vertical_gradient(big.size, PALETTE["surface_light"], PALETTE["surface_dark"])
    big.paste(fill, (0, 0), mask)
    # Bevel: a light rim to the top left, a dark one to the bottom right.
    rim = mask.filter(ImageFilter.GaussianBlur(2 * s))
    light = Image.new("RGBA", big.size, PALETTE["edge_light"] + (0,))
    dark = Image.new("RGBA", big.size, PALETTE["edge_dark"] + (0,))
    shifted_in = Image.new("L", big.size, 0)
    shifted_in.paste(rim, (2 * s, 2 * s))
    edge_tl = Image.eval(Image.composite(Image.new("L", big.size, 0), mask, shifted_in),
                         lambda v: min(255, v * 2))
    shifted_out = Image.new("L", big.size, 0)
    shifted_out.paste(rim, (-2 * s, -2 * s))
    edge_br = Image.eval(Image.composite(Image.new("L", big.size, 0), mask, shifted_out),
                         lambda v: min(255, v * 2))
    light.putalpha(edge_tl)
    dark.putalpha(edge_br)
    big = Image.alpha_composite(big, light)
    big = Image.alpha_composite(big, dark)
    # An amber line along the tab marks the grip.
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([26 * s, 8 * s, 60 * s, 11 * s], radius=s, fill=PALETTE["accent"] + (255,))
    big.putalpha(mask)
    small = reduce(big, (w, h))
    return keyed(small, PALETTE["surface_dark"])


@picture("ririd.4.0/v8_style_busy.bmp")
def busy_icon_strip():
    """Eight frames of 20 x 20 pixels: a ring of dots whose bright dot walks
    clockwise, on magenta."""
    frames, size = 8, 20
    s = SUPERSAMPLE
    strip = Image.new("RGB", (frames * size, size), MAGENTA)
    for f in range(frames):
        big = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
        d = ImageDraw.Draw(big)
        centre = size * s / 2
        for i in range(8):
            angle = 2 * math.pi * i / 8 - math.pi / 2
            age = (f - i) % 8
            t = age / 7.0
            colour = lerp(PALETTE["accent_light"], PALETTE["surface_light"], t)
            r = (2.6 - 0.9 * t) * s
            x = centre + math.cos(angle) * 6.5 * s
            y = centre + math.sin(angle) * 6.5 * s
            d.ellipse([x - r, y - r, x + r, y + r], fill=colour + (255,))
        frame = keyed(reduce(big, (size, size)), PALETTE["surface"])
        strip.paste(frame, (f * size, 0))
    return strip


@picture("ririd.4.0/v8_style_glow.png")
def glow():
    """A 32 x 32 amber lamp with a soft glow in real alpha and a highlight
    to the top left."""
    size = 32
    s = SUPERSAMPLE
    big = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    halo = Image.new("L", big.size, 0)
    ImageDraw.Draw(halo).ellipse([4 * s, 4 * s, 28 * s, 28 * s], fill=150)
    halo = halo.filter(ImageFilter.GaussianBlur(4 * s))
    colour = Image.new("RGBA", big.size, PALETTE["accent"] + (0,))
    colour.putalpha(halo)
    big = Image.alpha_composite(big, colour)
    d = ImageDraw.Draw(big)
    d.ellipse([10 * s, 10 * s, 22 * s, 22 * s], fill=PALETTE["accent"] + (255,))
    core = Image.new("RGBA", big.size, (0, 0, 0, 0))
    ImageDraw.Draw(core).ellipse([12 * s, 12 * s, 20 * s, 20 * s],
                                 fill=PALETTE["accent_light"] + (255,))
    big = Image.alpha_composite(big, core.filter(ImageFilter.GaussianBlur(s)))
    spec = Image.new("RGBA", big.size, (0, 0, 0, 0))
    ImageDraw.Draw(spec).ellipse([12 * s, 11 * s, 16 * s, 14 * s], fill=(255, 255, 255, 200))
    big = Image.alpha_composite(big, spec.filter(ImageFilter.GaussianBlur(s * 0.6)))
    return reduce(big, (size, size))


# The control template sheet: one picture per control state, every control
# of the template file cut from the same places of each. Layout (x, y, w, h):
#   button face       0,   0,  96, 28
#   fader track      96,   0,  24, 100   fader thumb 120, 0, 24, 16
#   knob            144,   0,  48, 48    meter bar  192, 0, 16, 100
#   frame panel       0,  32,  96, 64    (nine-part, borders 8)
#   spin halves     144,  52,  20, 12 (up) and 144, 64, 20, 12 (down)
TEMPLATE_SHEET = (224, 104)
TEMPLATE_STATES = {
    # state: (face top, face bottom, accent, text lightness)
    "standard": (PALETTE["surface_light"], PALETTE["surface"], PALETTE["accent"]),
    "pressed": (PALETTE["surface_dark"], PALETTE["surface"], PALETTE["accent_light"]),
    "hilite": (lerp(PALETTE["surface_light"], PALETTE["edge_light"], 0.45),
               PALETTE["surface_light"], PALETTE["accent_light"]),
    "disabled": (lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.3),
                 lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.5),
                 lerp(PALETTE["accent"], PALETTE["surface"], 0.7)),
}


def template_sheet(state):
    top, bottom, accent = TEMPLATE_STATES[state]
    s = SUPERSAMPLE
    w, h = TEMPLATE_SHEET
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    d = ImageDraw.Draw(big)

    def face(box, radius, light_top=True):
        x0, y0, x1, y1 = [v * s for v in box]
        mask = Image.new("L", big.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([x0, y0, x1 - 1, y1 - 1], radius=radius * s,
                                               fill=255)
        a, b = (top, bottom) if light_top else (bottom, top)
        big.paste(vertical_gradient(big.size, a, b), (0, 0), mask)
        d.rounded_rectangle([x0, y0, x1 - 1, y1 - 1], radius=radius * s,
                            outline=PALETTE["edge_dark"], width=s)
        d.rounded_rectangle([x0 + s, y0 + s, x1 - 1 - s, y1 - 1 - s], radius=max(1, radius - 1) * s,
                            outline=PALETTE["edge_light"] if light_top else PALETTE["edge_dark"],
                            width=max(1, s // 2))

    # Button face with an amber lamp on its left.
    face((0, 0, 96, 28), 6, state != "pressed")
    d.ellipse([8 * s, 10 * s, 16 * s, 18 * s], fill=accent + (255,))
    # Fader track: a slot in the middle of a dark strip, with scale marks.
    d.rectangle([96 * s, 0, 120 * s - 1, 100 * s - 1], fill=PALETTE["surface_dark"] + (255,))
    d.rounded_rectangle([106 * s, 6 * s, 110 * s - 1, 94 * s - 1], radius=2 * s,
                        fill=PALETTE["edge_dark"] + (255,))
    for y in range(10, 92, 10):
        d.line([(99 * s, y * s), (103 * s, y * s)], fill=PALETTE["edge_light"] + (255,), width=s)
        d.line([(113 * s, y * s), (117 * s, y * s)], fill=PALETTE["edge_light"] + (255,), width=s)
    # Fader thumb with a groove in amber.
    face((120, 0, 144, 16), 3, state != "pressed")
    d.line([(123 * s, 8 * s), (141 * s, 8 * s)], fill=accent + (255,), width=2 * s)
    # Knob: a disc lit from the top left with a pointer.
    d.ellipse([146 * s, 2 * s, 190 * s, 46 * s], fill=PALETTE["edge_dark"] + (255,))
    for i in range(10):
        t = i / 9
        c = lerp(bottom, top, t)
        inset = (3 + i * 1.2) * s
        shift = i * 0.4 * s
        d.ellipse([146 * s + inset - shift, 2 * s + inset - shift,
                   190 * s - inset - shift, 46 * s - inset - shift], fill=c + (255,))
    d.line([(168 * s, 24 * s), (158 * s, 12 * s)], fill=accent + (255,), width=3 * s)
    # Meter bar: segments, lit in amber for the pressed (LED) picture.
    d.rectangle([192 * s, 0, 208 * s - 1, 100 * s - 1], fill=PALETTE["edge_dark"] + (255,))
    for i in range(12):
        y0 = (2 + i * 8) * s
        lit = state == "pressed"
        colour = (lerp(PALETTE["accent"], (230, 70, 50), 1 - i / 11) if lit
                  else lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.3))
        d.rectangle([194 * s, y0, 206 * s - 1, y0 + 6 * s - 1], fill=colour + (255,))
    # Frame panel: a raised panel whose border is 8 pixels wide.
    face((0, 32, 96, 96), 8, True)
    d.rectangle([8 * s, 40 * s, 88 * s - 1, 88 * s - 1], fill=lerp(bottom, PALETTE["surface_dark"], 0.4)
                + (255,))
    # Spin halves: arrows up and down.
    face((144, 52, 164, 64), 2, state != "pressed")
    face((144, 64, 164, 76), 2, state != "pressed")
    d.polygon([(150 * s, 61 * s), (158 * s, 61 * s), (154 * s, 55 * s)], fill=accent + (255,))
    d.polygon([(150 * s, 67 * s), (158 * s, 67 * s), (154 * s, 73 * s)], fill=accent + (255,))
    return reduce(big, (w, h)).convert("RGB")


for _state in TEMPLATE_STATES:
    picture("ririd.4.0/templates/sheet_%s.bmp" % _state)(
        (lambda st: lambda: template_sheet(st))(_state))


@picture("ririd.4.0/templates/dialog.bmp")
def template_dialog():
    """A 240 x 160 dialog background: a caption band, a lit body and a rim,
    drawn as nine parts with 12-pixel borders."""
    w, h = 240, 160
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    d = ImageDraw.Draw(big)
    big.paste(vertical_gradient((w * s, h * s), PALETTE["surface_light"], PALETTE["surface_dark"]),
              (0, 0))
    d.rectangle([0, 0, w * s - 1, 24 * s], fill=lerp(PALETTE["surface_light"],
                                                      PALETTE["edge_light"], 0.3) + (255,))
    d.line([(12 * s, 24 * s), ((w - 12) * s, 24 * s)], fill=PALETTE["accent"] + (255,), width=2 * s)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"], width=2 * s)
    d.rectangle([2 * s, 2 * s, w * s - 1 - 2 * s, h * s - 1 - 2 * s], outline=PALETTE["edge_light"],
                width=s)
    return reduce(big, (w, h)).convert("RGB")

# The universal button's pictures: faces of 96 x 28 pixels, one file per
# state, a 10 x 6 marker lamp and a glass face with real alpha.
BUTTON_FACE = (96, 28)
BUTTON_STATES = {
    # state: (face top, face bottom, rim, lamp)
    "standard": (PALETTE["surface_light"], PALETTE["surface"], PALETTE["edge_light"],
                 lerp(PALETTE["accent"], PALETTE["surface"], 0.55)),
    "second": (PALETTE["surface_light"], PALETTE["surface"], PALETTE["accent"],
               PALETTE["accent"]),
    "pressed": (PALETTE["surface_dark"], PALETTE["surface"], PALETTE["edge_dark"],
                PALETTE["accent_light"]),
    "over": (lerp(PALETTE["surface_light"], PALETTE["edge_light"], 0.45), PALETTE["surface_light"],
             PALETTE["accent_light"], lerp(PALETTE["accent"], PALETTE["surface"], 0.3)),
    "disabled": (lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.3),
                 lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.5),
                 lerp(PALETTE["edge_light"], PALETTE["surface"], 0.6),
                 lerp(PALETTE["surface"], PALETTE["surface_dark"], 0.2)),
}


def button_face(state):
    """A rounded face lit from the top (pressed: from the bottom) with a lamp
    at its left end; the text area stays plain."""
    top, bottom, rim, lamp = BUTTON_STATES[state]
    w, h = BUTTON_FACE
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([s, s, w * s - 1 - s, h * s - 1 - s], radius=6 * s,
                                           fill=255)
    big.paste(vertical_gradient(big.size, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([s, s, w * s - 1 - s, h * s - 1 - s], radius=6 * s, outline=rim,
                        width=s)
    d.ellipse([7 * s, 11 * s, 13 * s, 17 * s], fill=lamp + (255,))
    return reduce(big, (w, h)).convert("RGB")


for _state in BUTTON_STATES:
    picture("ririd.4.0/buttons/button_%s.bmp" % _state)(
        (lambda st: lambda: button_face(st))(_state))


@picture("ririd.4.0/buttons/button_marker.bmp")
def button_marker():
    """A 10 x 6 amber lamp bar with a highlight along its top."""
    w, h = 10, 6
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=2 * s, fill=PALETTE["accent"] + (255,))
    d.rounded_rectangle([s, s, w * s - 1 - s, 2 * s], radius=s,
                        fill=PALETTE["accent_light"] + (255,))
    return reduce(big, (w, h)).convert("RGB")


@picture("ririd.4.0/buttons/button_glass.png")
def button_glass():
    """A 96 x 28 glass face in real alpha: a translucent body, an opaque rim
    and a soft sheen over its upper half."""
    w, h = BUTTON_FACE
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    body = Image.new("RGBA", big.size, (0, 0, 0, 0))
    ImageDraw.Draw(body).rounded_rectangle([s, s, w * s - 1 - s, h * s - 1 - s], radius=8 * s,
                                           fill=PALETTE["surface_light"] + (170,),
                                           outline=PALETTE["edge_light"] + (255,), width=s)
    big = Image.alpha_composite(big, body)
    sheen = Image.new("RGBA", big.size, (0, 0, 0, 0))
    ImageDraw.Draw(sheen).rounded_rectangle([4 * s, 3 * s, w * s - 4 * s, 12 * s], radius=5 * s,
                                            fill=(255, 255, 255, 60))
    big = Image.alpha_composite(big, sheen.filter(ImageFilter.GaussianBlur(s)))
    return reduce(big, (w, h))


# Backgrounds of the static look, cut into slices: a band of 120 x 22
# whose 10-pixel ends stay while its middle column is tiled, and a column of
# 64 x 80 whose 10-pixel top and bottom stay while its middle row is tiled.
@picture("ririd.4.0/statics/static_band.bmp")
def static_band():
    w, h = 120, 22
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=9 * s, fill=255)
    big.paste(vertical_gradient(big.size, PALETTE["surface_dark"], PALETTE["surface"]), (0, 0),
              mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=9 * s, outline=PALETTE["edge_dark"],
                        width=s)
    d.line([(10 * s, (h - 2) * s), ((w - 10) * s, (h - 2) * s)], fill=PALETTE["edge_light"],
           width=s)
    return reduce(big, (w, h)).convert("RGB")


@picture("ririd.4.0/statics/static_column.bmp")
def static_column():
    w, h = 64, 80
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], fill=PALETTE["surface"] + (255,))
    d.rectangle([0, 0, w * s - 1, 10 * s], fill=PALETTE["surface_light"] + (255,))
    d.line([(0, 10 * s), (w * s, 10 * s)], fill=PALETTE["accent"], width=s)
    d.rectangle([0, (h - 10) * s, w * s - 1, h * s - 1], fill=PALETTE["surface_dark"] + (255,))
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"], width=s)
    return reduce(big, (w, h)).convert("RGB")


# The program's icons (32 x 32, real alpha), read by the icon resources of
# the window layer: a disc with a symbol.
ICONS = {
    "information": ((70, 130, 200), "i"),
    "warning": (PALETTE["accent"], "!"),
    "error": ((200, 70, 60), "x"),
    "question": ((90, 150, 110), "?"),
    "application": (PALETTE["surface_light"], "a"),
}


def icon(colour, symbol):
    size = 32
    s = SUPERSAMPLE
    big = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.ellipse([2 * s, 2 * s, 30 * s, 30 * s], fill=PALETTE["edge_dark"] + (255,))
    d.ellipse([3 * s, 3 * s, 29 * s, 29 * s], fill=colour + (255,))
    d.ellipse([6 * s, 4 * s, 20 * s, 12 * s], fill=lerp(colour, (255, 255, 255), 0.35) + (120,))
    white = PALETTE["text"] + (255,)
    if symbol == "i":
        d.ellipse([14 * s, 7 * s, 18 * s, 11 * s], fill=white)
        d.rounded_rectangle([14 * s, 13 * s, 18 * s, 25 * s], radius=s, fill=white)
    elif symbol == "!":
        d.rounded_rectangle([14 * s, 7 * s, 18 * s, 20 * s], radius=s, fill=white)
        d.ellipse([14 * s, 21 * s, 18 * s, 25 * s], fill=white)
    elif symbol == "x":
        d.line([(11 * s, 11 * s), (21 * s, 21 * s)], fill=white, width=4 * s)
        d.line([(21 * s, 11 * s), (11 * s, 21 * s)], fill=white, width=4 * s)
    elif symbol == "?":
        d.arc([11 * s, 7 * s, 21 * s, 17 * s], 180, 90, fill=white, width=3 * s)
        d.line([(16 * s, 17 * s), (16 * s, 20 * s)], fill=white, width=3 * s)
        d.ellipse([14 * s, 22 * s, 18 * s, 26 * s], fill=white)
    else:
        d.polygon([(16 * s, 7 * s), (25 * s, 25 * s), (7 * s, 25 * s)], fill=white)
    return reduce(big, (size, size))


for _name, (_colour, _symbol) in ICONS.items():
    picture("icons/%s.png" % _name)((lambda c, sy: lambda: icon(c, sy))(_colour, _symbol))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    for name, function in PICTURES:
        path = os.path.join(out, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        image = function()
        temporary = path + ".tmp"
        image.save(temporary, format="PNG" if name.endswith(".png") else "BMP")
        os.replace(temporary, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
