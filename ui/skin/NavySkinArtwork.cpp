/*
 * Draws the pedal's bitmap artwork and reports knob and footswitch geometry. draw picks an image
 * set from the context's physical pixel scale and the placement scale. When the set changes, it
 * reloads every one-frame asset into stills at once. Multi-frame knob assets are fetched one frame
 * at a time through the shared frame store, and the last fetch per asset is kept in shown.
 * imageSet, stills and shown persist between calls, so repeated draws at the same scale and frame
 * reuse their images.
 */
#include "ui/skin/NavySkin.h"

#include "ui/skin/ArtworkPlacement.h"

namespace KorvaneOD::ui
{

namespace
{
    // The knob assets of each knob: the one it shows off and the one it shows lit.
    struct KnobAssets
    {
        art::Asset off, lit;
    };

    // Tone, gain and volume show one asset whether lit or not; body and push have separate off and
    // lit assets. Any unlisted id falls to volume.
    KnobAssets knobAssets (KnobId id)
    {
        switch (id)
        {
            case KnobId::tone: return { art::Asset::knobTone, art::Asset::knobTone };
            case KnobId::gain: return { art::Asset::knobGain, art::Asset::knobGain };
            case KnobId::body: return { art::Asset::knobBodyOff, art::Asset::knobBodyLit };
            case KnobId::push: return { art::Asset::knobPushOff, art::Asset::knobPushLit };
            case KnobId::volume:
            default: return { art::Asset::knobVolume, art::Asset::knobVolume };
        }
    }
} // namespace

void NavySkin::draw (juce::Graphics& g, art::Asset asset, int frame)
{
    const auto& at = placement();
    const int set = art::imageSetFor (g.getInternalContext().getPhysicalPixelScaleFactor(), at.scale);

    // Only a change of image set triggers the bulk reload, so ordinary repaints at the same scale
    // do no file work here.
    if (set != imageSet)
    {
        // A new set: all its one-frame images at once; the knobs follow frame by frame.
        imageSet = set;

        for (size_t a = 0; a < stills.size(); ++a)
        {
            // Every slot is cleared first, so multi-frame assets never keep a still from an
            // earlier set.
            stills[a] = {};
            const auto each = (art::Asset) a;

            if (art::kAssets[a].frames < 2)
                stills[a] = juce::ImageCache::getFromFile (art::imageFile (images, each, set, 0));
        }
    }

    const auto index = (size_t) asset;
    juce::Image image;

    if (art::info (asset).frames < 2)
    {
        image = stills[index];
    }
    else
    {
        // The requested frame is clamped to the asset's range before it is used as a cache key or
        // a file index.
        const int f = art::clampFrame (asset, frame);
        auto& record = shown[index];

        // The image is refetched when the set or frame differs or the last fetch gave an invalid
        // image, so a failed load is retried on the next draw.
        if (record.set != set || record.frame != f || ! record.image.isValid())
        {
            record.set = set;
            record.frame = f;
            record.image = frameStore->fetch (art::imageFile (images, asset, set, f));
        }

        image = record.image;
    }

    // A missing image simply draws nothing.
    if (! image.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, art::imageTransform (asset, set, at));
}

int NavySkin::knobFrames (KnobId id) const
{
    // The frame count is read from the off asset.
    return art::info (knobAssets (id).off).frames;
}

juce::Rectangle<int> NavySkin::knobBounds (KnobId id) const
{
    const auto assets = knobAssets (id);
    // The bounds cover both the off and lit assets, so a knob's area does not change when it
    // lights.
    return art::artBounds ({ assets.off, assets.lit }, placement());
}

juce::Rectangle<int> NavySkin::footswitchBounds() const
{
    return art::artBounds ({ art::Asset::footUp, art::Asset::footDown }, placement());
}

} // namespace KorvaneOD::ui
