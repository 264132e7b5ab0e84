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


def _meter_strip(size, vertical, lit):
    """Meter segments along the bar: dark when off; green, amber and red
    toward the top (or the right) when lit. Segments are 3 pixels with a
    1-pixel gap."""
    w, h = size
    image = Image.new("RGB", size, PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    length = h if vertical else w
    for pos in range(0, length, 4):
        t = 1.0 - pos / max(1, length - 1) if vertical else pos / max(1, length - 1)
        if lit:
            colour = (lerp((40, 200, 80), (240, 200, 40), t / 0.7) if t < 0.7 else
                      lerp((240, 200, 40), (230, 50, 40), (t - 0.7) / 0.3))
        else:
            colour = lerp(PALETTE["surface"], PALETTE["surface_light"], 0.3)
        if vertical:
            d.rectangle([1, pos, w - 2, pos + 2], fill=colour)
        else:
            d.rectangle([pos, 1, pos + 2, h - 2], fill=colour)
    return image


@picture("ririd.4.0/controls/meter_vertical_off.bmp")
def meter_vertical_off():
    return _meter_strip((64, 120), True, False)


@picture("ririd.4.0/controls/meter_vertical_on.bmp")
def meter_vertical_on():
    return _meter_strip((64, 120), True, True)


@picture("ririd.4.0/controls/meter_horizontal_off.bmp")
def meter_horizontal_off():
    return _meter_strip((200, 16), False, False)


@picture("ririd.4.0/controls/meter_horizontal_on.bmp")
def meter_horizontal_on():
    return _meter_strip((200, 16), False, True)


@picture("ririd.4.0/controls/meter_needle_face.bmp")
def meter_needle_face():
    """A 160 x 90 analogue meter face: a cream dial with a scale arc and a
    red zone at its right end."""
    w, h = 160, 90
    s = SUPERSAMPLE
    big = Image.new("RGB", (w * s, h * s), (236, 228, 204))
    d = ImageDraw.Draw(big)
    box = [10 * s, 20 * s, (w - 10) * s, (2 * h - 20) * s]
    d.arc(box, 200, 300, fill=(40, 40, 40), width=2 * s)
    d.arc(box, 300, 340, fill=(200, 40, 30), width=4 * s)
    cx, cy, r = w * s / 2, (h - 20 + 20) * s, (w / 2 - 10) * s
    for i in range(11):
        a = math.radians(200 + i * 14)
        d.line([(cx + r * math.cos(a), cy + r * math.sin(a)),
                (cx + (r - 8 * s) * math.cos(a), cy + (r - 8 * s) * math.sin(a))],
               fill=(40, 40, 40), width=s)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"], width=2 * s)
    return reduce(big, (w, h))


@picture("ririd.4.0/controls/knob.bmp")
def knob_sheet():
    """Three 40 x 40 parts side by side: the knob body on magenta, the
    position indicator (an amber ring) and the rotating cap with its marker
    pointing straight down (the angle 0 of the knob)."""
    n, s = 40, SUPERSAMPLE
    sheet = Image.new("RGB", (3 * n, n), MAGENTA)
    body = Image.new("RGBA", (n * s, n * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(body)
    d.ellipse([1 * s, 1 * s, (n - 1) * s, (n - 1) * s], fill=PALETTE["edge_dark"] + (255,))
    d.ellipse([3 * s, 3 * s, (n - 3) * s, (n - 3) * s], fill=PALETTE["surface_light"] + (255,))
    sheet.paste(keyed(reduce(body, (n, n)), PALETTE["surface"]), (0, 0))
    ring = Image.new("RGB", (n, n), PALETTE["surface_light"])
    rd = ImageDraw.Draw(ring)
    rd.ellipse([3, 3, n - 4, n - 4], fill=PALETTE["accent"])
    rd.ellipse([9, 9, n - 10, n - 10], fill=PALETTE["surface_light"])
    sheet.paste(ring, (n, 0))
    cap = Image.new("RGB", (n, n), PALETTE["surface_light"])
    cd = ImageDraw.Draw(cap)
    cd.ellipse([10, 10, n - 11, n - 11], fill=PALETTE["surface"])
    cd.line([(n // 2, n // 2 + 2), (n // 2, n - 12)], fill=PALETTE["accent_light"], width=2)
    sheet.paste(cap, (2 * n, 0))
    return sheet


@picture("ririd.4.0/controls/frame.bmp")
def frame_panel():
    """A 48 x 48 panel for the coloured frame, sliced with 8-pixel borders:
    a dark rim, a lit inner edge and a caption band of 14 pixels."""
    n = 48
    image = vertical_gradient((n, n), PALETTE["surface_light"], PALETTE["surface"])
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, n - 1, 13], fill=lerp(PALETTE["surface_light"], PALETTE["edge_light"], 0.4))
    d.rectangle([0, 0, n - 1, n - 1], outline=PALETTE["edge_dark"])
    d.line([(1, 1), (n - 2, 1)], fill=PALETTE["edge_light"])
    d.line([(1, 14), (n - 2, 14)], fill=PALETTE["accent"])
    return image


@picture("ririd.4.0/controls/colortable.bmp")
def colour_table():
    """A 256 x 256 colour table: hue from left to right, full saturation at
    the top fading to grey at the bottom."""
    import colorsys
    n = 256
    image = Image.new("RGB", (n, n))
    px = image.load()
    for x in range(n):
        r, g, b = colorsys.hsv_to_rgb(x / n, 1.0, 1.0)
        for y in range(n):
            t = y / (n - 1)
            px[x, y] = (int(round((r * (1 - t) + 0.5 * t) * 255)),
                        int(round((g * (1 - t) + 0.5 * t) * 255)),
                        int(round((b * (1 - t) + 0.5 * t) * 255)))
    return image


# ---------------------------------------------------------------------------
# Faders: track backgrounds the fader generates to its size (caps kept at
# both ends), thumb strips of three frames (normal, at the default,
# highlighted), disabled and keyed thumbs, the default marker and the
# position indicator.

FADER_THUMB = (12, 20)


def _groove(size, horizontal):
    """A recessed slot on the panel surface with rounded ends, lit from the
    top left: the middle rows or columns repeat when the fader stretches it."""
    w, h = size
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    if horizontal:
        box = [2 * s, (h // 2 - 3) * s, (w - 2) * s - 1, (h // 2 + 3) * s - 1]
    else:
        box = [(w // 2 - 3) * s, 2 * s, (w // 2 + 3) * s - 1, (h - 2) * s - 1]
    d.rounded_rectangle(box, radius=3 * s, fill=PALETTE["surface_dark"] + (255,),
                        outline=PALETTE["edge_dark"] + (255,), width=s)
    # The lower right lip catches the light.
    if horizontal:
        d.line([(4 * s, box[3]), ((w - 4) * s, box[3])], fill=PALETTE["edge_light"] + (255,),
               width=s)
    else:
        d.line([(box[2], 4 * s), (box[2], (h - 4) * s)], fill=PALETTE["edge_light"] + (255,),
               width=s)
    return reduce(big, (w, h)).convert("RGB")


@picture("ririd.4.0/fader/track_h.bmp")
def fader_track_h():
    """60 x 20, caps of 10 pixels: the generic horizontal background."""
    return _groove((60, 20), True)


@picture("ririd.4.0/fader/track_v.bmp")
def fader_track_v():
    """20 x 60, caps of 10 pixels, with a default notch at rows 26 to 34 for
    the generated background that marks the default."""
    image = _groove((20, 60), False)
    d = ImageDraw.Draw(image)
    d.rectangle([3, 29, 16, 30], fill=PALETTE["accent"])
    return image


# The skinned scroll bar: 16-pixel arrow buttons (normal and pressed), a
# narrow groove as the fader's track (caps of 10 pixels) and a short thumb.
def _scroll_arrow(direction, pressed, size=16):
    w = h = size
    s = SUPERSAMPLE
    top, bottom = (PALETTE["surface_dark"], PALETTE["surface"]) if pressed else (
        PALETTE["surface_light"], PALETTE["surface"])
    big = vertical_gradient((w * s, h * s), top, bottom).convert("RGBA")
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"] + (255,), width=s)
    if not pressed:
        d.line([(s, s), ((w - 2) * s, s)], fill=PALETTE["edge_light"] + (255,), width=s)
    c = (size // 2) * s + (s // 2 if pressed else 0)
    r = (size // 4) * s
    points = {
        "up": [(c - r, c + r // 2), (c + r, c + r // 2), (c, c - r)],
        "down": [(c - r, c - r // 2), (c + r, c - r // 2), (c, c + r)],
        "left": [(c + r // 2, c - r), (c + r // 2, c + r), (c - r, c)],
        "right": [(c - r // 2, c - r), (c - r // 2, c + r), (c + r, c)],
    }[direction]
    d.polygon(points, fill=(PALETTE["accent_light"] if pressed else PALETTE["accent"]) + (255,))
    return reduce(big, (w, h)).convert("RGB")


for _direction in ("up", "down", "left", "right"):
    for _pressed in (False, True):
        picture("ririd.4.0/scroll/arrow_%s%s.bmp" % (_direction, "_pressed" if _pressed else ""))(
            lambda direction=_direction, pressed=_pressed: _scroll_arrow(direction, pressed))


@picture("ririd.4.0/scroll/track_v.bmp")
def scroll_track_v():
    """16 x 60, caps of 10 pixels: the vertical bar's groove."""
    return _groove((16, 60), False)


@picture("ririd.4.0/scroll/track_h.bmp")
def scroll_track_h():
    """60 x 16, caps of 10 pixels: the horizontal bar's groove."""
    return _groove((60, 16), True)


@picture("ririd.4.0/scroll/thumb_v.bmp")
def scroll_thumb_v():
    """14 x 20: the vertical bar's thumb, grip across."""
    return _thumb((14, 20), False, PALETTE["edge_light"], PALETTE["accent"])


@picture("ririd.4.0/scroll/thumb_h.bmp")
def scroll_thumb_h():
    """20 x 14: the horizontal bar's thumb."""
    return _thumb((20, 14), True, PALETTE["edge_light"], PALETTE["accent"])


@picture("ririd.4.0/fader/track_9.bmp")
def fader_track_9():
    """40 x 40 panel inset for the nine-part backgrounds (borders 8)."""
    w, h = 40, 40
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([s, s, (w - 1) * s - 1, (h - 1) * s - 1], radius=6 * s,
                        fill=PALETTE["surface_dark"] + (255,), outline=PALETTE["edge_dark"] + (255,),
                        width=s)
    d.rounded_rectangle([2 * s, 2 * s, (w - 2) * s - 1, (h - 2) * s - 1], radius=5 * s,
                        outline=PALETTE["surface_light"] + (255,), width=s)
    return reduce(big, (w, h)).convert("RGB")


def _thumb(size, horizontal, body, grip, backdrop=None):
    """A fader cap: a rounded block with a bevel and a grip line across the
    travel; keyed on magenta when a backdrop is given."""
    w, h = size
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=3 * s, fill=255)
    fill = vertical_gradient(big.size, lerp(body, (255, 255, 255), 0.25), lerp(body, (0, 0, 0), 0.3))
    big.paste(fill, (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=3 * s,
                        outline=PALETTE["edge_dark"] + (255,), width=s)
    if horizontal:
        d.line([(w * s // 2, 3 * s), (w * s // 2, (h - 3) * s)], fill=grip + (255,), width=2 * s)
    else:
        d.line([(3 * s, h * s // 2), ((w - 3) * s, h * s // 2)], fill=grip + (255,), width=2 * s)
    big.putalpha(mask)
    small = reduce(big, (w, h))
    if backdrop is not None:
        return keyed(small, backdrop)
    out = Image.new("RGB", (w, h), PALETTE["surface"])
    out.paste(small, (0, 0), small)
    return out


def _strip(horizontal):
    w, h = FADER_THUMB if horizontal else FADER_THUMB[::-1]
    frames = [
        _thumb((w, h), horizontal, PALETTE["edge_light"], PALETTE["surface_dark"]),
        _thumb((w, h), horizontal, PALETTE["edge_light"], PALETTE["accent"]),
        _thumb((w, h), horizontal, PALETTE["accent_light"], PALETTE["accent"]),
    ]
    strip = Image.new("RGB", (w * 3, h) if horizontal else (w, h * 3))
    for i, frame in enumerate(frames):
        strip.paste(frame, (i * w, 0) if horizontal else (0, i * h))
    return strip


@picture("ririd.4.0/fader/thumbs_h.bmp")
def fader_thumbs_h():
    """Three 12 x 20 frames side by side: thumb, at the default, highlighted."""
    return _strip(True)


@picture("ririd.4.0/fader/thumbs_v.bmp")
def fader_thumbs_v():
    """Three 20 x 12 frames one below the other."""
    return _strip(False)


@picture("ririd.4.0/fader/thumb_keyed.bmp")
def fader_thumb_keyed():
    """12 x 20, rounded corners keyed on magenta."""
    return _thumb(FADER_THUMB, True, PALETTE["edge_light"], PALETTE["surface_dark"],
                  PALETTE["surface"])


@picture("ririd.4.0/fader/thumb_disabled.bmp")
def fader_thumb_disabled():
    """12 x 20, greyed and keyed on magenta."""
    return _thumb(FADER_THUMB, True, lerp(PALETTE["surface_light"], PALETTE["surface"], 0.5),
                  PALETTE["surface_light"], PALETTE["surface"])


@picture("ririd.4.0/fader/thumb_spring.bmp")
def fader_thumb_spring():
    """24 x 20 spring thumb: 5-pixel amber caps the user pulls, a grey body."""
    w, h = 24, 20
    image = _thumb((w, h), True, PALETTE["edge_light"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    for x0 in (0, w - 5):
        d.rectangle([x0 + 1, 2, x0 + 3, h - 3], fill=PALETTE["accent"])
    return image


@picture("ririd.4.0/fader/gadget_h.bmp")
def fader_gadget_h():
    """40 x 14 proportional thumb, drawn in two halves at any length."""
    return _thumb((40, 14), True, PALETTE["surface_light"], PALETTE["edge_light"])


@picture("ririd.4.0/fader/default_marker.bmp")
def fader_default_marker():
    """3 x 20 amber tick at the default value."""
    image = Image.new("RGB", (3, 20), PALETTE["surface"])
    ImageDraw.Draw(image).rectangle([1, 1, 1, 18], fill=PALETTE["accent"])
    return image


def _indicator(size, horizontal):
    w, h = size
    base = Image.new("RGB", size, PALETTE["surface"])
    bar = Image.new("RGB", size)
    d = ImageDraw.Draw(bar)
    n = w if horizontal else h
    for i in range(n):
        t = i / max(1, n - 1) if horizontal else 1 - i / max(1, n - 1)
        colour = lerp(lerp(PALETTE["accent"], PALETTE["surface_dark"], 0.55), PALETTE["accent"], t)
        if horizontal:
            d.line([(i, 0), (i, h)], fill=colour)
        else:
            d.line([(0, i), (w, i)], fill=colour)
    slot = Image.new("L", size, 0)
    if horizontal:
        ImageDraw.Draw(slot).rectangle([0, h // 2 - 3, w, h // 2 + 2], fill=255)
    else:
        ImageDraw.Draw(slot).rectangle([w // 2 - 3, 0, w // 2 + 2, h], fill=255)
    base.paste(bar, (0, 0), slot)
    return base


@picture("ririd.4.0/fader/indicator_h.bmp")
def fader_indicator_h():
    """200 x 20 amber fill shown from the start up to the thumb."""
    return _indicator((200, 20), True)


@picture("ririd.4.0/fader/indicator_v.bmp")
def fader_indicator_v():
    """20 x 200, the same standing up (full at the top)."""
    return _indicator((20, 200), False)


@picture("ririd.4.0/fader/smart_h.bmp")
def fader_smart_h():
    """200 x 16 span picture of the smart fader: an amber band with a soft
    top light, shown between the default and the position."""
    image = vertical_gradient((200, 16), PALETTE["accent_light"], lerp(PALETTE["accent"],
                                                                      PALETTE["surface_dark"], 0.3))
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, 199, 15], outline=PALETTE["edge_dark"])
    return image


# ---------------------------------------------------------------------------
# Skinned dialogs: a nine-part background (corners and edges of 16 pixels
# stay, the middle stretches), a shape picture keyed in magenta and the
# caption's bitmap font: a 24-bit strip of DejaVu Sans glyphs, dark on
# white, in code order from 32 to 126, with its description (one free line,
# four integers of which the last is the glyph height, then ". code : width"
# lines).
FONT_FIRST, FONT_LAST, FONT_HEIGHT = 32, 126, 16
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def _caption_font():
    from PIL import ImageFont
    return ImageFont.truetype(FONT_FILE, 13)


def _glyph_widths(font):
    return [max(1, int(round(font.getlength(chr(c))))) for c in range(FONT_FIRST, FONT_LAST + 1)]


@picture("ririd.4.0/dialogs/ninepart.bmp")
def dialog_ninepart():
    """96 x 96: a dark rim with a lit bevel, an amber caption band across
    the top border and a gradient middle."""
    w, h = 96, 96
    image = vertical_gradient((w, h), PALETTE["surface_light"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, w - 1, 15], fill=lerp(PALETTE["surface_light"], PALETTE["edge_light"], 0.35))
    d.line([(4, 15), (w - 5, 15)], fill=PALETTE["accent"], width=1)
    d.rectangle([0, 0, w - 1, h - 1], outline=PALETTE["edge_dark"])
    d.line([(1, 1), (w - 2, 1)], fill=PALETTE["edge_light"])
    d.line([(1, 1), (1, h - 2)], fill=PALETTE["edge_light"])
    d.line([(2, h - 2), (w - 2, h - 2)], fill=PALETTE["edge_dark"])
    d.line([(w - 2, 2), (w - 2, h - 2)], fill=PALETTE["edge_dark"])
    return image


@picture("ririd.4.0/dialogs/region.bmp")
def dialog_region():
    """240 x 160 shape: a panel with a notch cut into its bottom edge and a
    bevelled top-right corner; magenta where the window is cut away."""
    w, h = 240, 160
    image = Image.new("RGB", (w, h), MAGENTA)
    d = ImageDraw.Draw(image)
    d.polygon([(0, 0), (w - 30, 0), (w - 1, 30), (w - 1, h - 1), (150, h - 1), (120, h - 30),
               (90, h - 1), (0, h - 1)], fill=PALETTE["surface"])
    return image


@picture("ririd.4.0/dialogs/captionfont.bmp")
def caption_font_strip():
    font = _caption_font()
    widths = _glyph_widths(font)
    image = Image.new("RGB", (sum(widths), FONT_HEIGHT), (255, 255, 255))
    d = ImageDraw.Draw(image)
    x = 0
    for c, width in zip(range(FONT_FIRST, FONT_LAST + 1), widths):
        d.text((x, 0), chr(c), font=font, fill=(0, 0, 0))
        x += width
    return image


@picture("ririd.4.0/dialogs/captionfont.bmp.description.txt")
def caption_font_description():
    widths = _glyph_widths(_caption_font())
    lines = ["DejaVu Sans 13 for captions", "0", "0", "0", str(FONT_HEIGHT)]
    lines += [". %d : %d" % (c, w) for c, w in zip(range(FONT_FIRST, FONT_LAST + 1), widths)]
    return "\n".join(lines) + "\n"


def _sparkle(size, rays, colour, ring=False):
    """A glint on black for the button's sparkle animation: the picture is
    added onto the button, so black leaves the face as it is. A soft core,
    `rays` thin rays fading outwards, an optional faint ring."""
    s = SUPERSAMPLE
    n = size * s
    c = n / 2.0
    glow = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(glow)
    d.ellipse([c - n * 0.16, c - n * 0.16, c + n * 0.16, c + n * 0.16], fill=255)
    glow = glow.filter(ImageFilter.GaussianBlur(n * 0.08))
    spikes = Image.new("L", (n, n), 0)
    d = ImageDraw.Draw(spikes)
    for i in range(rays):
        a = math.pi * i / rays
        dx, dy = math.cos(a) * c * 0.95, math.sin(a) * c * 0.95
        d.line([c - dx, c - dy, c + dx, c + dy], fill=200, width=max(1, s))
    if ring:
        d.ellipse([c - n * 0.33, c - n * 0.33, c + n * 0.33, c + n * 0.33], outline=90, width=s)
    spikes = spikes.filter(ImageFilter.GaussianBlur(s * 0.7))
    light = Image.new("L", (n, n), 0)
    light.paste(spikes)
    light = Image.composite(Image.new("L", (n, n), 255), light, glow)
    # Fade the rays towards the edge.
    fall = Image.radial_gradient("L").resize((n, n))
    light = Image.composite(Image.new("L", (n, n), 0), light, fall)
    tint = Image.new("RGB", (n, n), colour)
    image = Image.composite(tint, Image.new("RGB", (n, n), (0, 0, 0)), light)
    white = Image.new("RGB", (n, n), (255, 255, 255))
    image = Image.composite(white, image, glow.point(lambda v: max(0, v * 2 - 255)))
    return image.resize((size, size), Image.LANCZOS)


@picture("Palette/blend1.jpg")
def sparkle_cross():
    """A 16 x 16 four-ray glint in the warm accent light."""
    return _sparkle(16, 2, PALETTE["accent_light"])


@picture("Palette/blend2.jpg")
def sparkle_star():
    """A 20 x 20 six-ray glint, white with an amber cast."""
    return _sparkle(20, 3, lerp(PALETTE["accent_light"], (255, 255, 255), 0.5))


@picture("Palette/blend3.jpg")
def sparkle_ring():
    """A 24 x 24 eight-ray glint with a faint halo ring."""
    return _sparkle(24, 4, PALETTE["accent"], ring=True)


# ---------------------------------------------------------------------------
# The numeric edit field: its frame image (96 x 24, a 4-pixel sunken border
# around a light well; the template cuts it with margins 4 4 4 4) and the
# backgrounds of the statics beside it: a caption band (160 x 18, 8-pixel
# ends) and a label plate (64 x 20, 6-pixel ends).
@picture("ririd.4.0/edits/edit_frame.bmp")
def edit_frame():
    w, h = 96, 24
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=3 * s, fill=PALETTE["edge_dark"])
    d.rounded_rectangle([s, s, (w - 1) * s - 1, (h - 1) * s - 1], radius=2 * s,
                        fill=PALETTE["surface_dark"])
    d.rectangle([3 * s, 3 * s, (w - 3) * s - 1, (h - 3) * s - 1], fill=(231, 235, 244))
    d.line([(3 * s, 3 * s), ((w - 3) * s, 3 * s)], fill=(180, 186, 198), width=s)
    d.line([(3 * s, (h - 3) * s - 1), ((w - 3) * s, (h - 3) * s - 1)],
           fill=PALETTE["edge_light"], width=s)
    return reduce(big, (w, h)).convert("RGB")


@picture("ririd.4.0/statics/static_caption.bmp")
def static_caption():
    w, h = 160, 18
    s = SUPERSAMPLE
    big = vertical_gradient((w * s, h * s), PALETTE["surface_light"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"], width=s)
    d.line([(8 * s, (h - 2) * s), ((w - 8) * s, (h - 2) * s)], fill=PALETTE["accent"], width=s)
    return reduce(big, (w, h)).convert("RGB")


@picture("ririd.4.0/statics/static_label.bmp")
def static_label():
    w, h = 64, 20
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=5 * s, fill=PALETTE["surface_light"],
                        outline=PALETTE["edge_light"], width=s)
    return reduce(big, (w, h)).convert("RGB")


# The program's vertical drag cursors (32 x 32, real alpha, hot spot at the
# centre, 15 15): a double arrow up and down; with Ctrl the arrows are
# doubled (coarse steps), with Shift a small dot marks the fine step.
def _drag_cursor(variant):
    size = 32
    s = SUPERSAMPLE
    big = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)

    def arrows(dy, outline):
        col = (0, 0, 0, 255) if outline else (255, 255, 255, 255)
        grow = 1.5 * s if outline else 0
        up = [(15.5 * s, (3 + dy) * s - grow), (21 * s + grow, (10 + dy) * s + grow / 2),
              (10 * s - grow, (10 + dy) * s + grow / 2)]
        down = [(15.5 * s, (28 - dy) * s + grow), (21 * s + grow, (21 - dy) * s - grow / 2),
                (10 * s - grow, (21 - dy) * s - grow / 2)]
        d.polygon(up, fill=col)
        d.polygon(down, fill=col)

    offsets = [0, 4] if variant == "ctrl" else [0]
    for outline in (True, False):
        for dy in offsets:
            arrows(dy, outline)
        w = 2.5 * s if outline else 1.2 * s
        d.rectangle([15.5 * s - w, 9 * s, 15.5 * s + w, 22 * s],
                    fill=(0, 0, 0, 255) if outline else (255, 255, 255, 255))
    if variant == "shift":
        d.ellipse([22 * s, 13 * s, 28 * s, 19 * s], fill=(0, 0, 0, 255))
        d.ellipse([23 * s, 14 * s, 27 * s, 18 * s], fill=PALETTE["accent"] + (255,))
    return reduce(big, (size, size))


for _variant, _file in (("plain", "drag_vertical"), ("ctrl", "drag_vertical_ctrl"),
                        ("shift", "drag_vertical_shift")):
    picture("cursors/%s.png" % _file)((lambda v: lambda: _drag_cursor(v))(_variant))


# The styled tooltip's link pictures: 96 x 48 sheets in three states, placed
# by bitmaps/Default/surface.ini: a 64 x 16 button at the top left, a 16 x 16
# round knob at (64, 0), a 96 x 8 bar at (0, 32); the rest is the surface.
LINK_STATES = {
    "LnkU": (PALETTE["surface_light"], PALETTE["surface"], PALETTE["edge_light"]),
    "LnkH": (PALETTE["accent_light"], PALETTE["accent"], PALETTE["accent_light"]),
    "LnkD": (PALETTE["surface_dark"], PALETTE["surface"], PALETTE["accent"]),
}


def link_sheet(state):
    """The button, knob and bar of one link state, lit from the top."""
    top, bottom, rim = LINK_STATES[state]
    w, h = 96, 48
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    mask = Image.new("L", (64 * s, 16 * s), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, 64 * s - 1, 16 * s - 1], radius=5 * s, fill=255)
    big.paste(vertical_gradient((64 * s, 16 * s), top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, 64 * s - 1, 16 * s - 1], radius=5 * s, outline=rim, width=s)
    d.ellipse([65 * s, s, 79 * s, 15 * s], fill=bottom + (255,), outline=rim, width=s)
    d.ellipse([69 * s, 4 * s, 73 * s, 8 * s], fill=top + (255,))
    bar = vertical_gradient((96 * s, 8 * s), top, bottom)
    big.paste(bar, (0, 32 * s))
    return reduce(big, (w, h)).convert("RGB")


for _state in LINK_STATES:
    picture("%s.bmp" % _state)((lambda st: lambda: link_sheet(st))(_state))


def point_picture(colour):
    """A 13 x 13 keyed disc with a rim and a highlight: a point-field point."""
    w = h = 13
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.ellipse([s, s, (w - 1) * s - 1, (h - 1) * s - 1], fill=colour + (255,),
              outline=PALETTE["edge_dark"] + (255,), width=s)
    d.ellipse([4 * s, 3 * s, 7 * s, 6 * s], fill=lerp(colour, (255, 255, 255), 0.6) + (255,))
    return keyed(reduce(big, (w, h)), PALETTE["surface_dark"])


# The skinned combo box: a face of 80 x 22 in two states, three-sliced by the
# combo: left cap and the one-pixel middle column from (0, 0, 60, 22) (the
# cap is 6 pixels), the arrow part from (60, 0, 80, 22). The custom combo's
# drop button (17 x 20, normal and pressed) and its frame (40 x 24, edges of
# 3 pixels).
def combo_face(pressed):
    w, h = 80, 22
    s = SUPERSAMPLE
    top, bottom = (PALETTE["surface_dark"], PALETTE["surface"]) if pressed else (
        PALETTE["surface_light"], PALETTE["surface"])
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    mask = Image.new("L", big.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=5 * s, fill=255)
    big.paste(vertical_gradient(big.size, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=5 * s, outline=PALETTE["edge_dark"],
                        width=s)
    if not pressed:
        d.line([(4 * s, s), ((w - 4) * s, s)], fill=PALETTE["edge_light"] + (255,), width=s)
    # The arrow part: a groove and a down arrow in the accent colour.
    d.line([(60 * s, 4 * s), (60 * s, (h - 4) * s)], fill=PALETTE["edge_dark"] + (255,), width=s)
    d.line([(61 * s, 4 * s), (61 * s, (h - 4) * s)], fill=PALETTE["edge_light"] + (255,), width=s)
    c = 70 * s + (s // 2 if pressed else 0)
    m = 11 * s + (s // 2 if pressed else 0)
    r = 4 * s
    d.polygon([(c - r, m - r // 2), (c + r, m - r // 2), (c, m + r)],
              fill=(PALETTE["accent_light"] if pressed else PALETTE["accent"]) + (255,))
    return reduce(big, (w, h)).convert("RGB")


picture("ririd.4.0/combo/combo_face.bmp")(lambda: combo_face(False))
picture("ririd.4.0/combo/combo_face_pressed.bmp")(lambda: combo_face(True))


def combo_drop(pressed):
    w, h = 17, 20
    s = SUPERSAMPLE
    top, bottom = (PALETTE["surface_dark"], PALETTE["surface"]) if pressed else (
        PALETTE["surface_light"], PALETTE["surface"])
    big = vertical_gradient((w * s, h * s), top, bottom).convert("RGBA")
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"] + (255,), width=s)
    c = 8 * s + (s // 2 if pressed else 0)
    m = 10 * s + (s // 2 if pressed else 0)
    r = 4 * s
    d.polygon([(c - r, m - r // 2), (c + r, m - r // 2), (c, m + r)],
              fill=(PALETTE["accent_light"] if pressed else PALETTE["accent"]) + (255,))
    return reduce(big, (w, h)).convert("RGB")


picture("ririd.4.0/combo/combo_drop.bmp")(lambda: combo_drop(False))
picture("ririd.4.0/combo/combo_drop_pressed.bmp")(lambda: combo_drop(True))


@picture("ririd.4.0/combo/combo_frame.bmp")
def combo_frame():
    w, h = 40, 24
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], fill=PALETTE["edge_dark"])
    d.rectangle([s, s, (w - 1) * s - 1, (h - 1) * s - 1], fill=PALETTE["accent"])
    d.rectangle([2 * s, 2 * s, (w - 2) * s - 1, (h - 2) * s - 1], fill=PALETTE["surface_dark"])
    d.rectangle([3 * s, 3 * s, (w - 3) * s - 1, (h - 3) * s - 1], fill=(231, 235, 244))
    return reduce(big, (w, h)).convert("RGB")


# Point-field points: equaliser bands and surround positions.
picture("ririd.4.0/pointfield/point_band.bmp")(lambda: point_picture(PALETTE["accent"]))
picture("ririd.4.0/pointfield/point_position.bmp")(lambda: point_picture((96, 168, 232)))


def menu_picture(index):
    """A 12 x 12 menu entry picture: a lamp, a bar pair or a ring."""
    w = h = 12
    img = Image.new("RGB", (w, h), PALETTE["surface"])
    d = ImageDraw.Draw(img)
    if index == 1:
        d.ellipse([2, 2, 9, 9], fill=PALETTE["accent"])
    elif index == 2:
        d.rectangle([2, 3, 9, 4], fill=PALETTE["text"])
        d.rectangle([2, 7, 9, 8], fill=PALETTE["text"])
    else:
        d.ellipse([1, 1, 10, 10], outline=PALETTE["accent_light"], width=2)
    return img


for _index in (1, 2, 3):
    picture("ririd.4.0/menu/menu_picture%d.bmp" % _index)((lambda i: lambda: menu_picture(i))(_index))

# The rich edit's skinned bars: the same parts for strips 20 pixels wide.
for _direction in ("up", "down", "left", "right"):
    for _pressed in (False, True):
        picture("ririd.4.0/scroll/arrow20_%s%s.bmp" % (_direction, "_pressed" if _pressed else ""))(
            lambda direction=_direction, pressed=_pressed: _scroll_arrow(direction, pressed, 20))
picture("ririd.4.0/scroll/track20_v.bmp")(lambda: _groove((20, 60), False))
picture("ririd.4.0/scroll/track20_h.bmp")(lambda: _groove((60, 20), True))
picture("ririd.4.0/scroll/thumb20_v.bmp")(
    lambda: _thumb((18, 24), False, PALETTE["edge_light"], PALETTE["accent"]))
picture("ririd.4.0/scroll/thumb20_h.bmp")(
    lambda: _thumb((24, 18), True, PALETTE["edge_light"], PALETTE["accent"]))


# The skinned date-time field: its frame (40 x 24, edges of 3 pixels, the
# light field inside) and its drop button (17 x 20, normal and pressed) with
# a small calendar sheet above the arrow.
@picture("ririd.4.0/datetime/datetime_frame.bmp")
def datetime_frame():
    w, h = 40, 24
    s = SUPERSAMPLE
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface"] + (255,))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, h * s - 1], radius=3 * s, fill=PALETTE["edge_dark"])
    d.rounded_rectangle([s, s, (w - 1) * s - 1, (h - 1) * s - 1], radius=2 * s,
                        fill=PALETTE["edge_light"])
    d.line([(2 * s, (h - 2) * s), ((w - 2) * s, (h - 2) * s)], fill=PALETTE["accent"], width=s)
    d.rectangle([2 * s, 2 * s, (w - 2) * s - 1, (h - 3) * s - 1], fill=PALETTE["surface_dark"])
    d.rectangle([3 * s, 3 * s, (w - 3) * s - 1, (h - 3) * s - 1], fill=(236, 239, 246))
    return reduce(big, (w, h)).convert("RGB")


def datetime_drop(pressed):
    w, h = 17, 20
    s = SUPERSAMPLE
    top, bottom = (PALETTE["surface_dark"], PALETTE["surface"]) if pressed else (
        PALETTE["surface_light"], PALETTE["surface"])
    big = vertical_gradient((w * s, h * s), top, bottom).convert("RGBA")
    d = ImageDraw.Draw(big)
    d.rectangle([0, 0, w * s - 1, h * s - 1], outline=PALETTE["edge_dark"] + (255,), width=s)
    o = s // 2 if pressed else 0
    # The sheet: a header in the accent colour and two rows of days.
    sheet = [4 * s + o, 3 * s + o, 13 * s + o, 11 * s + o]
    d.rectangle(sheet, fill=PALETTE["text"] + (255,), outline=PALETTE["edge_dark"] + (255,),
                width=s // 2)
    d.rectangle([sheet[0], sheet[1], sheet[2], sheet[1] + 2 * s],
                fill=(PALETTE["accent_light"] if pressed else PALETTE["accent"]) + (255,))
    for row in (7, 9):
        for col in (6, 8, 10):
            d.rectangle([col * s + o, row * s + o, (col + 1) * s + o - 1, (row + 1) * s + o - 1],
                        fill=PALETTE["surface"] + (255,))
    c = 8 * s + s // 2 + o
    m = 15 * s + o
    r = 3 * s
    d.polygon([(c - r, m - r // 2), (c + r, m - r // 2), (c, m + r)],
              fill=(PALETTE["accent_light"] if pressed else PALETTE["accent"]) + (255,))
    return reduce(big, (w, h)).convert("RGB")


picture("ririd.4.0/datetime/datetime_drop.bmp")(lambda: datetime_drop(False))
picture("ririd.4.0/datetime/datetime_drop_pressed.bmp")(lambda: datetime_drop(True))


# The skinned spin button: each half 16 x 12 in three states (normal,
# pressed, hover); the halves are stretched to the spin with 3-pixel
# margins kept.
def spin_half(up, state):
    w, h = 16, 12
    s = SUPERSAMPLE
    top, bottom = {
        "normal": (PALETTE["surface_light"], PALETTE["surface"]),
        "pressed": (PALETTE["surface_dark"], PALETTE["surface"]),
        "hover": (lerp(PALETTE["surface_light"], PALETTE["edge_light"], 0.5),
                  PALETTE["surface_light"]),
    }[state]
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    mask = Image.new("L", big.size, 0)
    box = [0, 0 if up else -4 * s, w * s - 1, (h + 4) * s - 1 if up else h * s - 1]
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=4 * s, fill=255)
    big.paste(vertical_gradient(big.size, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle(box, radius=4 * s, outline=PALETTE["edge_dark"] + (255,), width=s)
    if state != "pressed":
        d.line([(3 * s, s), ((w - 3) * s, s)], fill=PALETTE["edge_light"] + (255,), width=s)
    o = s // 2 if state == "pressed" else 0
    c = 8 * s + o
    m = 6 * s + o
    r = 3 * s
    colour = PALETTE["accent_light"] if state != "normal" else PALETTE["accent"]
    points = [(c - r, m + r // 2), (c + r, m + r // 2), (c, m - r)] if up else [
        (c - r, m - r // 2), (c + r, m - r // 2), (c, m + r)]
    d.polygon(points, fill=colour + (255,))
    return reduce(big, (w, h)).convert("RGB")


for _state in ("normal", "pressed", "hover"):
    for _up in (True, False):
        picture("ririd.4.0/spin/spin_%s%s.bmp" % ("up" if _up else "down",
                                                 "" if _state == "normal" else "_" + _state))(
            lambda up=_up, state=_state: spin_half(up, state))



# Lists, their headers and the tab buttons. The list background (480 x 320)
# lies under the rows, which draw their texts over it; the header strip
# (480 x 20) under the column captions, whose separators the header draws.
# Tab button faces are 90 x 22: normal, and pressed (also the checked tab).
@picture("ririd.4.0/lists/list_background.bmp")
def list_background():
    w, h = 480, 320
    image = vertical_gradient((w, h), PALETTE["surface"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    # A faint light from the top left, fading across the list.
    for x in range(w):
        t = 1.0 - x / (w - 1)
        d.line([(x, 0), (x, 2)], fill=lerp(PALETTE["surface_dark"], PALETTE["edge_light"], 0.35 * t))
    return image


@picture("ririd.4.0/lists/header_background.bmp")
def header_background():
    w, h = 480, 20
    image = vertical_gradient((w, h), PALETTE["surface_light"], PALETTE["surface"])
    d = ImageDraw.Draw(image)
    d.line([(0, 0), (w, 0)], fill=PALETTE["edge_light"])
    d.line([(0, h - 1), (w, h - 1)], fill=PALETTE["edge_dark"])
    return image


def tab_face(pressed):
    """A tab with rounded top corners, lit from the top; the pressed (and
    checked) tab carries an amber line along its top."""
    w, h = 90, 22
    s = SUPERSAMPLE
    top, bottom = (PALETTE["surface_light"], PALETTE["surface"]) if pressed else (
        PALETTE["surface"], PALETTE["surface_dark"])
    big = Image.new("RGBA", (w * s, h * s), PALETTE["surface_dark"] + (255,))
    mask = Image.new("L", big.size, 0)
    md = ImageDraw.Draw(mask)
    md.rounded_rectangle([0, 0, w * s - 1, (h + 8) * s], radius=6 * s, fill=255)
    big.paste(vertical_gradient(big.size, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(big)
    d.rounded_rectangle([0, 0, w * s - 1, (h + 8) * s], radius=6 * s, outline=PALETTE["edge_dark"],
                        width=s)
    d.line([(5 * s, s), ((w - 5) * s, s)], fill=PALETTE["edge_light"] + (255,), width=s)
    if pressed:
        d.rounded_rectangle([8 * s, 2 * s, (w - 8) * s, 4 * s], radius=s,
                            fill=PALETTE["accent"] + (255,))
    return reduce(big, (w, h)).convert("RGB")


picture("ririd.4.0/tabs/tab_face.bmp")(lambda: tab_face(False))
picture("ririd.4.0/tabs/tab_face_pressed.bmp")(lambda: tab_face(True))


# ---------------------------------------------------------------------------
# The control factory's style bitmaps (ririd.4.0/v8_style.ini, section
# "CorStyleDefault"): one sheet per state, 100 x 820, with every source
# rectangle of the style's placement keys holding a shape of its own.

V8_STYLE_PARTS = [
    # (left, top, right, bottom, kind): kind picks the shape drawn inside.
    (0, 0, 50, 25, "button"), (50, 0, 100, 25, "button"), (50, 25, 100, 45, "button"),
    (0, 25, 50, 45, "button"), (0, 45, 100, 64, "button"),
    (50, 64, 100, 85, "combo"), (0, 64, 50, 85, "combo"),
    (56, 86, 100, 107, "check"), (6, 86, 50, 107, "check"), (56, 111, 100, 132, "check"),
    (6, 111, 50, 132, "check"), (4, 136, 50, 156, "radio"), (54, 136, 100, 156, "radio"),
    (0, 156, 40, 326, "track"), (41, 156, 66, 266, "track"), (68, 156, 87, 158, "line"),
    (66, 156, 68, 180, "line"), (43, 265, 76, 298, "knob"),
    (41, 304, 67, 324, "copy"), (69, 304, 95, 324, "paste"),
    (0, 327, 18, 364, "thumb"), (18, 327, 36, 364, "thumb"), (36, 327, 54, 364, "thumb"),
    (0, 366, 13, 397, "thumb"), (14, 366, 27, 397, "thumb"), (28, 366, 41, 397, "thumb"),
    (0, 396, 100, 421, "frame"), (0, 421, 100, 471, "frame"), (0, 471, 100, 501, "frame"),
    (0, 501, 100, 531, "frame"), (0, 531, 100, 536, "line"), (0, 536, 100, 576, "frame"),
    (0, 576, 100, 626, "frame"),
    (0, 628, 33, 648, "button"), (33, 628, 63, 648, "button"), (63, 628, 93, 648, "button"),
    (44, 651, 60, 665, "left"), (78, 651, 94, 665, "right"), (59, 651, 79, 665, "track"),
    (44, 667, 94, 677, "thumb"), (60, 679, 70, 729, "thumb"), (44, 694, 58, 714, "track"),
    (75, 682, 100, 707, "frame"),
    (45, 735, 93, 750, "track"), (44, 755, 75, 768, "thumb"), (44, 769, 75, 782, "thumb"),
    (44, 782, 75, 795, "thumb"), (3, 653, 42, 820, "meter"),
]


def v8_style_sheet(state):
    """The default (lit), pressed (amber) or disabled (greyed) style sheet."""
    w, h = 100, 820
    image = Image.new("RGB", (w, h), PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    top, bottom = PALETTE["surface_light"], PALETTE["surface"]
    mark = PALETTE["accent"] if state == "down" else PALETTE["accent_light"]
    if state == "down":
        top, bottom = bottom, top
    if state == "dis":
        top = lerp(top, PALETTE["surface_dark"], 0.5)
        bottom = lerp(bottom, PALETTE["surface_dark"], 0.5)
        mark = lerp(mark, PALETTE["surface"], 0.7)
    for index, (x0, y0, x1, y1, kind) in enumerate(V8_STYLE_PARTS):
        pw, ph = x1 - x0, y1 - y0
        image.paste(vertical_gradient((pw, ph), top, bottom), (x0, y0))
        d.rectangle([x0, y0, x1 - 1, y1 - 1], outline=PALETTE["edge_dark"])
        if pw < 4 or ph < 4:
            continue
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        r = max(1, min(pw, ph) // 3)
        if kind == "button":
            d.rectangle([x0 + 2, y0 + 2, x1 - 3, y0 + 3], fill=PALETTE["edge_light"])
            d.ellipse([x0 + 3, cy - 2, x0 + 7, cy + 2], fill=mark)
        elif kind in ("check", "radio"):
            box = [x0 + 2, cy - 5, x0 + 12, cy + 5]
            (d.ellipse if kind == "radio" else d.rectangle)(box, outline=PALETTE["text"], fill=PALETTE["surface_dark"])
            if state == "down":
                d.line([(x0 + 4, cy), (x0 + 7, cy + 3), (x0 + 11, cy - 4)], fill=mark, width=2)
        elif kind == "combo":
            d.polygon([(x1 - 14, cy - 3), (x1 - 6, cy - 3), (x1 - 10, cy + 3)], fill=mark)
        elif kind == "track":
            if ph > pw:
                d.rectangle([cx - 1, y0 + 4, cx + 1, y1 - 5], fill=PALETTE["edge_dark"])
            else:
                d.rectangle([x0 + 4, cy - 1, x1 - 5, cy + 1], fill=PALETTE["edge_dark"])
        elif kind == "thumb":
            if ph > pw:
                d.line([(x0 + 2, cy), (x1 - 3, cy)], fill=mark, width=2)
            else:
                d.line([(cx, y0 + 2), (cx, y1 - 3)], fill=mark, width=2)
        elif kind == "knob":
            d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=PALETTE["edge_light"])
            d.line([(cx, cy), (cx - r // 2, cy - r)], fill=mark, width=2)
        elif kind in ("copy", "paste"):
            d.rectangle([cx - 5, cy - 6, cx + 2, cy + 3], outline=PALETTE["text"])
            if kind == "copy":
                d.rectangle([cx - 2, cy - 3, cx + 5, cy + 6], outline=mark)
            else:
                d.rectangle([cx - 2, cy - 1, cx + 5, cy + 6], fill=mark)
        elif kind in ("left", "right"):
            tip = x0 + 3 if kind == "left" else x1 - 4
            back = x1 - 4 if kind == "left" else x0 + 3
            d.polygon([(tip, cy), (back, cy - 4), (back, cy + 4)], fill=mark)
        elif kind == "frame":
            d.rectangle([x0 + 3, y0 + 3, x1 - 4, y1 - 4], outline=PALETTE["edge_light"])
            # A row of dots counts the frame, so each looks different.
            for i in range(index % 7 + 1):
                d.point((x0 + 6 + 3 * i, y0 + 6), fill=mark)
        elif kind == "meter":
            for i in range(ph // 8):
                yy = y1 - 6 - i * 8
                lit = state == "down"
                colour = lerp(PALETTE["accent"], (230, 70, 50), i / max(1, ph // 8)) if lit \
                    else PALETTE["surface"]
                d.rectangle([x0 + 5, yy - 4, x0 + 14, yy], fill=colour)
                d.rectangle([x0 + 25, yy - 4, x0 + 34, yy], fill=colour)
    return image


for _v8_state, _v8_name in (("default", "v8_style_default.bmp"), ("down", "v8_style_default_down.bmp"),
                            ("dis", "v8_style_default_dis.bmp")):
    picture("ririd.4.0/" + _v8_name)((lambda st: lambda: v8_style_sheet(st))(_v8_state))


# The main frame's own pictures. Program resources by number live in the
# program folder's res/ beside the skin folder: bitmaps as res/bitmap/<id>.bmp
# (24-bit BMP), icons as res/icon/<id>.png (32-bit with alpha). Their meaning
# lies with the windows that draw them; each placeholder is a small tile in
# the house palette whose hue and mark follow its number, so two differ at a
# glance.
PROGRAM_RESOURCES = "../res/"
FRAME_BITMAPS = (227, 228, 229, 356, 237, 254)
FRAME_IMAGES = (334, 295, 335, 296, 343, 342, 299, 337, 336, 338, 341, 344, 345, 339, 346, 347,
                348, 360, 380, 349, 350, 478, 485, 486, 571, 648)
FRAME_ICONS = (474, 642, 718, 719, 720, 721, 722, 764, 179)


def _hue(number):
    import colorsys
    r, g, b = colorsys.hsv_to_rgb((number * 0.618034) % 1.0, 0.55, 0.85)
    return (int(r * 255), int(g * 255), int(b * 255))


def frame_tile(number, size=(48, 24)):
    w, h = size
    image = vertical_gradient(size, PALETTE["surface_light"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    colour = _hue(number)
    d.rectangle([0, 0, w - 1, h - 1], outline=PALETTE["edge_dark"])
    d.line([(1, 1), (w - 2, 1)], fill=PALETTE["edge_light"])
    # A row of bars whose heights spell the number's digits.
    for i, digit in enumerate(str(number)):
        x = 6 + i * 9
        top = h - 4 - int((h - 8) * (int(digit) + 1) / 10)
        d.rectangle([x, top, x + 5, h - 4], fill=colour)
    d.ellipse([w - 16, 5, w - 5, h - 6], outline=colour, width=2)
    return image


def frame_icon(number, size=32):
    s = SUPERSAMPLE
    image = Image.new("RGBA", (size * s, size * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    colour = _hue(number)
    d.ellipse([2 * s, 3 * s, (size - 2) * s, (size - 1) * s], fill=(0, 0, 0, 90))
    d.ellipse([1 * s, 1 * s, (size - 3) * s, (size - 3) * s], fill=colour + (255,),
              outline=PALETTE["edge_dark"] + (255,), width=s)
    d.ellipse([7 * s, 5 * s, 16 * s, 12 * s], fill=(255, 255, 255, 110))
    for i, digit in enumerate(str(number)[-3:]):
        x = (8 + i * 6) * s
        d.rectangle([x, (24 - int(digit)) * s, x + 3 * s, 24 * s], fill=PALETTE["surface_dark"] + (255,))
    return reduce(image, (size, size))


# Bitmap 227 is the main frame's workspace: tiled behind the project windows,
# so it is a quiet, seamless weave rather than a marked tile.
WORKSPACE_BITMAP = 227


def workspace_tile(size=64):
    base = lerp(PALETTE["surface_dark"], PALETTE["surface"], 0.35)
    image = Image.new("RGB", (size, size), base)
    d = ImageDraw.Draw(image)
    light = lerp(base, PALETTE["surface_light"], 0.45)
    dark = lerp(base, PALETTE["edge_dark"], 0.5)
    # Diagonals of period 16 in both directions meet themselves at the edges.
    for k in range(-size, 2 * size, 16):
        d.line([(k, 0), (k + size, size)], fill=light)
        d.line([(k + 1, 0), (k + 1 + size, size)], fill=dark)
    for y in range(8, size, 16):
        for x in range(8, size, 16):
            d.point((x, y), fill=lerp(light, PALETTE["edge_light"], 0.4))
    return image


for _n in FRAME_BITMAPS + FRAME_IMAGES:
    if _n == WORKSPACE_BITMAP:
        picture(PROGRAM_RESOURCES + "bitmap/%d.bmp" % _n)(workspace_tile)
        continue
    picture(PROGRAM_RESOURCES + "bitmap/%d.bmp" % _n)((lambda n: lambda: frame_tile(n))(_n))
for _n in FRAME_ICONS:
    picture(PROGRAM_RESOURCES + "icon/%d.png" % _n)((lambda n: lambda: frame_icon(n))(_n))


def velocity_map(low, high):
    """128 colours from velocity 0 to 127 along the bottom row (24-bit)."""
    image = Image.new("RGB", (128, 4))
    d = ImageDraw.Draw(image)
    for v in range(128):
        d.line([(v, 0), (v, 3)], fill=lerp(low, high, v / 127))
    return image


@picture("velo_vip_map.bmp")
def velo_vip_map():
    return velocity_map((40, 90, 200), (230, 70, 50))


@picture("vel_sel_map.bmp")
def vel_sel_map():
    return velocity_map((120, 200, 120), (255, 214, 140))


@picture("SplashScreen.bmp")
def splash_screen():
    from PIL import ImageFont
    w, h = 480, 280
    image = vertical_gradient((w, h), PALETTE["surface_light"], PALETTE["surface_dark"])
    d = ImageDraw.Draw(image)
    # A waveform across the lower half, brighter towards its middle.
    mid = int(h * 0.62)
    for x in range(24, w - 24):
        t = (x - 24) / (w - 48)
        env = math.sin(math.pi * t) ** 1.5
        a = 34 * env * (0.55 + 0.45 * math.sin(x * 0.37) * math.cos(x * 0.05))
        d.line([(x, mid - a), (x, mid + a)], fill=lerp(PALETTE["surface_light"], PALETTE["accent"], env))
    d.line([(24, mid), (w - 24, mid)], fill=PALETTE["accent_light"])
    title = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 44)
    small = ImageFont.truetype(FONT_FILE, 14)
    d.text((32, 34), "corvadyne", font=title, fill=PALETTE["text"])
    d.text((34, 92), "multitrack audio and MIDI workstation", font=small, fill=PALETTE["accent_light"])
    d.text((34, h - 30), "starting ...", font=small, fill=PALETTE["edge_light"])
    d.rectangle([0, 0, w - 1, h - 1], outline=PALETTE["edge_dark"])
    d.rectangle([1, 1, w - 2, h - 2], outline=PALETTE["edge_light"])
    return image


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
        if isinstance(image, str):  # a text file beside the pictures
            with open(temporary, "w", encoding="ascii", newline="\n") as f:
                f.write(image)
        else:
            kind = {".png": "PNG", ".jpg": "JPEG"}.get(os.path.splitext(name)[1], "BMP")
            image.save(temporary, format=kind, **({"quality": 95} if kind == "JPEG" else {}))
        os.replace(temporary, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
