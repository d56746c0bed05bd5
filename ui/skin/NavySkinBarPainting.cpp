// The top bar, the value readouts and the dialogs.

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
        // The colours are built once from the palette values. This unnamed namespace is private to
        // this file, so the panel file's own colour namespace does not clash with it.
        const juce::Colour presetTop { palette::kPresetTop };
        const juce::Colour presetBottom { palette::kPresetBottom };
        const juce::Colour boxOutline { palette::kBoxOutline };
        const juce::Colour ink { palette::kInk };
        const juce::Colour nameHover { palette::kNameHover };
        const juce::Colour label { palette::kLabel };
        const juce::Colour labelDisabled { palette::kLabelDisabled };
        const juce::Colour chevron { palette::kChevron };
        const juce::Colour chevronDisabled { palette::kChevronDisabled };
        const juce::Colour buttonFace { palette::kButtonFace };
        const juce::Colour buttonOutline { palette::kLine };
        const juce::Colour readoutBackground { palette::kReadoutBackground };
        const juce::Colour readoutText { palette::kReadoutText };
        const juce::Colour well { palette::kWell };
        const juce::Colour wellOutlineFocused { palette::kWellOutlineFocused };
        const juce::Colour selection { palette::kSelection };
        const juce::Colour wash { palette::kWash };
        const juce::Colour dialog { palette::kTopBand };
    } // namespace colour

    constexpr float kCorner = 4.0f;
    constexpr float kReadoutCorner = 3.0f;
    constexpr float kDialogCorner = 6.0f;

    // The wordmark's box inside the lockup's 64-unit-high frame.
    constexpr float kWordmarkTop = 16.977f;
    // These sizes are in units of the 64-unit lockup frame and are scaled by the brand box's
    // height in paintBrand.
    constexpr float kWordmarkWidth = 293.39f;
    constexpr float kWordmarkHeight = 34.0f;
    constexpr float kLockupHeight = 64.0f;

    // Text drawn when the requested brand drawing is not available.
    const char* const kBrandText = "Harrowick Audio";

    juce::Rectangle<float> outlineOf (juce::Rectangle<float> r)
    {
        // Insetting by half a unit keeps a 1-unit stroke wholly inside r rather than half outside
        // it.
        return r.reduced (0.5f);
    }

    // Fits the drawing into box without distortion, anchored at the box's top-left corner.
    void drawFitted (juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> box)
    {
        // d is the drawable's own untransformed bounds, which may not start at the origin.
        const auto d = drawableBoundsUntransformed (drawable);
        juce::AffineTransform t;

        // A drawable with zero width or height keeps the identity transform, which avoids dividing
        // by zero.
        if (d.getWidth() > 0.0f && d.getHeight() > 0.0f)
        {
            // The smaller ratio keeps the aspect ratio; a 200 by 50 drawing in a 100 by 40 box
            // gives s = min(0.5, 0.8) = 0.5, drawn 100 by 25 from the box's top-left.
            const float s = std::min (box.getWidth() / d.getWidth(), box.getHeight() / d.getHeight());
            // After scaling, the translation moves the drawing's own top-left corner onto the
            // box's top-left corner.
            t = juce::AffineTransform::scale (s).translated (box.getX() - d.getX() * s, box.getY() - d.getY() * s);
        }

        drawable.draw (g, 1.0f, t);
    }

    // The settings gear: eight teeth around a hole, centred on c.
    juce::Path gearPath (juce::Point<float> c)
    {
        // Angles run clockwise from straight up, since x uses sin and y subtracts cos; 0 degrees
        // gives the point directly above c.
        const auto at = [c] (float radius, float degrees)
        {
            const float a = juce::degreesToRadians (degrees);
            return juce::Point<float> (c.x + radius * std::sin (a), c.y - radius * std::cos (a));
        };

        constexpr float root = 8.25f, tip = 11.0f;
        juce::Path outline;

        // Each of the eight teeth spans 45 degrees. It rises from the root at a-12 to the tip from
        // a-8 to a+8, drops back to the root at a+12, then adds a root point at a+22.5 before the
        // next tooth starts at a+33.
        for (int k = 0; k < 8; ++k)
        {
            const float a = 45.0f * (float) k;
            const juce::Point<float> points[] = { at (root, a - 12.0f), at (tip, a - 8.0f), at (tip, a + 8.0f),
                                                  at (root, a + 12.0f), at (root, a + 22.5f) };
            for (size_t i = 0; i < std::size (points); ++i)
            {
                // Only the very first point starts the subpath, so all eight teeth form one
                // continuous outline.
                if (k == 0 && i == 0)
                    outline.startNewSubPath (points[i]);
                else
                    outline.lineTo (points[i]);
            }
        }

        outline.closeSubPath();

        auto gear = outline.createPathWithRoundedCorners (0.66f);
        constexpr float hole = 7.7f;
        gear.addEllipse (c.x - hole / 2.0f, c.y - hole / 2.0f, hole, hole);
        // Even-odd filling makes the centre ellipse a hole in the gear instead of more filled
        // area.
        gear.setUsingNonZeroWinding (false);
        return gear;
    }
} // namespace

