#include "db/LiveRows.h"

namespace {
// Whether a whole value is the one a preview was made of, as far as the preview tells.
bool showsAs(const TCellPreview& preview, const QVariant& whole)
{
    if (preview.Blob)
        return whole.typeId() == QMetaType::QByteArray && whole.toByteArray().size() > PreviewBytes;
    if (whole.typeId() != QMetaType::QString)
        return false;
    const QString text = whole.toString();
    return text.size() > preview.Head.size() && text.startsWith(preview.Head);
}
}  // namespace

void RequireShownRow(const TRow& shown, const TRow& now)
{
    // Only the row the grid shows may be edited or written: the parts it shows must still be
    // the same.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool same = IsPreview(shown[i]) ? showsAs(shown[i].value<TCellPreview>(), now[i])
                                              : shown[i].typeId() == now[i].typeId() && shown[i] == now[i];
        if (!same)
            throw RowChanged();
    }
}
