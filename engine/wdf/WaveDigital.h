#pragma once

#include <cstdint>

/*  A small wave-digital-filter layer, templated on the sample type T (double, or a SIMD-style
    pair such as KorvaneOD::Lanes2).

    Waves: at every port, a = v + R i is the wave travelling into a node and b = v - R i the wave
    it sends back, with R the port resistance and i the current flowing into the node from that
    port. Hence v = (a + b) / 2 and i = (a - b) / (2 R).

    Two kinds of work are kept apart:

    - The per-sample step. Trees are composed at compile time: an adaptor holds references to its
      two children by their concrete types and calls their reflected() and incident() directly,
      so the compiler inlines a whole tree into one straight-line routine with no virtual call.
      A root gathers reflected() from the tree, computes its own reflected wave and passes it
      down through incident().

    - Impedance changes. Every element, adaptor and root is a Node with a parent pointer. When a
      value changes, the node recomputes its port resistance (virtual calcImpedance) and tells
      its parent, up to the root, which recomputes whatever depends on the port resistance it
      sees. These virtual calls happen only when a value changes, never per sample.

      A node can be deferred: a change that reaches it is only noted, and when the node is
      released it recomputes once and passes the change on. Deferring the adaptor above several
      elements that change together makes the part of the tree above it recompute once instead
      of once per element.

    Every recomputation increments the node's counter, so tests can verify that an unchanged
    value costs nothing and that a deferred group recomputes its adaptor exactly once.

    Element values are stored as T with the same number in every lane: only the waves and the
    capacitor states differ between lanes.
*/
namespace KorvaneOD::wdf
{

/** Impedance bookkeeping shared by every element, adaptor and root. */
class Node
{
public:
    virtual ~Node() = default;

    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    /** Makes this node report impedance changes to the given parent (an adaptor or a root). */
    void connectToParent (Node* newParent) noexcept     { parent = newParent; }
    Node* getParent() const noexcept                    { return parent; }

    /** The port resistance of this node or of one below it has changed: recompute and pass the
        change upwards, or just note it while this node is deferred. */
    virtual void propagateImpedanceChange() noexcept
    {
        if (deferred)
        {
            changePending = true;
            return;
        }

        recompute();

        if (parent != nullptr)
            parent->propagateImpedanceChange();
    }

    /** Holds back impedance changes that reach this node until release(). */
    void defer() noexcept                               { deferred = true; }

    /** Ends a deferral. If any change arrived meanwhile, the node recomputes once and passes the
        change on; if none did, nothing is recomputed. */
    void release() noexcept
    {
        deferred = false;

        if (changePending)
        {
            changePending = false;
            propagateImpedanceChange();
        }
    }

    bool isDeferred() const noexcept                    { return deferred; }
    bool hasPendingChange() const noexcept              { return changePending; }

    /** How often this node has recomputed its impedance-dependent values since construction. */
    std::uint64_t getRecomputeCount() const noexcept    { return recomputeCount; }

protected:
    Node() = default;

    /** Recomputes the values that depend on port resistances (this node's own and those below). */
    virtual void calcImpedance() noexcept = 0;

    void recompute() noexcept
    {
        ++recomputeCount;
        calcImpedance();
    }

private:
    Node* parent = nullptr;
    bool deferred = false;
    bool changePending = false;
    std::uint64_t recomputeCount = 0;
};

//==============================================================================
/** A node seen from its parent: a port resistance and the two waves at that port. */
template <typename T>
class OnePort : public Node
{
public:
    const T& portResistance() const noexcept    { return R; }
    const T& portConductance() const noexcept   { return G; }

    /** The wave last sent into this node by its parent. */
    const T& incidentWave() const noexcept      { return a; }

    /** The wave this node last sent back to its parent. */
    const T& reflectedWave() const noexcept     { return b; }

    /** Port voltage, (a + b) / 2. */
    T voltage() const noexcept                  { return (a + b) * 0.5; }

    /** Current flowing into this node from its parent, (a - b) / (2 R). */
    T current() const noexcept                  { return (a - b) * G * 0.5; }

protected:
    OnePort() = default;