void NavySkin::paintBrand (juce::Graphics& g, BrandForm form)
{
    const auto b = place (Part::brand);

    // If the lockup drawable is null, control falls through to the wordmark check and then to
    // plain text.
    if (form == BrandForm::lockup && brand.lockup != nullptr)
    {
        drawFitted (g, *brand.lockup, b);
        return;
    }

    if (form == BrandForm::wordmark && brand.wordmark != nullptr)
    {
        // u converts lockup units to layout units; a 32-high brand box gives u = 0.5, so the
        // wordmark box starts about 8.49 units down and is about 146.7 by 17.
        const float u = b.getHeight() / kLockupHeight;
        drawFitted (g, *brand.wordmark,
                    { b.getX(), b.getY() + kWordmarkTop * u, kWordmarkWidth * u, kWordmarkHeight * u });
        return;
    }

    // Plain-text fallback for either form when its drawable is null.
    g.setColour (colour::ink);
    g.setFont (font (12.0f, Weight::semiBold, 0.0f));
    g.drawText (kBrandText, b, juce::Justification::centredLeft, false);
}

void NavySkin::paintPresetBox (juce::Graphics& g, const juce::String& text, bool hover)
{
    const auto p = place (Part::presetBox);
    const auto n = place (Part::presetName);

    g.setGradientFill (juce::ColourGradient (colour::presetTop, p.getX(), p.getY(),
                                             colour::presetBottom, p.getX(), p.getBottom(), false));
    g.fillRoundedRectangle (p, kCorner);
    g.setColour (colour::boxOutline);
    g.drawRoundedRectangle (outlineOf (p), kCorner, 1.0f);

    const auto nameFont = font (12.0f, Weight::medium, 0.0f);
    // The name is shortened with an ellipsis, as measured by glyph ink, until it fits 4 units
    // inside the name box.
    const auto fitted = layout::fitWithEllipsis (text, n.getWidth() - 4.0f,
                                                [&] (const juce::String& s) { return inkBox (nameFont, s).getWidth(); });

    g.setColour (hover ? colour::nameHover : colour::ink);
    // drawInkCentred receives the measured ink box of the fitted text, so centring follows the
    // visible glyphs.
    skintext::drawInkCentred (g, nameFont, fitted, n, inkBox (nameFont, fitted));
}

