/*
 * Builds the skin's geometry: the layout kind, the part boxes, the knob and footswitch hit
 * outlines, the fonts and ink measurement. Both constructors end in setLayout, which stores the
 * kind and then rebuilds every outline and box from that kind's placement, so place, tapArea and
 * the hit-area getters always reflect the most recent setLayout call. Knob outlines and part boxes
 * are looked up by casting KnobId or Part to an array index, and out-of-range values fall back
 * rather than read past the arrays. Widths of caption words are measured as glyph ink, not advance
 * width, and fed to the layout so boxes fit the visible text.
 */
#include "ui/skin/NavySkin.h"

#include "ui/resources/UiResources.h"
#include "ui/skin/SkinLayout.h"

namespace KorvaneOD::ui
{

namespace
{
    // One hit outline: the hull polygon mapped into layout units through the placement.
    template <size_t N>
    juce::Path hullPath (const art::HullPoint (&hull)[N], const art::Placement& at)
    {
        // Each hull point is scaled by at.scale and then offset by at.x and at.y, in double before
        // narrowing to float; for example, point (10, 4) with scale 0.5 at (100, 20) maps to (105,
        // 22).
        const auto map = [&] (const art::HullPoint& p)
        {
            return juce::Point<float> { (float) (at.x + (double) p.x * at.scale), (float) (at.y + (double) p.y * at.scale) };
        };

        juce::Path path;
        // hull[0] always exists, because a reference to a C++ array cannot have N of zero.
        path.startNewSubPath (map (hull[0]));

        for (size_t i = 1; i < N; ++i)
            path.lineTo (map (hull[i]));

        // Closing joins the last point back to the first, so the outline is a closed polygon
        // rather than an open line.
        path.closeSubPath();
        return path;
    }
} // namespace

// Delegates to the folder constructor with the installed resource directory.
NavySkin::NavySkin() : NavySkin (resourceDirectory())
{
}

NavySkin::NavySkin (const juce::File& resourceFolder) : images (resourceFolder), brand (resourceFolder)
{
    // Building the outlines and boxes here makes the skin usable straight after construction,
    // before any caller picks a layout.
    setLayout (layout::Kind::tall);
}

juce::String NavySkin::getName() const
{
    return "Navy";
}

layout::Kind NavySkin::getLayout() const
{
    return kind;
}

const art::Placement& NavySkin::placement() const noexcept
{
    return layout::placementOf (kind);
}

void NavySkin::setLayout (layout::Kind newKind)
{
    // The kind must be stored first, because placement() below reads it.
    kind = newKind;

    const auto& at = placement();
    // knobHitArea indexes this array by the numeric value of KnobId, so the slot order here has to
    // match that enum's values.
    knobOutlines[0] = hullPath (art::kHullVolume, at);
    knobOutlines[1] = hullPath (art::kHullTone, at);
    knobOutlines[2] = hullPath (art::kHullGain, at);
    knobOutlines[3] = hullPath (art::kHullBody, at);
    knobOutlines[4] = hullPath (art::kHullPush, at);
    footswitchOutline = hullPath (art::kHullFootswitch, at);

    // The caption words are re-measured on every layout change, so partBoxes sizes the caption and
    // button boxes to the visible ink of these exact strings.
    const auto captions = captionFont();
    const auto inkWidth = [&] (const char* text) { return inkBox (captions, text).getWidth(); };

    boxes = layout::partBoxes (kind, { inkWidth ("SAVE"), inkWidth ("DELETE"), inkWidth ("INPUT"),
                                       inkWidth ("OUTPUT"), inkWidth ("OVERSAMPLING") });
}

juce::Rectangle<float> NavySkin::place (Part part) const
{
    const auto index = (size_t) part;
    // A Part beyond the array gives an empty rectangle at the origin instead of reading out of
    // bounds.
    return index < boxes.size() ? boxes[index] : juce::Rectangle<float>();
}

juce::Rectangle<float> NavySkin::tapArea (Part part, float minimumSize) const
{
    // Grows a box smaller than the minimum about its centre; every caller passes 0.
    auto box = place (part);
    // Each side grows by half the shortfall, or by nothing if the box is already large enough; a
    // 20-wide box with minimum 44 grows 12 on each side to 44.
    const auto grow = [] (float size, float minimum) { return std::max (0.0f, minimum - size) / 2.0f; };
    return box.expanded (grow (box.getWidth(), minimumSize), grow (box.getHeight(), minimumSize));
}

const juce::Path& NavySkin::knobHitArea (KnobId id) const
{
    const auto index = (size_t) id;
    // An out-of-range id returns the first outline; the reference stays valid because it names a
    // member.
    return index < knobOutlines.size() ? knobOutlines[index] : knobOutlines[0];
}

const juce::Path& NavySkin::footswitchHitArea() const
{
    return footswitchOutline;
}

juce::Font NavySkin::font (float size, Weight weight, float tracking) const
{
    return fonts->font (size, weight, tracking);
}

juce::Font NavySkin::captionFont() const
{
    // Captions use the layout's caption size, semi-bold weight and 0.15 tracking.
    return font (layout::kCaptionSize, Weight::semiBold, 0.15f);
}

juce::Font NavySkin::fontFor (Part part) const
{
    // These sizes and weights match the ones the bar painting uses for the brand text, the preset
    // name and the readouts.
    if (part == Part::brand)
        return font (12.0f, Weight::semiBold, 0.0f);

    if (part == Part::presetBox || part == Part::presetName)
        return font (12.0f, Weight::medium, 0.0f);

    if (part == Part::inputValue || part == Part::outputValue || part == Part::oversampling)
        return font (11.0f, Weight::medium, 0.0f);

    // The captions and the rest.
    return captionFont();
}

juce::Rectangle<float> NavySkin::inkBox (const juce::Font& f, const juce::String& text)
{
    // Empty text returns an empty rectangle without laying anything out.
    if (text.isEmpty())
        return {};

    juce::GlyphArrangement glyphs;
    // The huge maximum width means the line is never curtailed, and the origin puts the baseline
    // at y = 0, so ink above the baseline has negative y.
    glyphs.addCurtailedLineOfText (f, text, 0.0f, 0.0f, 1.0e10f, false);

    juce::Path ink;
    glyphs.createPath (ink);
    // The bounds come from the glyph outlines alone, so leading or trailing spaces add no width.
    return ink.getBounds();
}

} // namespace KorvaneOD::ui
