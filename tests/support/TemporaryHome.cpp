/*
 * Gives a test process its own new home folder and points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
 * into it. The constructor records each variable's earlier value, or that it was unset, before
 * overwriting it. The destructor puts every one back and then deletes the folder with whatever was
 * written into it.
 */
#include "TemporaryHome.h"

#include <cstdlib>
#include <stdexcept>

namespace KorvaneOD::test
{

namespace
{
    juce::File makeUniqueFolder (const juce::File& parent)
    {
        std::string path = parent.getChildFile ("korvane-home-XXXXXX").getFullPathName().toStdString();

        // mkdtemp replaces the trailing XXXXXX in place and creates the folder only under a name
        // that was free, so parallel processes never share one.
        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary home folder");

        return juce::File (path);
    }
}

TemporaryHome::TemporaryHome()
    : TemporaryHome (juce::File::getSpecialLocation (juce::File::tempDirectory))
{
}

TemporaryHome::TemporaryHome (const juce::File& parent)
    : home (makeUniqueFolder (parent))
{
    // Recorded before setenv overwrites them, so the destructor restores each as it was, unset
    // ones included.
    remember ("HOME");
    remember ("XDG_CONFIG_HOME");
    remember ("XDG_DATA_HOME");
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    for (const auto& [name, value] : saved)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    // Runs after the variables are restored, so nothing that reads HOME afterwards points at the
    // deleted folder.
    home.deleteRecursively();
}

void TemporaryHome::remember (const char* name)
{
    const auto* value = std::getenv (name);
    saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
}

} // namespace KorvaneOD::test
