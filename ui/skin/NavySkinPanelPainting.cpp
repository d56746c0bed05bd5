// The panel and its controls: background and header bands, the surround, the pedal artwork, the
// trim knobs, the oversampling segments, the captions and the art-problem box.

#include "ui/skin/NavySkin.h"

#include "ui/skin/NavyPalette.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinText.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{
    namespace colour
    {
        const juce::Colour background { palette::kBackground };
        const juce::Colour topBand { palette::kTopBand };
        const juce::Colour rule { palette::kRule };
        const juce::Colour secondBand { palette::kSecondBand };
        const juce::Colour trimShadow { palette::kTrimShadow };
        const juce::Colour trimFaceLight { palette::kTrimFaceLight };
        const juce::Colour trimFaceDark { palette::kTrimFaceDark };
        const juce::Colour trimRimHighlighted { palette::kTrimRimHighlighted };
        const juce::Colour trimRim { palette::kTrimRim };
        const juce::Colour ink { palette::kInk };
        const juce::Colour segmentBackground { palette::kSegmentBackground };
        const juce::Colour segmentLine { palette::kLine };
        const juce::Colour accent { palette::kAccent };
        const juce::Colour caption { palette::kLabel };
        const juce::Colour segmentLabel { palette::kDimLabel };
    } // namespace colour

    // Header rows of the panel: the top bar's band, then (tall only) the band of the trims.
    constexpr float kTopBand = 43.0f;
    // The second band starts at 44, leaving the 1-unit rule at 43 between the bands. It is 39
    // high, so its own rule sits at 83.
    constexpr float kSecondBandTop = 44.0f;
    constexpr float kSecondBand = 39.0f;

    constexpr float kSegmentCorner = 4.0f;

    juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
    {
        return r.reduced (0.5f); // JUCE keeps the sizes at 0 or above
    }

    juce::Rectangle<float> trimShadowBox (juce::Rectangle<float> bounds)
    {
        const float w = bounds.getWidth();
        // The shadow is larger by 2% of the width on every side and sits 4% of the width lower; a
        // 50-wide knob gives a 52-wide shadow shifted 2 units down.
        return bounds.expanded (0.02f * w).translated (0.0f, 0.04f * w);
    }
} // namespace

void NavySkin::paintPanel (juce::Graphics& g)
{
    // The panel is painted in layout units at the design size of the current kind.
    const auto size = layout::designSize (kind);
    const float W = size.x;

    g.setColour (colour::background);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, size.y));
    g.setColour (colour::topBand);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, kTopBand));
    g.setColour (colour::rule);
    g.fillRect (juce::Rectangle<float> (0.0f, kTopBand, W, 1.0f));

    // Only the tall layout has the trim band and its lower rule.
    if (kind == layout::Kind::tall)
    {
        g.setColour (colour::secondBand);
        g.fillRect (juce::Rectangle<float> (0.0f, kSecondBandTop, W, kSecondBand));
        g.setColour (colour::rule);
        g.fillRect (juce::Rectangle<float> (0.0f, kSecondBandTop + kSecondBand, W, 1.0f));
    }
}

void NavySkin::paintSurround (juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<float> panel, float scale)
{
    // The area is filled edge to edge, while the bands start at the panel's top and are scaled by
    // scale, so they line up with the panel's own bands.
    const auto x = (float) area.getX(), width = (float) area.getWidth(), top = panel.getY();

    g.setColour (colour::background);
    g.fillRect (area);
    g.setColour (colour::topBand);
    g.fillRect (juce::Rectangle<float> (x, top, width, kTopBand * scale));
    g.setColour (colour::rule);
    // A height of scale makes the rule one layout unit thick.
    g.fillRect (juce::Rectangle<float> (x, top + kTopBand * scale, width, scale));

    if (kind == layout::Kind::tall)
    {
        g.setColour (colour::secondBand);
        g.fillRect (juce::Rectangle<float> (x, top + kSecondBandTop * scale, width, kSecondBand * scale));
        g.setColour (colour::rule);
        g.fillRect (juce::Rectangle<float> (x, top + (kSecondBandTop + kSecondBand) * scale, width, scale));
    }
}

