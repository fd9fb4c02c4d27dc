#pragma once

#include "codes/model/OTPAccount.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One account's code at one tick of the code list, with the whole seconds until it
// changes. The list takes one instant per tick for both, so they always agree.
struct CodeTick {
    Q_GADGET
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(qint64 secondsRemaining MEMBER secondsRemaining)
    Q_PROPERTY(bool isExpiring MEMBER isExpiring)

public:
    QString code;
    // 1 up to the period.
    qint64 secondsRemaining = 0;
    // Five seconds or fewer are left.
    bool isExpiring = false;

    [[nodiscard]] static CodeTick make(const OTPAccount &account, const QDateTime &instant);

    // Where an instant falls in an account's periods: the counter the code is made from
    // (0 before 1970, as the code's own) and the whole seconds until the next period.
    struct Timing {
        qint64 counter = 0;
        qint64 secondsRemaining = 0;
    };
    [[nodiscard]] static Timing timing(const OTPAccount &account, const QDateTime &instant);

    friend bool operator==(const CodeTick &, const CodeTick &) = default;
};

Q_DECLARE_METATYPE(CodeTick)
