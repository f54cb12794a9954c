#include "deskkit/ResponderChain.h"

#include <QApplication>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace deskkit {

namespace {

QPointer<QObject>& applicationDelegate() {
    static QPointer<QObject> delegate;
    return delegate;
}

bool handles(const QObject& object, const QByteArray& name) {
    const int index =
        object.metaObject()->indexOfMethod(QMetaObject::normalizedSignature(name + "()"));
    return index >= 0 && object.metaObject()->method(index).methodType() == QMetaMethod::Slot;
}

} // namespace

void ResponderChain::setApplicationDelegate(QObject* delegate) {
    applicationDelegate() = delegate;
}

bool ResponderChain::sendAction(const QByteArray& name) {
    QList<QObject*> chain;
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        chain.append(widget);
    if (QWidget* window = QApplication::activeWindow(); window && !chain.contains(window))
        chain.append(window);
    if (QObject* delegate = applicationDelegate()) chain.append(delegate);
    for (QObject* responder : chain) {
        if (handles(*responder, name))
            return QMetaObject::invokeMethod(responder, name.constData(), Qt::DirectConnection);
    }
    return false;
}

} // namespace deskkit
