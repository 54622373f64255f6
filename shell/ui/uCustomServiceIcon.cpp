/*
 * Builds an icon in memory from two PNG images and writes it out only when every step has worked.
 * The inputs are checked first, then the favicon is scaled and blended pixel by pixel into the
 * rectangle that CustomIconPlacement returns. The background supplies the canvas and the final
 * alpha; the favicon changes only colours.
 */
#include "uCustomServiceIcon.h"

#include "uAtomicFile.h"
#include "uPaths.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace {

constexpr int kCanvas = 128;
constexpr int kFit = 76;
// Limits the encoded bytes; the edge limit below applies to the decoded image, since a small PNG
// can unpack to a very large one.
constexpr size_t kMaxFavicon = 2 * 1024 * 1024;
constexpr int kMaxFaviconEdge = 512;

} // namespace

// The longer side becomes 76 and the other keeps the proportion, so small favicons are enlarged
// too. For 32 x 16 the result is 76 x 38 at (26, 45). A side is at least 1: 512 x 1 would
// otherwise round to a height of 0. Both arguments must be positive, which the caller below checks
// first.
TIconPlacement CustomIconPlacement(int W, int H)
{
    int w, h;
    if (H > W) {
        h = kFit;
        w = std::max(1, static_cast<int>(std::lround(static_cast<double>(W) * kFit / H)));
    } else {
        w = kFit;
        h = std::max(1, static_cast<int>(std::lround(static_cast<double>(H) * kFit / W)));
    }
    return {(kCanvas - w) / 2, (kCanvas - h) / 2, w, h};
}

bool CreateCustomServiceIcon(const std::string& BackgroundPath, const std::string& FaviconPNG,
                             const std::string& OutputPath)
{
    try {
        if (FaviconPNG.empty() || FaviconPNG.size() > kMaxFavicon || BackgroundPath.empty() || OutputPath.empty())
            return false;
        QImage background;
        if (!background.load(QString::fromStdString(BackgroundPath), "PNG"))
            return false;
        QImage favicon;
        if (!favicon.loadFromData(reinterpret_cast<const uchar*>(FaviconPNG.data()),
                                  static_cast<int>(FaviconPNG.size()), "PNG"))
            return false;
        // The placement is computed for this exact canvas, so the blend could write outside a
        // smaller background.
        if (background.width() != kCanvas || background.height() != kCanvas)
            return false;
        const int W = favicon.width(), H = favicon.height();
        if (W < 1 || H < 1 || W > kMaxFaviconEdge || H > kMaxFaviconEdge)
            return false;

        // Straight (not premultiplied) alpha in 16-bit channels, as the blend below expects.
        background = background.convertToFormat(QImage::Format_RGBA64);
        favicon = favicon.convertToFormat(QImage::Format_RGBA64);
        const TIconPlacement p = CustomIconPlacement(W, H);

        for (int y = 0; y < p.Height; ++y) {
            // Maps pixel centres to pixel centres. For 16 source rows scaled to 76, row 0 gives
            // about -0.39 and is clamped to 0, and row 75 gives about 15.39 and is clamped to 15,
            // where `y1` also stays at 15.
            float sy = static_cast<float>(H) * (static_cast<float>(y) + 0.5f) / static_cast<float>(p.Height) - 0.5f;
            sy = std::clamp(sy, 0.0f, static_cast<float>(H - 1));
            const int y0 = static_cast<int>(std::floor(sy));
            const int y1 = std::min(y0 + 1, H - 1);
            const float fy = sy - static_cast<float>(y0);
            const auto* row0 = reinterpret_cast<const QRgba64*>(favicon.constScanLine(y0));
            const auto* row1 = reinterpret_cast<const QRgba64*>(favicon.constScanLine(y1));
            auto* out = reinterpret_cast<QRgba64*>(background.scanLine(p.Top + y));
            for (int x = 0; x < p.Width; ++x) {
                float sx = static_cast<float>(W) * (static_cast<float>(x) + 0.5f) / static_cast<float>(p.Width) - 0.5f;
                sx = std::clamp(sx, 0.0f, static_cast<float>(W - 1));
                const int x0 = static_cast<int>(std::floor(sx));
                const int x1 = std::min(x0 + 1, W - 1);
                const float fx = sx - static_cast<float>(x0);
                const QRgba64 n[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
                // Weights of the upper left, upper right, lower left and lower right neighbours;
                // they add up to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and
                // 0.125.
                const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                float coverage = 0, r = 0, g = 0, b = 0;
                for (int i = 0; i < 4; ++i) {
                    // Colours are weighted by alpha as well, so the hidden colour of a transparent
                    // pixel does not bleed into the edges.
                    const float a = w[i] * static_cast<float>(n[i].alpha()) / 65535.0f;
                    coverage += a;
                    r += static_cast<float>(n[i].red()) * a;
                    g += static_cast<float>(n[i].green()) * a;
                    b += static_cast<float>(n[i].blue()) * a;
                }
                QRgba64& px = out[p.Left + x];
                auto mix = [&](quint16 bg, float sum) {
                    // `sum` already contains the coverage. At coverage 0.5 a favicon value of
                    // 60000 adds 30000, and a background of 20000 adds 10000, which gives 40000.
                    const float v = (1 - coverage) * static_cast<float>(bg) + sum;
                    return static_cast<quint16>(std::clamp(std::lround(v), 0L, 65535L));
                };
                px = QRgba64::fromRgba64(mix(px.red(), r), mix(px.green(), g), mix(px.blue(), b), px.alpha());
            }
        }

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoded into memory first, so a failed encoding does not reach the output file.
        if (!background.save(&buffer, "PNG"))
            return false;
        const std::string folder = std::filesystem::path(OutputPath).parent_path().string();
        if (!folder.empty() && !ForceDirectories(folder))
            return false;
        WriteFileAtomically(OutputPath, std::string_view(png.constData(), static_cast<size_t>(png.size())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
