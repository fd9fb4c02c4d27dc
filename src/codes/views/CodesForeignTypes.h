#pragma once

#include "codes/model/ImportReviewModel.h"
#include "codes/store/CodesStore.h"

#include <QtQml/qqml.h>

// The codes model's objects as the views see them, registered for QML without making
// the model a view module: their properties are read straight from QML, their actions
// go through the views' own state objects.
struct CodesStoreForeign {
    Q_GADGET
    QML_FOREIGN(CodesStore)
    QML_NAMED_ELEMENT(CodesStore)
    QML_UNCREATABLE("Created by the app")
};

struct ImportReviewModelForeign {
    Q_GADGET
    QML_FOREIGN(ImportReviewModel)
    QML_NAMED_ELEMENT(ImportReviewModel)
    QML_UNCREATABLE("Created by the add-account flow")
};
