/*
 * Finds the file for an icon name and turns it into a square image, trying the vector renderer
 * first and a PNG second.
 */
#include "uIconImages.h"

#include "uLumivaneError.h"
#include "uSvgIconRenderer.h"
#include "uUserErrors.h"

#include <QFileInfo>
#include <QImageReader>

// "services/mail.svg" gives "services/linux/mail.png" if that exists, else "services/mail.png"; a
// name without the svg suffix comes back unchanged. The returned file need not exist.
QString ResolveIconFile(const QString& FileName)
{
    const QFileInfo info(FileName);
    const QString png = info.completeBaseName() + QStringLiteral(".png");
    // Platform-specific variants live in a sub-folder named after the platform.
    const QString candidate = info.path() + QStringLiteral("/linux/") + png;
    if (QFileInfo::exists(candidate))
        return candidate;
    if (info.suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) != 0)
        return FileName;
    return info.path() + QLatin1Char('/') + png;
}

QImage LoadIconImage(const QString& FileName, int Size)
{
    QImage vector = LoadPrototypeSvgIcon(FileName, Size);
    if (!vector.isNull())
        return vector;
    const QString file = ResolveIconFile(FileName);
    if (Size < 1 || !QFileInfo::exists(file))
        return {};
    QImageReader reader(file, "PNG");
    QImage source = reader.read();
    if (source.isNull())
        throw ELumivaneError("Unable to read the icon " + FromQ(file) + ": " + FromQ(reader.errorString()));
    if (source.width() == 0 || source.height() == 0)
        return {};
    // Source and result share this format, which the QRgba64 casts below rely on.
    source = source.convertToFormat(QImage::Format_RGBA64);
    QImage result(Size, Size, QImage::Format_RGBA64);
    const qint64 sw = source.width(), sh = source.height();
    for (int y = 0; y < Size; ++y) {
        // From 64 rows to 32, row 5 reads row 10 and the last, 31, reads 62. Since y stays below
        // Size, the result stays below sh.
        const auto* src = reinterpret_cast<const QRgba64*>(source.constScanLine(static_cast<int>(y * sh / Size)));
        auto* dst = reinterpret_cast<QRgba64*>(result.scanLine(y));
        for (int x = 0; x < Size; ++x)
            dst[x] = src[x * sw / Size];
    }
    return result;
}
