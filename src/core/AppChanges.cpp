/*
 * Keeps a reference to the shared notification object and does not own it.
 */
#include "core/AppChanges.h"

AppChanges::AppChanges(ChangeNotifications &changes, QObject *parent)
    : QObject(parent)
    , m_changes(changes)
{}
