#pragma once

#include "CircuitParts.h"
#include "DiodePairSolve.h"
#include "DiodeStringPair.h"
#include "ForceInline.h"
#include "Lanes2.h"
#include "wdf/WaveDigital.h"

#include <cstdint>

namespace KorvaneOD
{

/** The pedal's analogue circuit as three wave-digital trees, run once per oversampled sample.

    - Gain network, driven by the input voltage x: the impedance from the op-amp's inverting
      input to ground (Body and Push live here). The current it draws from x is the current the
      feedback path must carry.
    - Feedback network: the gain resistor (as a current source carrying that current, with its
      resistance across it) in parallel with the feedback capacitor, with the anti-parallel diode
      strings as the nonlinear root. Its port voltage is the voltage across the feedback path, and
      the stage's output is x plus that voltage.
    - Tone network, driven by the stage output: the input capacitor, the tone pot's series leg,
      and a shunt of R5 + Ct in parallel with the tone pot's shunt leg in series with the whole
      Volume pot. The output is the part of the shunt voltage that falls across the Volume pot.

    T is the sample type (Lanes2: two channels side by side; double works too). Every element
    value is the same in all lanes; only waves and capacitor states differ, and lanes never mix.

    The object holds its trees by reference among its own members, so it can be neither copied
    nor moved.
*/
template <typename T>
class ODCircuitT
{
    using Res = wdf::Resistor<T>;
    using Cap = wdf::Capacitor<T>;
    using CurrentSource = wdf::ResistiveCurrentSource<T>;
    template <typename P1, typename P2> using Series = wdf::SeriesAdaptor<T, P1, P2>;
    template <typename P1, typename P2> using Parallel = wdf::ParallelAdaptor<T, P1, P2>;

    using BodyBranch = Series<Res, Cap>;                    // Rbody + C2
    using C1Branch = Parallel<Cap, BodyBranch>;             // C1 || (Rbody + C2)
    using R1Branch = Series<Res, C1Branch>;                 // R1 + (...)
    using RCBranch = Series<Res, Cap>;                      // R3 + C3, R4 + C4
    using PushShunt = Parallel<RCBranch, RCBranch>;
    using PushBranch = Series<Res, PushShunt>;              // Rpush + (...)
    using GainTop = Parallel<R1Branch, PushBranch>;
    using Feedback = Parallel<CurrentSource, Cap>;          // Rgain || Cf
    using ShuntRC = Series<Res, Cap>;                       // R5 + Ct
    using ShuntBranch = Parallel<ShuntRC, Res>;             // (R5 + Ct) || Rshunt
    using SeriesLeg = Series<Res, ShuntBranch>;             // Rseries + (...)
    using ToneTop = Series<Cap, SeriesLeg>;                 // Cin + (...)
    using Clipper = DiodeStringPair<Feedback, T>;

    double sampleRate = 48000.0;    // the oversampled rate the capacitors run at

public:
    // Placeholders for the variable parts until the first settings are applied: the gain
    // resistor's fixed part alone, Body 1e-6, Push 0, each tone leg half the pot's track.
    static constexpr double kInitialGain = Parts::kGainFixed;
    static constexpr double kInitialBody = 1e-6;
    static constexpr double kInitialPush = 0.0;
    static constexpr double kInitialToneLeg = Parts::kToneTrack * 0.5;
    static constexpr double kInitialToneShunt = kInitialToneLeg + Parts::kVolumePot;

    ODCircuitT() = default;
    ODCircuitT (const ODCircuitT&) = delete;
    ODCircuitT& operator= (const ODCircuitT&) = delete;

    /** Sets the oversampled rate on every capacitor (each one recomputes its port resistance up
        its tree, so the diode pair follows Cf) and clears the capacitor states. */
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;

        for (auto* c : { &C1, &C2, &C3, &C4, &Cf, &Cin, &Ct })
        {
            c->setSampleRate (newSampleRate);
            c->resetState();
        }

        resetStates();
    }

    /** Clears the seven capacitor states. */
    void resetStates() noexcept
    {
        for (auto* c : { &C1, &C2, &C3, &C4, &Cf, &Cin, &Ct })
            c->resetState();
    }

    /** One oversampled sample: input voltage in, voltage across the Volume pot out. */
    KORVANE_FORCE_INLINE T processSample (T x) noexcept
    {
        clipper.incident (feedbackWave (gainCurrent (x)));
        return toneOutput (stageOutput (x, clipper.reflected()));
    }

