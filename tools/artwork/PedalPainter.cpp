#include "PedalPainter.h"

#include <cmath>

namespace KorvaneOD::artwork
{
namespace
{

using juce::AffineTransform;
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Path;
using juce::Point;
using juce::Rectangle;
using ui::art::Asset;
using ui::art::HullPoint;

constexpr float kPi = 3.14159265358979f;

//==============================================================================
// The pedal's layout in master pixels. The knobs and the footswitch sit where their outlines
// (ArtworkHulls.h) put them; everything else is placed here.

// The enclosure seen from above and a little in front: its top face, and below it the front
// wall, kSideHeight deep. The image's left and top edges lie near master pixel 57, so the
// enclosure and its shadow keep clear of them.
const Rectangle<float> kTopFace { 80.0f, 70.0f, 1190.0f, 2122.0f };
constexpr float kSideHeight = 30.0f;
constexpr float kCorner = 70.0f;
constexpr float kShadowDrop = 16.0f;   // the enclosure's shadow: moved down by this much,
constexpr float kShadowSpread = 16.0f; // softened over this much outside its edge

// The lamp, between the Body and Push knobs; its glow stays inside the lamp images' rectangle
// (master x 447 to 1035, y 608 to 1331 in every set).
const Point<float> kLamp { 675.0f, 790.0f };
constexpr float kLampBezel = 40.0f;
constexpr float kLampGlow = 172.0f;

// The footswitch: the centre of its washer's base.
const Point<float> kFootswitch { 675.5f, 1880.0f };

const Colour kNavyTop { 0xff29426f };
const Colour kNavyMid { 0xff1e3259 };
const Colour kNavyLow { 0xff172846 };
const Colour kWallTop { 0xff111e38 };
const Colour kWallLow { 0xff080f1d };
const Colour kInk { 0xffece5d3 };       // the cream print
const Colour kAccent { 0xffff7a3d };    // the orange print and the lit pointers
const Colour kLampHot { 0xffff6424 };

//==============================================================================
Path outline (const HullPoint* points, std::size_t count)
{
    Path p;
    p.startNewSubPath (points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i)
        p.lineTo (points[i].x, points[i].y);
    p.closeSubPath();
    return p;
}

Rectangle<float> circle (Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

/** A radial gradient of radius 100 around the origin: colour c at alpha a out to `inner` of the
    radius, then falling smoothly to nothing at the radius. */
ColourGradient fade (Colour c, float a, float inner)
{
    ColourGradient gradient (c.withAlpha (a), 0.0f, 0.0f, c.withAlpha (0.0f), 100.0f, 0.0f, true);
    constexpr int steps = 10;
    for (int i = 0; i < steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float s = 1.0f - t * t * (3.0f - 2.0f * t);
        gradient.addColour (inner + (1.0f - inner) * t, c.withAlpha (a * s));
    }
    return gradient;
}

/** Fills area with an elliptical soft spot (see fade) centred at centre with radii rx, ry. */
void fillFade (Graphics& g, const Path& area, Point<float> centre, float rx, float ry, Colour c, float a, float inner)
{
    juce::FillType fill (fade (c, a, inner));
    fill.transform = AffineTransform::scale (rx / 100.0f, ry / 100.0f).translated (centre);
    g.setFillType (fill);
    g.fillPath (area);
}

Path disc (Point<float> centre, float radius)
{
    Path p;
    p.addEllipse (circle (centre, radius));
    return p;
}

/** A straight cylinder seen from above and in front: its base circle, the wall up to the top
    face, and the top face (the base moved up by height). */
Path cylinder (Point<float> base, float radius, float height)
{
    Path p;
    p.addEllipse (circle (base, radius));
    p.addRectangle (base.x - radius, base.y - height, 2.0f * radius, height);
    p.addEllipse (circle (base.translated (0.0f, -height), radius));
    p.setUsingNonZeroWinding (true);
    return p;
}

/** Shading across a cylinder's wall, lit from the upper left: dark at both edges with a soft
    highlight left of the middle. */
ColourGradient wallShading (float left, float right, float y, Colour dark, Colour mid, Colour shine)
{
    ColourGradient gradient (dark, left, y, dark.darker (0.6f), right, y, false);
    gradient.addColour (0.22, mid);
    gradient.addColour (0.38, shine);
    gradient.addColour (0.55, mid);
    gradient.addColour (0.85, dark);
    return gradient;
}

/** A lit edge on a disc: light at the top, dark at the bottom. */
void bevel (Graphics& g, Point<float> centre, float radius, float width, float light, float dark)
{
    ColourGradient gradient (juce::Colours::white.withAlpha (light), centre.x, centre.y - radius,
                             juce::Colours::black.withAlpha (dark), centre.x, centre.y + radius, false);
    gradient.addColour (0.45, juce::Colours::white.withAlpha (0.0f));
    gradient.addColour (0.6, juce::Colours::black.withAlpha (0.0f));
    g.setGradientFill (gradient);
    g.drawEllipse (circle (centre, radius - width * 0.5f), width);
}

Point<float> polar (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeLine (Graphics& g, Point<float> a, Point<float> b, float width)
{
    Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A pointer line; a lit one glows in the accent colour. */
void pointer (Graphics& g, Point<float> from, Point<float> to, float width, bool lit)
{
    if (lit)
    {
        for (int i = 8; i >= 1; --i)
        {
            g.setColour (kAccent.withAlpha (0.055f));
            strokeLine (g, from, to, width * (1.0f + 0.38f * (float) i));
        }
        g.setColour (Colour (0xffff9a55));
        strokeLine (g, from, to, width);
        g.setColour (Colour (0xffffe2c4).withAlpha (0.6f));
        strokeLine (g, from, to, width * 0.3f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        strokeLine (g, from.translated (0.0f, 1.5f), to.translated (0.0f, 1.5f), width);
        g.setColour (kInk);
        strokeLine (g, from, to, width);
    }
}

//==============================================================================
// Print: text as outlines, made once from the fonts.

float capHeightPerFontHeight (const juce::Typeface::Ptr& face)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (face).withHeight (100.0f), "H", 0.0f, 0.0f);
    Path p;
    glyphs.createPath (p);
    return p.getBounds().getHeight() / 100.0f;
}

/** The text's outline with its capitals capHeight tall, its ink centred on centreX and its
    baseline at baseline; tracking is in font heights. */
Path printed (const juce::Typeface::Ptr& face, const juce::String& text, float capHeight, float tracking,
              float centreX, float baseline)
{
    const auto font = juce::Font (face).withHeight (capHeight / capHeightPerFontHeight (face)).withExtraKerningFactor (tracking);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    glyphs.createPath (p);
    p.applyTransform (AffineTransform::translation (centreX - p.getBounds().getCentreX(), baseline));
    return p;
}

struct KnobSpec
{
    const HullPoint* hull;
    std::size_t points;
    const char* label;
};

} // namespace

//==============================================================================
PedalPainter::PedalPainter (const PrintFaces& faces)
{
    using namespace ui::art;
    const KnobSpec specs[] = {
        { kHullVolume, std::size (kHullVolume), "VOLUME" },
        { kHullTone, std::size (kHullTone), "TONE" },
        { kHullGain, std::size (kHullGain), "GAIN" },
        { kHullBody, std::size (kHullBody), "BODY" },
        { kHullPush, std::size (kHullPush), "PUSH" },
    };

    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto& k = knobs[i];
        k.hull = outline (specs[i].hull, specs[i].points);
        const auto b = k.hull.getBounds();
        const bool large = b.getWidth() > 240.0f;

        // A skirt and a cap on top of it, both straight cylinders; the knob's top edge sits 3
        // pixels inside the outline's and its shadow fills the rest of the outline.
        k.skirtRadius = large ? 118.0f : 92.0f;
        k.skirtHeight = large ? 22.0f : 16.0f;
        k.capRadius = large ? 82.0f : 62.0f;
        k.capHeight = large ? 36.0f : 28.0f;
        const float rise = std::max (k.skirtHeight + k.skirtRadius, k.skirtHeight + k.capHeight + k.capRadius);
        k.centre = { b.getCentreX(), b.getY() + 3.0f + rise };

        const float cap = large ? 30.0f : 26.0f;
        k.label = printed (faces.semiBold, specs[i].label, cap, 0.14f, b.getCentreX(), b.getBottom() + (large ? 26.0f : 24.0f) + cap);
    }

    footswitchHull = outline (kHullFootswitch, std::size (kHullFootswitch));

    name = printed (faces.bold, "KORVANE", 122.0f, 0.05f, kTopFace.getCentreX(), 1378.0f);
    model = printed (faces.semiBold, "OVERDRIVE", 34.0f, 0.42f, kTopFace.getCentreX(), 1452.0f);
    maker = printed (faces.semiBold, "HARROWICK", 24.0f, 0.42f, kTopFace.getCentreX(), 2122.0f);

    const Asset knobAssets[] = { Asset::knobVolume, Asset::knobTone, Asset::knobGain, Asset::knobBodyOff, Asset::knobPushOff };
    for (std::size_t k = 0; k < knobs.size(); ++k)
        for (int set = 0; set < ui::art::kNumSets; ++set)
        {
            auto image = blank (knobAssets[k], set);
            Graphics g (image);
            g.addTransform (toSet (knobAssets[k], set));
            paintKnobBase (g, knobs[k]);
            knobBases[k][(std::size_t) set] = image;
        }
}

juce::Rectangle<float> PedalPainter::pedalBounds() const
{
    // The shadow's largest layer (see paintStill).
    return kTopFace.withHeight (kTopFace.getHeight() + kSideHeight).translated (0.0f, kShadowDrop).expanded (kShadowSpread)
        .getUnion (kTopFace);
}

float PedalPainter::pointerAngle (int frame, int frames) noexcept
{
    const float t = frames > 1 ? (float) frame / (float) (frames - 1) : 0.5f;
    return (-150.0f + 300.0f * t) * kPi / 180.0f;
}

juce::Image PedalPainter::render (Asset asset, int set, int frame) const
{
    // A knob's frames all start from the same bottom layer, drawn once per set at the set's own
    // scale: copying it is the same as drawing it again.
    const int knob = knobOf (asset);
    auto image = knob >= 0 ? knobBases[(std::size_t) knob][(std::size_t) set].createCopy()
                           : blank (asset, set);
    Graphics g (image);
    g.addTransform (toSet (asset, set));
    if (knob >= 0)
        paintKnobTop (g, knobs[(std::size_t) knob], angleOf (asset, frame), isLit (asset));
    else
        paint (g, asset, frame);
    return image;
}

void PedalPainter::paint (Graphics& g, Asset asset, int frame) const
{
    if (const int knob = knobOf (asset); knob >= 0)
    {
        paintKnobBase (g, knobs[(std::size_t) knob]);
        paintKnobTop (g, knobs[(std::size_t) knob], angleOf (asset, frame), isLit (asset));
        return;
    }

    switch (asset)
    {
        case Asset::still:    paintStill (g); break;
        case Asset::ledOff:   paintLamp (g, false); break;
        case Asset::ledLit:   paintLamp (g, true); break;
        case Asset::footUp:   paintFootswitch (g, false); break;
        case Asset::footDown: paintFootswitch (g, true); break;
        case Asset::knobVolume:
        case Asset::knobTone:
        case Asset::knobGain:
        case Asset::knobBodyOff:
        case Asset::knobBodyLit:
        case Asset::knobPushOff:
        case Asset::knobPushLit: break; // drawn above
    }
}

int PedalPainter::knobOf (Asset asset) noexcept
{
    switch (asset)
    {
        case Asset::knobVolume:  return 0;
        case Asset::knobTone:    return 1;
        case Asset::knobGain:    return 2;
        case Asset::knobBodyOff:
        case Asset::knobBodyLit: return 3;
        case Asset::knobPushOff:
        case Asset::knobPushLit: return 4;
        case Asset::still:
        case Asset::ledOff:
        case Asset::ledLit:
        case Asset::footUp:
        case Asset::footDown:    return -1;
    }
    return -1;
}

bool PedalPainter::isLit (Asset asset) noexcept
{
    return asset == Asset::knobBodyLit || asset == Asset::knobPushLit;
}

float PedalPainter::angleOf (Asset asset, int frame) noexcept
{
    const int frames = ui::art::info (asset).frames;
    return pointerAngle (juce::jlimit (0, frames - 1, frame), frames);
}

juce::Image PedalPainter::blank (Asset asset, int set)
{
    const auto& rect = ui::art::info (asset).rects[(std::size_t) set];
    return { juce::Image::ARGB, rect.w, rect.h, true, juce::SoftwareImageType() };
}

juce::AffineTransform PedalPainter::toSet (Asset asset, int set)
{
    const auto& rect = ui::art::info (asset).rects[(std::size_t) set];
    const auto& s = ui::art::kSets[(std::size_t) set];
    return AffineTransform::scale ((float) s.scale).translated ((float) (s.originX - rect.x), (float) (s.originY - rect.y));
}

//==============================================================================
void PedalPainter::paintStill (Graphics& g) const
{
    const auto body = kTopFace.withHeight (kTopFace.getHeight() + kSideHeight);

    // A short, soft shadow below the enclosure: nested rounded rectangles, each adding a little
    // darkness, from kShadowSpread outside the enclosure (moved down) to half as much inside it.
    constexpr int layers = 16;
    for (int i = 0; i < layers; ++i)
    {
        const float grow = kShadowSpread * (1.0f - 1.5f * (float) i / (float) (layers - 1));
        g.setColour (juce::Colours::black.withAlpha (0.055f));
        g.fillRoundedRectangle (body.translated (0.0f, kShadowDrop).expanded (grow), kCorner + grow);
    }

    // The front wall.
    g.setGradientFill (ColourGradient (kWallTop, 0.0f, kTopFace.getBottom() - kCorner, kWallLow, 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, kCorner);

    // The top face: navy, lighter towards the top, with a broad sheen from the upper left.
    Path top;
    top.addRoundedRectangle (kTopFace, kCorner);
    {
        ColourGradient navy (kNavyTop, 0.0f, kTopFace.getY(), kNavyLow, 0.0f, kTopFace.getBottom(), false);
        navy.addColour (0.45, kNavyMid);
        g.setGradientFill (navy);
        g.fillPath (top);
        fillFade (g, top, { 330.0f, 300.0f }, 1250.0f, 1250.0f, juce::Colours::white, 0.10f, 0.0f);
        fillFade (g, top, { 1120.0f, 2050.0f }, 900.0f, 900.0f, juce::Colours::black, 0.16f, 0.0f);
    }

    // Its rounded edge: light along the top, shade along the bottom, a dark line at the rim.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (top);
        Path rim;
        rim.addRoundedRectangle (kTopFace.reduced (6.0f), kCorner - 6.0f);
        ColourGradient edge (juce::Colours::white.withAlpha (0.30f), 0.0f, kTopFace.getY(),
                             juce::Colours::black.withAlpha (0.40f), 0.0f, kTopFace.getBottom(), false);
        edge.addColour (0.12, juce::Colours::white.withAlpha (0.06f));
        edge.addColour (0.5, juce::Colours::white.withAlpha (0.03f));
        edge.addColour (0.9, juce::Colours::black.withAlpha (0.10f));
        g.setGradientFill (edge);
        g.strokePath (rim, juce::PathStrokeType (12.0f));
        g.setColour (juce::Colour (0xff0a1328).withAlpha (0.9f));
        g.strokePath (top, juce::PathStrokeType (5.0f));
    }

    // The print: a frame line, the knobs' scales and names, the pedal's name and the maker's.
    g.setColour (kInk.withAlpha (0.28f));
    g.drawRoundedRectangle (kTopFace.reduced (40.0f), kCorner - 34.0f, 3.0f);

    for (const auto& k : knobs)
    {
        // Centred on the knob as it looks (its base and its raised faces), clear of its edge.
        const auto centre = k.centre.translated (0.0f, -k.skirtHeight * 0.5f);
        const float radius = k.skirtRadius + (k.skirtRadius > 100.0f ? 32.0f : 26.0f);
        for (int i = 0; i <= 10; ++i)
        {
            const bool end = i == 0 || i == 10;
            g.setColour (kInk.withAlpha (end ? 0.95f : 0.75f));
            g.fillEllipse (circle (polar (centre, radius, pointerAngle (i, 11)), end ? 7.0f : 4.5f));
        }
        g.setColour (kInk);
        g.fillPath (k.label);
    }

    g.setColour (kInk);
    g.fillPath (name);
    g.setColour (kAccent);
    g.fillPath (model);
    {
        const auto m = model.getBounds();
        const float y = m.getCentreY() - 2.0f;
        g.fillRect (m.getX() - 40.0f - 110.0f, y, 110.0f, 4.0f);
        g.fillRect (m.getRight() + 40.0f, y, 110.0f, 4.0f);
    }
    g.setColour (kInk.withAlpha (0.6f));
    g.fillPath (maker);

    paintLamp (g, false);
}

//==============================================================================
void PedalPainter::paintLamp (Graphics& g, bool lit) const
{
    const auto area = disc (kLamp, kLampGlow);

    if (lit)
    {
        fillFade (g, area, kLamp, kLampGlow, kLampGlow, kLampHot, 0.30f, 0.0f);
        fillFade (g, area, kLamp, 80.0f, 80.0f, kLampHot, 0.45f, 0.3f);
    }
    else
    {
        fillFade (g, area, kLamp.translated (0.0f, 6.0f), kLampBezel + 14.0f, kLampBezel + 14.0f, juce::Colours::black, 0.55f, 0.7f);
    }

    // A chrome bezel with a chamfer.
    g.setGradientFill (ColourGradient (Colour (0xffeef0f3), kLamp.x - 30.0f, kLamp.y - 34.0f, Colour (0xff555a62), kLamp.x + 30.0f, kLamp.y + 34.0f, false));
    g.fillEllipse (circle (kLamp, kLampBezel));
    g.setGradientFill (ColourGradient (Colour (0xff5f646c), kLamp.x - 24.0f, kLamp.y - 26.0f, Colour (0xffdde1e5), kLamp.x + 24.0f, kLamp.y + 26.0f, false));
    g.fillEllipse (circle (kLamp, kLampBezel - 7.0f));
    g.setColour (Colour (0xff0b0c0e));
    g.fillEllipse (circle (kLamp, kLampBezel - 12.0f));

    // The lens.
    const float lens = kLampBezel - 14.0f;
    if (lit)
    {
        ColourGradient glass (Colour (0xfffffbea), kLamp.x - 3.0f, kLamp.y - 3.0f, Colour (0xffc42e0c), kLamp.x + lens, kLamp.y + lens * 0.4f, true);
        glass.addColour (0.3, Colour (0xffffc27a));
        glass.addColour (0.65, Colour (0xffff6a26));
        g.setGradientFill (glass);
        g.fillEllipse (circle (kLamp, lens));
        fillFade (g, area, kLamp, 64.0f, 64.0f, Colour (0xffff8a40), 0.35f, 0.45f);
    }
    else
    {
        ColourGradient glass (Colour (0xff6a1c0e), kLamp.x - 6.0f, kLamp.y - 8.0f, Colour (0xff1a0503), kLamp.x + lens, kLamp.y + lens, true);
        g.setGradientFill (glass);
        g.fillEllipse (circle (kLamp, lens));
    }
    fillFade (g, disc (kLamp, lens), kLamp.translated (-9.0f, -10.0f), 11.0f, 8.0f, juce::Colours::white, lit ? 0.8f : 0.45f, 0.2f);
}

//==============================================================================
void PedalPainter::paintFootswitch (Graphics& g, bool down) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (footswitchHull);

