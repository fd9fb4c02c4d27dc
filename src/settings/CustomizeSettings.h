#pragma once

#include "core/SwitchID.h"
#include "settings/SettingsServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SwitchListModel;
Q_MOC_INCLUDE("core/SwitchListModel.h")

// The Switches page's state: the available switches as tiles, the drag marker of a
// reorder in progress, and the panel preview's lists, all from the one available list
// of the store so that grid, subtitle and preview always agree.
//
// A drag reorders live: each time the dragged tile enters another tile it takes that
// tile's place, and the store persists the order at once, so an abandoned drag keeps
// the order reached so far. Switches not available here keep their stored slots.
class CustomizeSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // The available switches, shown or hidden, in panel order.
    Q_PROPERTY(SwitchListModel *tiles READ tiles NOTIFY servicesChanged)
    // "7 on your panel · click to toggle, drag to reorder".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY configsChanged)
    // The stored value of the switch being dragged; empty while none is.
    Q_PROPERTY(QString draggedID READ draggedID NOTIFY draggedIDChanged)
    // The preview: {"id", "title", "symbol"} of each shown switch with a tile on the panel.
    Q_PROPERTY(QVariantList previewTiles READ previewTiles NOTIFY configsChanged)
    // The shown switches the panel sums up on its Development card, joined by " · ".
    Q_PROPERTY(QString previewStatusText READ previewStatusText NOTIFY configsChanged)
    Q_PROPERTY(bool previewIsEmpty READ previewIsEmpty NOTIFY configsChanged)
    // "Panel preview: " and the titles of every shown switch, joined by ", ".
    Q_PROPERTY(QString previewAccessibleName READ previewAccessibleName NOTIFY configsChanged)
    // The shown switches' stored values in order; the preview animates when it changes.
    Q_PROPERTY(QString previewOrderKey READ previewOrderKey NOTIFY configsChanged)

public:
    explicit CustomizeSettings(QObject *parent = nullptr);
    ~CustomizeSettings() override;

    [[nodiscard]] SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);
    [[nodiscard]] SwitchListModel *tiles() const { return m_tiles; }

    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString draggedID() const;
    [[nodiscard]] QVariantList previewTiles() const;
    [[nodiscard]] QString previewStatusText() const;
    [[nodiscard]] bool previewIsEmpty() const;
    [[nodiscard]] QString previewAccessibleName() const;
    [[nodiscard]] QString previewOrderKey() const;

    // The preview's menu-bar clock: the time now, in hours and minutes.
    [[nodiscard]] Q_INVOKABLE static QString previewClockText();

    // A click on a tile: shows or hides the switch on the panel.
    Q_INVOKABLE void toggle(const QString &switchRawValue);
    Q_INVOKABLE void beginDrag(const QString &switchRawValue);
    // The dragged tile entered the tile of `target`: the dragged switch takes its index.
    Q_INVOKABLE void dragEntered(const QString &targetRawValue);
    // A drop landed on a tile (or the drag ended): the marker is cleared, the order stays.
    Q_INVOKABLE void endDrag();

Q_SIGNALS:
    void servicesChanged();
    void configsChanged();
    void draggedIDChanged();

private:
    [[nodiscard]] QList<SwitchID> shownIDs() const;
    void setDragged(std::optional<SwitchID> id);

    QPointer<SettingsServices> m_services;
    SwitchListModel *m_tiles = nullptr;
    std::optional<SwitchID> m_draggedID;
};
