#pragma once
// The window base class: a top-level window with a fixed client area in pixels, a fixed
// border, centred on the screen, shown modally or not, with activate and close events.
#include "rtl/Classes.h"
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QEventLoop;
class QMenuBar;
class QVBoxLayout;

enum TBorderIcon : int { biNone = 0, biSystemMenu = 1, biMinimize = 2 };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TCloseAction { caNone, caHide };

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    // Controls are children of the client area; positions are relative to it.
    QWidget* Client() const { return client_; }
    void SetClientSize(int width, int height);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    void SetBorderIcons(int icons);
    void SetFormStyle(TFormStyle style);
    void SetMenu(QMenuBar* menu);

    void Show();
    int ShowModal();
    void Close() { close(); }
    bool Modal() const { return modalLoop_ != nullptr; }
    int ModalResult = 0;

    std::function<void()> OnActivate;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;
    // The mouse moved over the window's own background, not over a control.
    std::function<void(TShiftState shift, int x, int y)> OnMouseMove;

    // A key of the window's own, wherever the focus is in it: the controls give it up, also
    // text boxes that would otherwise take it for their editing.
    void AddKey(const QKeySequence& key, std::function<void()> action);
    bool HasKey(const QKeySequence& key) const;
    // A window that works beside another: focus moving between the two activates neither.
    void SetCompanionOf(TForm* window) { companionOf_ = window; }
    bool CompanionOf(const TForm* window) const;
    // Opens beside window, to its right (to its left where the screen ends), instead of
    // centred on the screen.
    void PlaceBeside(TForm* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TApplication;
    void DoActivate();
    void keepAboveBlockedWindow();
    void applyFlags();
    void centre();
    void placeBeside();
    void focusFirstControl();

    QVBoxLayout* layout_;
    QWidget* client_;
    QEventLoop* modalLoop_ = nullptr;
    int borderIcons_ = biSystemMenu;
    TFormStyle style_ = TFormStyle::fsNormal;
    bool placed_ = false;
    QList<QKeySequence> keys_;
    QPointer<TForm> companionOf_;
    QPointer<TForm> beside_;
};
