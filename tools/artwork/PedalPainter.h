#pragma once

#include "ui/skin/ArtworkTables.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace KorvaneOD::artwork
{

/** The Inter faces the pedal's print uses. */
struct PrintFaces
{
    juce::Typeface::Ptr semiBold;
    juce::Typeface::Ptr bold;
};

/** Draws the pedal's artwork as vector art, in master pixels, at whatever scale the graphics
    context maps them to.

    Construction prepares everything that touches fonts (the printed text becomes outlines) and
    the control outlines; after that paint() and render() only read, so any number of threads may
    render at once. Nothing is random: the same asset, set and frame always give the same pixels. */
class PedalPainter
{
public:
    explicit PedalPainter (const PrintFaces& faces);

    /** Draws one asset (frame is the knob position, ignored for one-frame assets) into g, whose
        user space is master pixels. */
    void paint (juce::Graphics& g, ui::art::Asset asset, int frame) const;

    /** The asset drawn directly at an image set's scale into an image exactly as large as its
        rectangle in that set. */
    juce::Image render (ui::art::Asset asset, int set, int frame) const;

    /** The enclosure with its shadow, in master pixels: everything outside is transparent in
        the still image. */
    juce::Rectangle<float> pedalBounds() const;

    /** The pointer's angle of a knob frame, in radians clockwise from straight up: -150 degrees
        at frame 0, +150 degrees at the last frame. */
    static float pointerAngle (int frame, int frames) noexcept;

private:
    struct Knob
    {
        juce::Path hull;        // outline of the knob and its shadow (clip and hit shape)
        juce::Point<float> centre;      // centre of the skirt's base on the enclosure
        float skirtRadius, skirtHeight, capRadius, capHeight;
        juce::Path label;       // the printed name under the knob
    };

    void paintStill (juce::Graphics& g) const;
    void paintLamp (juce::Graphics& g, bool lit) const;
    void paintFootswitch (juce::Graphics& g, bool down) const;
    void paintKnobBase (juce::Graphics& g, const Knob& knob) const;
    void paintKnobTop (juce::Graphics& g, const Knob& knob, float angle, bool lit) const;

    static int knobOf (ui::art::Asset asset) noexcept; // index into knobs, -1 for other assets
    static bool isLit (ui::art::Asset asset) noexcept;
    static float angleOf (ui::art::Asset asset, int frame) noexcept;
    static juce::Image blank (ui::art::Asset asset, int set);
    static juce::AffineTransform toSet (ui::art::Asset asset, int set); // master pixels to the image's

    std::array<Knob, 5> knobs; // Volume, Tone, Gain, Body, Push
    std::array<std::array<juce::Image, ui::art::kNumSets>, 5> knobBases; // each knob's unturning layer per set
    juce::Path footswitchHull;
    juce::Path name, model, maker;
};

} // namespace KorvaneOD::artwork
