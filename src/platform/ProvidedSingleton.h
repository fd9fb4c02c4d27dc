#pragma once

#include <QJSEngine>
#include <QPointer>
#include <QtGlobal>

#include <type_traits>

class QQmlEngine;

// The one object behind a QML singleton whose owner builds it: the app delegate in the
// app, a test's fixture in tests. The owner hands it over with provide() before any
// engine loads a view; every engine then borrows that object and never deletes it.
//
//     class NetworkState : public QObject, public ProvidedSingleton<NetworkState>
//     { Q_OBJECT QML_ELEMENT QML_SINGLETON … };
//
// An engine asking before anything was provided is a start-up ordering bug, so it stops
// the process naming the type, rather than make a second object nobody else would see.
// The object must not be default-constructible: QML would build one of its own instead.
template <typename T> class ProvidedSingleton
{
public:
    // `instance` outlives every engine that loads a view using it; null withdraws it.
    static void provide(T *instance) { s_instance = instance; }

    static T *create(QQmlEngine *, QJSEngine *)
    {
        static_assert(!std::is_default_constructible_v<T>, "QML would build its own object instead of asking create()");
        T *instance = s_instance.data();
        if (!instance)
            qFatal("%s was asked for by a QML engine before its owner provided it", T::staticMetaObject.className());
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }

private:
    static inline QPointer<T> s_instance;
};