void NavySkin::paintPedal (juce::Graphics& g, const PedalState& state)
{
    // The still is drawn first, so the LED drawn after it sits on top.
    draw (g, art::Asset::still, 0);
    draw (g, state.on ? art::Asset::ledLit : art::Asset::ledOff, 0);
}

void NavySkin::paintFootswitch (juce::Graphics& g, bool down)
{
    draw (g, down ? art::Asset::footDown : art::Asset::footUp, 0);
}

void NavySkin::paintKnob (juce::Graphics& g, KnobId id, int frame, bool lit)
{
    // This mirrors the off/lit asset choice in knobAssets, so the painted asset belongs to the
    // bounds reported for that knob.
    switch (id)
    {
        case KnobId::tone: draw (g, art::Asset::knobTone, frame); break;
        case KnobId::gain: draw (g, art::Asset::knobGain, frame); break;
        case KnobId::body: draw (g, lit ? art::Asset::knobBodyLit : art::Asset::knobBodyOff, frame); break;
        case KnobId::push: draw (g, lit ? art::Asset::knobPushLit : art::Asset::knobPushOff, frame); break;
        case KnobId::volume:
        default: draw (g, art::Asset::knobVolume, frame); break;
    }
}

void NavySkin::paintTrimKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float value, bool highlighted)
{
    const float w = bounds.getWidth();
    const float r = w / 2.0f;
    const auto c = bounds.getCentre();

    g.setColour (colour::trimShadow);
    g.fillEllipse (trimShadowBox (bounds));

    // This is a radial gradient, light toward the upper left and dark toward the lower right,
    // giving the face its shading.
    g.setGradientFill (juce::ColourGradient (colour::trimFaceLight, c + juce::Point<float> (-0.45f * r, -0.55f * r),
                                             colour::trimFaceDark, c + juce::Point<float> (0.6f * r, 0.9f * r), true));
    g.fillEllipse (bounds);

    g.setColour (highlighted ? colour::trimRimHighlighted : colour::trimRim);
    g.drawEllipse (outlineOf (bounds), 1.0f);

    // 300 degrees of travel, clockwise from lower left through the top.
    const float degrees = value < 0.0f ? -150.0f : std::min (value, 1.0f) * 300.0f - 150.0f;
    const float a = juce::degreesToRadians (degrees);
    const float sinA = std::sin (a), cosA = std::cos (a);

    juce::Path pointer;
    // The pointer runs from 30% to 80% of the radius, using the same clockwise-from-up angle
    // convention as the gear.
    pointer.startNewSubPath (c.x + 0.3f * r * sinA, c.y - 0.3f * r * cosA);
    pointer.lineTo (c.x + 0.8f * r * sinA, c.y - 0.8f * r * cosA);

    g.setColour (colour::ink);
    // The stroke is 10% of the diameter but never thinner than 1.5 units.
    g.strokePath (pointer, juce::PathStrokeType (std::max (0.1f * w, 1.5f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

juce::Rectangle<float> NavySkin::trimKnobInkBounds (juce::Rectangle<float> bounds) const
{
    // The union covers both the face and the offset shadow, plus half a unit for the rim stroke.
    return bounds.getUnion (trimShadowBox (bounds)).expanded (0.5f);
}

void NavySkin::paintSegments (juce::Graphics& g, juce::Rectangle<float> box, const juce::StringArray& labels,
                              int selected, int hover)
{
    const int n = labels.size();
    // With fewer than two labels the box counts as one segment, so the division is never by zero;
    // three labels in a 90-wide box give 30-wide segments.
    const int s = n >= 2 ? n : 1;
    const float sw = box.getWidth() / (float) s;

    {
        // The saved state is restored at the closing brace, so the outline and labels drawn later
        // are not clipped to the rounded shape.
        juce::Graphics::ScopedSaveState state (g);

        juce::Path clip;
        clip.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                                  kSegmentCorner, kSegmentCorner, true, true, true, true);
        // Clipping to the rounded rectangle keeps the square fills from poking out past its
        // corners.
        g.reduceClipRegion (clip);

        g.setColour (colour::segmentBackground);
        g.fillRect (box);

        // Any out-of-range selected value, negative ones included, draws no highlight.
        if (selected >= 0 && selected < s)
        {
            const float x = box.getX() + (float) selected * sw;
            g.setColour (colour::background);
            g.fillRect (juce::Rectangle<float> (x, box.getY(), sw, box.getHeight()));
            g.setColour (colour::accent);
            // The accent bar is 2 units high and sits 1 unit above the box's bottom.
            g.fillRect (juce::Rectangle<float> (x, box.getBottom() - 3.0f, sw, 2.0f));
        }

        g.setColour (colour::segmentLine);
        // The loop draws n - 1 dividers, each 1 unit wide and centred on a segment boundary.
        for (int i = 1; i < n; ++i)
            g.fillRect (juce::Rectangle<float> (box.getX() + (float) i * sw - 0.5f, box.getY(), 1.0f, box.getHeight()));
    }

    g.setColour (colour::segmentLine);
    g.drawRoundedRectangle (outlineOf (box), kSegmentCorner, 1.0f);

    const auto labelFont = font (11.0f, Weight::medium, 0.0f);

    for (int i = 0; i < n; ++i)
    {
        // The selected segment's colour wins over hover.
        g.setColour (i == selected ? colour::accent : i == hover ? colour::caption : colour::segmentLabel);
        const juce::Rectangle<float> segment (box.getX() + (float) i * sw, box.getY(), sw, box.getHeight());
        skintext::drawInkCentred (g, labelFont, labels[i], segment, inkBox (labelFont, labels[i]));
    }
}

void NavySkin::paintCaption (juce::Graphics& g, Part part)
{
    const char* text = part == Part::inputCaption          ? "INPUT"
                       : part == Part::outputCaption       ? "OUTPUT"
                       : part == Part::oversamplingCaption ? "OVERSAMPLING"
                                                           : "";
    // Parts other than the three captions have no text and paint nothing.
    if (*text == 0)
        return;

    const auto f = fontFor (part);
    const auto b = place (part);
    const auto ink = inkBox (f, text);

    // Ink flush with the box's left edge, baseline on its bottom edge.
    g.setColour (colour::caption);
    // Subtracting the ink's left offset aligns the visible ink with the box edge; ink starting at
    // x = 0.8 in a box at x = 100 is drawn from 99.2.
    skintext::drawLine (g, f, text, b.getX() - ink.getX(), b.getBottom());
}

juce::Rectangle<float> NavySkin::artProblemBox() const
{
    // Centred across the panel, its top 39 units above the panel's middle.
    const float w = 320.0f, h = 118.0f;
    const auto size = layout::designSize (kind);
    // For a 600 by 400 design size, for example, the box would sit at (140, 161).
    return { size.x / 2.0f - w / 2.0f, size.y / 2.0f - 39.0f, w, h };
}

juce::Rectangle<float> NavySkin::artProblemTextBox() const
{
    const auto box = artProblemBox();
    // The text box is inset 20 units from the left and 42 from the top; its width of 280 leaves 20
    // units on each side of the 320-wide box.
    return { box.getX() + 20.0f, box.getY() + 42.0f, 280.0f, 62.0f };
}

void NavySkin::paintArtProblem (juce::Graphics& g, const juce::String& message)
{
    // An empty message paints nothing, not even the dialog frame.
    if (message.isEmpty())
        return;

    // With an empty error, paintDialog draws only the frame and title, so errorTop has no effect.
    paintDialog (g, artProblemBox(), "Artwork", {}, 0.0f);

    const auto text = artProblemTextBox();
    g.setColour (colour::ink);
    g.setFont (font (11.0f, Weight::regular, 0.0f));
    // As in paintBodyText, the first baseline sits 11 units below the text box's top, with 4 units
    // of extra leading.
    g.drawMultiLineText (message, (int) text.getX(), (int) text.getY() + 11, (int) text.getWidth(),
                         juce::Justification::left, 4.0f);
}

} // namespace KorvaneOD::ui
