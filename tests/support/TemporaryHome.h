#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KorvaneOD::test
{

/** Points HOME at a new empty folder for its lifetime, so that preset stores read and write there
    and never in the real user's folder. (The framework resolves the application-data folder on
    Linux as ~/.config through HOME; XDG_CONFIG_HOME is set as well so that nothing looks at the
    real one either way, and XDG_DATA_HOME so that no installed resources bundle of the user's is
    found.) The folder is created atomically, since test processes run in parallel. */
class TemporaryHome
{
public:
    /** A new folder in the system's temporary folder. */
    TemporaryHome();

    /** A new folder inside the given existing folder. */
    explicit TemporaryHome (const juce::File& parent);
    ~TemporaryHome();

    juce::File folder() const               { return home; }
    juce::File presetsFolder() const        { return home.getChildFile (".config/Harrowick/KorvaneOD"); }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    void remember (const char* name);

    juce::File home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace KorvaneOD::test
