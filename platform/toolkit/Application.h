#pragma once
// The application object: creates and owns every window, runs the message loop, decides when
// a window is activated, shows hints and the default error box.
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QTranslator;
class QWidget;
class QWindow;
class TForm;

// Message box flags and answers, as the program asks for them.
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = MB_ICONERROR,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    // Creates a window and stores it in reference; the first one becomes the main window.
    // A window created while a modal window runs belongs to that window, so it takes input.
    template <class T>
    void CreateForm(T*& reference)
    {
        freeClosed(reference);
        T* form = new T(modalOwner());
        reference = form;
        adopt(form);
    }
    // Frees a window made through reference once it is closed, and empties reference: the
    // window is no longer one of the program's. A window still shown stays.
    template <class T>
    void Release(T*& reference)
    {
        if (freeClosed(reference))
            reference = nullptr;
    }
    void Run();        // shows the main window and runs the loop until Terminate
    // Ends the loop after the current message, once every end query has agreed.
    void Terminate();
    // Asked, in the order added, before the program ends; one that answers false keeps it
    // running. Forgotten when owner is destroyed.
    void AddEndQuery(QObject* owner, std::function<bool()> query);
    bool QueryEnd();
    bool Terminated() const { return terminated_; }

    // The executable's file name up to its first dot, letters after the first in lower case.
    QString Title() const;
    TForm* MainForm() const;

    // The default error box for an exception the toolkit itself caught.
    void ShowException(const Exception& e);
    static QString ExceptionText(const QString& message);
    int MessageBox(const QString& text, const QString& caption, int flags);

    int HintPause = 500;       // ms the mouse rests before a hint shows
    int HintHidePause = 2500;  // ms a hint stays

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TForm;
    QWidget* modalOwner() const;
    void adopt(TForm* form);
    TForm* formOf(QWindow* window) const;
    void focusWindowChanged(QWindow* window);
    void formFreed(TForm* form);  // from the window's destructor, while it still is one
    void beginModal(TForm* form);
    void endModal();
    void terminateNow();

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTranslator> qtTexts_;  // the toolkit's own texts in Czech
    // A form made before through the same reference goes, once closed: opening a window again
    // and again costs no memory. Its own windows go with it.
    bool freeClosed(TForm* form);  // whether it went
    std::vector<QPointer<TForm>> forms_;
    std::vector<TForm*> modalStack_;
    std::vector<QPointer<TForm>> activeBeforeModal_;
    QPointer<TForm> mainForm_;
    QPointer<TForm> activeForm_;  // a deleted window never counts as active
    // The active window was freed (the main window aside): the focus coming back from no window
    // is the program regaining it, and moving to the window it worked beside is no activation.
    bool activeFreed_ = false;
    QPointer<TForm> freedCompanion_;
    bool focusInProgram_ = false;  // some window of ours had the focus before the latest change
    bool terminated_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<bool()>>> endQueries_;
};

extern TApplication* Application;
