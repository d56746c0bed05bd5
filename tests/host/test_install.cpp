// scripts/install.sh (what scripts/run.sh installs with) as a new user meets it: after it, the
// commands the README shows must be found by a login shell of the user who installed, as written.

#include "ChildProcess.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifndef KORVANE_SOURCE_DIR
 #error "KORVANE_SOURCE_DIR and KORVANE_BINARY_DIR are defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

using namespace KorvaneOD::test;

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (std::istringstream in (text); std::getline (in, part, separator);)
        parts.push_back (part);
    return parts;
}

// Staged under DESTDIR with a home of its own, so the test installs nothing on this machine. A
// login shell of this user (the system's /etc/profile and the ~/.profile Debian gives a new
// account, root's included) must find both programs on its PATH; root's has no ~/.local/bin.
TEST (Install, PutsTheCommandsOnTheLoginPathOfTheUserWhoRunsIt)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.created());
    const auto home = scratch.path ("home");
    const auto dest = scratch.path ("dest");
    ASSERT_EQ (::mkdir (home.c_str(), 0755), 0);

    ChildProcess install ({ "bash", KORVANE_SOURCE_DIR "/scripts/install.sh", KORVANE_BINARY_DIR },
                          environmentWith ({ "KORVANE_BIN_DIR" }, { "HOME=" + home, "DESTDIR=" + dest }),
                          scratch.path ("install"));
    ASSERT_EQ (install.exitCode (kHangLimit), 0) << readFile (scratch.path ("install.out")) << readFile (scratch.path ("install.err"));

    struct stat info {};
    EXPECT_EQ (::stat ((dest + home + "/.lv2/Korvane OD.lv2/manifest.ttl").c_str(), &info), 0) << "no LV2 bundle in ~/.lv2";
    EXPECT_EQ (::stat ((dest + home + "/.vst3/Korvane OD.vst3/Contents").c_str(), &info), 0) << "no VST3 bundle in ~/.vst3";

    // The ~/.profile of a new account: root's from base-files, everyone else's from /etc/skel.
    const std::string profile = ::getuid() == 0 ? "/usr/share/base-files/dot.profile" : "/etc/skel/.profile";
    ChildProcess copy ({ "cp", profile, home + "/.profile" }, environmentWith ({}, {}), scratch.path ("copy"));
    if (copy.exitCode (kHangLimit) != 0)
        KORVANE_SKIP_FOR_MISSING_TOOL ("no " << profile << " (not a Debian system?)");

    // Debian's ~/.profile adds ~/.local/bin when it exists, as it does after a real install there.
    ASSERT_EQ (::mkdir ((home + "/.local").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((home + "/.local/bin").c_str(), 0755), 0);

    ChildProcess login ({ "env", "-i", "HOME=" + home, "bash", "-l", "-c", "printf %s \"$PATH\"" }, environmentWith ({}, {}),
                        scratch.path ("login"));
    ASSERT_EQ (login.exitCode (kHangLimit), 0) << readFile (scratch.path ("login.err"));
    const auto loginPath = readFile (scratch.path ("login.out"));

    for (const char* command : { "korvane-render", "korvane-od" })
    {
        std::string found;
        for (const auto& folder : split (loginPath, ':'))
            if (found.empty() && ! folder.empty() && isExecutableFile (dest + folder + "/" + command))
                found = folder;

        EXPECT_FALSE (found.empty()) << command << " is in no folder of the login PATH " << loginPath
                                     << "\ninstall.sh said: " << readFile (scratch.path ("install.out"));
    }
}

} // namespace
