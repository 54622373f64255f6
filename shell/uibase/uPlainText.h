#pragma once
// Outside text (event titles, calendar names, server messages) in places where Qt would take
// text that looks like markup for rich text.
#include <QString>
#include <QTextDocument>

// A tooltip that shows Text exactly as written: Qt renders a tooltip as rich text whenever it
// looks like markup, so the text goes in already converted.
inline QString PlainToolTip(const QString& Text)
{
    return Text.isEmpty() ? QString() : Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal);
}
