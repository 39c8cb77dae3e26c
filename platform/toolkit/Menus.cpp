/*
 * Forwards an action's trigger to a callback and builds its drop-down on the first Add.
 */
#include "toolkit/Menus.h"
#include <QMenu>

TMenuItem::TMenuItem(QObject* parent, const QString& caption) : QAction(caption, parent)
{
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            OnClick();
    });
}

TMenuItem::~TMenuItem()
{
    if (dropDown_) {
        setMenu(nullptr);
        delete dropDown_;
    }
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!dropDown_) {
        // Made without a parent, so the destructor has to delete it.
        dropDown_ = new QMenu(text());
        setMenu(dropDown_);
    }
    dropDown_->addAction(item);
}
