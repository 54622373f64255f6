/*
 * Checks the geometry and the compositing of a custom service icon, using solid-colour images
 * built in memory. Favicons are passed as PNG bytes, while the background and the result are files
 * in a temporary directory. The tests then read the written icon back and compare single pixels or
 * the whole image. Within a test, successive calls share one output path, so their order matters.
 */
#include "TestSupport.h"
#include "uCustomServiceIcon.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::string Png(const QImage& image)
{
    // The buffer writes into this array, and the string takes its full length, so zero bytes
    // inside the PNG survive.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

QImage Solid(int w, int h, QColor c)
{
    // Alpha is stored unpremultiplied here, so a transparent or half-transparent fill keeps its
    // exact colour channels.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

} // namespace

TEST(CustomServiceIcon, PlacementKeepsAspectRatio)
{
    // The longer side fills a 76-pixel box starting at 26, and the shorter side is scaled and
    // centred. For 16x32 the width is 16 * 76 / 32 = 38 and the left edge 26 + (76 - 38) / 2 = 45.
    struct Row {
        int w, h;
        TIconPlacement expected;
    } rows[] = {
        {16, 32, {45, 26, 38, 76}},
        {512, 512, {26, 26, 76, 76}},
        {32, 16, {26, 45, 76, 38}},
        {1, 512, {63, 26, 1, 76}}, // never narrower than one pixel
    };
    for (const auto& r : rows) {
        const auto p = CustomIconPlacement(r.w, r.h);
        EXPECT_EQ(p.Left, r.expected.Left) << r.w << "x" << r.h;
        EXPECT_EQ(p.Top, r.expected.Top);
        EXPECT_EQ(p.Width, r.expected.Width);
        EXPECT_EQ(p.Height, r.expected.Height);
    }
}

TEST(CustomServiceIcon, ComposesOverTheBackground)
{
    TempDir dir;
    const std::string bg = dir.file("bg.png");
    ASSERT_TRUE(Solid(128, 128, QColor(10, 20, 30)).save(QString::fromStdString(bg), "PNG"));
    const std::string out = dir.file("custom-icons/mail-1.png");

    // An opaque red favicon covers exactly its placed rectangle.
    ASSERT_TRUE(CreateCustomServiceIcon(bg, Png(Solid(16, 32, Qt::red)), out));
    QImage icon(QString::fromStdString(out));
    ASSERT_EQ(icon.size(), QSize(128, 128));
    EXPECT_EQ(icon.pixelColor(45, 26), QColor(255, 0, 0));
    // The last pixel inside the 38x76 rectangle; the next two checks probe just outside its left
    // and top edges.
    EXPECT_EQ(icon.pixelColor(45 + 37, 26 + 75), QColor(255, 0, 0));
    EXPECT_EQ(icon.pixelColor(44, 26), QColor(10, 20, 30));
    EXPECT_EQ(icon.pixelColor(45, 25), QColor(10, 20, 30));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out + ".tmp")));

    // A fully transparent favicon leaves the background unchanged.
    ASSERT_TRUE(CreateCustomServiceIcon(bg, Png(Solid(64, 64, QColor(255, 255, 255, 0))), out));
    icon.load(QString::fromStdString(out));
    EXPECT_EQ(icon.pixelColor(64, 64), QColor(10, 20, 30));

    // A half-transparent favicon blends half way.
    ASSERT_TRUE(CreateCustomServiceIcon(bg, Png(Solid(8, 8, QColor(210, 220, 230, 128))), out));
    icon.load(QString::fromStdString(out));
    const QColor mid = icon.pixelColor(64, 64);
    // Red comes to 10 + 200 * 128 / 255 = 110; the tolerance of 1 allows for rounding in the
    // blend.
    EXPECT_NEAR(mid.red(), 10 + (210 - 10) * 128 / 255, 1);
    EXPECT_NEAR(mid.blue(), 30 + (230 - 30) * 128 / 255, 1);
}

TEST(CustomServiceIcon, RefusesBadInputAndKeepsTheOldIcon)
{
    TempDir dir;
    const std::string bg = dir.file("bg.png");
    const std::string wrongBg = dir.file("wrong.png");
    Solid(128, 128, Qt::white).save(QString::fromStdString(bg), "PNG");
    Solid(100, 128, Qt::white).save(QString::fromStdString(wrongBg), "PNG");
    const std::string out = dir.file("icon.png");
    ASSERT_TRUE(CreateCustomServiceIcon(bg, Png(Solid(16, 16, Qt::blue)), out));
    // Decoded into memory now, so later writes to the file cannot change it.
    const QImage before(QString::fromStdString(out));

    EXPECT_FALSE(CreateCustomServiceIcon(wrongBg, Png(Solid(16, 16, Qt::red)), out));
    // One pixel wider than the 512 that the placement test accepts.
    EXPECT_FALSE(CreateCustomServiceIcon(bg, Png(Solid(513, 16, Qt::red)), out));
    EXPECT_FALSE(CreateCustomServiceIcon(bg, "not a png", out));
    EXPECT_FALSE(CreateCustomServiceIcon(bg, "", out));
    EXPECT_FALSE(CreateCustomServiceIcon(bg, std::string(2 * 1024 * 1024 + 1, 'x'), out));
    EXPECT_FALSE(CreateCustomServiceIcon("", Png(Solid(16, 16, Qt::red)), out));
    EXPECT_FALSE(CreateCustomServiceIcon(bg, Png(Solid(16, 16, Qt::red)), ""));
    // The valid favicons refused above are red, so a write from one of them would show against
    // this blue icon.
    EXPECT_EQ(QImage(QString::fromStdString(out)), before);
}
