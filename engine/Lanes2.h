#pragma once

namespace KorvaneOD
{

/** Two doubles that are always computed together: lane 0 carries channel 0, lane 1 channel 1.

    The circuit runs both channels through one wave-digital tree with this type, so every
    operation is element-wise and the lanes never exchange values. The layout (16-byte aligned
    pair) lets the compiler turn each operation into one two-wide SIMD instruction without any
    intrinsics or platform-specific code.

    Equality holds only when both lanes are equal; an element value assigned from a plain
    double therefore compares equal only when both lanes carry that number.
*/
struct Lanes2
{
    alignas (16) double v[2];

    constexpr Lanes2() noexcept : v { 0.0, 0.0 } {}
    constexpr Lanes2 (double both) noexcept : v { both, both } {}     // implicit on purpose
    constexpr Lanes2 (double lane0, double lane1) noexcept : v { lane0, lane1 } {}

    constexpr double operator[] (int lane) const noexcept   { return v[lane]; }
    constexpr double& operator[] (int lane) noexcept        { return v[lane]; }

    constexpr Lanes2& operator+= (const Lanes2& o) noexcept { v[0] += o.v[0]; v[1] += o.v[1]; return *this; }
    constexpr Lanes2& operator-= (const Lanes2& o) noexcept { v[0] -= o.v[0]; v[1] -= o.v[1]; return *this; }
    constexpr Lanes2& operator*= (const Lanes2& o) noexcept { v[0] *= o.v[0]; v[1] *= o.v[1]; return *this; }
    constexpr Lanes2& operator/= (const Lanes2& o) noexcept { v[0] /= o.v[0]; v[1] /= o.v[1]; return *this; }
};

constexpr Lanes2 operator+ (const Lanes2& x, const Lanes2& y) noexcept { return { x.v[0] + y.v[0], x.v[1] + y.v[1] }; }
constexpr Lanes2 operator- (const Lanes2& x, const Lanes2& y) noexcept { return { x.v[0] - y.v[0], x.v[1] - y.v[1] }; }
constexpr Lanes2 operator* (const Lanes2& x, const Lanes2& y) noexcept { return { x.v[0] * y.v[0], x.v[1] * y.v[1] }; }
constexpr Lanes2 operator/ (const Lanes2& x, const Lanes2& y) noexcept { return { x.v[0] / y.v[0], x.v[1] / y.v[1] }; }

// Mixed forms with a plain double, so a scalar constant is broadcast without a temporary pair.
constexpr Lanes2 operator+ (const Lanes2& x, double s) noexcept { return { x.v[0] + s, x.v[1] + s }; }
constexpr Lanes2 operator- (const Lanes2& x, double s) noexcept { return { x.v[0] - s, x.v[1] - s }; }
constexpr Lanes2 operator* (const Lanes2& x, double s) noexcept { return { x.v[0] * s, x.v[1] * s }; }
constexpr Lanes2 operator/ (const Lanes2& x, double s) noexcept { return { x.v[0] / s, x.v[1] / s }; }
constexpr Lanes2 operator+ (double s, const Lanes2& x) noexcept { return { s + x.v[0], s + x.v[1] }; }
constexpr Lanes2 operator- (double s, const Lanes2& x) noexcept { return { s - x.v[0], s - x.v[1] }; }
constexpr Lanes2 operator* (double s, const Lanes2& x) noexcept { return { s * x.v[0], s * x.v[1] }; }
constexpr Lanes2 operator/ (double s, const Lanes2& x) noexcept { return { s / x.v[0], s / x.v[1] }; }

constexpr Lanes2 operator- (const Lanes2& x) noexcept { return { -x.v[0], -x.v[1] }; }

constexpr bool operator== (const Lanes2& x, const Lanes2& y) noexcept { return x.v[0] == y.v[0] && x.v[1] == y.v[1]; }
constexpr bool operator!= (const Lanes2& x, const Lanes2& y) noexcept { return ! (x == y); }
constexpr bool operator== (const Lanes2& x, double s) noexcept       { return x.v[0] == s && x.v[1] == s; }
constexpr bool operator!= (const Lanes2& x, double s) noexcept       { return ! (x == s); }
constexpr bool operator== (double s, const Lanes2& x) noexcept       { return x == s; }
constexpr bool operator!= (double s, const Lanes2& x) noexcept       { return ! (x == s); }

//==============================================================================
/** Lane access that works the same for a plain double (one lane) and for Lanes2, so code that
    must treat each lane on its own (the diode solve) can be written once for both. */
template <typename T>
struct LaneAccess;

template <>
struct LaneAccess<double>
{
    static constexpr int count = 1;
    static constexpr double get (const double& x, int) noexcept         { return x; }
    static constexpr void set (double& x, int, double value) noexcept   { x = value; }
};

template <>
struct LaneAccess<Lanes2>
{
    static constexpr int count = 2;
    static constexpr double get (const Lanes2& x, int lane) noexcept        { return x.v[lane]; }
    static constexpr void set (Lanes2& x, int lane, double value) noexcept  { x.v[lane] = value; }
};

} // namespace KorvaneOD