    const auto hull = footswitchHull.getBounds();
    const auto base = kFootswitch;
    constexpr float washer = 138.0f, washerHeight = 6.0f;
    constexpr float nut = 104.0f, nutHeight = 26.0f;
    constexpr float button = 64.0f;
    const float buttonHeight = down ? 14.0f : 40.0f;

    // Shadow, filling the outline.
    const Point<float> shadow { base.x, base.y + 14.0f };
    fillFade (g, footswitchHull, shadow, hull.getWidth() * 0.5f + 3.0f, hull.getBottom() - shadow.y + 3.0f, juce::Colours::black, 0.6f, 0.72f);

    // The dress washer: a thin chrome disc with turned rings.
    g.setGradientFill (wallShading (base.x - washer, base.x + washer, base.y, Colour (0xff3a3e44), Colour (0xff6d727a), Colour (0xffa9aeb5)));
    g.fillPath (cylinder (base, washer, washerHeight));
    const auto washerTop = base.translated (0.0f, -washerHeight);
    {
        ColourGradient metal (Colour (0xffe3e6ea), washerTop.x - washer * 0.7f, washerTop.y - washer * 0.7f,
                              Colour (0xff7c8189), washerTop.x + washer * 0.7f, washerTop.y + washer * 0.7f, false);
        metal.addColour (0.45, Colour (0xffb4b9c0));
        metal.addColour (0.7, Colour (0xffc9cdd3));
        g.setGradientFill (metal);
        g.fillEllipse (circle (washerTop, washer));
        for (float r = washer - 10.0f; r > nut; r -= 7.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.07f));
            g.drawEllipse (circle (washerTop, r), 1.5f);
        }
        bevel (g, washerTop, washer, 4.0f, 0.5f, 0.35f);
    }

    // The hex nut: its three front faces, then its top.
    const auto nutBase = washerTop;
    const auto nutTop = nutBase.translated (0.0f, -nutHeight);
    fillFade (g, disc (nutBase, nut + 16.0f), nutBase.translated (0.0f, 6.0f), nut + 16.0f, nut + 16.0f, juce::Colours::black, 0.5f, 0.8f);
    auto vertex = [&] (Point<float> c, int i) { return polar (c, nut, kPi * 0.5f + (float) i * kPi / 3.0f); };
    const Colour faces[] = { Colour (0xff7b8088), Colour (0xff5c6168), Colour (0xff9ca1a8) };
    for (int i = 0; i < 3; ++i)
    {
        // Vertex 0 is the rightmost; vertices 1 and 2 are the lower right and lower left.
        Path face;
        face.startNewSubPath (vertex (nutBase, i));
        face.lineTo (vertex (nutBase, i + 1));
        face.lineTo (vertex (nutTop, i + 1));
        face.lineTo (vertex (nutTop, i));
        face.closeSubPath();
        g.setColour (faces[i]);
        g.fillPath (face);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (face, juce::PathStrokeType (1.5f));
    }
    Path hexTop;
    hexTop.startNewSubPath (vertex (nutTop, 0));
    for (int i = 1; i < 6; ++i)
        hexTop.lineTo (vertex (nutTop, i));
    hexTop.closeSubPath();
    {
        ColourGradient metal (Colour (0xfff0f2f4), nutTop.x - nut * 0.6f, nutTop.y - nut * 0.8f,
                              Colour (0xff80858d), nutTop.x + nut * 0.6f, nutTop.y + nut * 0.8f, false);
        metal.addColour (0.5, Colour (0xffbfc4ca));
        g.setGradientFill (metal);
        g.fillPath (hexTop);
        g.setColour (juce::Colours::black.withAlpha (0.4f));
        g.strokePath (hexTop, juce::PathStrokeType (2.0f));
    }

    // The button, raised when up, nearly flush with the nut when pressed.
    fillFade (g, hexTop, nutTop.translated (0.0f, 4.0f), button + 14.0f, button + 14.0f, juce::Colours::black, down ? 0.5f : 0.6f, 0.82f);
    g.setGradientFill (wallShading (nutTop.x - button, nutTop.x + button, nutTop.y, Colour (0xff2e3136), Colour (0xff9ba0a7), Colour (0xfff4f6f8)));
    g.fillPath (cylinder (nutTop, button, buttonHeight));
    const auto buttonTop = nutTop.translated (0.0f, -buttonHeight);
    {
        ColourGradient dome (Colour (0xffffffff), buttonTop.x - 22.0f, buttonTop.y - 24.0f,
                             Colour (down ? 0xff6c727a : 0xff7e848c), buttonTop.x + button, buttonTop.y + button, true);
        dome.addColour (0.35, Colour (down ? 0xffc0c5cb : 0xffd3d7dc));
        g.setGradientFill (dome);
        g.fillEllipse (circle (buttonTop, button));
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.drawEllipse (circle (buttonTop, button - 12.0f), 2.0f);
        bevel (g, buttonTop, button, 4.0f, 0.6f, 0.45f);
    }
}

