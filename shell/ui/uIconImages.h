#pragma once
// Service icons from the assets' "services" folder at an exact square size.
#include <QImage>
#include <QString>

// The file to read for an icon name: a "linux" variant beside it when present, else the name
// itself, with ".svg" names read from the PNG of the same name.
QString ResolveIconFile(const QString& FileName);

// A Size x Size image (nearest-neighbour scaled, alpha kept), the vector rendering for the two
// vector icons, or a null image when there is no such file or Size < 1. Raises ELumivaneError
// for a file that exists but is not a readable PNG.
QImage LoadIconImage(const QString& FileName, int Size);
