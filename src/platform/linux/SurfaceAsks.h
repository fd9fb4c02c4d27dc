#pragma once

#include <QObject>

#include <functional>

class QWindow;

// What the app asked of a window's native surface through one of a compositor's extensions:
// the extension's object for that surface, kept while the surface lives. The toolkit
// destroys the surface each time the window is hidden (or its native window is destroyed)
// and makes a new one when it is shown again, which may lie at the address of the one
// destroyed: what was asked is forgotten as the window is hidden, never recognised by the
// surface's address alone.
class SurfaceAsks : public QObject
{
    Q_OBJECT

public:
    // The record kept for `window` under `name` (one per extension), made on first use.
    static SurfaceAsks *of(QWindow *window, const QString &name);

    // The object asked for `surface`, the window's surface now; null where nothing was
    // asked for it since the window was last shown.
    [[nodiscard]] void *objectFor(const void *surface) const;
    // Keeps `object`, asked for `surface`; `release` lets it go once that surface is gone,
    // while the toolkit's connection is still there.
    void keep(const void *surface, void *object, std::function<void(void *)> release);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SurfaceAsks(QWindow *window);
    void forget();

    const void *m_surface = nullptr;
    void *m_object = nullptr;
    std::function<void(void *)> m_release;
};
