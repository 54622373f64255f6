/*
 * Checks how an icon path becomes a square image, from the choice of file to scaling, SVG
 * rendering and the fallback to PNG. The PNG cases work in a temporary folder, while the rendering
 * cases need a file in the real assets folder, which a scoped helper adds and removes. If the
 * build already has that file, those cases are skipped. The last test calls the renderer's
 * function directly with a raw pixel buffer.
 */
#include "TestSupport.h"
#include "uIconImages.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uSvgIconRenderer.h"
#include "uUserErrors.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

using namespace testsupport;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

void WritePng(const std::string& path, const QImage& image)
{
    // QImage::save does not create folders, so the parent, such as "linux/", has to be made first.
    QDir().mkpath(QFileInfo(Q(path)).path());
    ASSERT_TRUE(image.save(Q(path), "PNG"));
}

const char kSquareSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
    "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>";

// Puts a vector file into the built assets' services folder for the duration of a test.
class ShippedVectorIcon {
public:
    // Writes only when no such file exists, so an icon that belongs to the build is never
    // overwritten, nor deleted by the destructor.
    explicit ShippedVectorIcon(const std::string& content)
        : path_(AssetsPath("services/") + "gmail.svg"), existed_(FileExists(path_))
    {
        if (!existed_) {
            ForceDirectories(AssetsPath("services/"));
            std::ofstream(path_, std::ios::binary) << content;
        }
    }
    ~ShippedVectorIcon()
    {
        if (!existed_)
            std::remove(path_.c_str());
    }
    bool usable() const { return !existed_; }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before existed_, whose initialiser reads it: members are initialised in
    // declaration order.
    std::string path_;
    bool existed_;
};

} // namespace

TEST(IconImages, ResolvesPlatformVariantsAndSvgNames)
{
    TempDir dir;
    const std::string services = dir.path() + "services/";
    WritePng(services + "gmail.png", QImage(4, 4, QImage::Format_ARGB32));
    WritePng(services + "zoho.png", QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(ResolveIconFile(Q(services + "gmail.svg")), Q(services + "gmail.png"));
    EXPECT_EQ(ResolveIconFile(Q(services + "zoho.png")), Q(services + "zoho.png"));
    EXPECT_EQ(ResolveIconFile(Q(services + "missing.png")), Q(services + "missing.png"));
    // The same request now gives another answer: a file in the platform's subfolder wins over the
    // one beside it.
    WritePng(services + "linux/gmail.png", QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(ResolveIconFile(Q(services + "gmail.svg")), Q(services + "linux/gmail.png"));
}

TEST(IconImages, NearestNeighbourScaling)
{
    TempDir dir;
    QImage src(16, 16, QImage::Format_ARGB32);
    // Colours stay within 0 to 240 and differ for each pixel, and alpha alternates between 255 and
    // 100, so blending neighbours would show up in the comparisons below.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src.setPixelColor(x, y, QColor(x * 16, y * 16, 7, (x + y) % 2 ? 255 : 100));
    const std::string file = dir.file("icon.png");
    WritePng(file, src);

    const QImage big = LoadIconImage(Q(file), 32);
    ASSERT_EQ(big.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(big.pixelColor(x, y).rgba(), src.pixelColor(x / 2, y / 2).rgba()) << x << "," << y;

    const QImage small = LoadIconImage(Q(file), 5);
    ASSERT_EQ(small.size(), QSize(5, 5));
    // 4 * 16 / 5 is 12 in integer arithmetic, so the last target pixel comes from source pixel
    // (12, 12).
    EXPECT_EQ(small.pixelColor(4, 4).rgba(), src.pixelColor(4 * 16 / 5, 4 * 16 / 5).rgba());

    EXPECT_TRUE(LoadIconImage(Q(file), 0).isNull());
    EXPECT_TRUE(LoadIconImage(Q(dir.file("missing.png")), 32).isNull());
    std::ofstream(dir.file("corrupt.png")) << "not a png";
    // A missing file yields a null image, but one that exists and cannot be decoded throws.
    EXPECT_THROW(LoadIconImage(Q(dir.file("corrupt.png")), 32), ELumivaneError);
}

TEST(IconImages, VectorIconsOnlyFromTheShippedFolder)
{
    // The match ignores case, folder and extension; only the base name decides.
    EXPECT_TRUE(IsPrototypeSvgIcon(QStringLiteral("/x/GMAIL.svg")));
    EXPECT_TRUE(IsPrototypeSvgIcon(QStringLiteral("outlook.png")));
    EXPECT_FALSE(IsPrototypeSvgIcon(QStringLiteral("zoho.svg")));

    ShippedVectorIcon shipped(kSquareSvg);
    if (!shipped.usable())
        GTEST_SKIP() << "the build ships its own gmail.svg";
    ASSERT_NE(EnsureRenderer(), nullptr) << FromQ(SvgRendererLibraryPath());

    const QImage rendered = LoadPrototypeSvgIcon(Q(shipped.path()), 64);
    ASSERT_EQ(rendered.size(), QSize(64, 64));
    EXPECT_EQ(rendered.pixelColor(32, 32), QColor(255, 0, 0));
    EXPECT_TRUE(LoadPrototypeSvgIcon(Q(shipped.path()), 1025).isNull());
    EXPECT_TRUE(LoadPrototypeSvgIcon(Q(shipped.path()), 0).isNull());

    // A copy of the vector file elsewhere is never rendered; its PNG is used instead.
    TempDir dir;
    std::ofstream(dir.file("gmail.svg")) << kSquareSvg;
    EXPECT_TRUE(LoadPrototypeSvgIcon(Q(dir.file("gmail.svg")), 64).isNull());
    WritePng(dir.file("gmail.png"), QImage(8, 8, QImage::Format_ARGB32));
    // The 8-pixel PNG is scaled up to 16, so the size shows that the fallback is scaled too.
    const QImage fallback = LoadIconImage(Q(dir.file("gmail.svg")), 16);
    EXPECT_EQ(fallback.size(), QSize(16, 16));
}

TEST(IconImages, OversizedVectorFileFallsBack)
{
    std::string big = kSquareSvg;
    // The closing "</svg>" has six characters, so the 2 MiB of spaces land just before it and the
    // SVG stays well formed; only its size can be the reason for refusal.
    big.insert(big.size() - 6, std::string(2 * 1024 * 1024, ' '));
    ShippedVectorIcon shipped(big);
    if (!shipped.usable())
        GTEST_SKIP() << "the build ships its own gmail.svg";
    EXPECT_TRUE(LoadPrototypeSvgIcon(Q(shipped.path()), 32).isNull());
}

TEST(IconImages, RendererRefusesBadInput)
{
    TRenderSvg render = EnsureRenderer();
    if (!render)
        GTEST_SKIP() << "renderer not built";
    std::vector<unsigned char> pixels(16 * 16 * 4);
    EXPECT_EQ(render("<svg", 4, pixels.data(), 16), 0);
    // sizeof counts the terminating null, which is not part of the SVG text, hence the - 1.
    EXPECT_EQ(render(kSquareSvg, sizeof kSquareSvg - 1, pixels.data(), 0), 0);
    EXPECT_NE(render(kSquareSvg, sizeof kSquareSvg - 1, pixels.data(), 16), 0);
    // The square is opaque red, so byte 0 is the red channel and byte 3 alpha; a blue-first layout
    // would give 0 here.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[3], 255);
}
