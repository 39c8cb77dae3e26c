/*
 * Uses one string, the caption, as both visible text and link host.
 */
#include "widgets/WebLinkLabel.h"

TWebLinkLabel::TWebLinkLabel(QWidget* parent, const QString& address, int left, int top)
    : TLabel(parent, address, left, top)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Oficiální stránky"));
}

QString TWebLinkLabel::Url() const
{
    // Built on each call, so a new caption changes the link.
    return QStringLiteral("http://%1/").arg(Caption());
}

void TWebLinkLabel::MouseOverLabel()
{
    SetFontColor(QColor(0, 0, 255));
}

void TWebLinkLabel::MouseOverBackground()
{
    SetFontColor(QColor(0, 0, 0));
}

void TWebLinkLabel::Open(HWND owner)
{
    // The temporary byte array lasts until the call returns, keeping the pointer valid.
    ShellExecuteA(owner, "open", Url().toUtf8().constData(), nullptr, nullptr, SW_SHOW);
}
