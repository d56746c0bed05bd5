#include "NumberText.h"

#include <cmath>
#include <optional>

namespace KorvaneOD
{

namespace
{

constexpr int kMaxExponentDigits = 3;
constexpr int kMaxIntegerDigits = 400;

/** A text the framework's number reader reads safely and as the value the given text stands
    for, or nothing when the given text is such a text already.

    The reader skips leading white space, takes a sign, "nan" or "inf", else an integer part
    (leading zeros dropped), one '.', a fraction, and an exponent of 'e' or 'E', a sign and
    digits (leading zeros dropped). An exponent run beyond three significant digits becomes
    "999", still infinity or zero for any double; an integer part beyond 400 significant digits
    makes the text "inf" or "-inf"; a mantissa of zeros with an exponent makes it "0" or "-0". */
std::optional<juce::String> boundedNumberText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto mantissaStart = p;

    while (*p == '0')
        ++p;

    int integerDigits = 0;

    for (; p.isDigit(); ++p)
        if (++integerDigits > kMaxIntegerDigits)
            return juce::String (negative ? "-inf" : "inf");

    auto hasDigits = p != mantissaStart;
    auto isZero = integerDigits == 0;

    if (*p == '.')
    {
        for (++p; p.isDigit(); ++p)
        {
            hasDigits = true;
            isZero = isZero && *p == '0';
        }
    }

    // Without a digit there is no number, and the reader stops before any exponent.
    if (! hasDigits || (*p != 'e' && *p != 'E'))
        return std::nullopt;

    // Zero times any power of ten is zero; the reader makes a large exponent infinity first.
    if (isZero)
        return juce::String (negative ? "-0" : "0");

    if (*++p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto digitsStart = p;
    int exponentDigits = 0;

    for (; p.isDigit(); ++p)
        ++exponentDigits;

    if (exponentDigits <= kMaxExponentDigits)
        return std::nullopt;

    return juce::String (text.getCharPointer(), digitsStart) + "999" + juce::String (p);
}

} // namespace

double readNumber (const juce::String& text)
{
    const auto bounded = boundedNumberText (text);
    const auto value = (bounded ? *bounded : text).getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}

bool frameworkReadsNumber (const juce::String& text)
{
    return ! boundedNumberText (text) && ! std::isnan (text.getDoubleValue());
}

} // namespace KorvaneOD
