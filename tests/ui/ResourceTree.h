#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace KorvaneOD::test
{

/** A new empty folder, removed with everything in it at the end of its life. Created atomically,
    since test processes run in parallel. */
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("korvane-ui-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (path.data()) != nullptr)
            root = juce::File (path);
    }

    ~TemporaryFolder()   { root.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& folder() const   { return root; }

private:
    juce::File root;
};

/** Names each case of a parameterised test by the case's own name field. */
struct CaseName
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const   { return info.param.name; }
};

/** Writes a file, creating its folders. (File::replaceWithData deletes the file when given no
    bytes, so an empty file is created on its own.) */
inline void writeFile (const juce::File& file, const void* data, size_t size)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    if (size == 0)
        ASSERT_TRUE (file.deleteFile() && file.create()) << file.getFullPathName();
    else
        ASSERT_TRUE (file.replaceWithData (data, size)) << file.getFullPathName();
}

inline void writeFile (const juce::File& file, const std::string& text)
{
    writeFile (file, text.data(), text.size());
}

inline void makeFolder (const juce::File& folder)
{
    ASSERT_TRUE (folder.createDirectory()) << folder.getFullPathName();
}

/** The resource folder below a folder that holds a resources bundle. */
inline juce::File innerFolder (const juce::File& holder)
{
    return holder.getChildFile ("KorvaneODResources.bundle/Contents/Resources");
}

/** Debian's Inter (fonts-inter), whose files the tests install under the names the window reads. */
inline juce::File debianInter (const char* name)
{
    return juce::File ("/usr/share/fonts/opentype/inter").getChildFile (name);
}

} // namespace KorvaneOD::test
