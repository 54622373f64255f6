#pragma once
// The bundled Lato fonts, registered for this process only.
#include <string>

// The family names the shell's controls ask for.
inline constexpr const char* LumivaneFontName = "Lato";
inline constexpr const char* LumivaneSemiboldFontName = "Lato Semibold";

// The six files, in registration order.
inline constexpr const char* LumivaneFontFiles[] = {"Lato-Regular.ttf", "Lato-Bold.ttf", "Lato-Semibold.ttf",
                                                    "Lato-Italic.ttf", "Lato-BoldItalic.ttf", "Lato-SemiboldItalic.ttf"};

// Registers the six files of `FontDirectory` (empty: the assets' "fonts" folder) with the
// application's font database and makes "Lato" the tooltip and menu font. A file that cannot be
// registered writes "Lumivane: unable to load bundled font " + its full path to standard error
// and the rest go on. True when all six were registered. Needs a QGuiApplication.
bool ConfigureLumivaneFonts(const std::string& FontDirectory);
