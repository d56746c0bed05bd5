#include "BrandMarkCases.h"
#include "ResourceTree.h"
#include "SmallStack.h"

#include "ui/resources/BrandMark.h"
#include "ui/resources/FontAdapter.h"
#include "ui/resources/SvgGuard.h"
#include "ui/skin/SkinLayout.h"
#include "ui/window/WindowSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace
{

using namespace KorvaneOD::ui;
using KorvaneOD::test::makeFolder;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;
namespace test = KorvaneOD::test;
namespace guard = KorvaneOD::ui::svg;

/** A white mark of the lockup's proportions: two rectangles (paths only). */
std::string svg (const std::string& size, const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + ">\n" + body + "\n</svg>\n";
}

const std::string kMarkBody = "<path fill=\"#ffffff\" d=\"M0 0H64V64H0Z\"/>"
                              "<path fill=\"#ffffff\" d=\"M80 16H374.338V48H80Z\"/>";

class Brand : public ::testing::Test
{
protected:
    juce::File brandFile (const char* name) const   { return tree.folder().getChildFile ("brand").getChildFile (name); }
    juce::File lockupFile() const                   { return brandFile ("harrowick-lockup-white.svg"); }
    juce::File wordmarkFile() const                 { return brandFile ("harrowick-wordmark-white.svg"); }

    TemporaryFolder tree;
};

TEST_F (Brand, ReadsBothMarks)
{
    writeFile (lockupFile(), svg ("width=\"374.338\" height=\"64\" viewBox=\"0 0 374.338 64\"", kMarkBody));
    writeFile (wordmarkFile(), svg ("width=\"586.78\" height=\"68\" viewBox=\"0 0 293.39 34\"",
                                    "<g fill=\"#ffffff\" transform=\"translate(10, 0) rotate(0)\">"
                                    "<path d=\"M-10 0H283.39V34H-10Z\"/></g>"));

    const BrandMark marks (tree.folder());
    ASSERT_NE (marks.lockup, nullptr);
    ASSERT_NE (marks.wordmark, nullptr);

    const auto lockup = drawableBoundsUntransformed (*marks.lockup);
    EXPECT_NEAR (lockup.getX(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (lockup.getY(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (lockup.getWidth(), 374.338f, 1.0e-3f);
    EXPECT_NEAR (lockup.getHeight(), 64.0f, 1.0e-3f);

    // JUCE 7 keeps a drawing in its viewBox units (it maps the viewBox onto width and height only
    // for preserveAspectRatio, which a mark does not use): it is fitted by its bounds.
    const auto wordmark = drawableBoundsUntransformed (*marks.wordmark);
    EXPECT_NEAR (wordmark.getWidth(), 293.39f, 1.0e-3f);
    EXPECT_NEAR (wordmark.getHeight(), 34.0f, 1.0e-3f);

    // Fitted into a box, its bounds in the parent's coordinates are that box.
    const juce::Rectangle<float> box { 16.0f, 8.0f, 163.77374f, 28.0f };
    marks.lockup->setTransformToFit (box, juce::RectanglePlacement::centred);
    const auto fitted = drawableBoundsUntransformed (*marks.lockup);
    EXPECT_NEAR (fitted.getCentreX(), box.getCentreX(), 1.0e-3f);
    EXPECT_NEAR (fitted.getCentreY(), box.getCentreY(), 1.0e-3f);
    EXPECT_NEAR (fitted.getWidth(), 28.0f * 374.338f / 64.0f, 1.0e-3f);
    EXPECT_NEAR (fitted.getHeight(), 28.0f, 1.0e-3f);
}

TEST_F (Brand, MissingMarksAreEmpty)
{
    writeFile (wordmarkFile(), svg ("viewBox=\"0 0 293.39 34\"", kMarkBody));
    makeFolder (lockupFile());

    const BrandMark marks (tree.folder());
    EXPECT_EQ (marks.lockup, nullptr);
    EXPECT_NE (marks.wordmark, nullptr);

    const BrandMark none { juce::File() };
    EXPECT_EQ (none.lockup, nullptr);
    EXPECT_EQ (none.wordmark, nullptr);
}

//==============================================================================
struct Hostile
{
    const char* name;
    std::string content;
    bool shown = false;   // a drawing survives
};

std::ostream& operator<< (std::ostream& out, const Hostile& h)   { return out << h.name; }

std::string deeplyNested (int depth)
{
    std::string body;

    for (int i = 0; i < depth; ++i)
        body += "<g>";

    body += kMarkBody;

    for (int i = 0; i < depth; ++i)
        body += "</g>";

    return svg ("viewBox=\"0 0 374.338 64\"", body);
}

std::string manyPaths (size_t bytes)
{
    std::string body;

    while (body.size() < bytes)
        body += "<path fill=\"#fff\" d=\"M0 0H64V64H0Z\"/>\n";

    return svg ("viewBox=\"0 0 374.338 64\"", body);
}

/** A logo as a vector editor saves it: namespaces and editor attributes, long ids, a gradient
    referenced by url(#…) that takes its stops from another, matrix and scale transforms,
    exponents, a <use>. */
const std::string kEditorExport = R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with a vector editor -->
<svg xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
   xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="http://www.w3.org/2000/svg" xmlns:svg="http://www.w3.org/2000/svg"
   width="99.0436mm" height="16.9333mm" viewBox="0 0 374.338 64" version="1.1" id="svg123456789"
   inkscape:version="1.2.2 (b0a8486541, 2022-12-01)" sodipodi:docname="harrowick-lockup-white.svg" preserveAspectRatio="xMidYMid meet">
  <sodipodi:namedview id="namedview0123456789" pagecolor="#ffffff" inkscape:zoom="2.8284271" inkscape:cx="187.16900000000001"/>
  <defs id="defs2000000001">
    <linearGradient id="linearGradientStops00000000000001"><stop offset="0" style="stop-color:#ffffff;stop-opacity:1"/>
      <stop offset="1" style="stop-color:#dddddd;stop-opacity:1"/></linearGradient>
    <linearGradient xlink:href="#linearGradientStops00000000000001" id="linearGradient9999999999999999" x1="0" y1="0" x2="3.74338e2" y2="0"
       gradientUnits="userSpaceOnUse" gradientTransform="matrix(1.0000000000001,0,0,1,-1.2e-5,0)"/>
    <path id="squareShape0000000000001" d="m 0,0 h 6.4e1 v 64 H 0 Z"/>
  </defs>
  <g inkscape:label="Layer 1" inkscape:groupmode="layer" id="layer1234567890" transform="matrix(0.99999999,0,0,0.99999999,1.0e-6,0)">
    <use xlink:href="#squareShape0000000000001" id="use000000000000042" style="fill:url(#linearGradient9999999999999999)"/>
    <path style="fill:url(#linearGradient9999999999999999);stroke:none;stroke-width:0.264583" d="M 80,16 H 374.338 V 48 H 80 Z"
       id="path000000000000000000000000000001" transform="scale(1,1)" sodipodi:nodetypes="ccccc"/>
  </g>
</svg>
)svg";

/** The mark as Inkscape 1.3 saves it: the editor's version, its view and page, export settings
    and transform centres, none of them drawn (its version holds "091e20e", a number of 9e21 to
    a reader that took it for a coordinate); the emblem filled with a gradient in user space
    with a transform, the name's letters in a group of paths in a layer moved into place. */
const std::string kInkscape13Export = R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with Inkscape (http://www.inkscape.org/) -->

<svg
   width="99.043594mm"
   height="16.933333mm"
   viewBox="0 0 374.338 64"
   version="1.1"
   id="svg1"
   xml:space="preserve"
   inkscape:version="1.3.2 (091e20e, 2023-11-25)"
   sodipodi:docname="harrowick-lockup-white.svg"
   inkscape:export-filename="harrowick-lockup-white.png"
   inkscape:export-xdpi="96"
   inkscape:export-ydpi="96"
   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
   xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
   xmlns:xlink="http://www.w3.org/1999/xlink"
   xmlns="http://www.w3.org/2000/svg"
   xmlns:svg="http://www.w3.org/2000/svg"><sodipodi:namedview
     id="namedview1"
     pagecolor="#505050"
     bordercolor="#eeeeee"
     borderopacity="1"
     inkscape:showpageshadow="0"
     inkscape:pageopacity="0"
     inkscape:pagecheckerboard="0"
     inkscape:deskcolor="#505050"
     inkscape:document-units="mm"
     inkscape:zoom="2.8284271"
     inkscape:cx="187.16911"
     inkscape:cy="32.173617"
     inkscape:window-width="1920"
     inkscape:window-height="1011"
     inkscape:window-x="0"
     inkscape:window-y="32"
     inkscape:window-maximized="1"
     inkscape:current-layer="layer1"><inkscape:page
       x="0"
       y="0"
       width="374.338"
       height="64"
       id="page2"
       margin="0"
       bleed="0" /></sodipodi:namedview><defs
     id="defs1"><linearGradient
       id="linearGradient3"
       inkscape:collect="always"><stop
         style="stop-color:#ffffff;stop-opacity:1;"
         offset="0"
         id="stop3" /><stop
         style="stop-color:#e6e6e6;stop-opacity:1;"
         offset="1"
         id="stop4" /></linearGradient><linearGradient
       inkscape:collect="always"
       xlink:href="#linearGradient3"
       id="linearGradient4"
       x1="12.5"
       y1="40.2"
       x2="76.5"
       y2="104.2"
       gradientUnits="userSpaceOnUse"
       gradientTransform="matrix(0.99999998,0,0,0.99999998,-12.5,-40.2)" /></defs><g
     inkscape:label="Layer 1"
     inkscape:groupmode="layer"
     id="layer1"
     transform="translate(-12.5,-40.2)"><path
       id="path1"
       style="fill:url(#linearGradient4);fill-opacity:1;fill-rule:evenodd;stroke:none;stroke-width:0.264583"
       d="m 44.5,40.2 c 17.6,0 32,14.4 32,32 0,17.6 -14.4,32 -32,32 -17.6,0 -32,-14.4 -32,-32 0,-17.6 14.4,-32 32,-32 z m 0,4.5 c -15.125,0 -27.5,12.375 -27.5,27.5 0,15.125 12.375,27.5 27.5,27.5 15.125,0 27.5,-12.375 27.5,-27.5 0,-15.125 -12.375,-27.5 -27.5,-27.5 z"
       inkscape:transform-center-x="-1.2e-05"
       sodipodi:nodetypes="csssccssssc" /><path
       id="path2"
       style="fill:#ffffff;fill-opacity:1;stroke:none;stroke-width:0.264583"
       d="m 32.578,86.2 h 5.92 V 74.634 H 50.516 V 86.2 h 5.906 v -28 h -5.906 v 11.553 h -12.018 v -11.553 h -5.92 z"
       sodipodi:nodetypes="ccccccccccccc" /><g
       id="text1"
       style="font-weight:bold;font-size:40px;line-height:1.25;font-family:Inter;-inkscape-font-specification:'Inter Bold';letter-spacing:2.4px;fill:#ffffff;stroke-width:0.264583"
       aria-label="HARROWICK"><path
         d="m 93.448,86.801 h 6.174 V 74.738 h 12.533 v 12.063 h 6.16 V 57.599 h -6.16 v 12.049 h -12.533 v -12.049 h -6.174 z"
         id="path3" /><path
         d="m 133.645,86.801 2.168,-6.659 h 10.537 l 2.167,6.659 h 6.616 l -10.067,-29.202 h -7.956 l -10.081,29.202 z m 3.736,-11.478 3.593,-11.051 h 0.228 l 3.594,11.051 z"
         id="path4" /><path
         d="m 163.848,86.801 h 6.173 V 76.449 h 4.506 l 5.533,10.352 h 6.815 l -6.202,-11.35 c 3.322,-1.426 5.161,-4.32 5.161,-8.313 0,-5.803 -3.835,-9.539 -10.466,-9.539 h -11.52 z m 6.173,-15.314 v -8.84 h 4.164 c 3.565,0 5.29,1.582 5.29,4.491 0,2.895 -1.725,4.349 -5.261,4.349 z"
         id="path5"
         sodipodi:nodetypes="cccccccscscccccscc" /><rect
         x="203.5"
         y="57.599"
         width="183.338"
         height="29.202"
         ry="0"
         id="rect1"
         style="fill:#ffffff;fill-opacity:1" /></g></g></svg>
)svg";

/** The same mark as another editor saves it: a document type with entities, CSS classes. */
const std::string kStyledExport = R"svg(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
  <!ENTITY ns_svg "http://www.w3.org/2000/svg">
  <!ENTITY ns_xlink "http://www.w3.org/1999/xlink">
]>
<svg version="1.1" id="Layer_1" xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" x="0px" y="0px" viewBox="0 0 374.338 64"
   style="enable-background:new 0 0 374.338 64;" xml:space="preserve">
<style type="text/css">
  .st0{fill:url(#SVGID_1_);}
  .st1{fill:#FFFFFF;}
</style>
<linearGradient id="SVGID_1_" gradientUnits="userSpaceOnUse" x1="0" y1="32" x2="374.338" y2="32">
  <stop offset="0" style="stop-color:#FFFFFF"/><stop offset="1" style="stop-color:#EEEEEE"/>
</linearGradient>
<rect class="st0" width="64" height="64"/>
<polygon class="st1" points="80,16 374.338,16 374.338,48 80,48 "/>
</svg>
)svg";

/** The export with its entities written out, as most editors write it. */
std::string withoutEntities (std::string text)
{
    const auto subset = text.find (" [");
    text.erase (subset, text.find ("]>") + 1 - subset);

    for (const auto& [name, value] : { std::pair<std::string, std::string> { "&ns_svg;", "http://www.w3.org/2000/svg" },
                                       { "&ns_xlink;", "http://www.w3.org/1999/xlink" } })
        text.replace (text.find (name), name.size(), value);

    return text;
}

/** Where a mark is drawn: a box in an image of its own. */
struct Placement
{
    const char* where;
    int imageWidth, imageHeight;
    juce::Rectangle<float> box;
};

constexpr auto kLargestBox = (float) BrandMark::kMaxDrawnPixels;
constexpr auto kWidestImage = (int) guard::kMaxImagePixels;

/** The framework paints a gradient in integers computed from each pixel's place in the image:
    a mark is drawn where the fuzz harness and the top bar draw it, as large as it is ever drawn,
    and in a box at the far end of an image as wide, and as tall, as a window can be. */
const Placement kPlacements[] = {
    { "fuzz harness", 96, 32, { 0.0f, 0.0f, 96.0f, 32.0f } },
    { "top bar at density 2", 328, 56, { 0.0f, 0.0f, 2.0f * 163.77374f, 56.0f } },
    { "largest box", (int) kLargestBox, (int) kLargestBox, { 0.0f, 0.0f, kLargestBox, kLargestBox } },
    { "right end of the widest image", kWidestImage, 16, { (float) kWidestImage - kLargestBox, 0.0f, kLargestBox, 16.0f } },
    { "bottom of the tallest image", 16, kWidestImage, { 0.0f, (float) kWidestImage - kLargestBox, 16.0f, kLargestBox } },
};

void drawEverywhere (const juce::Drawable& mark)
{
    for (const auto& p : kPlacements)
    {
        SCOPED_TRACE (p.where);
        juce::Image image (juce::Image::ARGB, p.imageWidth, p.imageHeight, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        mark.drawWithin (g, p.box, juce::RectanglePlacement::centred, 1.0f);
    }
}

class HostileBrand : public Brand, public ::testing::WithParamInterface<Hostile> {};

// A mark that is shown is drawn as well: what the guard lets through must paint without fault
// (the sanitizer build catches what would not).
TEST_P (HostileBrand, IsReadSafelyAndLeavesTheOtherMarkAlone)
{
    writeFile (lockupFile(), GetParam().content);
    writeFile (wordmarkFile(), svg ("viewBox=\"0 0 293.39 34\"", kMarkBody));

    const BrandMark marks (tree.folder());
    EXPECT_EQ (marks.lockup != nullptr, GetParam().shown);
    ASSERT_NE (marks.wordmark, nullptr);

    if (marks.lockup != nullptr)
        drawEverywhere (*marks.lockup);
}

INSTANTIATE_TEST_SUITE_P (
    Files, HostileBrand,
    ::testing::Values (
        Hostile { "Empty", "" },
        Hostile { "PlainText", "Harrowick Korvane OD" },
        Hostile { "XmlThatIsNoSvg", "<html><body>mark</body></html>" },
        Hostile { "CutOff", svg ("viewBox=\"0 0 374.338 64\"", kMarkBody).substr (0, 120) },
        Hostile { "NoShapes", svg ("viewBox=\"0 0 374.338 64\"", "<g/>") },
        Hostile { "NestedAsDeepAsAllowed", deeplyNested (31), true },
        Hostile { "NestedDeeperThanAnyMark", deeplyNested (32) },
        Hostile { "NestedDownTheStack", deeplyNested (300000) },
        Hostile { "EntityExpansion",
                  "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&d;\">]><svg xmlns=\"http://www.w3.org/2000/svg\">"
                  "<text>&c;&d;</text></svg>" },
        Hostile { "UseOfItself",
                  svg ("viewBox=\"0 0 10 10\"", "<use id=\"u\" xlink:href=\"#u\"/>" + kMarkBody) },
        Hostile { "GradientLinkedToItself",
                  svg ("viewBox=\"0 0 10 10\"", "<linearGradient id=\"g\" xlink:href=\"#g\"/><path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        Hostile { "ClipPathInheritedByItsOwnContent",
                  svg ("viewBox=\"0 0 10 10\"", "<g clip-path=\"url(#c)\"><clipPath id=\"c\"><path d=\"M0 0H9V9Z\"/></clipPath>"
                                                "<path d=\"M0 0H9V9Z\"/></g>") },
        Hostile { "UsesThatFanOut", svg ("viewBox=\"0 0 10 10\"", [] {
                      std::string body = "<path id=\"u0\" d=\"M0 0H9V9Z\"/>";
                      for (int i = 1; i <= 40; ++i)
                          body += "<g id=\"u" + std::to_string (i) + "\"><use xlink:href=\"#u" + std::to_string (i - 1)
                                + "\"/><use xlink:href=\"#u" + std::to_string (i - 1) + "\"/></g>";
                      return body; }()) },
        Hostile { "PathDataEndingInH", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0L9 9L0 9H\"/>") },
        Hostile { "PathDataEndingInV", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0L9 9L9 0v , \"/>") },
        Hostile { "HugeNumberAfterAHashInPathData", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0L9 9L#99999999999 0Z\"/>") },
        Hostile { "ExponentTooLongForTheNumberReader", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0L9 9L1e-99999999999 0Z\"/>") },
        Hostile { "ExponentTooLongInATransform", svg ("viewBox=\"0 0 10 10\"", "<g transform=\"scale(1e99999999999)\">" + kMarkBody + "</g>") },
        // The framework reads a list of lengths (a text's x, a viewBox) as numbers with units:
        // after the "unit" a, the next number.
        Hostile { "ExponentTooLongAfterALetterInAList",
                  svg ("viewBox=\"0 0 10 10\"", kMarkBody + "<text x=\"a1e99999999999\" fill=\"#fff\">H</text>") },
        Hostile { "ExponentTooLongAfterALetterInAViewBox", svg ("viewBox=\"a1e99999999999 0 10 10\"", kMarkBody) },
        Hostile { "ExponentTooLongInAWidth", svg ("width=\"1e99999999999\" viewBox=\"0 0 10 10\"", kMarkBody) },
        Hostile { "ClipPathClippedByItself",
                  svg ("viewBox=\"0 0 10 10\"", "<clipPath id=\"c\"><path clip-path=\"url(#c)\" d=\"M0 0H9V9Z\"/></clipPath>"
                                                "<path clip-path=\"url(#c)\" d=\"M0 0H9V9Z\"/>") },
        Hostile { "ImageFromAFile", svg ("viewBox=\"0 0 10 10\"", "<image xlink:href=\"/etc/passwd\" width=\"9\" height=\"9\"/>") },
        Hostile { "CoordinatesBeyondFloat", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0H1e39V1e39Z\"/>") },
        Hostile { "CoordinatesFarOutside", svg ("viewBox=\"0 0 10 10\"", "<path d=\"M0 0H1000000000V64Z\"/>") },
        Hostile { "PercentOfAHugeViewBox", svg ("viewBox=\"0 0 99999 99999\"", "<rect width=\"9999%\" height=\"9\"/>") },
        Hostile { "NestedScales", svg ("viewBox=\"0 0 10 10\"", "<g transform=\"scale(9999)\"><g transform=\"scale(9999)\">"
                                                                  "<path d=\"M0 0H9V9Z\"/></g></g>") },
        Hostile { "ViewBoxStretched",
                  svg ("width=\"9999\" height=\"9999\" viewBox=\"0 0 0.0001 0.0001\" preserveAspectRatio=\"none\"", kMarkBody) },
        Hostile { "BrokenUtf8IsReplaced", svg ("viewBox=\"0 0 10 10\"", "<!-- \xf0\x9f -->" + kMarkBody + "\xc3"), true },
        Hostile { "Utf16", std::string ("\xff\xfe<\0s\0v\0g\0/\0>\0", 14) },
        Hostile { "LargerThanAnyMark", manyPaths (BrandMark::kMaxFileBytes + 1024) },

        // A picture of one pixel that the framework scales to its stated size before anything
        // else: an integer overflow, then SIGSEGV.
        Hostile { "EmbeddedImageOfHugeSize",
                  svg ("viewBox=\"0 0 900000 900000\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/><image width=\"900000\" height=\"900000\" "
                                                          "xlink:href=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAAC0lEQVR4nGP4DwQACfsD/fteaysAAAAASUVORK5CYII=\"/>") },

        // Transforms the framework composes in floats: what is finite in doubles overflows there,
        // and a singular one divides by zero. The scales made NaN coordinates that the framework
        // turned into integers while it built the drawing, the linear gradients NaN ends that it
        // turned into integers when it filled (both undefined behaviour, caught by the sanitizer
        // build). A scale of 0 on a shape or a radial gradient draws nothing: refused by the same
        // rule.
        Hostile { "ScalesOverflowingAFloat",
                  svg ("viewBox=\"0 0 10 10\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/>"
                                                "<g transform=\"scale(1e20) scale(1e20)\"><path d=\"M0 0L0 0\"/></g>") },
        Hostile { "NestedScalesOverflowingAFloat",
                  svg ("viewBox=\"0 0 10 10\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/><g transform=\"scale(1e20)\">"
                                                "<g transform=\"scale(1e20)\"><path d=\"M0 0L0 0\"/></g></g>") },
        Hostile { "ScaleOfZero",
                  svg ("viewBox=\"0 0 10 10\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/>"
                                                "<path transform=\"scale(0)\" stroke=\"#fff\" d=\"M0 0H9V9Z\"/>") },
        Hostile { "GradientScaledToZero",
                  svg ("viewBox=\"0 0 10 10\"", "<linearGradient id=\"g\" gradientTransform=\"scale(0)\"><stop offset=\"0\" stop-color=\"#fff\"/>"
                                                "<stop offset=\"1\" stop-color=\"#000\"/></linearGradient><path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        Hostile { "GradientMatrixOfZeros",
                  svg ("viewBox=\"0 0 10 10\"", "<linearGradient id=\"g\" gradientTransform=\"matrix(0 0 0 0 0 0)\"><stop offset=\"0\" stop-color=\"#fff\"/>"
                                                "<stop offset=\"1\" stop-color=\"#000\"/></linearGradient><path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        Hostile { "RadialGradientScaledToZero",
                  svg ("viewBox=\"0 0 10 10\"", "<radialGradient id=\"g\" gradientTransform=\"scale(0 1)\"><stop offset=\"0\" stop-color=\"#fff\"/>"
                                                "<stop offset=\"1\" stop-color=\"#000\"/></radialGradient><path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        // Ends closer than a float can square: NaN ends when the framework fills, as above.
        Hostile { "GradientOfNoLength",
                  svg ("viewBox=\"0 0 10 10\"", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"1e-30\">"
                                                "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                                                "<path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        // The framework paints a gradient in integers, in the pixels it ends up at (the drawing
        // fitted into its box): an index into a colour table of three entries a pixel of the
        // gradient's length, and a fixed-point position along it for every pixel. These passed
        // every check on the document and overflowed there (caught by the sanitizer build).
        // Ends far from the shape, out where the position no longer fits an int:
        Hostile { "GradientFarFromTheOrigin",
                  svg ("width=\"100\" height=\"30\"", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"-205550\" x2=\"-205450\">"
                                                       "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                                                       "<path fill=\"url(#g)\" d=\"M0 0H100V30H0Z\"/>") },
        // A gradient a million units long over a drawing of 0.01, enlarged to fill the box: its
        // length in pixels does not fit an int.
        Hostile { "TinyDrawingWithALongGradient",
                  svg ("", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"1000000\">"
                           "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                           "<path fill=\"url(#g)\" d=\"M0 0H0.01V0.01H0Z\"/>") },
        // The same down the image, and for a radial gradient's table.
        Hostile { "VerticalGradientFarFromTheOrigin",
                  svg ("width=\"30\" height=\"100\"", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" y1=\"-205550\" x2=\"0\" y2=\"-205450\">"
                                                       "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                                                       "<path fill=\"url(#g)\" d=\"M0 0H30V100H0Z\"/>") },
        Hostile { "TinyDrawingWithAWideRadialGradient",
                  svg ("", "<radialGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" cx=\"0\" cy=\"0\" r=\"1000000\">"
                           "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></radialGradient>"
                           "<path fill=\"url(#g)\" d=\"M0 0H0.01V0.01H0Z\"/>") },
        // A percentage of a root without a viewBox is one of its width (512 when it states none).
        Hostile { "GradientOfAHugePercentage",
                  svg ("", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"1e30%\">"
                           "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                           "<path fill=\"url(#g)\" d=\"M0 0H9V9Z\"/>") },
        // Short of those, as far as they go: an end 250 gradient lengths from the shape, a
        // gradient 100000 times the drawing's size.
        Hostile { "GradientEndingFarFromItsShape",
                  svg ("width=\"100\" height=\"30\"", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"-25000\" x2=\"-24900\">"
                                                       "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                                                       "<path fill=\"url(#g)\" d=\"M0 0H100V30H0Z\"/>"), true },
        Hostile { "TinyDrawingWithAGradientOfAThousand",
                  svg ("", "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" x2=\"1000\">"
                           "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/></linearGradient>"
                           "<path fill=\"url(#g)\" d=\"M0 0H0.01V0.01H0Z\"/>"), true },
        // A viewBox with preserveAspectRatio maps onto the width and height, down as well as up:
        // two of these compose to a scale of 1e-24, singular in floats.
        Hostile { "ViewBoxesScalingDown",
                  svg ("width=\"10\" height=\"10\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/>"
                                                      "<svg width=\"0.000001\" height=\"0.000001\" viewBox=\"0 0 900000 900000\" preserveAspectRatio=\"xMidYMid meet\">"
                                                      "<svg width=\"0.000001\" height=\"0.000001\" viewBox=\"0 0 900000 900000\" preserveAspectRatio=\"xMidYMid meet\">"
                                                      "<path fill=\"#fff\" stroke=\"#fff\" d=\"M0 0H900000V900000Z\"/></svg></svg>") },

        // Dashes along a long path: the framework took the process down (SIGSEGV) building them.
        Hostile { "DashesShorterThanAFloatStep",
                  svg ("viewBox=\"0 0 900000 900000\"", "<path fill=\"#fff\" d=\"M0 0H9V9Z\"/>"
                                                "<path stroke=\"#fff\" stroke-dasharray=\"0.001\" d=\"M0 0H900000\"/>") },
        Hostile { "DashesFromAStyleSheet",
                  svg ("viewBox=\"0 0 900000 900000\"", "<style>.d{stroke:#fff;stroke-dasharray:0.001}</style><path fill=\"#fff\" d=\"M0 0H9V9Z\"/>"
                                                "<path class=\"d\" d=\"M0 0H900000\"/>") },

        // A mark costs a bounded time to build and draw: past each limit (see BrandAtItsLimits).
        Hostile { "MoreElementsThanAnyMark", test::brand::mostElements (guard::kMaxElements + 1) },
        Hostile { "LongerPathDataThanAnyMark", test::brand::longestPath ((int) guard::kMaxPathNumbers / 6) },
        Hostile { "LongerTextThanAnyMark", test::brand::longestText ((int) guard::kMaxTextCharacters + 1) },
        Hostile { "StyleSheetSearchedByEveryShape", test::brand::longestStyleSheet (32000, 500) },
        Hostile { "ClipPathsFanningOutFurther", test::brand::clipPathsFanningOut (11) },
        Hostile { "TransformAsLongAsTheFile", test::brand::longestTransforms (7000, 1) },
        Hostile { "GradientOfManyStopsUsedOnceMore", [] {
                      const auto most = test::brand::mostStopsWithin (guard::kMaxElements, guard::kMaxVisits);
                      return test::brand::gradientOfManyStops (most.stops - 1, most.shapes + 1); }() },
        // The file as large as the reader reads, of element names never seen before, in both
        // orders: pooled by the framework as the tree is built, then refused for its elements.
        Hostile { "NewElementNamesDescending", test::brand::elementsOfNewNames (BrandMark::kMaxFileBytes - 200, true, 'q') },
        Hostile { "NewElementNamesAscending", test::brand::elementsOfNewNames (BrandMark::kMaxFileBytes - 200, false, 'r') },
        Hostile { "PathDataUsedOverAndOver",
                  test::brand::document ("<path id=\"p\" fill=\"#fff\" d=\"" + test::brand::zigzag ((int) guard::kMaxPathNumbers / 12) + "\"/>"
                                         "<use xlink:href=\"#p\"/><use xlink:href=\"#p\"/>") },

        // What an ordinary editor exports draws.
        Hostile { "EditorExport", kEditorExport, true },
        Hostile { "Inkscape13Export", kInkscape13Export, true },
        Hostile { "ExportWithStyleClasses", withoutEntities (kStyledExport), true },

        // Declared entities are refused before anything is read: none of our marks needs them,
        // and that is where a parser recurses and amplifies.
        Hostile { "ExportDeclaringEntities", kStyledExport, false }),
    KorvaneOD::test::CaseName());

} // namespace

namespace
{

//==============================================================================
// The framework composes transforms in floats: two scales of 1e20 give infinity, where the
// product in doubles (1e40) is finite and times a coordinate of 0 gives 0. This is why the guard
// composes them in the framework's own type and order.
TEST (BrandTransforms, ComposeInFloatsAsTheFrameworkDoes)
{
    const auto composed = juce::AffineTransform::scale (1.0e20f).followedBy (juce::AffineTransform::scale (1.0e20f));
    EXPECT_TRUE (std::isinf (composed.mat00));
    EXPECT_TRUE (std::isnan (composed.mat00 * 0.0f));
    EXPECT_EQ (1.0e20 * 1.0e20 * 0.0, 0.0);
}

//==============================================================================
// The costliest marks the guard lets through, each at one of its limits, read and drawn into the
// top bar's box on a small stack: a recursion per element or a cost growing with the square of
// the input fails here (ctest's timeout) rather than in a host. The figures are in
// bench/bench_brand_mark.cpp.
struct WorstCase
{
    const char* name;
    std::string content;
};

std::ostream& operator<< (std::ostream& out, const WorstCase& w)   { return out << w.name; }

class BrandAtItsLimits : public Brand, public ::testing::WithParamInterface<WorstCase> {};

TEST_P (BrandAtItsLimits, IsReadAndDrawnOnASmallStack)
{
    const auto& content = GetParam().content;
    ASSERT_LE (content.size(), BrandMark::kMaxFileBytes);
    writeFile (lockupFile(), content);

    bool shown = false;
    bool drewInk = false;

    test::runOnSmallStack ([&]
    {
        const BrandMark marks (tree.folder());
        shown = marks.lockup != nullptr;

        if (shown)
        {
            juce::Image image (juce::Image::ARGB, 328, 56, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                marks.lockup->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            for (int y = 0; y < image.getHeight() && ! drewInk; ++y)
                for (int x = 0; x < image.getWidth() && ! drewInk; ++x)
                    drewInk = image.getPixelAt (x, y).getAlpha() > 0;
        }
    });

    EXPECT_TRUE (shown);
    EXPECT_TRUE (drewInk);
}

INSTANTIATE_TEST_SUITE_P (
    Files, BrandAtItsLimits,
    ::testing::Values (
        WorstCase { "LongestPathData", test::brand::longestPath ((int) (guard::kMaxPathNumbers - 2) / 6) },
        WorstCase { "LongestText", test::brand::longestText ((int) guard::kMaxTextCharacters) },
        WorstCase { "MostElements", test::brand::mostElements (guard::kMaxElements) },
        WorstCase { "LongestStyleSheet", test::brand::longestStyleSheet (test::brand::styleSheetWithin (guard::kMaxStyleSearch, 100), 100) },
        WorstCase { "MostShapesLookingUpAStyleSheet",
                    test::brand::longestStyleSheet (test::brand::styleSheetWithin (guard::kMaxStyleSearch, 900), 900) },
        WorstCase { "LongestTransforms", test::brand::longestTransforms (guard::kMaxTransformCharacters / test::brand::kFunctionCharacters, 200) },
        // Clipped by clip paths that clip their shapes in turn: as many shapes built as the
        // guard lets the framework visit.
        WorstCase { "ClipPathsFanningOut", test::brand::clipPathsFanningOut (10) },
        // A gradient of as many stops as a mark has elements for, used by as many shapes as
        // the links followed allow.
        WorstCase { "MostGradientStops", [] {
                        const auto most = test::brand::mostStopsWithin (guard::kMaxElements, guard::kMaxVisits);
                        return test::brand::gradientOfManyStops (most.stops, most.shapes); }() },
        // Shapes in 31 groups: as deep as the reader reads a brand file.
        WorstCase { "DeepestNesting", test::brand::deepestNesting (31) }),
    KorvaneOD::test::CaseName());

//==============================================================================
// The top bar fits a mark into its brand box, which grows with the panel: at the largest scale a
// window gives the panel on any display (the capped panel stretched to fill its window, or in a
// window far larger), it stays within the largest box the guard checks a mark's painting for.
TEST (BrandBox, StaysWithinTheLargestBoxAMarkIsCheckedFor)
{
    for (const auto kind : { layout::Kind::tall, layout::Kind::wide })
    {
        const auto brand = layout::partBoxes (kind, {})[(size_t) Part::brand];
        const auto base = layout::designSize (kind);

        for (const auto density : { 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 8.0 })
        {
            for (const auto times : { sizes::scaleCap (kind, density) + 1.0f / base.x, 100.0f })
            {
                const auto fit = sizes::fitPanel ((int) (base.x * times), (int) (base.y * times), density);
                ASSERT_EQ (fit.kind, kind);

                const auto width = (double) brand.getWidth() * fit.transform.mat00 * density;
                const auto height = (double) brand.getHeight() * fit.transform.mat11 * density;
                EXPECT_LE (std::max (width, height), BrandMark::kMaxDrawnPixels) << "density " << density << ", " << times << " times";
            }
        }
    }
}

//==============================================================================
// The brand files the artwork tool makes (copies in the fuzz corpus) pass every limit.
TEST (RealBrandMarks, AreDrawn)
{
    const auto corpus = juce::File (KORVANE_SOURCE_DIR).getChildFile ("fuzz/corpus/brand_mark");

    for (const auto* name : { BrandMark::kLockupFile, BrandMark::kWordmarkFile })
    {
        juce::MemoryBlock content;
        ASSERT_TRUE (corpus.getChildFile (name).loadFileAsData (content)) << name;
        EXPECT_NE (BrandMark::drawingOf (content), nullptr) << name;
    }
}

} // namespace
