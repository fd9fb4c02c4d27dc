#pragma once

#include "codes/model/OTPAccount.h"

#include <QMetaType>
#include <QUuid>

// One account of an export under review.
struct ReviewRow {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(OTPAccount account MEMBER account)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(bool needsEmail MEMBER needsEmail)

public:
    // The account's id.
    QUuid id;
    // The review screen edits its accountName and nickname in place.
    OTPAccount account;
    bool isSelected = true;
    // The account arrived without an account name, so the screen offers a field for one.
    bool needsEmail = false;

    friend bool operator==(const ReviewRow &, const ReviewRow &) = default;
};

Q_DECLARE_METATYPE(ReviewRow)