    //==============================================================================
    // The steps of processSample, for a caller that runs the three networks of neighbouring
    // samples interleaved (the engine's render loop). Only the feedback network carries a sample's
    // result into the next one; the gain network needs nothing but the input, and the tone
    // network nothing but the stage output.

    /** Gain network: the current drawn from the input voltage x. */
    KORVANE_FORCE_INLINE T gainCurrent (T x) noexcept
    {
        gainSource.setVoltage (x);
        gainSource.process();
        return (gainTop.incidentWave() - gainTop.reflectedWave()) * gainTop.portConductance() * 0.5;
    }

    /** Feedback network, up: that current through Rgain || Cf; returns the wave the diode pair
        receives (which the caller hands to the pair, or to diode::PairSolve). */
    KORVANE_FORCE_INLINE T feedbackWave (T iB) noexcept
    {
        Rgain.setCurrent (iB);
        return feedback.reflected();
    }

    /** Feedback network, down: scatters the pair's reflected wave b and returns the stage
        output, x plus the voltage across the feedback path. */
    KORVANE_FORCE_INLINE T stageOutput (T x, T b) noexcept
    {
        clipper.scatter (b);
        return x + (feedback.incidentWave() + feedback.reflectedWave()) * 0.5;
    }

    /** Tone and Volume network, driven by the stage output s1: the voltage across the Volume pot. */
    KORVANE_FORCE_INLINE T toneOutput (T s1) noexcept
    {
        toneSource.setVoltage (s1);
        toneSource.process();
        const T vShunt = (Rshunt.incidentWave() + Rshunt.reflectedWave()) * 0.5;
        return vShunt * Parts::kVolumePot / (lastToneShunt + Parts::kVolumePot);
    }

    /** Starts the diode pair's solve of both lanes for the wave the feedback network sent up
        (feedbackWave). The pair's values must stay as they are until the solve is finished. */
    KORVANE_FORCE_INLINE diode::PairSolve startPairSolve (const Lanes2& wave) noexcept
    {
        clipper.incident (wave);
        return { clipper.lanePairTable(), clipper.forwardString(), clipper.reverseString(), clipper.portResistance(), wave };
    }

    //==============================================================================
    // Element values. Each setter does nothing when the value equals the element's present value
    // in every lane; otherwise the change travels up its tree (stopping at a deferred adaptor).

    /** Rgain, the gain resistor across the feedback path. */
    void setGainResistance (double ohms) noexcept   { Rgain.setResistance (ohms); }
    /** Rbody, in series with C2 in the gain network. */
    void setBodyResistance (double ohms) noexcept   { Rbody.setResistance (ohms); }
    /** Rpush, in series with the R3/C3 || R4/C4 branch of the gain network. */
    void setPushResistance (double ohms) noexcept   { Rpush.setResistance (ohms); }
    /** Rseries, the tone pot's series leg. */
    void setToneSeries (double ohms) noexcept       { Rseries.setResistance (ohms); }
    /** Rshunt: the tone pot's shunt leg plus the Volume pot (the caller adds them). */
    void setToneShunt (double ohms) noexcept        { Rshunt.setResistance (ohms); }

    /** Holds changes of Rbody and Rpush at the gain network's top adaptor, so that changing both
        recomputes the top once on release. */
    void deferGainTop() noexcept                    { gainTop.defer(); }
    void releaseGainTop() noexcept                  { gainTop.release(); }

    /** Holds changes of Rseries and Rshunt at the adaptor joining Rseries to the shunt branch. */
    void deferToneSeries() noexcept                 { toneSeriesLeg.defer(); }
    void releaseToneSeries() noexcept               { toneSeriesLeg.release(); }

    //==============================================================================
    // Read access for the engine's tests and diagnostics.

    double getSampleRate() const noexcept                   { return sampleRate; }

    const T& getGainResistance() const noexcept             { return Rgain.getResistance(); }
    const T& getBodyResistance() const noexcept             { return Rbody.getResistance(); }
    const T& getPushResistance() const noexcept             { return Rpush.getResistance(); }
    const T& getToneSeries() const noexcept                 { return Rseries.getResistance(); }
    const T& getToneShunt() const noexcept                  { return Rshunt.getResistance(); }