void NavySkin::paintBarButton (juce::Graphics& g, juce::Rectangle<float> r, BarButtonKind buttonKind,
                               const juce::String& text, bool highlighted, bool down, bool enabled)
{
    // Disabled overrides highlighted; otherwise highlighted buttons use the ink colour.
    const auto state = ! enabled ? colour::labelDisabled : highlighted ? colour::ink : colour::label;

    if (buttonKind == BarButtonKind::gear)
    {
        // The gear ignores r and centres on the settings part; pressing moves it 1 unit down.
        const auto c = place (Part::settings).getCentre().translated (0.0f, down ? 1.0f : 0.0f);
        g.setColour (state);
        g.fillPath (gearPath (c));
        return;
    }

    if (buttonKind == BarButtonKind::previous || buttonKind == BarButtonKind::next)
    {
        const auto p = place (Part::presetBox);
        const float cy = p.getCentreY() + (down ? 1.0f : 0.0f);
        // The previous chevron points left from 14 units inside the box; next is its mirror.
        const bool previous = buttonKind == BarButtonKind::previous;
        // Each chevron is an open V, 3.5 units wide and 6 high, about the box's vertical centre.
        const float outer = previous ? p.getX() + 14.0f : p.getRight() - 14.0f;
        const float tip = previous ? p.getX() + 10.5f : p.getRight() - 10.5f;

        juce::Path chevron;
        chevron.startNewSubPath (outer, cy - 3.0f);
        chevron.lineTo (tip, cy);
        chevron.lineTo (outer, cy + 3.0f);

        g.setColour (! enabled ? colour::chevronDisabled : highlighted ? colour::ink : colour::chevron);
        g.strokePath (chevron, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Text buttons are drawn in the rectangle passed in, shifted 1 unit down while pressed.
    const auto face = r.translated (0.0f, down ? 1.0f : 0.0f);
    g.setColour (colour::buttonFace);
    g.fillRoundedRectangle (face, kCorner);
    g.setColour (colour::buttonOutline);
    g.drawRoundedRectangle (outlineOf (face), kCorner, 1.0f);

    const auto labelFont = captionFont();
    g.setColour (state);
    skintext::drawInkCentred (g, labelFont, text, face, inkBox (labelFont, text));
}

juce::Rectangle<int> NavySkin::valueReadoutBounds (juce::Rectangle<float> knob, const juce::String& text)
{
    // The width passed to readoutBox comes from stringBounds, not inkBox, in the same 11-unit
    // medium font that paintValueReadout draws with.
    return layout::readoutBox (knob, stringBounds (font (11.0f, Weight::medium, 0.0f), text).getWidth());
}

void NavySkin::paintValueReadout (juce::Graphics& g, juce::Rectangle<float> knob, const juce::String& text)
{
    // Painting reuses valueReadoutBounds, so the drawn box matches the bounds callers get for
    // repainting.
    const auto b = valueReadoutBounds (knob, text).toFloat();
    const auto readoutFont = font (11.0f, Weight::medium, 0.0f);

    g.setColour (colour::readoutBackground);
    g.fillRoundedRectangle (b, kCorner);
    g.setColour (colour::readoutText);
    skintext::drawInkCentred (g, readoutFont, text, b, inkBox (readoutFont, text));
}

void NavySkin::paintReadout (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted)
{
    const auto valueFont = font (11.0f, Weight::medium, 0.0f);

    g.setColour (colour::well);
    g.fillRoundedRectangle (r, kReadoutCorner);
    g.setColour (highlighted ? colour::wellOutlineFocused : colour::boxOutline);
    g.drawRoundedRectangle (outlineOf (r), kReadoutCorner, 1.0f);
    g.setColour (colour::ink);
    skintext::drawInkCentred (g, valueFont, text, r, inkBox (valueFont, text));
}

void NavySkin::paintDialogWash (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (colour::wash);
    g.fillRect (r);
}

void NavySkin::paintDialog (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title,
                            const juce::String& error, float errorTop)
{
    g.setColour (colour::dialog);
    g.fillRoundedRectangle (r, kDialogCorner);
    g.setColour (colour::buttonOutline);
    g.drawRoundedRectangle (outlineOf (r), kDialogCorner, 1.0f);

    // This leaves a 20-unit margin on each side and clamps to zero for dialogs narrower than 40
    // units.
    const float textWidth = std::max (0.0f, r.getWidth() - 40.0f);

    g.setColour (colour::ink);
    g.setFont (font (12.0f, Weight::semiBold, 0.12f));
    // The title is upper-cased and set in a 20-high row 14 units below the dialog's top.
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (r.getX() + 20.0f, r.getY() + 14.0f, textWidth, 20.0f),
                juce::Justification::centredLeft, false);

    if (error.isNotEmpty())
    {
        // Below the text field when there is one, else where the body text would start.
        const float e = errorTop > 0.0f ? errorTop + 6.0f : 66.0f;
        g.setFont (font (11.0f, Weight::medium, 0.0f));
        g.drawText (error, juce::Rectangle<float> (r.getX() + 20.0f, r.getY() + e, textWidth, 16.0f),
                    juce::Justification::centredLeft, true);
    }
}

void NavySkin::paintBodyText (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool bright)
{
    g.setColour (bright ? colour::ink : colour::label);
    g.setFont (font (11.0f, Weight::regular, 0.0f));
    // drawMultiLineText takes the first line's baseline, so adding 11 puts that baseline one font
    // size below r's top, with 4 units of extra leading between lines.
    g.drawMultiLineText (text, (int) r.getX(), (int) (r.getY() + 11.0f), (int) r.getWidth(),
                         juce::Justification::left, 4.0f);
}

void NavySkin::styleTextField (juce::TextEditor& editor)
{
    editor.setFont (font (12.0f, Weight::regular, 0.0f));

    editor.setColour (juce::TextEditor::backgroundColourId, colour::well);
    editor.setColour (juce::TextEditor::textColourId, colour::ink);
    editor.setColour (juce::TextEditor::outlineColourId, colour::boxOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, colour::wellOutlineFocused);
    editor.setColour (juce::TextEditor::highlightColourId, colour::selection);
    editor.setColour (juce::TextEditor::highlightedTextColourId, colour::ink);
    editor.setColour (juce::CaretComponent::caretColourId, colour::ink);

    // Both setters relayout and repaint only when the value changes.
    editor.setJustification (juce::Justification::centredLeft);
    // The text is indented 8 units from the left, with no top indent.
    editor.setIndents (8, 0);
}

} // namespace KorvaneOD::ui