    /** Stores a new element value (the same in every lane) and passes the impedance change up
        the tree; does nothing when it equals the stored value in every lane. */
    void changeValue (T& stored, double newValue) noexcept
    {
        const T v (newValue);

        if (v == stored)
            return;

        stored = v;
        propagateImpedanceChange();
    }

    T R { 1.0 };
    T G { 1.0 };
    T a {};
    T b {};
};

//==============================================================================
/** A one-port whose port resistance is its own resistance: the resistor and the resistive
    current source. */
template <typename T>
class ResistiveOnePort : public OnePort<T>
{
public:
    /** Stores a new resistance; does nothing when it equals the present one in every lane. */
    void setResistance (double newResistance) noexcept     { this->changeValue (value, newResistance); }

    const T& getResistance() const noexcept     { return value; }

    void incident (const T& x) noexcept         { this->a = x; }

protected:
    explicit ResistiveOnePort (double resistance) noexcept : value (resistance)  { this->recompute(); }

    T value;

private:
    void calcImpedance() noexcept override
    {
        this->R = value;
        this->G = 1.0 / value;
    }
};

//==============================================================================
/** Resistor: reflects nothing (b = 0); port resistance = its resistance. */
template <typename T>
class Resistor final : public ResistiveOnePort<T>
{
public:
    explicit Resistor (double resistance) noexcept : ResistiveOnePort<T> (resistance) {}

    T reflected() noexcept
    {
        this->b = T (0.0);
        return this->b;
    }
};

//==============================================================================
/** Capacitor discretised with the bilinear transform: port resistance 1 / (2 C fs); it reflects
    its state (the wave it received one sample earlier) and stores each incident wave as the new
    state. */
template <typename T>
class Capacitor final : public OnePort<T>
{
public:
    explicit Capacitor (double capacitance, double sampleRate = 48000.0) noexcept
        : C (capacitance), fs (sampleRate)
    {
        this->recompute();
    }

    /** Stores a new capacitance; does nothing when it equals the present one in every lane. */
    void setCapacitance (double newCapacitance) noexcept   { this->changeValue (C, newCapacitance); }

    /** Sets the sample rate and recomputes the port resistance up the tree (always, so a
        prepare() brings every impedance in line even at an unchanged rate). */
    void setSampleRate (double newSampleRate) noexcept
    {
        fs = T (newSampleRate);
        this->propagateImpedanceChange();
    }

    void resetState() noexcept                  { z = T (0.0); }

    const T& getCapacitance() const noexcept    { return C; }
    const T& getSampleRate() const noexcept     { return fs; }
    const T& getState() const noexcept          { return z; }

    T reflected() noexcept
    {
        this->b = z;
        return this->b;
    }

    void incident (const T& x) noexcept
    {
        this->a = x;
        z = x;
    }

private:
    void calcImpedance() noexcept override
    {
        this->R = 1.0 / (2.0 * C * fs);
        this->G = 1.0 / this->R;
    }

    T C, fs;
    T z {};
};

//==============================================================================
/** A current source I with a resistance R across it (Norton form). With the port adapted to R
    it reflects b = R I, independent of the incident wave. */
template <typename T>
class ResistiveCurrentSource final : public ResistiveOnePort<T>
{
public:
    explicit ResistiveCurrentSource (double resistance, double current = 0.0) noexcept
        : ResistiveOnePort<T> (resistance), I (current)
    {
    }

    /** The source current; changes no impedance, so it may change every sample. */
    void setCurrent (const T& newCurrent) noexcept  { I = newCurrent; }

    const T& getCurrent() const noexcept            { return I; }

