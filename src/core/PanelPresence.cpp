/*
 * Sets the panel's visibility flag, signalling only when it actually changes.
 */
#include "core/PanelPresence.h"

void PanelPresence::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged();
}
