// The vector icon renderer, a small shared library loaded at run time by the workspace. It
// rasterises one SVG document into a caller-owned RGBA buffer (rows from the top, 8 bits per
// channel, alpha not premultiplied).
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdint>
#include <cstring>
#include <exception>

extern "C" __attribute__((visibility("default"))) int32_t lumivane_svg_render(const void* Source, uint64_t SourceLength,
                                                                              void* Pixels, int32_t Size)
{
    try {
        if (!Source || !Pixels || Size < 1 || Size > 4096 || SourceLength == 0 || SourceLength > (64u << 20))
            return 0;
        const QByteArray svg = QByteArray::fromRawData(static_cast<const char*>(Source),
                                                       static_cast<qsizetype>(SourceLength));
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return 0;
        QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter);
        }
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        auto* out = static_cast<unsigned char*>(Pixels);
        const size_t rowBytes = static_cast<size_t>(Size) * 4;
        for (int y = 0; y < Size; ++y)
            std::memcpy(out + static_cast<size_t>(y) * rowBytes, rgba.constScanLine(y), rowBytes);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
