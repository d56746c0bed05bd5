#pragma once

#include "ui/resources/FontAdapter.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace KorvaneOD::ui
{

/** The weights of the interface's one typeface family. */
enum class Weight
{
    regular,
    medium,
    semiBold,
    bold
};

/** The fonts of every text the skin draws: Inter in four weights, read from the resource folder's
    "fonts" folder, at point sizes, with tabular figures and letter-spacing. One instance serves
    every open window (reach it through juce::SharedResourcePointer); it reads each font file at
    most once in its life. Message thread only. */
class InterFonts
{
public:
    /** The font files, indexed by Weight. */
    static constexpr std::array<const char*, 4> files { "Inter-Regular.ttf", "Inter-Medium.ttf",
                                                        "Inter-SemiBold.ttf", "Inter-Bold.ttf" };

    /** Reads from resourceDirectory(). */
    InterFonts();

    /** Reads from the given resource folder. */
    explicit InterFonts (const juce::File& resourceFolder);

    /** size points of the weight, with tabular figures, letter-spaced by tracking × size (0 for
        none). A weight whose file cannot be used gives the plain default face at that size. */
    juce::Font font (float size, Weight weight, float tracking);

    /** The weight's typeface, loaded at the first request; null when its file cannot be used. */
    juce::Typeface::Ptr face (Weight weight);

    InterFonts (const InterFonts&) = delete;
    InterFonts& operator= (const InterFonts&) = delete;

private:
    const LoadedTypeface& load (Weight weight);

    juce::File folder;
    std::array<LoadedTypeface, files.size()> typefaces;
    std::array<bool, files.size()> tried {};
};

} // namespace KorvaneOD::ui
