#pragma once
// Small helpers the main window and its pages share: plain panels and labels at fixed places,
// a child that fills its parent, icons from the services assets, and whether ad blocking can
// be switched on.
#include <QColor>
#include <QString>

#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

// A plain panel with its own background colour.
QWidget* MakePanel(QWidget* parent, const QColor& color);

// A plain-text label in "Lato" at (x, y), sized to its text.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int pointSize, bool bold, const QColor& color);

// `child` fills `parent`, one on top of the other with the parent's other such children (only
// the shown or raised one is seen).
void FillWith(QWidget* parent, QWidget* child);

// The icon file `name` under the services assets.
std::string ServiceAsset(const std::string& name);

// Sets a button's icon from `path`; false (no icon) when the file does not exist.
bool SetIconFile(QAbstractButton* button, const std::string& path);

// The filter rules are loaded and hold at least one rule; waits for a load still running.
bool AdBlockRulesReady();

// Makes room for index `count` - 1 in a per-account list of controls (null where none exists).
template <typename T>
void GrowTo(std::vector<T*>& cells, std::size_t count)
{
    if (cells.size() < count)
        cells.resize(count, nullptr);
}
