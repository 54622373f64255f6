#include "uSettingsColors.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

void SetBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    // Buttons (check boxes among them) fill their background from the Button role.
    palette.setColor(widget->backgroundRole(), color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

namespace {

void SetText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

bool OnNavigation(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("SettingsNavigation"))
            return true;
    return false;
}

bool IsPanel(const QWidget* widget)
{
    // Plain containers: panels and the content widgets of scroll areas.
    return widget->metaObject() == &QWidget::staticMetaObject || widget->metaObject() == &QFrame::staticMetaObject;
}

void Apply(QWidget* widget, QWidget* accountDetails, const TSettingsPalette& p)
{
    const QColor background = ToQColor(p.Background);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const bool link = OnNavigation(label) && label->text() != QLatin1String("Settings");
        SetText(label, ToQColor(link ? p.Link : p.Text));
    } else if (qobject_cast<QCheckBox*>(widget)) {
        SetText(widget, ToQColor(p.Text));
        QWidget* parent = widget->parentWidget();
        SetBackground(widget, parent && IsPanel(parent) ? parent->palette().color(QPalette::Window) : background);
        // The box itself as an unthemed control draws it in either mode: white with a dark
        // mark (a box in the panel's colour would vanish on the dark panels).
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, ToQColor(SettingsPalette(false).Text));
        widget->setPalette(palette);
    } else if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QGroupBox*>(widget)) {
        SetText(widget, ToQColor(p.Text));
        SetBackground(widget, background);
    } else if (qobject_cast<QLineEdit*>(widget)) {
        // Inputs: the background colour with the text colour (without it an input kept the
        // system's dark text, unreadable on the dark page).
        SetText(widget, ToQColor(p.Text));
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, background);
        widget->setPalette(palette);
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        SetBackground(area, background);
        SetBackground(area->viewport(), background);
    } else if (IsPanel(widget)) {
        QColor color = background;
        if (widget->objectName() == QLatin1String("SettingsNavigation"))
            color = ToQColor(p.Navigation);
        else if (accountDetails && widget->parentWidget() == accountDetails)
            color = ToQColor(p.OptionBox);
        SetBackground(widget, color);
    }
    widget->update();
}

}  // namespace

void ApplySettingsColors(QWidget* settingsPage, QWidget* accountDetails, bool dark)
{
    if (!settingsPage)
        return;
    const TSettingsPalette palette = SettingsPalette(dark);
    Apply(settingsPage, accountDetails, palette);
    // Parents come before their children, so a check box finds its panel already painted.
    for (QWidget* child : settingsPage->findChildren<QWidget*>())
        Apply(child, accountDetails, palette);
}