    T reflected() noexcept
    {
        this->b = this->value * I;
        return this->b;
    }

private:
    T I;
};

//==============================================================================
/** Series adaptor joining two children into one port toward its parent.

    The three ports carry one loop current and their voltages sum to zero, so the parent port's
    resistance is R1 + R2 (adapted: its reflected wave does not depend on its incident wave).
    Up:   b = -(b1 + b2), with b1, b2 the children's reflected waves.
    Down: child k receives bk - (Rk / R) (a + b1 + b2).
*/
template <typename T, typename Port1, typename Port2>
class SeriesAdaptor final : public OnePort<T>
{
public:
    SeriesAdaptor (Port1& p1, Port2& p2) noexcept : port1 (p1), port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        this->recompute();
    }

    T reflected() noexcept
    {
        this->b = -(port1.reflected() + port2.reflected());
        return this->b;
    }

    void incident (const T& x) noexcept
    {
        this->a = x;
        const T b1 = port1.reflectedWave();
        const T b2 = port2.reflectedWave();
        const T sum = x + b1 + b2;
        port1.incident (b1 - rho1 * sum);
        port2.incident (b2 - rho2 * sum);
    }

private:
    void calcImpedance() noexcept override
    {
        this->R = port1.portResistance() + port2.portResistance();
        this->G = 1.0 / this->R;
        rho1 = port1.portResistance() / this->R;
        rho2 = port2.portResistance() / this->R;
    }

    Port1& port1;
    Port2& port2;
    T rho1 {}, rho2 {};
};

//==============================================================================
/** Parallel adaptor joining two children into one port toward its parent.

    The three ports share one voltage and their currents sum to zero, so the parent port's
    conductance is G1 + G2 (adapted).
    Up:   b = (G1 b1 + G2 b2) / G.
    Down: with 2v = a + b, child k receives 2v - bk.
*/
template <typename T, typename Port1, typename Port2>
class ParallelAdaptor final : public OnePort<T>
{
public:
    ParallelAdaptor (Port1& p1, Port2& p2) noexcept : port1 (p1), port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        this->recompute();
    }

    T reflected() noexcept
    {
        const T b1 = port1.reflected();
        const T b2 = port2.reflected();
        this->b = alpha1 * b1 + alpha2 * b2;
        return this->b;
    }

    void incident (const T& x) noexcept
    {
        this->a = x;
        const T twoV = x + this->b;
        port1.incident (twoV - port1.reflectedWave());
        port2.incident (twoV - port2.reflectedWave());
    }

private:
    void calcImpedance() noexcept override
    {
        this->G = port1.portConductance() + port2.portConductance();
        this->R = 1.0 / this->G;
        alpha1 = port1.portConductance() / this->G;
        alpha2 = port2.portConductance() / this->G;
    }

    Port1& port1;
    Port2& port2;
    T alpha1 {}, alpha2 {};
};

//==============================================================================
/** Base of a tree's root: the waves at the port it shares with the tree below. A root's
    calcImpedance() recomputes whatever depends on the port resistance it sees; nonlinear roots
    (a diode pair) derive from this and solve their own relation there and per sample. */
template <typename T>
class Root : public Node
{
public:
    /** The wave the tree sent up into the root. */
    const T& incidentWave() const noexcept      { return a; }

    /** The wave the root sent back down. */
    const T& reflectedWave() const noexcept     { return b; }

protected:
    Root() = default;

    T a {};
    T b {};
};

//==============================================================================
/** Ideal voltage source as a root: b = 2 Vs - a. Its reflection does not depend on the port
    resistance, so an impedance change that reaches it changes nothing. */
template <typename T, typename Next>
class IdealVoltageSource final : public Root<T>
{
public:
    explicit IdealVoltageSource (Next& tree) noexcept : next (tree)
    {
        next.connectToParent (this);
        this->recompute();
    }

    void setVoltage (const T& newVoltage) noexcept  { Vs = newVoltage; }
    const T& getVoltage() const noexcept            { return Vs; }

    /** One sample: gather the tree's reflected wave, reflect, and scatter the result down. */
    void process() noexcept
    {
        this->a = next.reflected();
        this->b = 2.0 * Vs - this->a;
        next.incident (this->b);
    }

private:
    void calcImpedance() noexcept override {}

    Next& next;
    T Vs {};
};

} // namespace KorvaneOD::wdf
