#include "toolkit/WindowAccessible.h"
#include "toolkit/Forms.h"
#include <QAccessibleWidget>

namespace {

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window) {}
    // Read from the window's flags at each question: they change as the border icons do.
    QAccessible::Role role() const override
    {
        return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TForm::staticMetaObject.className()) && object->isWidgetType())
        return new WindowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void InstallWindowAccessibility()
{
    QAccessible::installFactory(windowFactory);
}
