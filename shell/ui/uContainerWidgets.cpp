/*
 * Creates plain child widgets that belong to the parent passed in, and answers small questions
 * about icon files and filter rules for the code that lays out the window.
 */
#include "uContainerWidgets.h"

#include "uAdBlock.h"
#include "uSettingsColors.h"
#include "uShellControls.h"
#include "uIconImages.h"
#include "uUserErrors.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

QWidget* MakePanel(QWidget* parent, const QColor& color)
{
    auto* panel = new QWidget(parent);
    SetBackground(panel, color);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int pointSize, bool bold, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setFamily(QStringLiteral("Lato"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->move(x, y);
    // Comes after the font is set, because the size of the label depends on it.
    label->adjustSize();
    return label;
}

void FillWith(QWidget* parent, QWidget* child)
{
    // The first call creates the grid and later calls reuse it; all children go into cell (0, 0)
    // and so overlap.
    auto* layout = qobject_cast<QGridLayout*>(parent->layout());
    if (!layout) {
        layout = new QGridLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(child, 0, 0);
}

std::string ServiceAsset(const std::string& name)
{
    return FromQ(IconFilename(ToQ(name)));
}

bool SetIconFile(QAbstractButton* button, const std::string& path)
{
    // Checks the resolved file before touching the button, so a false result leaves its present
    // icon in place.
    if (path.empty() || !QFileInfo::exists(ResolveIconFile(ToQ(path))))
        return false;
    SetButtonIcon(button, ToQ(path));
    return true;
}

bool AdBlockRulesReady()
{
    const TAdBlockRules* rules = AdBlockRules();
    return rules && rules->RuleCount() > 0;
}
