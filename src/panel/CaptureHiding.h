#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Sets the sharing type of the window it sits in: left out of screen captures while
// `hidden`, captured as usual otherwise. It applies the flag on every change and again
// when it enters a window, never remembers an earlier type, and leaves the window as it
// is when it leaves it. Where the desktop cannot keep a window out of captures
// (`isEnforced` false, as on Linux) the type is only recorded.
class CaptureHiding : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool isEnforced READ isEnforced CONSTANT)

public:
    explicit CaptureHiding(QQuickItem *parent = nullptr);

    [[nodiscard]] bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    [[nodiscard]] bool isEnforced() const;

Q_SIGNALS:
    void hiddenChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void apply();

    bool m_hidden = false;
};
