/*
 * Draws the vector icons through a C function looked up at run time in an optional shared library.
 * LoadPrototypeSvgIcon checks size, name and location before it asks EnsureRenderer for that
 * function, then widens the returned 8-bit pixels into a 16-bit image. The outcome of the first
 * library lookup stays in the statics below for the rest of the process. Each failure ends as a
 * null image.
 */
#include "uSvgIconRenderer.h"

#include "uPaths.h"
#include "uUserErrors.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <exception>
#include <vector>

namespace {

bool TriedLibrary = false;
void* SvgLibrary = nullptr;
TRenderSvg RenderSvg = nullptr;

constexpr qint64 kMaxSvgBytes = 1024 * 1024;

QString AssetsServicesFolder()
{
    return ToQ(AssetsPath("services/"));
}

} // namespace

bool IsPrototypeSvgIcon(const QString& FileName)
{
    // Only the last suffix is dropped: "Gmail.png" gives "gmail" and matches, "gmail.old.png"
    // gives "gmail.old" and does not.
    const QString base = QFileInfo(FileName).completeBaseName().toLower();
    return base == QLatin1String("gmail") || base == QLatin1String("outlook");
}

QString SvgRendererLibraryPath()
{
    return ToQ(AssetsPath("native/linux-x86_64/lib/liblumivane_svg.so"));
}

TRenderSvg EnsureRenderer()
{
    if (TriedLibrary)
        return RenderSvg;
    // Set before the attempt, so a missing library or symbol is remembered too and later calls
    // return null without looking again.
    TriedLibrary = true;
    const QString path = SvgRendererLibraryPath();
    if (!QFileInfo::exists(path))
        return nullptr;
    // Kept loaded until the process ends: icons may be rendered at any time.
    SvgLibrary = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!SvgLibrary)
        return nullptr;
    RenderSvg = reinterpret_cast<TRenderSvg>(::dlsym(SvgLibrary, "lumivane_svg_render"));
    if (!RenderSvg) {
        ::dlclose(SvgLibrary);
        SvgLibrary = nullptr;
    }
    return RenderSvg;
}

QImage LoadPrototypeSvgIcon(const QString& FileName, int Size)
{
    try {
        if (Size < 1 || Size > 1024 || !IsPrototypeSvgIcon(FileName))
            return {};
        const QFileInfo given(FileName);
        const QString vectorPath = given.absolutePath() + QLatin1Char('/') + given.completeBaseName() + QStringLiteral(".svg");
        const QString expected = AssetsServicesFolder() + given.completeBaseName().toLower() + QStringLiteral(".svg");
        // Canonical paths resolve links and dot segments, so two spellings of one file compare
        // equal. Existence is tested first because missing files have empty canonical paths, which
        // would match each other.
        const QFileInfo vector(vectorPath), allowed(expected);
        // Only the shipped vector files are handed to the renderer.
        if (!vector.exists() || !allowed.exists() || vector.canonicalFilePath() != allowed.canonicalFilePath())
            return {};
        TRenderSvg render = EnsureRenderer();
        if (!render)
            return {};
        QFile file(vectorPath);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || file.size() > kMaxSvgBytes)
            return {};
        // One byte more than the limit is requested, so a file that grew after the size test is
        // still refused.
        const QByteArray bytes = file.read(kMaxSvgBytes + 1);
        if (bytes.isEmpty() || bytes.size() > kMaxSvgBytes)
            return {};
        // Four bytes per pixel without row padding: Size 50 takes 10000 bytes, the largest Size
        // 1024 takes 4 MiB.
        std::vector<unsigned char> pixels(static_cast<size_t>(Size) * static_cast<size_t>(Size) * 4, 0);
        if (render(bytes.constData(), static_cast<uint64_t>(bytes.size()), pixels.data(), Size) == 0)
            return {};
        QImage image(Size, Size, QImage::Format_RGBA64);
        for (int y = 0; y < Size; ++y) {
            auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
            const unsigned char* src = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Size) * 4;
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes
            // 32896, 255 becomes 65535.
            for (int x = 0; x < Size; ++x, src += 4)
                row[x] = QRgba64::fromRgba64(static_cast<quint16>(src[0] * 257), static_cast<quint16>(src[1] * 257),
                                             static_cast<quint16>(src[2] * 257), static_cast<quint16>(src[3] * 257));
        }
        return image;
    } catch (const std::exception&) {
        return {};
    }
}
