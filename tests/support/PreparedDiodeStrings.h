#pragma once

// Both diode strings prepared for one port resistance as the diode pair prepares them (linked,
// port resistance set, the two-lane table filled), for the tests that solve lanes directly.

#include "DiodeStringPair.h"

namespace KorvaneOD::test
{

struct PreparedDiodeStrings
{
    diode::DiodeString forward = diode::makeString (diode::kForward, diode::kThermalVoltage);
    diode::DiodeString reverse = diode::makeString (diode::kReverse, diode::kThermalVoltage);
    diode::LanePairTable table {};
    double Rport;

    explicit PreparedDiodeStrings (double rport) : Rport (rport)
    {
        diode::linkStrings (forward, reverse);
        diode::setPortResistance (forward, Rport);
        diode::setPortResistance (reverse, Rport);
        diode::fillLanePairTable (table, forward, reverse);
    }

    /** One lane solved with the C library's logarithms. */
    diode::LaneSolution solve (double a) const { return diode::solveLane (a, forward, reverse, Rport); }
};

} // namespace KorvaneOD::test