    const T& c1PortResistance() const noexcept              { return C1.portResistance(); }
    const T& cinPortResistance() const noexcept             { return Cin.portResistance(); }

    /** The port resistance the gain network presents to its voltage source. */
    const T& gainNetworkResistance() const noexcept         { return gainTop.portResistance(); }
    /** The port resistance the tone network presents to its voltage source. */
    const T& toneNetworkResistance() const noexcept         { return toneTop.portResistance(); }
    /** The port resistance the feedback network presents to the diode pair. */
    const T& feedbackResistance() const noexcept            { return feedback.portResistance(); }

    /** The diode pair, for inspecting the strings and the port resistance it last saw. */
    const Clipper& getClipper() const noexcept              { return clipper; }

    /** Impedance recomputations of every element, adaptor and root since construction. Only
        ever grows; an unchanged setting adds nothing. */
    std::uint64_t impedanceRecomputeCount() const noexcept
    {
        const wdf::Node* nodes[] = {
            &C1, &Rbody, &C2, &bodyBranch, &c1Branch, &R1, &r1Branch, &R3, &C3, &R4, &C4,
            &r3c3, &r4c4, &pushShunt, &Rpush, &pushBranch, &gainTop, &gainSource,
            &Rgain, &Cf, &feedback, &clipper,
            &Cin, &Rseries, &R5, &Ct, &Rshunt, &r5ct, &shuntBranch, &toneSeriesLeg, &toneTop, &toneSource
        };

        std::uint64_t total = 0;

        for (const auto* n : nodes)
            total += n->getRecomputeCount();

        return total;
    }

    std::uint64_t gainTopRecomputeCount() const noexcept     { return gainTop.getRecomputeCount(); }
    std::uint64_t toneSeriesRecomputeCount() const noexcept  { return toneSeriesLeg.getRecomputeCount(); }
    std::uint64_t clipperRecomputeCount() const noexcept     { return clipper.getRecomputeCount(); }

    //==============================================================================
    /** The last applied tone legs (shunt leg without the Volume pot, series leg) and Body and
        Push resistances, kept by whoever applies the settings so unchanged groups are skipped.
        The output stage reads lastToneShunt to split the shunt voltage. */
    double lastToneShunt = kInitialToneLeg;
    double lastToneSeries = kInitialToneLeg;
    double lastBody = kInitialBody;
    double lastPush = kInitialPush;

private:

    // Members are declared in construction order: each adaptor is built after its children and
    // connects them to itself, so impedance changes can travel up from the start.

    // Gain network
    Cap C1 { Parts::kC1 };
    Res Rbody { kInitialBody };
    Cap C2 { Parts::kC2 };
    BodyBranch bodyBranch { Rbody, C2 };
    C1Branch c1Branch { C1, bodyBranch };
    Res R1 { Parts::kR1 };
    R1Branch r1Branch { R1, c1Branch };
    Res R3 { Parts::kR3 };
    Cap C3 { Parts::kC3 };
    Res R4 { Parts::kR4 };
    Cap C4 { Parts::kC4 };
    RCBranch r3c3 { R3, C3 };
    RCBranch r4c4 { R4, C4 };
    PushShunt pushShunt { r3c3, r4c4 };
    Res Rpush { kInitialPush };
    PushBranch pushBranch { Rpush, pushShunt };
    GainTop gainTop { r1Branch, pushBranch };
    wdf::IdealVoltageSource<T, GainTop> gainSource { gainTop };

    // Feedback network
    CurrentSource Rgain { kInitialGain };
    Cap Cf { Parts::kCf };
    Feedback feedback { Rgain, Cf };
    Clipper clipper { feedback };

    // Tone network
    Cap Cin { Parts::kCin };
    Res Rseries { kInitialToneLeg };
    Res R5 { Parts::kR5 };
    Cap Ct { Parts::kCt };
    Res Rshunt { kInitialToneShunt };
    ShuntRC r5ct { R5, Ct };
    ShuntBranch shuntBranch { r5ct, Rshunt };
    SeriesLeg toneSeriesLeg { Rseries, shuntBranch };
    ToneTop toneTop { Cin, toneSeriesLeg };
    wdf::IdealVoltageSource<T, ToneTop> toneSource { toneTop };
};

using ODCircuit = ODCircuitT<Lanes2>;

} // namespace KorvaneOD