//==============================================================================
void PedalPainter::paintKnobBase (Graphics& g, const Knob& k) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (k.hull);

    const auto hull = k.hull.getBounds();
    const float rs = k.skirtRadius, hs = k.skirtHeight;

    // The shadow fills the outline: deep below the knob, short at its sides.
    const Point<float> shadow { k.centre.x, k.centre.y + 0.2f * rs };
    fillFade (g, k.hull, shadow, hull.getWidth() * 0.5f + 3.0f, hull.getBottom() - shadow.y + 3.0f, juce::Colours::black, 0.55f, 0.55f);
    fillFade (g, k.hull, k.centre.translated (0.0f, 4.0f), rs + 10.0f, rs + 10.0f, juce::Colours::black, 0.6f, 0.86f);

    // The skirt, whose lighting does not turn with the knob.
    const auto skirtTop = k.centre.translated (0.0f, -hs);
    g.setGradientFill (wallShading (k.centre.x - rs, k.centre.x + rs, k.centre.y, Colour (0xff08090b), Colour (0xff1d1f23), Colour (0xff34373c)));
    g.fillPath (cylinder (k.centre, rs, hs));
    g.setGradientFill (ColourGradient (Colour (0xff3a3d43), skirtTop.x - rs * 0.7f, skirtTop.y - rs * 0.7f,
                                       Colour (0xff111215), skirtTop.x + rs * 0.7f, skirtTop.y + rs * 0.7f, false));
    g.fillEllipse (circle (skirtTop, rs));
    bevel (g, skirtTop, rs, 4.0f, 0.28f, 0.4f);
}

