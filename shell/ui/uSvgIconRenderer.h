#pragma once
// Sharp vector rendering of the two icons that ship as SVG (Gmail and Outlook) through the
// optional renderer library under the assets' native folder. Without the library every icon
// falls back to its PNG.
#include <QImage>
#include <QString>

#include <cstdint>

using TRenderSvg = int32_t (*)(const void* Source, uint64_t SourceLength, void* Pixels, int32_t Size);

// True for the icon names whose base name is "gmail" or "outlook" (any case).
bool IsPrototypeSvgIcon(const QString& FileName);

// Loads the renderer on the first call; later calls return what the first found (or null).
TRenderSvg EnsureRenderer();

// Where the renderer library is looked for.
QString SvgRendererLibraryPath();

// The rendered vector icon, or a null image when it cannot be rendered (the caller then uses
// the PNG). Only the vector files in the assets' services folder are ever rendered.
QImage LoadPrototypeSvgIcon(const QString& FileName, int Size);
