/*
 * Builds the Switches page's figures on every read from the store's available configs, with
 * nothing cached: shownIDs keeps the enabled ones in panel order, and the subtitle, preview tiles,
 * status text, accessible name and order key are all built from that one list. setServices swaps
 * the tile model and the store connection together. toggle and dragEntered write straight to the
 * store, and the store's availableConfigsChanged then refreshes every configsChanged property.
 * Apart from the model, the only state kept here is the drag marker.
 */
#include "settings/CustomizeSettings.h"

#include "core/ShortTime.h"

#include "core/SwitchListModel.h"
#include "core/SwitchStore.h"

#include <QLocale>
#include <QTime>
#include <QVariantMap>

CustomizeSettings::CustomizeSettings(QObject *parent)
    : QObject(parent)
{}

CustomizeSettings::~CustomizeSettings() = default;

void CustomizeSettings::setServices(SettingsServices *services)
{
    if (m_services == services)
        return;
    // Disconnects from the old store before the model built on it is deleted, so none of its
    // signals reach this page afterwards.
    if (m_services)
        disconnect(&m_services->store(), nullptr, this, nullptr);
    delete m_tiles;
    m_tiles = nullptr;
    m_services = services;
    if (services) {
        SwitchStore &store = services->store();
        // The model belongs to this object and is deleted explicitly whenever the services change,
        // so there is never more than one.
        m_tiles = new SwitchListModel(store, store.defaults(), SwitchListModel::Scope::available, this);
        connect(&store, &SwitchStore::availableConfigsChanged, this, &CustomizeSettings::configsChanged);
    }
    Q_EMIT servicesChanged();
    // Emitted even when the services become null, so that every preview property is read again and
    // comes back empty.
    Q_EMIT configsChanged();
}

QList<SwitchID> CustomizeSettings::shownIDs() const
{
    QList<SwitchID> ids;
    if (!m_services)
        return ids;
    for (const SwitchConfig &config : m_services->store().availableConfigs()) {
        if (config.isEnabled)
            ids.append(config.id);
    }
    return ids;
}

QString CustomizeSettings::subtitle() const
{
    // Counts only enabled switches; hidden but available ones still appear in the grid without
    // being counted.
    return QString::number(shownIDs().size()) + QStringLiteral(" on your panel · click to toggle, drag to reorder");
}

QString CustomizeSettings::draggedID() const
{
    return m_draggedID ? SwitchIDs::rawValue(*m_draggedID) : QString();
}

QVariantList CustomizeSettings::previewTiles() const
{
    QVariantList tiles;
    // Tiles and status text split the shown switches by placement: "tile" ones go here and every
    // other placement goes into previewStatusText.
    for (SwitchID id : shownIDs()) {
        if (SwitchListModel::placement(id) != QLatin1String("tile"))
            continue;
        tiles.append(QVariantMap{{QStringLiteral("id"), SwitchIDs::rawValue(id)},
                                 {QStringLiteral("title"), SwitchIDs::title(id)},
                                 {QStringLiteral("symbol"), SwitchIDs::systemImage(id)}});
    }
    return tiles;
}

QString CustomizeSettings::previewStatusText() const
{
    QStringList titles;
    for (SwitchID id : shownIDs()) {
        if (SwitchListModel::placement(id) != QLatin1String("tile"))
            titles.append(SwitchIDs::title(id));
    }
    return titles.join(QStringLiteral(" · "));
}

bool CustomizeSettings::previewIsEmpty() const
{
    return shownIDs().isEmpty();
}

QString CustomizeSettings::previewAccessibleName() const
{
    QStringList titles;
    for (SwitchID id : shownIDs())
        titles.append(SwitchIDs::title(id));
    return QStringLiteral("Panel preview: ") + titles.join(QStringLiteral(", "));
}

QString CustomizeSettings::previewOrderKey() const
{
    QStringList values;
    for (SwitchID id : shownIDs())
        values.append(SwitchIDs::rawValue(id));
    return values.join(QLatin1Char(','));
}

void CustomizeSettings::toggle(const QString &switchRawValue)
{
    const std::optional<SwitchID> id = SwitchIDs::fromRawValue(switchRawValue);
    if (!m_services || !id)
        return;
    // An id that is not among the available configs is ignored, and so is an unknown raw value.
    for (const SwitchConfig &config : m_services->store().availableConfigs()) {
        if (config.id == *id) {
            m_services->store().setEnabled(!config.isEnabled, *id);
            return;
        }
    }
}

void CustomizeSettings::beginDrag(const QString &switchRawValue)
{
    setDragged(SwitchIDs::fromRawValue(switchRawValue));
}

void CustomizeSettings::dragEntered(const QString &targetRawValue)
{
    const std::optional<SwitchID> target = SwitchIDs::fromRawValue(targetRawValue);
    // Entering the dragged tile's own cell, or a drag with no marker, moves nothing.
    if (!m_services || !m_draggedID || !target || *target == *m_draggedID)
        return;
    const QList<SwitchConfig> available = m_services->store().availableConfigs();
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < available.size(); ++i) {
        if (from < 0 && available.at(i).id == *m_draggedID)
            from = i;
        if (to < 0 && available.at(i).id == *target)
            to = i;
    }
    if (from < 0 || to < 0)
        return;
    // A move downward passes one past the target so that the dragged switch ends at the target's
    // index: in [A,B,C], dragging A (0) onto C (2) passes 3 and gives [B,C,A], while dragging C
    // (2) onto A (0) passes 0 and gives [C,A,B].
    m_services->store().moveAvailableConfigs({int(from)}, int(to > from ? to + 1 : to));
}

void CustomizeSettings::endDrag()
{
    setDragged(std::nullopt);
}

void CustomizeSettings::setDragged(std::optional<SwitchID> id)
{
    // An unknown raw value in beginDrag gives nullopt, so it clears the marker; a repeated endDrag
    // emits nothing.
    if (m_draggedID == id)
        return;
    m_draggedID = id;
    Q_EMIT draggedIDChanged();
}

QString CustomizeSettings::previewClockText()
{
    return ShortTime::text(QTime::currentTime());
}