void PedalPainter::paintKnobTop (Graphics& g, const Knob& k, float angle, bool lit) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (k.hull);

    const float rs = k.skirtRadius, hs = k.skirtHeight, rc = k.capRadius, hc = k.capHeight;
    const bool large = rs > 100.0f;

    const auto skirtTop = k.centre.translated (0.0f, -hs);
    pointer (g, polar (skirtTop, rc + 10.0f, angle), polar (skirtTop, rs - 12.0f, angle), large ? 8.0f : 6.5f, lit);

    // The cap: a knurled wall and a top face with the pointer line.
    fillFade (g, disc (skirtTop, rs), skirtTop.translated (0.0f, 5.0f), rc + 16.0f, rc + 16.0f, juce::Colours::black, 0.55f, 0.8f);
    g.setGradientFill (wallShading (skirtTop.x - rc, skirtTop.x + rc, skirtTop.y, Colour (0xff0b0c0e), Colour (0xff24262b), Colour (0xff44474d)));
    g.fillPath (cylinder (skirtTop, rc, hc));
    const int ridges = large ? 40 : 32;
    for (int i = 0; i < ridges; ++i)
    {
        const float phi = angle + 2.0f * kPi * (float) i / (float) ridges;
        const float facing = -std::cos (phi); // 1 at the front of the wall, 0 at its sides
        if (facing <= 0.05f)
            continue;
        const auto foot = polar (skirtTop, rc, phi);
        const float width = (large ? 3.2f : 2.6f) * facing;
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        strokeLine (g, foot, foot.translated (0.0f, -hc), width);
        g.setColour (juce::Colours::white.withAlpha (0.10f * facing));
        strokeLine (g, foot.translated (width, 0.0f), foot.translated (width, -hc), width * 0.6f);
    }
    const auto capTop = skirtTop.translated (0.0f, -hc);
    {
        ColourGradient face (Colour (0xff464950), capTop.x - rc * 0.7f, capTop.y - rc * 0.7f,
                             Colour (0xff141518), capTop.x + rc * 0.7f, capTop.y + rc * 0.7f, false);
        face.addColour (0.5, Colour (0xff25272c));
        g.setGradientFill (face);
        g.fillEllipse (circle (capTop, rc));
        fillFade (g, disc (capTop, rc), capTop.translated (-rc * 0.3f, -rc * 0.35f), rc * 0.6f, rc * 0.45f, juce::Colours::white, 0.07f, 0.0f);
        bevel (g, capTop, rc, large ? 5.0f : 4.0f, 0.32f, 0.5f);
    }
    pointer (g, polar (capTop, rc * 0.2f, angle), polar (capTop, rc - 10.0f, angle), large ? 10.0f : 8.0f, lit);

    // Lit, the lamp beside the knob warms the side that faces it.
    if (lit)
    {
        Path body = cylinder (k.centre, rs, hs);
        body.addPath (cylinder (skirtTop, rc, hc));
        fillFade (g, body, kLamp, 330.0f, 330.0f, kLampHot, 0.12f, 0.0f);
    }
}

} // namespace KorvaneOD::artwork
