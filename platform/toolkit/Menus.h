#pragma once
// The main menu and its items; "&" in a caption marks the item's mnemonic.
#include <QAction>
#include <QMenuBar>
#include <functional>

class QMenu;

class TMenuItem : public QAction {
    Q_OBJECT
public:
    TMenuItem(QObject* parent, const QString& caption);
    ~TMenuItem() override;
    // Makes this item a drop-down holding item.
    void Add(TMenuItem* item);
    QMenu* DropDown() const { return dropDown_; }
    std::function<void()> OnClick;

private:
    QMenu* dropDown_ = nullptr;  // ours: an action does not own its menu
};

class TMainMenu : public QMenuBar {
    Q_OBJECT
public:
    // Always inside the window, above its client area, never a desktop-wide menu.
    explicit TMainMenu(QWidget* parent) : QMenuBar(parent) { setNativeMenuBar(false); }
    void Add(TMenuItem* item) { addAction(item); }
};
