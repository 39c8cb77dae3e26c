/*
 * Keeps the lines in a list and calls OnChange, if set, after each change made here, so the
 * callback already sees the new lines.
 */
#include "rtl/Classes.h"

void TStrings::Clear()
{
    lines_.clear();
    changed();
}

void TStrings::Add(const QString& line)
{
    lines_.append(line);
    changed();
}

void TStrings::AddStrings(const QStringList& lines)
{
    lines_.append(lines);
    changed();
}

QString TStrings::Text() const
{
    QString text;
    for (const QString& line : lines_)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TStrings::changed()
{
    if (OnChange)
        OnChange();
}
