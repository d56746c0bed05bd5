#pragma once

/*  The framework's properties-file format (juce::PropertiesFile stored as XML), in which the
    window's settings file and the Standalone app's settings file are written: a <PROPERTIES> root
    with a <VALUE name="..." val="..."/> for each value, or, for a value that holds a document,
    that document as the VALUE's child instead of val. The framework keeps these names to itself,
    so they are written here once for everything of ours that reads or writes such a file. */
namespace KorvaneOD::propertiesFile
{

inline constexpr const char* kFileTag = "PROPERTIES";
inline constexpr const char* kValueTag = "VALUE";
inline constexpr const char* kNameAttribute = "name";
inline constexpr const char* kValueAttribute = "val";

} // namespace KorvaneOD::propertiesFile
